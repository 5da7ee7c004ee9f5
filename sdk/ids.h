// The identifiers a request path holds, one type per kind of thing, so that
// a pondle's id cannot be sent where a playlist's is expected, nor two ids
// of one path be swapped. A caller that holds an id as text or a number
// names its kind where it hands it over:
//
//   api.call(endpoints::removePlaylistItem(PlaylistId{list.public_id}, PondleId{pondle.public_id}), ...);
//
// Conversation and message ids are numbers, written in decimal; every other
// id is text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace talvoro::sdk {

template <typename Kind, typename Value = std::string>
struct Id {
  using ValueType = Value;
  Value value;

  constexpr explicit Id(Value v) : value(std::move(v)) {}
  friend bool operator==(Id const&, Id const&) = default;
};

using AudioFileId = Id<struct AudioFileKind>;
using BubbleId = Id<struct BubbleKind>;
using CommentId = Id<struct CommentKind>;
using ConversationId = Id<struct ConversationKind, std::int64_t>;
using GameKey = Id<struct GameKind>;
using HangoutId = Id<struct HangoutKind>;
using MessageId = Id<struct MessageKind, std::int64_t>;
using NotificationId = Id<struct NotificationKind>;
using PlaylistId = Id<struct PlaylistKind>;
using PondleId = Id<struct PondleKind>;
using SettingKey = Id<struct SettingKind>;
using TableId = Id<struct TableKind>;
using UserId = Id<struct UserKind>;

template <typename T>
inline constexpr bool isId = false;
template <typename Kind, typename Value>
inline constexpr bool isId<Id<Kind, Value>> = true;

// The text an id takes in a path, before percent-encoding.
template <typename Kind>
std::string const& pathText(Id<Kind, std::string> const& id) {
  return id.value;
}
template <typename Kind>
std::string pathText(Id<Kind, std::int64_t> const& id) {
  return std::to_string(id.value);
}

}  // namespace talvoro::sdk
