// What the room host's control messages say (link_control.h).
#include "platform/liveroom/link_control.h"

#include <algorithm>

#include "platform/liveroom/wire.h"

namespace talvoro::liveroom::detail {
namespace {

constexpr auto kFirstPause = std::chrono::milliseconds(500);
constexpr auto kLongestPause = std::chrono::milliseconds(8000);

}  // namespace

std::chrono::milliseconds pauseAfter(int drops, double draw) {
  using std::chrono::milliseconds;
  // This also keeps the shift below from getting a negative count.
  if (drops <= 1) return milliseconds(0);
  // Two drops give 500 ms, three 1000, and from six on 8000. Holding the shift at 5 keeps a long
  // run of drops from overflowing it.
  auto const step = std::min(kFirstPause * (std::int64_t{1} << std::min(drops - 2, 5)), kLongestPause);
  // The stretch comes after the cap, so a pause can reach nearly 12 seconds; a draw of 0.5 turns
  // 1000 ms into 1250.
  return milliseconds(static_cast<std::int64_t>(static_cast<double>(step.count()) * (1.0 + 0.5 * draw)));
}

std::string textOf(nlohmann::json const& object, char const* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

TrackPublication::Info trackOf(nlohmann::json const& object) {
  TrackPublication::Info info;
  info.sid = textOf(object, "sid");
  info.name = textOf(object, "name");
  auto muted = object.find("muted");
  info.muted = muted != object.end() && muted->is_boolean() && muted->get<bool>();
  return info;
}

ParticipantInfo participantOf(nlohmann::json const& object) {
  ParticipantInfo who{textOf(object, "identity"), textOf(object, "name"), textOf(object, "metadata"), {}};
  // Without an array the participant simply has no tracks, and a bad entry is passed over without
  // losing the others.
  if (auto tracks = object.find("tracks"); tracks != object.end() && tracks->is_array())
    for (auto const& track : *tracks)
      if (track.is_object() && !textOf(track, "sid").empty()) who.tracks.push_back(trackOf(track));
  return who;
}

std::optional<Media> mediaOf(nlohmann::json const& message) {
  auto media = message.find("media");
  if (media == message.end() || !media->is_object()) return std::nullopt;
  auto session = media->find("session");
  // The type is tested before the value is read, as get throws on a wrong one. Reading 64 bits
  // first lets 4294967296 be refused instead of cut down to session 0.
  if (session == media->end() || !session->is_number_unsigned() || session->get<std::uint64_t>() > 0xffffffffu)
    return std::nullopt;
  auto key = fromBase64(textOf(*media, "key"));
  // Session and key stand or fall together, so a caller never gets half an offer.
  if (!key || key->size() != wire::kKeyBytes) return std::nullopt;
  return Media{static_cast<std::uint32_t>(session->get<std::uint64_t>()), std::move(*key)};
}

int refusalOf(nlohmann::json const& message) {
  auto reason = message.find("reason");
  // A reason sent as text counts as none. The variable does not hide the namespace of the same
  // name, since lookup before :: ignores variables.
  return reason != message.end() && reason->is_number_integer() ? reason->get<int>() : reason::joinFailure;
}

nlohmann::json publishMessage(TrackPublication::Info const& track) {
  // The track's field names are those trackOf reads.
  return nlohmann::json{{"type", "publish"}, {"sid", track.sid}, {"name", track.name}, {"muted", track.muted}};
}

}  // namespace talvoro::liveroom::detail
