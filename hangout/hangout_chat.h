// The hangout's text chat as the views see it: the lines since the join, a
// signal for each new one, and sending a line of the user's own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/sequence_checker.h"
#include "base/signal.h"
#include "hangout/chat_log.h"
#include "hangout/hangout_link.h"
#include "hangout/records.h"

namespace talvoro::hangout {

class HangoutChat {
 public:
  // `selfId` names the signed-in user whenever asked.
  HangoutChat(HangoutLink link, std::function<std::string()> selfId);

  // A line listed for the first time, the user's own included.
  Signal<ChatLine const&> added;

  // In arrival order.
  std::vector<ChatLine> const& lines() const { return log.lines(); }
  // Sends a line while connected; `done` hears whether it went. The line is
  // listed once the service has taken it, and "Message sent" is said.
  void send(std::string const& text, std::function<void(bool)> done);

  // For the session: a "hangout.chat" event's message, listed unless known;
  // the line listed, or null. Throws std::exception as chatLineFrom does.
  ChatLine const* receive(nlohmann::json const& message);
  // A new hangout: no lines.
  void clear() { log.clear(); }

 private:
  HangoutLink link;
  std::function<std::string()> selfId;
  ChatLog log;
  TALVORO_SEQUENCE_CHECKER(sequence);  // the GUI thread
};

}  // namespace talvoro::hangout
