/*
 * Keeps one list and one picture for each zone of the view, matched by zone id. A call of show
 * makes what is missing, refills every list, redraws its picture and drops the zones that went.
 * Clicks, keys and menus in either half come back through the callbacks in the setup, and the
 * list's selected row is what the picture rings. The chosen pieces live in picked, apart from the
 * lists, and are trimmed on each refill. placeSurface reads the pictures' positions, so it belongs
 * after they have been laid out.
 */
#include "ui/games/zone_lists.h"

#include <algorithm>
#include <set>

#include "kit/platform_helpers.h"
#include "ui/games/table_rules.h"
#include "kit/screen.h"

namespace talvoro::ui {

namespace {

// The picture shows the list's selected row, ringed while the list has the
// focus. Selecting a row from code fires no select callback, so every such
// selection tells the picture here.
void showSelection(TableCanvas* canvas, kit::VirtualList const& list) {
  // Asking for the focus here, at the moment of the change, keeps the ring right whichever caller
  // selected the row. A list without a picture passes null and is skipped.
  if (canvas != nullptr) canvas->setFocusRow(list.selectedRow(), kit::focusInside(list.window()));
}

// chosen returns a reference, so its answer for an unknown zone needs an object that outlives the
// call.
std::vector<std::string> const kNoneChosen;

}  // namespace

kit::VirtualList* makeTableList(wxWindow* parent, TableRows& rows, wxString const& column, wxString const& label) {
  return new kit::VirtualList(parent, rows,
                              {.columns = {{column, 420}}, .showColumns = false, .backend = kit::ListBackendDataView,
                               .label = label});
}

// Every update of the table renders every list: only the rows that changed
// are told to the control, so a list nobody touched says nothing. A reload
// would rebuild each list and move each one's cursor, which a screen reader
// reads out even from a list the user is not in.
void keepFirst(kit::VirtualList& list, std::size_t count, TableCanvas* canvas) {
  // The control learns of the changed rows first, so that the row selected next is one it already
  // has. A list that grows from no rows to three gets row 0; one that had a selection after the
  // refresh keeps it; an empty one stays without.
  list.refreshInPlace();
  if (!list.selectedRow() && count > 0) list.selectRow(0);
  showSelection(canvas, list);
}

// Both sides are captured as plain pointers, so canvas and list must be alive whenever one of
// these handlers runs.
void pictureList(TableCanvas* canvas, kit::VirtualList* list, std::function<void(std::size_t, bool)> act,
                 std::function<void()> resized) {
  // A click on the picture acts as if made in the list: the row is selected, the list takes the
  // focus and the picture is told outright that the row is focused. The caller's act runs last,
  // when list and picture already agree, and may be empty.
  auto const pick = [canvas, list, act](std::size_t row, bool right) {
    list->selectRow(row);
    list->window()->SetFocus();
    canvas->setFocusRow(row, true);
    if (act) act(row, right);
  };
  canvas->onClick = [pick](std::size_t row) { pick(row, false); };
  canvas->onRightClick = [pick](std::size_t row) { pick(row, true); };
  canvas->onHeightChange = std::move(resized);
  auto const follow = [canvas, list] { showSelection(canvas, *list); };
  auto const previous = list->onSelect;
  // The handler already set on the list is kept and runs first. Assigning onSelect again after
  // this call would cut the picture off from the list, so other handlers must be set before it.
  list->onSelect = [previous, follow](std::size_t row) {
    if (previous) previous(row);
    follow();
  };
  list->window()->Bind(wxEVT_SET_FOCUS, [follow](wxFocusEvent& event) {
    // Without Skip the control's own focus handling would not see the event.
    event.Skip();
    follow();
  });
  list->window()->Bind(wxEVT_KILL_FOCUS, [canvas, list](wxFocusEvent& event) {
    event.Skip();
    // The event itself says that the focus is leaving, so the ring is taken off without asking
    // where the focus is.
    canvas->setFocusRow(list->selectedRow(), false);
  });
}

ZoneLists::ZoneLists(Setup setup_) : setup(std::move(setup_)) {}

// Works in two passes: first each zone of the view is made or refreshed, then the entries whose
// ids were not seen are dropped. The caller uses the result to put the focus somewhere else.
bool ZoneLists::show(games::View const& view, std::map<std::string, games::ZoneRole> const& roles,
                     games::Layout const& layout, games::TablePlan const& plan) {
  roleZones.clear();
  plainZones.clear();
  std::set<std::string> present;
  for (auto const& zone : view.zones) {
    present.insert(zone.id);
    auto const role = roles.find(zone.id);
    (role != roles.end() ? roleZones : plainZones).push_back(zone.id);
    auto& entry = make(zone);
    wxString const label = wxString::FromUTF8(zone.label);
    // The accessible name is set just when the label differs. A zone made a moment ago already
    // carries its label and is not named twice.
    if (entry.label != label) {
      entry.label = label;
      kit::setAccessibleValue(entry.list->window(), label, {});
    }
    // The rows come before the picture, since filling trims the choices that showPicture then
    // copies.
    fill(entry, zone, role != roles.end() ? &role->second : nullptr);
    showPicture(entry, view, zone, role != roles.end(), layout, plan);
  }
  bool lost = false;
  for (auto it = zones.begin(); it != zones.end();) {
    if (present.contains(it->first)) {
      ++it;
      continue;
    }
    // The focus has to be asked for while the window still exists; after the erase there is
    // nothing left to ask.
    if (kit::focusInside(it->second->list->window())) lost = true;
    // Forgetting the choices too means that a zone coming back under the same id starts with none.
    picked.erase(it->first);
    if (it->second->canvas != nullptr) it->second->canvas->Destroy();
    // erase hands back the next entry, which is why the loop header does not advance the iterator.
    it = zones.erase(it);
  }
  return lost;
}

// Returns the zone's entry, building it on first sight. The map lookup inserts an empty pointer
// for a new id, and that emptiness marks a zone still to be made.
ZoneLists::Zone& ZoneLists::make(games::Zone const& zone) {
  auto& entry = zones[zone.id];
  if (entry) return *entry;
  entry = std::make_unique<Zone>();
  entry->zoneId = zone.id;
  entry->label = wxString::FromUTF8(zone.label);
  // The list is given the entry's own rows by reference. The entry sits behind a unique_ptr, so it
  // keeps its address while the map changes.
  entry->list.reset(makeTableList(setup.parent, entry->rows, "Piece", entry->label));
  // The handlers get a copy of the id, as the zone passed in belongs to the caller's view and may
  // be gone when they run.
  std::string const id = zone.id;
  auto* list = entry->list.get();
  entry->canvas = new TableCanvas(setup.parent, TableCanvas::Kind::Zone);
  pictureList(
      entry->canvas, list,
      [this, id](std::size_t row, bool right) {
        if (right)
          setup.menu(id);
        else
          setup.activate(id, row);
      },
      setup.resized);
  list->onActivate = [this, id](std::size_t row) { setup.activate(id, row); };
  list->onContextMenu = [this, id](std::optional<std::size_t>) { setup.menu(id); };
  list->onKey = [this, id, list](wxKeyEvent& event) {
    // Any modifier leaves the key alone, so combinations such as Ctrl+Left are not taken for
    // moves.
    if (event.GetModifiers() != wxMOD_NONE) return false;
    auto const row = list->selectedRow();
    if (!row) return false;
    switch (event.GetKeyCode()) {
      case WXK_SPACE:
        setup.activate(id, *row);
        return true;
      case WXK_LEFT:
        // Row numbers are unsigned: without this test, Left on row 0 would wrap to a huge number.
        // The key still returns true at either end, where the selection stays put.
        if (*row > 0) select(*zones[id], *row - 1);
        return true;
      case WXK_RIGHT:
        // With three rows, row 1 moves to 2, while row 2 stays because 2 + 1 is not below 3.
        if (*row + 1 < zones[id]->rows.items.size()) select(*zones[id], *row + 1);
        return true;
      default:
        return false;
    }
  };
  return *entry;
}

// Recomputes which choices still hold for the zone before building the rows from them, so rows and
// picked agree afterwards. A null role means the user does not act in the zone.
void ZoneLists::fill(Zone& list, games::Zone const& zone, games::ZoneRole const* role) {
  auto& chosenHere = picked[zone.id];
  chosenHere = keptChoices(zone, role, chosenHere);
  list.rows.items = zoneRows(zone, role, chosenHere);
  keepFirst(*list.list, list.rows.items.size(), list.canvas);
}

// Gathers all the picture needs into one value and hands it over. A zone the plan does not name
// keeps the default plan.
void ZoneLists::showPicture(Zone& list, games::View const& view, games::Zone const& zone, bool actionable,
                            games::Layout const& layout, games::TablePlan const& plan) {
  TableCanvas::ZoneLook look;
  look.zone = zone;
  if (auto const it = plan.zones.find(zone.id); it != plan.zones.end()) look.plan = it->second;
  look.layout = layout;
  look.actionable = actionable;
  look.chosen = picked[zone.id];
  for (auto const& seat : view.seats) look.seatNames[seat.seat] = seat.name;
  // The place in the plan's main list decides the edges of the shared surface: of three zones the
  // first and third are ends and the second neither, while a lone zone is both. Zones outside that
  // list get no surface.
  auto const at = std::find(plan.main.begin(), plan.main.end(), zone.id);
  if (at != plan.main.end()) {
    look.surface = layout.surface;
    look.onSurface = true;
    look.surfaceFirst = at == plan.main.begin();
    look.surfaceLast = at + 1 == plan.main.end();
    look.mineStart = zone.id == plan.firstMine;
  }
  list.canvas->showZone(std::move(look));
}

// Needs a zone that show has already made; otherwise nothing changes and the answer is false.
bool ZoneLists::toggle(games::Zone const& zone, games::ZoneRole const& role, std::string const& pieceId) {
  auto const entry = zones.find(zone.id);
  if (entry == zones.end()) return false;
  auto& chosenHere = picked[zone.id];
  chosenHere = games::toggled(chosenHere, pieceId);
  fill(*entry->second, zone, &role);
  // Read after the refill, which may itself drop the piece, so the answer is what was kept and not
  // merely what was toggled. The reference stays valid because fill assigns to the same map entry.
  return std::find(chosenHere.begin(), chosenHere.end(), pieceId) != chosenHere.end();
}

std::vector<std::string> const& ZoneLists::chosen(std::string const& zoneId) const {
  auto const it = picked.find(zoneId);
  return it == picked.end() ? kNoneChosen : it->second;
}

// Empties the stored choices and leaves the rows as they are; the next fill builds them anew.
void ZoneLists::clearChosen(std::string const& zoneId) { picked[zoneId].clear(); }

ZoneLists::Zone const* ZoneLists::find(std::string const& zoneId) const {
  auto const it = zones.find(zoneId);
  return it == zones.end() ? nullptr : it->second.get();
}

// Zones whose list has no selected row are left out of the map.
std::map<std::string, std::size_t> ZoneLists::selectedRows() const {
  std::map<std::string, std::size_t> selected;
  for (auto const& [id, entry] : zones) {
    if (auto const row = entry->list->selectedRow()) selected[id] = *row;
  }
  return selected;
}

bool ZoneLists::focus(std::string const& zoneId, std::size_t row) {
  auto const zone = zones.find(zoneId);
  if (zone == zones.end() || row >= zone->second->rows.items.size()) return false;
  // The focus moves before the row is selected, so that select finds it inside the list and the
  // picture gets its ring.
  zone->second->list->window()->SetFocus();
  select(*zone->second, row);
  return true;
}

void ZoneLists::select(Zone& list, std::size_t row) {
  list.list->selectRow(row);
  showSelection(list.canvas, *list.list);
}

wxWindow* ZoneLists::first() const {
  for (auto const* order : {&roleZones, &plainZones}) {
    for (auto const& id : *order) {
      if (auto const* zone = find(id)) return zone->list->window();
    }
  }
  return nullptr;
}

std::vector<std::string> ZoneLists::ids() const {
  std::vector<std::string> all;
  for (auto const& [id, zone] : zones) all.push_back(id);
  return all;
}

void ZoneLists::placeSurface(games::TablePlan const& plan) {
  // Two passes, because each picture needs the whole area and that is known only after the last
  // one was measured. Pictures at (0, 0) and (0, 60), both 100 by 50, give an area of 100 by 110
  // at (0, 0).
  wxRect area;
  for (auto const& id : plan.main) {
    if (auto const* zone = find(id)) {
      wxRect const rect = zone->canvas->GetRect();
      area = area.IsEmpty() ? rect : area.Union(rect);
    }
  }
  for (auto const& id : plan.main)
    if (auto const* zone = find(id)) zone->canvas->setSurfaceArea(area);
}

}  // namespace talvoro::ui
