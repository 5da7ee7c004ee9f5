// Sends a request built as the program builds it to the local service's API
// and reads the answer as the program does.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/http/http.h"
#include "sdk/request.h"
#include "tools/localservice/local_service.h"

namespace talvoro::localservice::testing {

struct ApiAnswer {
  int status = 0;
  nlohmann::json body;  // discarded when the body is no JSON
};

// Sends `method target` with a body of that content type and the bearer
// token (none when empty).
inline ApiAnswer sendRaw(LocalService& service, std::string method, std::string const& target,
                         std::optional<std::string> body, std::string const& bearer,
                         std::string const& contentType = "application/json") {
  http::Request request;
  request.method = std::move(method);
  request.url = service.api.url() + target;
  request.body = std::move(body);
  request.headers = {{"Content-Type", contentType}};
  if (!bearer.empty()) request.headers.add("Authorization", "Bearer " + bearer);
  request.timeout = std::chrono::seconds(10);
  auto const r = http::defaultClient().perform(request);
  return {r.status, nlohmann::json::parse(r.body, nullptr, false)};
}

// Sends the call with the bearer token (none when empty).
inline ApiAnswer sendCall(LocalService& service, sdk::Request const& call, std::string const& bearer) {
  std::optional<std::string> body;
  if (call.body) body = call.body->dump();
  return sendRaw(service, call.method, call.target(), std::move(body), bearer);
}

// Sends the call, expects 200, and reads the answer into the record.
template <typename Model>
Model readCall(LocalService& service, sdk::Request const& call, std::string const& bearer) {
  auto const answer = sendCall(service, call, bearer);
  EXPECT_EQ(answer.status, 200) << call.method << " " << call.target() << ": " << answer.body.dump();
  return answer.body.get<Model>();
}

}  // namespace talvoro::localservice::testing
