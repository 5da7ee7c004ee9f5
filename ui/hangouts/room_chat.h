// The room's chat: the lines since the join, which follow the newest while
// the user reads at the end, their copy and link menu, and the message box
// that sends a line of the user's own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/signal.h"
#include "hangout/records.h"
#include "kit/list_rows.h"
#include "kit/view_panel.h"

namespace talvoro::app {
struct AppContext;
}
namespace talvoro::hangout {
class HangoutChat;
}

namespace talvoro::ui {

class HangoutChatSource : public kit::ListRows<hangout::ChatLine> {
 protected:
  std::string id(hangout::ChatLine const& line) const override { return line.id; }
  std::string text(hangout::ChatLine const& line) const override;
};

class RoomChat {
 public:
  // The list and the message box go on `view`, which outlives this part.
  RoomChat(kit::ViewPanel& view, app::AppContext& ctx, hangout::HangoutChat& chat);

  // Lists the lines so far and follows the new ones.
  void build();
  void send();

  kit::VirtualList* list() const { return chatList; }
  HangoutChatSource const& rows() const { return chatSource; }

 private:
  void onAdded(hangout::ChatLine const& line);
  void showActions(std::optional<std::size_t> row);
  void say(std::string const& text);

  kit::ViewPanel& view;
  app::AppContext& ctx;
  hangout::HangoutChat& chat;
  HangoutChatSource chatSource;
  kit::VirtualList* chatList = nullptr;
  bool sending = false;
  Connection added;
};

}  // namespace talvoro::ui
