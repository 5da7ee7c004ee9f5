// The screens and windows the main window opens without knowing their types.
// Each area fills its entries where the program starts once its views exist;
// an entry left empty means the screen is not in this build: a tab shows a
// placeholder, a command says so, and a question about a view answers no.
#pragma once

#include <wx/window.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/cancel.h"
#include "format/notice_merge.h"

namespace kit {
class ViewPanel;
}

namespace talvoro::sdk::models {
struct Pondle;
}

namespace talvoro::app {

struct AppContext;

inline constexpr char kNotAvailable[] = "Not available in this build yet.";

// The one compose window, as the main window handles it. The object lives
// as long as its window; the main window only holds it while that lives.
class ComposeWindow {
 public:
  virtual ~ComposeWindow() = default;
  virtual wxWindow* window() = 0;
  virtual void postInBubble(std::string const& bubbleId) = 0;
  // De-minimises, raises and focuses its content.
  virtual void bringForward() = 0;
  // Closes without asking, dropping unsaved work (signing out).
  virtual void discardAndClose() = 0;
  // Asks to close; false when the user keeps the unsaved work.
  virtual bool askToClose() = 0;
};

struct ViewDirectory {
  using Maker = std::function<kit::ViewPanel*(wxWindow* parent, AppContext& ctx)>;
  using JoinAction = std::function<void(std::string const& id, std::string const& title)>;
  using Is = std::function<bool(kit::ViewPanel* view)>;

  // Tab roots.
  Maker feeds;
  Maker conversations;
  Maker notifications;
  std::function<kit::ViewPanel*(wxWindow* parent, AppContext& ctx, JoinAction join)> hangoutList;
  Maker hangout;  // the in-hangout container, while in a hangout

  // Screens opened on the current tab.
  std::function<kit::ViewPanel*(wxWindow* parent, AppContext& ctx, std::string const& userId)> profile;
  Maker bookmarks;
  std::function<kit::ViewPanel*(wxWindow* parent, AppContext& ctx, std::string const& userId)> playlists;
  Maker games;
  Maker search;
  Maker bubbles;  // the user's bubbles signed in, the browse screen signed out
  Maker followRequests;
  // A pondle's page, for the pages its own library builds on (the profile page).
  std::function<void(AppContext& ctx, sdk::models::Pondle const& pondle)> pondle;

  // Parts of other views.
  // The feed of one person's pondles inside their profile page, unbuilt.
  std::function<kit::ViewPanel*(wxWindow* parent, AppContext& ctx, std::string const& title,
                                std::string const& userId)>
      personFeed;
  // The feed of one bubble's pondles inside its page, unbuilt; and whether
  // the user may take others' pondles out of it.
  std::function<kit::ViewPanel*(wxWindow* parent, AppContext& ctx, std::string const& bubbleId)> bubbleFeed;
  std::function<void(kit::ViewPanel* feed, bool manages)> moderateBubbleFeed;

  // Windows and dialogs.
  // The modal card of the person with this id, titled with their name.
  std::function<void(wxWindow* parent, AppContext& ctx, std::string const& userId, std::string const& name)>
      profileCard;
  std::function<ComposeWindow*(wxWindow* parent, AppContext& ctx)> compose;
  std::function<void(wxWindow* frame, AppContext& ctx, CancelToken alive)> newConversation;
  std::function<void(wxWindow* frame, AppContext& ctx, std::optional<int> page)> settings;
  std::function<void(wxWindow* frame, AppContext& ctx)> editHangout;
  std::function<void(wxWindow* frame, AppContext& ctx)> help;
  std::function<void(wxWindow* frame, AppContext& ctx)> report;
  std::function<void(wxWindow* frame, AppContext& ctx)> licences;

  // Questions about views already open.
  Is isGames, isSearch, isBubbles, isBubbleBrowse, isFollowRequests, isNotifications, isHangoutList, isHangout;
  std::function<bool(wxWindow* window)> isFeed;  // any window: feeds sit inside other views
  std::function<void(wxWindow* feed)> reverseFeed;
  // The view shows conversation `id`, is its stack's current view, on screen, in the active window.
  std::function<bool(kit::ViewPanel* view, std::int64_t id)> watchesConversation;
  // The arrival notice of the message a "message.new" event carries (its
  // text and sender), if readable.
  std::function<std::optional<format::SpokenNotice>(nlohmann::json const& event)> messageArrival;
  std::function<bool(kit::ViewPanel* view, std::string const& tableId)> showsGameTable;

  // The in-hangout container and its room view.
  std::function<void(kit::ViewPanel* hangout)> startGame, showRoom, showTable;
  std::function<bool(kit::ViewPanel* hangout)> showingTable, holdsGameTable;
  std::function<void(kit::ViewPanel* hangoutList)> startHangout;
  std::function<kit::ViewPanel*(kit::ViewPanel* hangout)> roomView;
  std::function<bool(kit::ViewPanel* room)> mixerShown;
  std::function<void(kit::ViewPanel* room, bool shown, bool focus)> setMixerShown;
};

// The program's directory; empty entries until the areas fill them.
ViewDirectory& views();

// A tab root that only says the screen is not in this build.
kit::ViewPanel* placeholderView(wxWindow* parent);

// Pushes a page on the current tab, built: `make` makes it with the tab's
// stack as its parent. Without a current stack nothing is made and the log
// says that `what` was not opened; when `make` makes nothing, nothing is
// pushed. The page pushed, or none.
kit::ViewPanel* pushPage(AppContext& ctx, std::string_view what,
                         std::function<kit::ViewPanel*(wxWindow* parent)> const& make);

// Opens the page of the person with this id on the current tab: the way views
// below the profile page's folder open it. Nothing for an empty id, without a
// current stack or in a build without profile pages.
void openProfilePage(AppContext& ctx, std::string const& userId);

// Asks `is` about `view`; no when the entry is empty or there is no view.
inline bool viewIs(ViewDirectory::Is const& is, kit::ViewPanel* view) { return is && view != nullptr && is(view); }

}  // namespace talvoro::app
