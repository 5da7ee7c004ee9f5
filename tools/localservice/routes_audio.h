// The API's audio routes: GET /pondles/{public_id}/audio answers a signed
// address on the media host.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/localservice/api_server.h"

namespace talvoro::localservice {

// The media host's file name for a pondle's audio: its id and an extension
// that cycles through MP3, WAV, M4A and Ogg Opus along the data set.
std::string pondleAudioName(std::string const& publicId, std::size_t position);

// An answer when the request is an audio route, nothing otherwise.
std::optional<Reply> answerAudioRoute(RecordedRequest const& request, std::vector<std::string> const& segments,
                                      nlohmann::json const& pondles, std::string const& mediaUrl);

}  // namespace talvoro::localservice
