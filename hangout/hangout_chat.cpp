/*
 * Collects a hangout's chat lines from two sources: messages the session passes in from realtime
 * events, and the service's answers to the user's own sends. Both go through one log that takes a
 * message once, so whichever comes first is listed and emitted, and the other adds nothing.
 * Sending needs a connected hangout.
 */
#include "hangout/hangout_chat.h"

#include <utility>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "api/api_client.h"
#include "base/cancel.h"
#include "format/text.h"
#include "sdk/endpoints.h"
#include "sdk/models/SendHangoutChatRequest.h"
#include "sdk/models/SendHangoutChatResponse.h"

namespace talvoro::hangout {

HangoutChat::HangoutChat(HangoutLink link, std::function<std::string()> selfId)
    : link(link), selfId(std::move(selfId)) {}

ChatLine const* HangoutChat::receive(nlohmann::json const& message) {
  ChatLine const* line = log.add(chatLineFrom(message, selfId()));
  if (line != nullptr) added.emit(*line);
  return line;
}

void HangoutChat::send(std::string const& text, std::function<void(bool)> done) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (link.state != HangoutState::Connected) {
    link.reply("Message not sent: not connected");
    if (done) done(false);
    return;
  }
  sdk::models::SendHangoutChatRequest body;
  body.content = text;
  // The answer is tied to the scope of the current hangout: once that is renewed, a late answer is
  // dropped, so neither the sentence nor `done` follows.
  link.api.call<sdk::models::SendHangoutChatResponse>(
      sdk::endpoints::Hangouts::sendHangoutChat(sdk::HangoutId{link.id}, body), link.joined.token(),
      [this, done = std::move(done)](Result<sdk::models::SendHangoutChatResponse> result) {
        if (!result) {
          link.reply("Message not sent: " + result.error().message);
          if (done) done(false);
          return;
        }
        auto const& message = result.value().data.message;
        spdlog::info("hangout: chat {} sent", message.id);
        ChatLine mine{message.id, message.sender.id, "You", format::cleanDisplayText(message.content), true};
        if (auto const* line = log.add(std::move(mine))) added.emit(*line);
        // The line itself is not read back; the sender hears that it went.
        link.say("Message sent");
        if (done) done(true);
      });
}

}  // namespace talvoro::hangout
