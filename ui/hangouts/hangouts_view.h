// The Hangouts tab while the user is not in a hangout: the live public
// hangouts, kept current by the realtime service, with a peek at who is on
// stage and the form that starts a new one. Joining is the main window's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/menu.h>

#include <memory>

#include "base/cancel.h"
#include "base/signal.h"
#include "format/time.h"
#include "kit/list_rows.h"
#include "kit/view_panel.h"
#include "sdk/models/HangoutWithOwner.h"

namespace talvoro::app {
struct AppContext;
}
namespace talvoro::realtime {
struct Event;
}

namespace talvoro::ui {

class HangoutListSource : public kit::ListRows<sdk::models::HangoutWithOwner> {
 public:
  explicit HangoutListSource(std::function<format::TimePoint()> now) : now(std::move(now)) {}
  static std::vector<kit::ListColumn> columns();

 protected:
  std::string id(sdk::models::HangoutWithOwner const& hangout) const override { return hangout.id; }
  std::string text(sdk::models::HangoutWithOwner const& hangout) const override;
  std::string cell(sdk::models::HangoutWithOwner const& hangout, std::size_t column) const override;

 private:
  std::function<format::TimePoint()> now;
};

class HangoutsView : public kit::ViewPanel {
 public:
  using Join = std::function<void(std::string const& id, std::string const& title)>;

  HangoutsView(wxWindow* parent, app::AppContext& ctx, Join join);

  void initUi() override;
  void reload() override;
  wxWindow* initialFocus() override;

  void showActions();
  // The menu for the selected row, unshown; its items act on a copy of it.
  std::unique_ptr<wxMenu> actionsMenu();
  void peek(sdk::models::HangoutWithOwner const& hangout);
  void startHangout();

  HangoutListSource& source() { return rows; }
  kit::VirtualList* list() const { return hangoutList; }

 private:
  void onRealtime(realtime::Event const& event);

  app::AppContext& ctx;
  Join join;
  HangoutListSource rows;
  kit::VirtualList* hangoutList = nullptr;
  CancelScope loading;  // the list: the newest load wins
  Connection realtimeConnection;
};

}  // namespace talvoro::ui
