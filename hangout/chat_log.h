// The hangout's text chat since the join, its newest lines: each message
// listed once by its id, whether it came as the service's event or as the
// answer to sending it.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "hangout/records.h"

namespace talvoro::hangout {

// The text at `key` of a realtime payload; empty when absent or null.
// Throws when the value is of another type: the caller drops the event.
std::string textAt(nlohmann::json const& object, char const* key);

// The chat line of a "hangout.chat" event's message; the sender is named by
// "full_name", else "username", else "Someone". Throws std::exception when
// a value has another type than the one read (the caller drops the event).
ChatLine chatLineFrom(nlohmann::json const& message, std::string const& selfId);

class ChatLog {
 public:
  // At least the newest kKeptLines lines are listed, and at most a quarter
  // more: reaching that, the oldest quarter leaves at once, so a new line
  // moves a few kept ones on average rather than every one.
  static constexpr std::size_t kKeptLines = 1000;
  static constexpr std::size_t kMostLines = kKeptLines + kKeptLines / 4;
  // The newest ids known, the listed ones among them: a late copy of a
  // message whose line left the list is still a duplicate.
  static constexpr std::size_t kRememberedIds = 10 * kKeptLines;

  // Other sizes, for tests: at most `keptLines` and a quarter of it more (at
  // least one more) are listed; `rememberedIds` is at least that many.
  explicit ChatLog(std::size_t keptLines = kKeptLines, std::size_t rememberedIds = kRememberedIds);

  // In arrival order.
  std::vector<ChatLine> const& lines() const { return all; }
  // Whether a line with this id is listed or was until lately.
  bool holds(std::string const& id) const { return known.contains(id); }
  // Appends the line unless its id is held; the line listed, or null.
  ChatLine const* add(ChatLine line);
  void clear();

 private:
  std::size_t keptLines;
  std::size_t mostLines;
  std::size_t rememberedIds;
  std::vector<ChatLine> all;
  std::unordered_set<std::string> known;
  std::deque<std::string> arrivals;  // the ids of `known`, oldest first
};

}  // namespace talvoro::hangout
