// The page of one bubble: its spoken summary, the buttons the user's
// standing allows (join, ask, cancel, leave, decline, post, members, invite,
// edit, copy link, report), new-post notices, the lock notice, and the
// bubble's own feed when its posts are open to the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/cancel.h"
#include "base/result.h"
#include "kit/view_panel.h"
#include "sdk/models/Bubble.h"
#include "ui/bubbles/bubble_rules.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class BubbleView : public kit::ViewPanel {
 public:
  BubbleView(wxWindow* parent, app::AppContext& ctx, std::string publicId);

  // Opens the bubble with this public id on the current tab; an empty id does nothing.
  static void open(app::AppContext& ctx, std::string const& publicId);

  wxWindow* initialFocus() override;
  void reload() override;
  void initUi() override;

  void load();
  void render();
  void showFeed(bool show);
  void loadRequests();
  void edit();
  void pressMembership();
  void leave(Leaving kind);
  void setNotify(bool on);
  void copyLink();
  void refused(Error const& error, std::string const& fallback);

  app::AppContext& ctx;
  std::string const publicId;
  std::optional<sdk::models::Bubble> bubble;
  CancelScope actions;  // join, leave, notices, edit, report: every answer counts
  CancelScope loading;  // the page and its request count: the newest load wins
  kit::ViewPanel* feed = nullptr;
  std::uint64_t requestCount = 0;
  bool busy = false;

 private:
  bool signedIn() const;
  void loadFailed(Error const& error);
};

}  // namespace talvoro::ui
