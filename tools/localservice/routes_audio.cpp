/*
 * Works out the address at which a pondle's audio can be played. answerAudioRoute derives it from
 * a given list and the pondle's place in it, while answerPondleAudio looks through the live world
 * and checks uploaded and named files against the media server. loadDemoAudio registers a folder's
 * files with that server and returns those it accepted.
 */
#include "tools/localservice/routes_audio.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "tools/localservice/answers.h"
#include "tools/localservice/media_server.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

namespace {

Reply signedAddress(std::string const& url) { return okReply({{"signedUrl", url}, {"variant", "original"}}); }

}  // namespace

// The extension goes round by position: 0 gives ".mp3", 5 gives ".wav" (5 % 4 = 1). A pondle that
// changes place can therefore change its file name.
std::string pondleAudioName(std::string const& publicId, std::size_t position) {
  static char const* const extensions[] = {".mp3", ".wav", ".m4a", ".opus"};
  return publicId + extensions[position % 4];
}

Reply answerAudioRoute(std::string const& publicId, nlohmann::json const& pondles, std::string const& mediaUrl) {
  for (std::size_t i = 0; i < pondles.size(); ++i) {
    if (pondles[i]["public_id"] != publicId) continue;
    // A known pondle without a media address is a 409; an unknown one is a 404.
    if (mediaUrl.empty()) return Reply::error(409, "AUDIO_NOT_READY", "The audio is still processing");
    return signedAddress(mediaUrl + pondleAudioName(publicId, i));
  }
  return Reply::error(404, "NOT_FOUND", "Pondle not found");
}

std::vector<DemoAudio> loadDemoAudio(std::string const& folder, MediaServer& media) {
  std::vector<DemoAudio> loaded;
  // A missing index makes the first getline fail, which gives an empty list.
  std::ifstream index(std::filesystem::path(folder) / "index.txt");
  std::string line;
  while (std::getline(index, line)) {
    auto const space = line.find(' ');
    if (space == std::string::npos || space == 0) continue;
    std::string const name = line.substr(0, space);
    auto const seconds = wholeNumber(std::string_view(line).substr(space + 1));
    // Seconds must be 1 to 1,000,000, which fits the cast to int below.
    if (!seconds || *seconds <= 0 || *seconds > 1'000'000 || name.find('/') != std::string::npos) continue;
    if (!media.putFile(name, (std::filesystem::path(folder) / name).string())) continue;
    loaded.push_back({name, static_cast<int>(*seconds)});
  }
  return loaded;
}

// Tries the uploaded file, then the positional name, then the demo audio. Nullopt means either an
// unknown pondle or no audio.
std::optional<Reply> answerPondleAudio(std::string const& publicId, World& world, MediaServer const& media) {
  std::lock_guard lock(world.mutex);
  for (std::size_t i = 0; i < world.pondles.size(); ++i) {
    auto const& pondle = world.pondles[i];
    // value() throws on anything but an object, so that check comes first.
    if (!pondle.is_object() || pondle.value("public_id", "") != publicId) continue;
    std::string const uploaded = pondle.contains("audio_file_id") && pondle["audio_file_id"].is_string()
                                     ? pondle["audio_file_id"].get<std::string>()
                                     : std::string();
    if (!uploaded.empty() && media.has(uploaded)) return signedAddress(media.url() + uploaded);
    if (auto const named = pondleAudioName(publicId, i); media.has(named)) return signedAddress(media.url() + named);
    if (DemoAudio const* demo = world.demoAudioFor(publicId)) return signedAddress(media.url() + demo->name);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace talvoro::localservice
