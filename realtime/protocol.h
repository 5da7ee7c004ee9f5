// The frames of the realtime connection (Centrifuge client protocol, JSON
// form) as this client writes and reads them, and the rules that turn the
// server's codes into decisions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvoro::realtime {

using json = nlohmann::json;

// A channel's place in its publication history.
struct StreamPosition {
  std::string epoch;
  std::uint64_t offset = 0;

  friend bool operator==(StreamPosition const&, StreamPosition const&) = default;
};

namespace protocol {

enum class FrameKind { ping, reply, push };

json connect(std::uint32_t id, std::string const& token, std::string const& name,
             std::string const& version, std::map<std::string, StreamPosition> const& subs);
json subscribe(std::uint32_t id, std::string const& channel,
               std::optional<StreamPosition> const& position);
json unsubscribe(std::uint32_t id, std::string const& channel);
json refresh(std::uint32_t id, std::string const& token);
json pong();

// The compact text of one frame as it goes on the wire.
std::string encode(json const& frame);

// The object frames of one received message, in order; anything else is dropped.
std::vector<json> decode(std::string const& text);
// The non-blank lines of one received message: one frame each.
std::vector<std::string_view> framePieces(std::string_view text);
// One frame when it is a JSON object nested no deeper than the limit.
std::optional<json> parseFrame(std::string_view piece);

// A publication pushed on a channel.
struct PushedPublication {
  std::string channel;
  std::uint64_t offset = 0;
  std::optional<json> data;
};
// The publication of a frame that is nothing but a publication pushed on a
// channel, read in one pass without building the rest of the frame. Nothing
// for any other frame, or one that does not read cleanly: parseFrame then
// reads it in full, with its errors.
std::optional<PushedPublication> readPushedPublication(std::string_view piece);

// Throws FrameError when the frame's "id" is present with the wrong type.
FrameKind classify(json const& frame);

bool shouldReconnect(int closeCode);
bool isTokenExpired(int errorCode);

// The "Origin" header for a WebSocket address; empty when it can't be read.
std::string originFor(std::string const& url);

// A field of a received frame present with the wrong JSON type or out of range.
class FrameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Typed reads of a frame member: the fallback when the member is absent,
// FrameError when it is present with another type or does not fit.
std::uint32_t readU32(json const& object, char const* key, std::uint32_t fallback = 0);
std::uint64_t readU64(json const& object, char const* key, std::uint64_t fallback = 0);
std::int32_t readI32(json const& object, char const* key, std::int32_t fallback = 0);
bool readBool(json const& object, char const* key, bool fallback = false);
std::string readString(json const& object, char const* key, std::string fallback = {});
// The member when it is an object; an empty object when absent or null;
// FrameError for any other type.
json readObject(json const& object, char const* key);

}  // namespace protocol
}  // namespace talvoro::realtime
