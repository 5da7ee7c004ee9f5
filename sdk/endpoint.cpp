#include "sdk/endpoint.h"

#include "base/percent.h"

namespace talvoro::sdk::detail {

std::string fillPath(std::string_view path, std::string const* values, std::size_t count) {
  std::string out;
  out.reserve(path.size());
  std::size_t next = 0;
  std::size_t at = 0;
  while (at < path.size()) {
    auto const open = path.find('{', at);
    if (open == std::string_view::npos) break;
    auto const close = path.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(path.substr(at, open - at));
    // The route was checked when it compiled: each placeholder has its value.
    if (next < count) out += percentEncode(values[next++]);
    at = close + 1;
  }
  out.append(path.substr(at));
  return out;
}

}  // namespace talvoro::sdk::detail
