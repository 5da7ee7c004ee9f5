// The Home tab's root: a choice of four feeds above the one feed view it
// shows. The choice is remembered; changing it replaces the feed at once.
#pragma once

#include <array>

#include "kit/view_panel.h"
#include "ui/feed/feed_kind.h"
#include "ui/feed/feed_view.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

struct FeedChoice {
  char const* label;
  FeedKind kind;
};

inline constexpr std::array<FeedChoice, 4> kFeeds = {{
    {"Following", FeedKind::Following},
    {"Popular", FeedKind::Popular},
    {"Latest", FeedKind::Latest},
    {"Bubbles", FeedKind::Bubbles},
}};

inline constexpr char kHomeFeedKey[] = "/Home/Feed";

// The stored choice as an index into kFeeds: Latest when none, clamped to the table.
int homeFeedIndex(long stored);

class FeedsView : public kit::ViewPanel {
 public:
  FeedsView(wxWindow* parent, app::AppContext& ctx);
  ~FeedsView() override;

  wxWindow* initialFocus() override;
  void reload() override;
  void initUi() override;
  void show(int index);

  app::AppContext& ctx;
  FeedView* feed = nullptr;
  // Handed to every feed view made here; tests shorten it.
  FeedTiming timing;
};

}  // namespace talvoro::ui
