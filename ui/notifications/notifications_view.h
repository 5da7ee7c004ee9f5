// The Notifications tab: the user's notifications, 30 at a time, one spoken
// line each; opens what each is about, marks them read, deletes them and
// answers follow requests.
#pragma once

#include <wx/menu.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "kit/view_panel.h"
#include "sdk/models/Notification.h"
#include "ui/notifications/notification_rules.h"
#include "ui/pictures/face_rows.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class NotificationListSource : public FaceRows<sdk::models::Notification> {
 public:
  explicit NotificationListSource(app::AppContext& ctx);

  static std::vector<kit::ListColumn> columns();

  app::AppContext* ctx;  // not owned

 protected:
  std::string id(sdk::models::Notification const& n) const override { return n.id; }
  std::string text(sdk::models::Notification const& n) const override;
  std::string cell(sdk::models::Notification const& n, std::size_t column) const override;
  std::optional<Face> face(sdk::models::Notification const& n) const override;
};

class NotificationsView : public kit::ViewPanel {
 public:
  NotificationsView(wxWindow* parent, app::AppContext& ctx);

  wxWindow* initialFocus() override;
  void reload() override;
  void initUi() override;

  void load(bool reset);
  void open(std::string const& id);
  // `asked`: the person chose it, and hears how it went.
  void markRead(std::string const& id, bool asked = false);
  void markAllRead();
  void remove(std::string const& id);
  void answerFollowRequest(std::string const& notificationId, std::string const& requesterId, bool accept);
  void showActions();
  // The actions menu for the row selected now, unshown; empty when it offers nothing.
  std::unique_ptr<wxMenu> actionsMenu();
  void showCounts();
  sdk::models::Notification* find(std::string const& id);
  void setStatus(wxString const& text);

  app::AppContext& ctx;
  NotificationListSource source;
  kit::VirtualList* list = nullptr;
  CancelScope actions;
  CancelScope pageLoad;
  NotificationCounts counts;
  bool loading = false;

 private:
  void applyPage(NotificationPage page, bool reset);
  void refreshRows();
};

}  // namespace talvoro::ui
