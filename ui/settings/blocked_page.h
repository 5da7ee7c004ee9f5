// The Blocked people page of the settings dialog, open to tests for its
// list, its menu and its paging.
#pragma once

#include <wx/menu.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "kit/list_rows.h"
#include "kit/view_panel.h"
#include "ui/pictures/face_rows.h"
#include "ui/settings/account_rules.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// The rows: "Name, @handle" with the person's letter avatar, read from the
// pager's rows (set `items.of`).
class BlockedSource : public FaceRows<sdk::models::Profile, kit::RowsIn<std::vector<sdk::models::Profile>>> {
 protected:
  std::string id(sdk::models::Profile const& person) const override { return person.id; }
  std::string text(sdk::models::Profile const& person) const override;
  std::optional<Face> face(sdk::models::Profile const& person) const override;
};

class BlockedPage : public kit::ViewPanel {
 public:
  BlockedPage(wxWindow* parent, app::AppContext& ctx);

  void initUi() override;
  wxWindow* initialFocus() override;

  // The list's context menu, built unshown; none without a selected row.
  std::unique_ptr<wxMenu> makeMenu();
  void load(bool fromStart);
  void unblockSelected();

  BlockedPager pager;

 private:
  void setStatus(std::string const& text);

  app::AppContext& ctx;
  BlockedSource source;
  kit::VirtualList* list = nullptr;  // none while signed out
  CancelScope loading;               // renewed by each load
  CancelScope unblocking;            // kept for the page's life
};

}  // namespace talvoro::ui
