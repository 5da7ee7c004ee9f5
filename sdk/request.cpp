/*
 * Builds the request target from a path template and a query list, percent-encoding the variable
 * parts.
 */
#include "sdk/request.h"

#include "base/percent.h"

namespace talvoro::sdk {

void Request::setPathParam(std::string const& placeholder, std::string const& value) {
  if (placeholder.empty()) return;
  auto const at = path.find(placeholder);
  // Only the value is encoded, so the slashes of the path itself stay separators.
  if (at != std::string::npos) path.replace(at, placeholder.size(), percentEncode(value));
}

std::string Request::target() const {
  std::string out = path;
  bool first = true;
  for (auto const& [key, value] : query) {
    out += first ? '?' : '&';
    first = false;
    out += percentEncode(key);
    out += '=';
    out += percentEncode(value);
  }
  return out;
}

}  // namespace talvoro::sdk
