// What the every-endpoint cases share: a case's shape and a sample of each
// kind of body.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/endpoint_table.h"

namespace talvoro::sdk::endpoints::samples {

struct EndpointCase {
  std::string name;
  Request request;
  std::string method, target;
  std::optional<nlohmann::json> body;
  bool raw;
};

// A body of the record: the record as it is made, or, for a body the caller
// writes as JSON, one object.
template <typename Body>
Body bodySample() {
  if constexpr (std::is_same_v<Body, nlohmann::json>) {
    return nlohmann::json{{"value", "x"}};
  } else {
    return Body{};
  }
}

inline RawBody rawSample() { return RawBody{"image/png", "PNG"}; }

}  // namespace talvoro::sdk::endpoints::samples
