// What the follow lists and the follow requests share: a list of people that
// asks for the next page of 25 as the selection reaches its last row, opens a
// person's profile on Enter, loads from the start on the refresh key, and
// says under it how many there are or why the last load failed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/menu.h>

#include "base/cancel.h"
#include "kit/view_panel.h"
#include "ui/pictures/face_rows.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

class PeoplePagesView : public kit::ViewPanel {
 public:
  PeoplePagesView(wxWindow* parent, app::AppContext& ctx);

  wxWindow* initialFocus() override;
  void reload() override { load(true); }

  // Asks for the first page again (`reset`) or for the next one.
  virtual void load(bool reset) = 0;
  // The actions menu of the selected row as it would pop up; none without a selection.
  virtual std::unique_ptr<wxMenu> makeActionsMenu() = 0;
  void showActions();

  app::AppContext& ctx;
  kit::VirtualList* list = nullptr;
  CancelScope pageLoad;  // renewed by startLoad: the newest page asked for wins
  std::int64_t total = 0;
  std::int64_t nextOffset = 0;
  bool loading = false;

 protected:
  // Adds the list over `rows` with its hooks, and the status line under it.
  void addPeopleList(wxString const& label, kit::ListSource& rows);
  // Starts a load, dropping the answer of any earlier one; gives the offset to ask for.
  std::int64_t startLoad(bool reset);
  // The page asked for at `offset` arrived, with `added` new rows of the
  // server's `pageTotal`; `summary` says how many there are.
  void pageArrived(bool reset, std::int64_t offset, std::int64_t pageTotal, std::size_t added,
                   std::string const& summary);
  void loadFailed(std::string const& message);
  void setStatus(std::string const& text);

 private:
  kit::ListSource* rows = nullptr;
};

}  // namespace talvoro::ui
