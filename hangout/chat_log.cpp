/*
 * Turns a message payload into a display line and keeps two memories: the lines listed, and a
 * longer one of ids by which add() refuses repeats. Ids leave oldest first, independently of the
 * lines.
 */
#include "hangout/chat_log.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "format/text.h"

namespace talvoro::hangout {
std::string textAt(nlohmann::json const& object, char const* key) {
  auto const found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  return found->get<std::string>();  // another type throws; the caller drops the event
}

ChatLine chatLineFrom(nlohmann::json const& message, std::string const& selfId) {
  nlohmann::json sender = nlohmann::json::object();
  if (auto const found = message.find("sender"); found != message.end() && !found->is_null()) sender = *found;
  if (!sender.is_object()) throw std::invalid_argument("the sender is not an object");
  ChatLine line;
  // Lines without an id share the empty one, so only the first is listed.
  line.id = textAt(message, "id");
  line.senderId = textAt(sender, "id");
  line.text = format::cleanDisplayText(textAt(message, "content"));
  // A name of another type counts as absent here, unlike the values read with textAt(), which
  // throw.
  auto const text = [&](char const* key) {
    auto const found = sender.find(key);
    return found != sender.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  line.senderName = format::cleanDisplayText(text("full_name"));
  if (line.senderName.empty()) line.senderName = text("username");
  if (line.senderName.empty()) line.senderName = "Someone";
  line.mine = line.senderId == selfId;
  return line;
}

// At least one line is kept, so keptLines - 1 in add() can't wrap below zero.
ChatLog::ChatLog(std::size_t keptLines_, std::size_t rememberedIds_)
    : keptLines(std::max<std::size_t>(keptLines_, 1)),
      mostLines(keptLines + std::max<std::size_t>(keptLines / 4, 1)),
      rememberedIds(std::max(rememberedIds_, mostLines)) {}

ChatLine const* ChatLog::add(ChatLine line) {
  if (!known.insert(line.id).second) return nullptr;
  arrivals.push_back(line.id);
  if (arrivals.size() > rememberedIds) {
    known.erase(arrivals.front());
    arrivals.pop_front();
  }
  // With the default sizes, a line arriving when 1250 are listed leaves 999 old ones and makes
  // 1000.
  if (all.size() >= mostLines) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(keptLines - 1));
  all.push_back(std::move(line));
  // The pointer holds until the next add() or clear(), which may move or destroy the lines.
  return &all.back();
}

void ChatLog::clear() {
  all.clear();
  known.clear();
  arrivals.clear();
}

}  // namespace talvoro::hangout
