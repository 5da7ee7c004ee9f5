// Signs in to the local service's auth stand-in by the people mode's code, as
// the program does once the e-mail came.
#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/http/http.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"

namespace talvoro::localservice::testing {

// The access token; empty when the sign-in was refused.
inline std::string signInByCode(LocalService& service, std::string const& email) {
  http::Request request;
  request.method = "POST";
  request.url = service.auth.url() + "/auth/v1/verify";
  request.body = nlohmann::json{{"type", "email"}, {"email", email}, {"token", kPeopleSignInCode}}.dump();
  request.headers = {{"Content-Type", "application/json"}};
  request.timeout = std::chrono::seconds(10);
  auto const answer = nlohmann::json::parse(http::defaultClient().perform(request).body, nullptr, false);
  return answer.is_object() ? answer.value("access_token", "") : "";
}

}  // namespace talvoro::localservice::testing
