#include "tools/localservice/routes_audio.h"

namespace talvoro::localservice {

std::string pondleAudioName(std::string const& publicId, std::size_t position) {
  static char const* const extensions[] = {".mp3", ".wav", ".m4a", ".opus"};
  return publicId + extensions[position % 4];
}

std::optional<Reply> answerAudioRoute(RecordedRequest const& request, std::vector<std::string> const& seg,
                                      nlohmann::json const& pondles, std::string const& mediaUrl) {
  if (request.method != "GET" || seg.size() != 3 || seg[0] != "pondles" || seg[2] != "audio") return std::nullopt;
  for (std::size_t i = 0; i < pondles.size(); ++i) {
    if (pondles[i]["public_id"] != seg[1]) continue;
    if (mediaUrl.empty()) return Reply::error(409, "AUDIO_NOT_READY", "The audio is still processing");
    nlohmann::json const data{{"signedUrl", mediaUrl + pondleAudioName(seg[1], i)}, {"variant", "original"}};
    return Reply::json(200, nlohmann::json{{"success", true}, {"data", data}}.dump());
  }
  return Reply::error(404, "NOT_FOUND", "Pondle not found");
}

}  // namespace talvoro::localservice
