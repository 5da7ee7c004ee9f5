// The lists of a game table's zones, each under its picture: made, named,
// filled and dropped as the table's zones come and go, with the pieces the
// user has chosen in each; and how a picture follows the list that speaks
// its rows, for these and the table's other lists.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "games/pieces.h"
#include "games/planning.h"
#include "games/records.h"
#include "kit/virtual_list.h"
#include "ui/games/table_canvas.h"
#include "ui/games/table_controls.h"

namespace talvoro::ui {

// A list of the table screen: one column, no header, named `label`.
kit::VirtualList* makeTableList(wxWindow* parent, TableRows& rows, wxString const& column, wxString const& label);
// Refills `list` from rows already changed, keeping a row selected.
void keepFirst(kit::VirtualList& list, std::size_t count, TableCanvas* canvas);
// Ties a picture to the list that speaks its rows: a click or right click
// picks the row (`act` hears which, and whether it was the right button),
// the picture follows the list's selection and focus, and `resized` hears
// when the picture's height changed.
void pictureList(TableCanvas* canvas, kit::VirtualList* list, std::function<void(std::size_t, bool)> act,
                 std::function<void()> resized);

class ZoneLists {
 public:
  struct Setup {
    wxWindow* parent = nullptr;  // the lists' and pictures' window
    // Enter, Space or a click on a piece.
    std::function<void(std::string const& zoneId, std::size_t row)> activate;
    // The context menu of a zone's list, or a right click on its picture.
    std::function<void(std::string const& zoneId)> menu;
    std::function<void()> resized;  // a picture's height changed
  };

  struct Zone {
    std::string zoneId;
    wxString label;
    TableRows rows;
    std::unique_ptr<kit::VirtualList> list;
    TableCanvas* canvas = nullptr;
  };

  explicit ZoneLists(Setup setup);

  // Matches the lists to the view's zones (`roles`: of the zones the user
  // acts in), in the view's order, and their pictures to `layout` and
  // `plan`: true when a list that held the focus went.
  bool show(games::View const& view, std::map<std::string, games::ZoneRole> const& roles,
            games::Layout const& layout, games::TablePlan const& plan);
  // Chooses the piece of a zone with a selection role, or unchooses it,
  // and refills the zone's list: whether the piece is chosen now.
  bool toggle(games::Zone const& zone, games::ZoneRole const& role, std::string const& pieceId);
  std::vector<std::string> const& chosen(std::string const& zoneId) const;
  void clearChosen(std::string const& zoneId);

  Zone const* find(std::string const& zoneId) const;
  // The row selected in each zone's list.
  std::map<std::string, std::size_t> selectedRows() const;
  // Moves the focus to a zone's list at a row: false when there is none.
  bool focus(std::string const& zoneId, std::size_t row);
  // The first list, the zones with a role first; none without zones.
  wxWindow* first() const;
  // The zones' ids: those with a role, the others, and all in id order.
  std::vector<std::string> const& withRole() const { return roleZones; }
  std::vector<std::string> const& plain() const { return plainZones; }
  std::vector<std::string> ids() const;
  // Spreads the shared surface over the pictures of the plan's main zones.
  void placeSurface(games::TablePlan const& plan);

 private:
  Zone& make(games::Zone const& zone);
  void fill(Zone& list, games::Zone const& zone, games::ZoneRole const* role);
  void showPicture(Zone& list, games::View const& view, games::Zone const& zone, bool actionable,
                   games::Layout const& layout, games::TablePlan const& plan);
  void select(Zone& list, std::size_t row);

  Setup setup;
  std::map<std::string, std::unique_ptr<Zone>> zones;
  std::vector<std::string> roleZones;
  std::vector<std::string> plainZones;
  std::map<std::string, std::vector<std::string>> picked;
};

}  // namespace talvoro::ui
