// The hangout's text chat since the join: each message listed once by its
// id, whether it came as the service's event or as the answer to sending it.
#pragma once

#include <optional>
#include <string>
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
  std::vector<ChatLine> const& lines() const { return all; }
  bool holds(std::string const& id) const;
  // Appends the line unless one with its id is listed; the line listed, or null.
  ChatLine const* add(ChatLine line);
  void clear() { all.clear(); }

 private:
  std::vector<ChatLine> all;
};

}  // namespace talvoro::hangout
