// What the answer to a hangout token request gives the media room.
#pragma once

#include <vector>

#include "hangout/rtc_room.h"

namespace talvoro::sdk::models {
struct TokenResponseIceServersItem;
}

namespace talvoro::hangout {

// The media room's ICE servers from a token answer: one per URL string of
// each item's "urls" (an array or a single value); other values are skipped.
std::vector<RtcRoom::IceServer> iceServersFrom(std::vector<sdk::models::TokenResponseIceServersItem> const& items);

}  // namespace talvoro::hangout
