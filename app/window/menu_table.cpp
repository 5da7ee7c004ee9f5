/*
 * Describes the whole menu bar as plain values, with no toolkit objects, so it can be built or
 * checked without a window. mainMenus lists the menus in the order they appear and leaves the
 * Speed entry as a placeholder, which the bar's builder fills from speedItems. Identifiers come
 * from the command constants; tabs and speeds compute theirs by adding an index to a first value.
 */
#include "app/window/menu_table.h"

#include "app/window/window_rules.h"
#include "format/links.h"

namespace talvoro::app {

namespace {

MenuItemSpec item(int id, std::string label, std::string shortcut = {}) {
  return MenuItemSpec{ItemKind::normal, id, std::move(label), std::move(shortcut)};
}
MenuItemSpec check(int id, std::string label, std::string shortcut = {}) {
  return MenuItemSpec{ItemKind::check, id, std::move(label), std::move(shortcut)};
}
MenuItemSpec separator() { return MenuItemSpec{ItemKind::separator, 0, {}, {}}; }

// Indexed by tab number, so the order must match the tab identifiers counted from firstTab.
constexpr char const* kTabMenuLabels[] = {"&Home", "&Messages", "H&angouts", "&Notifications"};

}  // namespace

// A speed's position is its identifier: index 2 becomes 6030. Reordering kPlaybackSpeeds therefore
// changes which speed an identifier means, and an eighth entry would get 6035, which is already
// mute.
std::vector<MenuItemSpec> speedItems() {
  std::vector<MenuItemSpec> items;
  for (std::size_t i = 0; i < format::kPlaybackSpeeds.size(); ++i) {
    items.push_back(MenuItemSpec{ItemKind::radio, command::firstSpeed + static_cast<int>(i),
                                 format::speedLabel(format::kPlaybackSpeeds[i]), {}});
  }
  return items;
}

std::vector<MenuSpec> mainMenus(int skipSeconds) {
  using namespace command;
  std::vector<MenuSpec> menus;
  menus.push_back({"&File",
                   {item(newPondle, "&New pondle\u2026", "ctrl+n"),
                    item(newConversation, "New &conversation\u2026", "ctrl+shift+n"), separator(),
                    item(settings, "&Settings\u2026", "ctrl+comma"), item(closeWindow, "Close window", "ctrl+w"),
                    separator(), item(signIn, "Sign &in\u2026"), item(signOut, "Sign &out"),
                    item(exit, "E&xit", "ctrl+q")}});

  MenuSpec view{"&View", {}};
  for (int tab = 0; tab < 4; ++tab) {
    // Tab numbers start at 0 but shortcuts at 1: tab 2 is Hangouts, with identifier 6058 and
    // ctrl+3.
    view.items.push_back(item(firstTab + tab, kTabMenuLabels[tab], "ctrl+" + std::to_string(tab + 1)));
  }
  view.items.push_back(separator());
  view.items.push_back(item(refresh, "&Refresh", "ctrl+r"));
  view.items.push_back(item(reverseOrder, "Re&verse order", "ctrl+shift+o"));
  menus.push_back(std::move(view));

  menus.push_back({"&Go",
                   {item(back, "&Back", "ctrl+["), separator(), item(profile, "Your &profile", "ctrl+u"),
                    item(bookmarks, "B&ookmarks", "ctrl+b"), item(playlists, "P&laylists", "ctrl+l"),
                    item(games, "&Games", "ctrl+g"), item(bubbles, "B&ubbles", "ctrl+shift+b"),
                    item(followRequests, "&Follow requests"), item(search, "&Search\u2026", "ctrl+f"), separator(),
                    item(nextRegion, "&Next region", "f6"), item(previousRegion, "P&revious region", "shift+f6")}});

  // The skip shortcuts are repeated in skipBackLabel and skipForwardLabel, and must change in both
  // places.
  menus.push_back({"&Player",
                   {item(playPause, "&Play or pause", "ctrl+p"), item(stop, "S&top", "ctrl+period"),
                    item(skipBack, skipLabelText(false, skipSeconds), "alt+shift+left"),
                    item(skipForward, skipLabelText(true, skipSeconds), "alt+shift+right"),
                    item(previousInQueue, "P&revious in queue", "alt+shift+pageup"),
                    item(nextInQueue, "&Next in queue", "alt+shift+pagedown"),
                    item(volumeUp, "Volume &up", "alt+shift+up"), item(volumeDown, "Volume &down", "alt+shift+down"),
                    item(whatsPlaying, "&What's playing", "ctrl+shift+w"), separator(),
                    item(faster, "&Faster", "alt+period"), item(slower, "&Slower", "alt+comma"),
                    MenuItemSpec{ItemKind::speedSubmenu, -1, "Sp&eed", {}}}});

  // The three check items start unmarked here; the update handlers in HangoutControls supply their
  // marks from the session and the room.
  menus.push_back({"H&angout",
                   {item(mute, "&Mute or unmute microphone", "ctrl+shift+m"),
                    item(hand, "Raise or lower &hand", "ctrl+shift+h"),
                    item(whoIsSpeaking, "&Who's speaking", "ctrl+shift+s"), separator(),
                    check(spatial, "&Spatial audio"), item(hangoutVolumeUp, "Hangout volume &up", "ctrl+shift+up"),
                    item(hangoutVolumeDown, "Hangout volume &down", "ctrl+shift+down"),
                    check(mixer, "Show mi&xer", "ctrl+shift+x"), check(extraSources, "Send ex&tra sources", "ctrl+shift+e"),
                    item(startGame, "Start a &game\u2026"), item(gameTable, "Game ta&ble", "ctrl+shift+g"),
                    item(audioSettings, "&Audio settings\u2026"), separator(), item(newHangout, "&New hangout\u2026"),
                    item(editHangout, "Ed&it hangout\u2026"), item(leaveHangout, "&Leave hangout", "ctrl+shift+l"),
                    item(endHangout, "&End hangout\u2026")}});

  // The help shortcut names the symbol without Shift, because menuCommandFor compares the
  // character typed and ignores Shift for symbols.
  menus.push_back({"&Help",
                   {item(help, "Talvoro &help", "ctrl+?"), item(report, "Send a &report\u2026"),
                    item(checkUpdates, "Check for &updates\u2026"), item(licences, "&Licences\u2026"),
                    item(about, "&About Talvoro")}});
  return menus;
}

}  // namespace talvoro::app
