/*
 * Flattens the token's items into one ICE server per URL string, each with a copy of its item's
 * username and credential, or empty strings where those are missing.
 */
#include "hangout/room_token.h"

#include <nlohmann/json.hpp>

#include "sdk/models/TokenResponseIceServersItem.h"

namespace talvoro::hangout {

std::vector<RtcRoom::IceServer> iceServersFrom(std::vector<sdk::models::TokenResponseIceServersItem> const& items) {
  std::vector<RtcRoom::IceServer> servers;
  for (auto const& item : items) {
    auto const take = [&](nlohmann::json const& url) {
      if (!url.is_string()) return;
      servers.push_back({url.get<std::string>(), item.username.value_or(""), item.credential.value_or("")});
    };
    if (item.urls.is_array()) {
      for (auto const& url : item.urls) take(url);
    } else {
      // A lone string gives one server; null or an object is dropped by take's type check.
      take(item.urls);
    }
  }
  return servers;
}

}  // namespace talvoro::hangout
