#pragma once
// The page of one pondle: its details as short lines, play, react, bookmark
// and further actions, its comment notifications and its comment thread.

#include <wx/menu.h>

#include <functional>
#include <memory>
#include <optional>

#include "base/cancel.h"
#include "base/signal.h"
#include "format/time.h"
#include "kit/view_panel.h"
#include "sdk/models/CommentSubscription.h"
#include "sdk/models/Pondle.h"
#include "sdk/endpoint_table.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

class CommentsView;

class PondleView : public kit::ViewPanel {
 public:
  PondleView(wxWindow* parent, talvoro::app::AppContext& ctx, talvoro::sdk::models::Pondle pondle);

  // Pushes the page of this pondle onto the current view stack.
  static void open(talvoro::app::AppContext& ctx, talvoro::sdk::models::Pondle pondle);

  wxWindow* initialFocus() override;
  void reload() override;
  void initUi() override;

  void render();
  void refresh();
  void loadFailed(std::string const& message);
  void checkBubbleRole();
  void loadNotifications();
  void appendNotifications(wxMenu& menu);
  void changeNotifications(sdk::Call<sdk::models::CommentSubscriptionSuccessResponse> request);
  void showReactions();
  void updatePlayButton();

  // The menus the buttons pop up, built unshown. The reactions menu is absent
  // when the user cannot react; the reason has been spoken then.
  std::unique_ptr<wxMenu> moreMenu();
  std::unique_ptr<wxMenu> reactionsMenu();

  talvoro::sdk::models::Pondle const& record() const { return pondle; }

  // The clock that dates the summary and the snoozes; tests set their own.
  std::function<talvoro::format::TimePoint()> clock;

  // The embedded comment thread; the window tree owns it.
  CommentsView* comments = nullptr;
  // The user owns or moderates the pondle's bubble, as the server last said.
  bool managesBubble = false;
  // Absent: not subscribed to the pondle's comments.
  std::optional<talvoro::sdk::models::CommentSubscription> subscription;
  // No submenu until the first answer about the subscription.
  bool subscriptionLoaded = false;

 private:
  talvoro::app::AppContext& ctx;
  talvoro::sdk::models::Pondle pondle;
  // Why the pondle of a bare reference could not be fetched; empty otherwise.
  std::string loadError;
  // One scope per kind of load (the newest wins); the actions' answers all count.
  talvoro::CancelScope pondleLoad;
  talvoro::CancelScope bubbleLoad;
  talvoro::CancelScope subscriptionLoad;
  talvoro::CancelScope actions;
  talvoro::Connection playbackChanged;
};

}  // namespace talvoro::ui
