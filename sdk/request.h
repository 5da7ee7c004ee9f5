// One call to the service's HTTP API, as a plain value that the endpoint
// builders fill on the GUI thread and the API client sends on a worker.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvoro::sdk {

struct Request {
  std::string method;  // "GET", "POST", "PUT", "PATCH" or "DELETE"
  // Relative to the API base URL, beginning with "/"; placeholders such as
  // "{public_id}" are filled with setPathParam.
  std::string path;
  // Unencoded pairs in insertion order; keys may repeat.
  std::vector<std::pair<std::string, std::string>> query;
  std::optional<nlohmann::json> body;  // sent as JSON
  std::string contentType;             // of rawBody
  std::optional<std::string> rawBody;  // uploads: sent byte for byte

  // Replaces the first occurrence of `placeholder` (braces included) with
  // the percent-encoded value; leaves the path alone when it is missing.
  void setPathParam(std::string const& placeholder, std::string const& value);
  // The path followed by the encoded query.
  std::string target() const;
};

// The answer type of calls whose content nobody reads.
struct Empty {
  friend bool operator==(Empty, Empty) = default;
};

}  // namespace talvoro::sdk
