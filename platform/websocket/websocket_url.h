// The parts of a ws:// or wss:// address a connection needs.
#pragma once

#include <optional>
#include <string>

namespace talvoro::websocket {

struct Url {
  bool secure = false;
  std::string host;        // without brackets for IPv6 literals
  std::string port;        // "80" or "443" when the address names none
  std::string target;      // path and query, at least "/"
  std::string hostHeader;  // the authority as written

  friend bool operator==(Url const&, Url const&) = default;
};

// No value for other schemes, a missing host, credentials or a bad port.
std::optional<Url> parseUrl(std::string const& url);

}  // namespace talvoro::websocket
