// One feed of pondles as a spoken list: pages on demand, keeps up with a slow
// poll and realtime events, plays and opens pondles, and offers every action
// on the selected one in one pop-up menu.
#pragma once

#include <wx/menu.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/cancel.h"
#include "base/signal.h"
#include "base/timer.h"
#include "kit/view_panel.h"
#include "realtime/realtime_service.h"
#include "ui/feed/feed_kind.h"
#include "ui/feed/feed_page.h"
#include "ui/pondle/play_state_rows.h"
#include "ui/pondle/pondle_list_source.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// How often the feed looks for news; tests shorten them.
struct FeedTiming {
  std::chrono::milliseconds debounce{1000};  // after a new pondle's event
  std::chrono::milliseconds keepUp{180000};  // while on screen
};

class FeedView : public kit::ViewPanel {
 public:
  FeedView(wxWindow* parent, app::AppContext& ctx, FeedKind kind, wxString title, std::string id,
           FeedTiming timing = {});

  wxWindow* initialFocus() override;
  void reload() override;
  void initUi() override;

  void load(bool first);
  void loadMore();
  void keepUp();
  void addNewest();
  void onRealtime(realtime::Event const& event);
  void removePondle(std::string const& publicId);
  void setStatus(wxString const& text);
  void showCount();
  void reverse();
  sdk::models::Pondle* selected();
  void openSelected();
  void showActions();
  // The actions menu of the selected pondle, unshown; null without a selection.
  std::unique_ptr<wxMenu> actionsMenu();
  // The list's selection hook: moving onto the end of what is loaded asks for more.
  void onSelect(std::size_t row);
  // The list's key hook; true when the key was used.
  bool onKey(wxKeyEvent& event);

  app::AppContext& ctx;
  FeedKind const kind;
  std::string const id;
  bool managesBubble = false;
  PondleListSource source;
  kit::VirtualList* list = nullptr;
  CancelScope actions;  // a pondle fetched again and the rows' actions: every answer counts
  CancelScope pageLoad;  // pages: the newest wins
  std::optional<std::string> cursor;
  bool moreAvailable = false;
  bool loading = false;
  std::optional<PlayStateRows> playStates;
  Connection realtimeConnection;
  Timer debounceTimer;
  CancelScope newestLoad;  // the newest pondles after an event
  Timer keepUpTimer;
  FeedTiming const timing;

 private:
  bool signedIn() const;
  void applyPage(bool first, Page&& page);
  void mergeNewest(Page&& page);
  void refetch(std::string const& publicId);
  void selectFirstIfNone();
  void appendMenuEntries(wxMenu& menu, sdk::models::Pondle const& pondle);
  std::vector<sdk::models::Pondle> displayed() const;
};

// The feed view `window` is, or null.
FeedView* asFeedView(wxWindow* window);

}  // namespace talvoro::ui
