/*
 * Puts the chat list, the message box and the Send button on the room's view and keeps them in
 * step with the hangout's chat. build copies the lines so far, then onAdded appends each new one
 * as the chat's signal brings it. send passes the box's text to the chat and lets one line be
 * under way at a time, until its callback comes. build must run first, as the other methods use
 * the controls it makes.
 */
#include "ui/hangouts/room_chat.h"

#include <wx/menu.h>

#include "a11y/announcer.h"
#include "format/hangout.h"
#include "hangout/hangout_chat.h"
#include "kit/form_dialog.h"
#include "kit/utf8.h"
#include "ui/hangouts/room_rules.h"
#include "ui/shell/app_context.h"
#include "ui/shell/links.h"

namespace talvoro::ui {

std::string HangoutChatSource::text(hangout::ChatLine const& line) const {
  return format::chatLabel(line.senderName, line.text, line.mine);
}

RoomChat::RoomChat(kit::ViewPanel& view, app::AppContext& ctx, hangout::HangoutChat& chat)
    : view(view), ctx(ctx), chat(chat) {}

void RoomChat::say(std::string const& text) { ctx.announcer.announce(text, a11y::Priority::normal); }

void RoomChat::build() {
  chatList = view.addList({.label = "Chat", .source = &chatSource, .columns = {{"Message", 500}},
                           .placement = {"chat", "main", 0}});
  chatList->onContextMenu = [this](std::optional<std::size_t> row) { showActions(row); };
  auto* composer = view.addTextbox({"Write a message", "", false, false, false, [this] { send(); },
                                    {"composer", "compose", 1}});
  composer->SetMaxLength(2000);
  view.addButton({"Send", [this] { send(); }, false, false, {"send", "compose", 0}});

  chatSource.items = chat.lines();
  chatList->refresh(false);
  if (!chatSource.items.empty()) chatList->selectRow(chatSource.items.size() - 1);
  added = chat.added.connect([this](hangout::ChatLine const& line) { onAdded(line); });
}

void RoomChat::onAdded(hangout::ChatLine const& line) {
  // Another person's line is spoken by the session; the user's own is not.
  bool const follow = chatFollows(chatList->selectedRow(), chatSource.items.size(),
                                  chatList->window()->IsDescendant(wxWindow::FindFocus()), !line.mine);
  // Added only after follow is decided, because chatFollows takes the selected row and the count
  // from before this line.
  chatSource.items.push_back(line);
  // Lines only come at the end: the control adds the new row and leaves the
  // row under the focus alone, which a reload would rebuild and a screen
  // reader read out again.
  chatList->appendRows();
  if (follow) chatList->selectRow(chatSource.items.size() - 1);
}

void RoomChat::showActions(std::optional<std::size_t> row) {
  if (!row || *row >= chatSource.items.size()) return;
  // A copy, since lines that arrive while the menu is open can grow items and move its strings.
  auto const text = chatSource.items[*row].text;
  wxMenu menu;
  kit::appendMenuItem(menu, "&Copy message", [this, text] {
    if (kit::copyText(kit::fromUtf8(text))) {
      say("Copied");
    } else {
      ctx.announcer.announce("Couldn't use the clipboard", a11y::Priority::interrupt);
    }
  });
  appendLinkItems(menu, &view, ctx.announcer, text);
  chatList->window()->PopupMenu(&menu);
}

void RoomChat::send() {
  auto* box = view.textboxes.at("composer");
  // Tested before the box is read, so a line typed during a send stays where it is.
  if (sending) {
    say(*chatRefusal(true, {}));
    return;
  }
  auto const text = kit::takeText(box);
  if (auto const refused = chatRefusal(false, text)) {
    say(*refused);
    return;
  }
  // Set before the call, so that a callback run at once would still leave it false.
  sending = true;
  chat.send(text, [this, alive = kit::lifetimeOf(&view), text](bool sent) {
    // The view may be gone when the answer comes, so this test precedes any use of a member.
    if (alive.cancelled()) return;
    sending = false;
    if (!sent) kit::restoreText(view.textboxes.at("composer"), text);
  });
}

}  // namespace talvoro::ui
