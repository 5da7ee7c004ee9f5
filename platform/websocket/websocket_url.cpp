/*
 * Splits an address into scheme, authority and target, then the authority into host and port, and
 * gives up at the first part that doesn't fit.
 */
#include "platform/websocket/websocket_url.h"

#include <algorithm>

#include "base/ascii.h"

namespace talvoro::websocket {

std::optional<Url> parseUrl(std::string const& text) {
  auto const sep = text.find("://");
  if (sep == std::string::npos) return std::nullopt;
  std::string const scheme = asciiLower(text.substr(0, sep));
  Url url;
  if (scheme == "wss") url.secure = true;
  else if (scheme != "ws") return std::nullopt;

  auto const rest = text.substr(sep + 3);
  auto const end = rest.find_first_of("/?#");
  std::string const authority = rest.substr(0, end);
  url.target = end == std::string::npos ? "/" : rest.substr(end);
  if (auto const hash = url.target.find('#'); hash != std::string::npos) url.target.resize(hash);
  if (url.target.empty() || url.target.front() != '/') url.target = '/' + url.target;
  if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;

  std::string port;
  if (authority.front() == '[') {
    auto const close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    // For "[::1]:8080" the bracket closes at 4, so the host is "::1" and ":8080" is left for the
    // port.
    url.host = authority.substr(1, close - 1);
    auto const after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else {
    auto const colon = authority.rfind(':');
    // Without a colon the position is npos, and substr takes the whole authority.
    url.host = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
  }
  if (url.host.empty()) return std::nullopt;
  if (!port.empty()) {
    // At most five digits, so stoi below can neither overflow nor throw. A colon with nothing
    // after it counts as no port and gets the default.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
      return std::nullopt;
    auto const number = std::stoi(port);
    if (number < 1 || number > 65535) return std::nullopt;
    url.port = port;
  } else {
    url.port = url.secure ? "443" : "80";
  }
  url.hostHeader = authority;
  return url;
}

}  // namespace talvoro::websocket
