// The Blocked people page of the settings dialog, open to tests for its
// list, its menu and its paging.
#pragma once

#include <wx/menu.h>

#include <memory>
#include <string>

#include "base/cancel.h"
#include "kit/view_panel.h"
#include "ui/settings/account_rules.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class Avatars;

// The rows: "Name, @handle" with the person's letter avatar.
class BlockedSource : public kit::ListSource {
 public:
  std::size_t rowCount() const override;
  std::string rowId(std::size_t row) const override;
  wxString rowText(std::size_t row) const override;
  wxString cellText(std::size_t row, std::size_t column) const override;
  kit::ListImages* images() const override;
  int rowImage(std::size_t row) const override;

  BlockedPager const* pager = nullptr;  // not owned
  Avatars* avatars = nullptr;           // not owned; none: rows without pictures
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
