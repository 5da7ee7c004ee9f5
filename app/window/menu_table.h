// The main window's menu bar as data: every menu, item, label, shortcut,
// identifier and kind in order. The window builds the bar from it; tests
// check it for colliding or dead shortcuts.
#pragma once

#include <string>
#include <vector>

namespace talvoro::app {

namespace command {
inline constexpr int signIn = 6001;
inline constexpr int newPondle = 6002;
inline constexpr int newConversation = 6003;
inline constexpr int signOut = 6004;
inline constexpr int back = 6005;
inline constexpr int refresh = 6006;
inline constexpr int reverseOrder = 6007;
inline constexpr int nextRegion = 6008;
inline constexpr int previousRegion = 6009;
inline constexpr int profile = 6010;
inline constexpr int bookmarks = 6011;
inline constexpr int playlists = 6012;
inline constexpr int games = 6013;
inline constexpr int bubbles = 6014;
inline constexpr int followRequests = 6015;
inline constexpr int search = 6016;
inline constexpr int playPause = 6017;
inline constexpr int stop = 6018;
inline constexpr int skipBack = 6019;
inline constexpr int skipForward = 6020;
inline constexpr int nextInQueue = 6021;
inline constexpr int previousInQueue = 6022;
inline constexpr int volumeUp = 6023;
inline constexpr int volumeDown = 6024;
inline constexpr int whatsPlaying = 6025;
inline constexpr int faster = 6026;
inline constexpr int slower = 6027;
inline constexpr int firstSpeed = 6028;  // 6028 + index of the speed, up to 6034
inline constexpr int lastSpeed = 6034;
inline constexpr int mute = 6035;
inline constexpr int hand = 6036;
inline constexpr int whoIsSpeaking = 6037;
inline constexpr int spatial = 6038;
inline constexpr int audioSettings = 6039;
inline constexpr int mixer = 6040;
inline constexpr int extraSources = 6041;
inline constexpr int startGame = 6042;
inline constexpr int gameTable = 6043;
inline constexpr int hangoutVolumeUp = 6044;
inline constexpr int hangoutVolumeDown = 6045;
inline constexpr int newHangout = 6046;
inline constexpr int editHangout = 6047;
inline constexpr int leaveHangout = 6048;
inline constexpr int endHangout = 6049;
inline constexpr int help = 6050;
inline constexpr int report = 6051;
inline constexpr int checkUpdates = 6052;
inline constexpr int licences = 6053;
inline constexpr int hideWindow = 6054;  // handled, but no menu holds it here
inline constexpr int closeWindow = 6055;
inline constexpr int firstTab = 6056;  // 6056 + tab, up to 6059
inline constexpr int lastTab = 6059;
// The toolkit's standard identifiers.
inline constexpr int settings = 5022;
inline constexpr int exit = 5006;
inline constexpr int about = 5014;
}  // namespace command

enum class ItemKind { normal, check, radio, separator, speedSubmenu };

struct MenuItemSpec {
  ItemKind kind = ItemKind::normal;
  int id = 0;            // 0 for separators; -1 for the Speed submenu entry
  std::string label;     // UTF-8, with its mnemonic
  std::string shortcut;  // toolkit syntax; empty for none
};

struct MenuSpec {
  std::string title;
  std::vector<MenuItemSpec> items;
};

// The speed submenu's radio items, 6028 up to 6034, labelled 0.5× to 2×.
std::vector<MenuItemSpec> speedItems();

// The six menus in order. The skip items carry their labels for
// `skipSeconds` (the window relabels them when the interval changes).
std::vector<MenuSpec> mainMenus(int skipSeconds);

}  // namespace talvoro::app
