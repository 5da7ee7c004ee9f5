// The API's audio routes: GET /pondles/{public_id}/audio answers a signed
// address on the media host, and the demo audio every pondle of the people
// mode plays.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/localservice/wire.h"

namespace talvoro::localservice {

class MediaServer;
class World;
struct DemoAudio;

// The media host's file name for a pondle's audio: its id and an extension
// that cycles through MP3, WAV, M4A and Ogg Opus along the data set.
std::string pondleAudioName(std::string const& publicId, std::size_t position);

// GET /pondles/{id}/audio for a pondle of `pondles`: its file on the media
// host by pondleAudioName, 409 without a media host, 404 for unknown pondles.
Reply answerAudioRoute(std::string const& publicId, nlohmann::json const& pondles, std::string const& mediaUrl);

// The files a folder's index.txt names ("<name> <seconds>" a line), each put
// on the media host; a line that is malformed or names an unreadable file is
// left out.
std::vector<DemoAudio> loadDemoAudio(std::string const& folder, MediaServer& media);

// GET /pondles/{id}/audio for a pondle of the world whose audio the media host
// serves: the audio uploaded for it, a file put under pondleAudioName, or its
// demo file. Nothing for unknown pondles or no such file.
std::optional<Reply> answerPondleAudio(std::string const& publicId, World& world, MediaServer const& media);

}  // namespace talvoro::localservice
