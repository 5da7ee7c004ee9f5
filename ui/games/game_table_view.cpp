#include "ui/games/game_table_view.h"

#include <wx/toplevel.h>

#include <algorithm>
#include <set>

#include <spdlog/spdlog.h>

#include "a11y/announcer.h"
#include "games/event_sounds.h"
#include "games/pieces.h"
#include "games/turns.h"
#include "kit/platform_helpers.h"
#include "kit/view_stack.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace {

using a11y::Priority;
using namespace std::chrono_literals;

audio::SoundPack const* programPack = nullptr;

std::unique_ptr<GameSounds> soundsFor(app::AppContext& ctx) {
  if (programPack != nullptr) return GameSounds::over(ctx.hangout, *programPack, ctx.time);
  return std::make_unique<GameSounds>(GameSounds::Outputs{}, ctx.time);
}

kit::VirtualList* makeList(wxWindow* parent, TableRows& rows, wxString const& column, wxString const& label) {
  return new kit::VirtualList(parent, rows,
                              {.columns = {{column, 420}}, .showColumns = false, .backend = kit::ListBackendDataView,
                               .label = label});
}

// The picture shows the list's selected row, ringed while the list has the
// focus. Selecting a row from code fires no select callback, so every such
// selection tells the picture here.
void showSelection(TableCanvas* canvas, kit::VirtualList const& list) {
  if (canvas != nullptr) canvas->setFocusRow(list.selectedRow(), within(wxWindow::FindFocus(), list.window()));
}

// Every update of the table renders every list: only the rows that changed
// are told to the control, so a list nobody touched says nothing. A reload
// would rebuild each list and move each one's cursor, which a screen reader
// reads out even from a list the user is not in.
void keepFirst(kit::VirtualList& list, std::size_t count, TableCanvas* canvas) {
  list.refreshInPlace();
  if (!list.selectedRow() && count > 0) list.selectRow(0);
  showSelection(canvas, list);
}

}  // namespace

void GameTableView::useSoundPack(audio::SoundPack const* pack) { programPack = pack; }

GameTableView::GameTableView(wxWindow* parent, app::AppContext& ctx_, std::string const& tableId,
                             wxString const& title_, Setup setup_)
    : kit::ViewPanel(parent),
      ctx(ctx_),
      setup(std::move(setup_)),
      title(title_),
      session(ctx_.api, ctx_.realtime, tableId, ctx_.time),
      voice({.announcer = &ctx_.announcer,
             .sounds = soundsFor(ctx_),
             .inUse = [this] { return inUse(); },
             .soundsAsked =
                 [this](std::vector<std::string> const& names) {
                   if (soundsAsked) soundsAsked(names);
                 }},
            ctx_.time),
      tableOptions(*this, ctx_, session,
                   {.mayEnd = setup.mayEnd,
                    .onEnded = setup.onEnded,
                    .say = [this](std::string const& text) { say(text); },
                    .tap = [this] { voice.tap(); }}),
      tickTimer(ctx_.time, [this] { tick(); }) {
  if (!setup.embedded) setTitle(title);
}

GameTableView::GameTableView(wxWindow* parent, app::AppContext& ctx_, std::string const& tableId,
                             wxString const& title_)
    : GameTableView(parent, ctx_, tableId, title_, Setup{}) {}

void GameTableView::open(app::AppContext& ctx, std::string const& tableId, wxString const& title) {
  if (tableId.empty() || ctx.stack == nullptr) return;
  spdlog::info("game: opening table {}", tableId);
  auto* view = new GameTableView(ctx.stack, ctx, tableId, title);
  view->build();
  ctx.stack->push(view);
}

wxWindow* GameTableView::initialFocus() { return statusBox != nullptr ? statusBox : kit::ViewPanel::initialFocus(); }

void GameTableView::reload() {
  if (started) session.refresh();
}

void GameTableView::initUi() {
  statusBox = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8("Opening the table…"), wxDefaultPosition,
                             wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL | wxBORDER_NONE);
  kit::setAccessibleValue(statusBox, title, {});
  statusBox->SetBackgroundColour(GetBackgroundColour());
  statusBox->SetFont(GetFont().Bold().Scaled(1.35f));
  statusBox->SetMinSize(wxSize(-1, statusBox->GetCharHeight() * 2 + 6));
  auto* sizer = GetSizer();
  if (sizer == nullptr) {
    sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
  }
  sizer->Add(statusBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

  noticeLine = new wxStaticText(this, wxID_ANY, "");
  noticeLine->Hide();
  sizer->Add(noticeLine, 0, wxLEFT | wxRIGHT, 8);

  tablePanel = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxTAB_TRAVERSAL);
  tablePanel->SetScrollRate(0, 20);
  tableSizer = new wxBoxSizer(wxVERTICAL);
  tablePanel->SetSizer(tableSizer);
  sizer->Add(tablePanel, 1, wxEXPAND | wxTOP, 4);
  auto const press = [this](std::string const& id) { this->press(id); };
  bar = std::make_unique<ActionButtons>(ActionButtons::Setup{.parent = tablePanel, .look = this, .bar = true, .press = press});
  controls = std::make_unique<ActionButtons>(
      ActionButtons::Setup{.parent = tablePanel, .look = this, .bar = false, .press = press});

  seatList.reset(makeList(tablePanel, seatRows, "Player", "Players"));
  infoList.reset(makeList(tablePanel, infoRows, "Item", "Table"));
  attributionText = new wxStaticText(tablePanel, wxID_ANY, "");
  optionsButton = new wxButton(tablePanel, wxID_ANY, wxString::FromUTF8("Game options…"));
  optionsButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { showOptions(); });
  seatCanvas = new TableCanvas(tablePanel, TableCanvas::Kind::Seats);
  infoCanvas = new TableCanvas(tablePanel, TableCanvas::Kind::Info);
  wireCanvas(seatCanvas, seatList.get(), {});
  wireCanvas(infoCanvas, infoList.get(), {});
  seatList->window()->Hide();
  infoList->window()->Hide();
  seatCanvas->Hide();
  infoCanvas->Hide();
  attributionText->Hide();

  updatedConnection = session.updated.connect([this](games::TableSession::Update const& update) { onUpdate(update); });
  refusedConnection = session.refused.connect([this](std::string const& text) { refused(text); });
  failedConnection = session.failed.connect([this](std::string const& text) { failedToOpen(text); });

  arrange();
  openWhenReady();
  tickTimer.start(250ms);
}

void GameTableView::arrange() {
  tableSizer->Clear(false);
  auto zoneWindowOf = [this](std::string const& id) -> wxWindow* {
    auto const it = zoneLists.find(id);
    return it == zoneLists.end() ? nullptr : it->second->list->window();
  };
  // Each picture lies directly above the list that speaks its rows.
  auto addPictured = [this](TableCanvas* canvas, wxWindow* list, int flags) {
    if (canvas != nullptr) tableSizer->Add(canvas, 0, wxEXPAND | flags, 8);
    tableSizer->Add(list, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  };
  auto canvasOf = [this](std::string const& id) { return zoneCanvas(id); };
  std::set<std::string> placed;
  for (auto const& id : plan.main) {
    if (auto* window = zoneWindowOf(id)) {
      addPictured(canvasOf(id), window, wxLEFT | wxRIGHT);
      placed.insert(id);
    }
  }
  auto const barButtons = bar->inOrder();
  auto const controlButtons = controls->inOrder();
  if (!barButtons.empty()) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (auto* button : barButtons) row->Add(button, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
    tableSizer->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 12);
  }
  for (auto const& id : plan.side) {
    if (auto* window = zoneWindowOf(id)) {
      addPictured(canvasOf(id), window, wxLEFT | wxRIGHT | wxTOP);
      placed.insert(id);
    }
  }
  // A zone the plan leaves out still has to be reachable.
  for (auto const& [id, list] : zoneLists) {
    if (!placed.contains(id)) addPictured(list->canvas, list->list->window(), wxLEFT | wxRIGHT | wxTOP);
  }
  addPictured(seatCanvas, seatList->window(), wxLEFT | wxRIGHT | wxTOP);
  addPictured(infoCanvas, infoList->window(), wxLEFT | wxRIGHT | wxTOP);
  tableSizer->Add(attributionText, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  auto* controlRow = new wxBoxSizer(wxHORIZONTAL);
  for (auto* button : controlButtons) controlRow->Add(button, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
  controlRow->Add(optionsButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
  tableSizer->Add(controlRow, 0, wxALL, 8);

  std::vector<wxWindow*> chain;
  for (auto const& id : roleZones) {
    if (auto* window = zoneWindowOf(id)) chain.push_back(window);
  }
  chain.insert(chain.end(), barButtons.begin(), barButtons.end());
  for (auto const& id : plainZones) {
    if (auto* window = zoneWindowOf(id)) chain.push_back(window);
  }
  chain.push_back(seatList->window());
  chain.push_back(infoList->window());
  chain.insert(chain.end(), controlButtons.begin(), controlButtons.end());
  chain.push_back(optionsButton);
  for (std::size_t i = 1; i < chain.size(); ++i) chain[i]->MoveAfterInTabOrder(chain[i - 1]);

  Layout();
  tablePanel->Layout();
  tablePanel->FitInside();
  placeSurface();
}

TableCanvas* GameTableView::zoneCanvas(std::string const& zoneId) const {
  auto const it = zoneLists.find(zoneId);
  return it == zoneLists.end() ? nullptr : it->second->canvas;
}

void GameTableView::wireCanvas(TableCanvas* canvas, kit::VirtualList* list, std::function<void(std::size_t, bool)> act) {
  auto const pick = [this, canvas, list, act](std::size_t row, bool right) {
    list->selectRow(row);
    list->window()->SetFocus();
    canvas->setFocusRow(row, true);
    if (act) act(row, right);
  };
  canvas->onClick = [pick](std::size_t row) { pick(row, false); };
  canvas->onRightClick = [pick](std::size_t row) { pick(row, true); };
  canvas->onHeightChange = [this] {
    tablePanel->Layout();
    tablePanel->FitInside();
    placeSurface();
  };
  auto const follow = [canvas, list] { showSelection(canvas, *list); };
  auto const previous = list->onSelect;
  list->onSelect = [previous, follow](std::size_t row) {
    if (previous) previous(row);
    follow();
  };
  list->window()->Bind(wxEVT_SET_FOCUS, [follow](wxFocusEvent& event) {
    event.Skip();
    follow();
  });
  list->window()->Bind(wxEVT_KILL_FOCUS, [canvas, list](wxFocusEvent& event) {
    event.Skip();
    canvas->setFocusRow(list->selectedRow(), false);
  });
}

void GameTableView::showZoneCanvas(ZoneList& list, games::Zone const& zone, bool actionable) {
  TableCanvas::ZoneLook look;
  look.zone = zone;
  if (auto const it = plan.zones.find(zone.id); it != plan.zones.end()) look.plan = it->second;
  look.layout = layout;
  look.actionable = actionable;
  look.chosen = chosen[zone.id];
  for (auto const& seat : session.snapshot().view.seats) look.seatNames[seat.seat] = seat.name;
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

void GameTableView::placeSurface() {
  wxRect area;
  for (auto const& id : plan.main)
    if (auto* canvas = zoneCanvas(id)) area = area.IsEmpty() ? canvas->GetRect() : area.Union(canvas->GetRect());
  for (auto const& id : plan.main)
    if (auto* canvas = zoneCanvas(id)) canvas->setSurfaceArea(area);
}

void GameTableView::openWhenReady() {
  if (started) return;
  if (!setup.ready) {
    started = true;
    session.start(0s);
  } else if (setup.ready()) {
    started = true;
    session.start(20s);
  }
}

void GameTableView::tick() {
  openWhenReady();
  bool const use = inUse();
  session.tick(inFront(), use);
  voice.tick(use);
}

void GameTableView::onUpdate(games::TableSession::Update const& update) {
  auto const extra = render(update.opened);
  for (auto const& line : update.lines) say(line);
  if (extra) say(*extra);
  if (!update.events.empty() && inFront()) voice.events(update.events, session.snapshot().sounds);
}

std::optional<std::string> GameTableView::render(bool full) {
  auto const& snapshot = session.snapshot();
  auto const& view = snapshot.view;
  if (full) {
    layout = snapshot.layout;
    if (!snapshot.table.name.empty()) {
      title = wxString::FromUTF8(snapshot.table.name);
      if (!setup.embedded) setTitle(title);
      kit::setAccessibleValue(statusBox, title, {});
    }
  }
  wxWindow* const focus = wxWindow::FindFocus();
  bool const focusInside = within(focus, this);
  wxString const prompt = wxString::FromUTF8(view.prompt.text);
  if (statusBox->GetValue() != prompt) statusBox->ChangeValue(prompt);
  noticeLine->Hide();

  bool lost = false;
  lost = renderZones() || lost;
  lost = bar->show(games::barActions(view)) || lost;
  std::vector<games::Action const*> aside;
  for (auto const& item : view.aside) aside.push_back(&item);
  lost = controls->show(aside) || lost;

  seatRows.items = ui::seatRows(view);
  keepFirst(*seatList, seatRows.items.size(), seatCanvas);
  infoRows.items = ui::infoRows(view);
  keepFirst(*infoList, infoRows.items.size(), infoCanvas);
  seatList->window()->Show(!seatRows.items.empty());
  seatCanvas->showSeats(view.seats);
  seatCanvas->Show(!seatRows.items.empty());
  infoCanvas->showInfo(view.info);
  infoCanvas->Show(!infoRows.items.empty());
  if (infoRows.items.empty() && within(wxWindow::FindFocus(), infoList->window())) lost = true;
  infoList->window()->Show(!infoRows.items.empty());
  attributionText->SetLabel(controlText(view.attribution));
  attributionText->Show(!view.attribution.empty());
  arrange();

  bool const fresh = view.prompt.focus && view.prompt.key != lastPromptKey;
  lastPromptKey = view.prompt.key;
  // The user has just sat down, or the game has just begun around them.
  bool const seatedNow = holdsSeat(view);
  bool const arrived = seatedNow && (!seated || (view.status == "active" && lastStatus != "active"));
  seated = seatedNow;
  lastStatus = view.status;
  bool const waits = games::waitsOnYou(view);
  if (setup.onWaiting) setup.onWaiting(waits && !session.finished(), view.prompt.key);
  if (full) {
    if (wxWindow::FindFocus() == statusBox && !view.prompt.text.empty()) return view.prompt.text;
    return std::nullopt;
  }
  if (inFront() && focusInside) {
    wxWindow* now = wxWindow::FindFocus();
    if (lost || !within(now, this)) {
      // Just seated and not asked anything yet: the user's own pieces, not
      // the first zone listed, which may be another player's.
      if (!focusActingPlace() && !(arrived && focusOwnPlace()))
        if (auto* target = landing()) target->SetFocus();
    } else if (fresh && waits) {
      // A new prompt asks something of the user: the focus goes where they
      // act, not where the last move left it.
      focusActingPlace();
    }
  }
  if (fresh && waits) return view.prompt.text;
  return std::nullopt;
}

bool GameTableView::renderZones() {
  auto const& view = session.snapshot().view;
  auto const roles = games::zoneRoles(view);
  std::map<std::string, bool> mine;
  for (auto const& [id, role] : roles) mine[id] = true;
  plan = games::tablePlan(view, layout, mine);
  roleZones.clear();
  plainZones.clear();
  std::set<std::string> present;
  for (auto const& zone : view.zones) {
    present.insert(zone.id);
    auto const role = roles.find(zone.id);
    (role != roles.end() ? roleZones : plainZones).push_back(zone.id);
    auto& entry = zoneLists[zone.id];
    if (!entry) {
      entry = std::make_unique<ZoneList>();
      entry->zoneId = zone.id;
      entry->label = wxString::FromUTF8(zone.label);
      entry->list.reset(makeList(tablePanel, entry->rows, "Piece", entry->label));
      std::string const id = zone.id;
      auto* list = entry->list.get();
      entry->canvas = new TableCanvas(tablePanel, TableCanvas::Kind::Zone);
      wireCanvas(entry->canvas, list, [this, id](std::size_t row, bool right) {
        if (right)
          showPieceMenu(id);
        else
          activatePiece(id, row);
      });
      list->onActivate = [this, id](std::size_t row) { activatePiece(id, row); };
      list->onContextMenu = [this, id](std::optional<std::size_t>) { showPieceMenu(id); };
      list->onKey = [this, id, list](wxKeyEvent& event) {
        if (event.GetModifiers() != wxMOD_NONE) return false;
        auto const row = list->selectedRow();
        if (!row) return false;
        switch (event.GetKeyCode()) {
          case WXK_SPACE:
            activatePiece(id, *row);
            return true;
          case WXK_LEFT:
            if (*row > 0) selectPiece(*zoneLists[id], *row - 1);
            return true;
          case WXK_RIGHT:
            if (*row + 1 < zoneLists[id]->rows.items.size()) selectPiece(*zoneLists[id], *row + 1);
            return true;
          default:
            return false;
        }
      };
    }
    wxString const label = wxString::FromUTF8(zone.label);
    if (entry->label != label) {
      entry->label = label;
      kit::setAccessibleValue(entry->list->window(), label, {});
    }
    fillZone(*entry, zone, role != roles.end() ? &role->second : nullptr);
    showZoneCanvas(*entry, zone, role != roles.end());
  }
  bool lost = false;
  for (auto it = zoneLists.begin(); it != zoneLists.end();) {
    if (present.contains(it->first)) {
      ++it;
      continue;
    }
    if (within(wxWindow::FindFocus(), it->second->list->window())) lost = true;
    chosen.erase(it->first);
    if (it->second->canvas != nullptr) it->second->canvas->Destroy();
    it = zoneLists.erase(it);
  }
  return lost;
}

void GameTableView::fillZone(ZoneList& list, games::Zone const& zone, games::ZoneRole const* role) {
  auto& picked = chosen[zone.id];
  picked = keptChoices(zone, role, picked);
  list.rows.items = zoneRows(zone, role, picked);
  keepFirst(*list.list, list.rows.items.size(), list.canvas);
}

void GameTableView::selectPiece(ZoneList& zone, std::size_t row) {
  zone.list->selectRow(row);
  showSelection(zone.canvas, *zone.list);
}

std::map<std::string, std::size_t> GameTableView::selectedRows() const {
  std::map<std::string, std::size_t> selected;
  for (auto const& [id, entry] : zoneLists) {
    if (auto const row = entry->list->selectedRow()) selected[id] = *row;
  }
  return selected;
}

bool GameTableView::focusActingPlace() {
  return focusPlace(actingPlace(session.snapshot().view, selectedRows()));
}

bool GameTableView::focusOwnPlace() {
  return focusPlace(ownPlace(session.snapshot().view, selectedRows()));
}

bool GameTableView::focusPlace(std::optional<ActingPlace> const& place) {
  if (!place) return false;
  if (place->kind == ActingPlace::Kind::Bar) {
    auto* button = bar->button(place->id);
    if (button == nullptr) return false;
    button->SetFocus();
    return true;
  }
  auto const zone = zoneLists.find(place->id);
  if (zone == zoneLists.end() || place->row >= zone->second->rows.items.size()) return false;
  zone->second->list->window()->SetFocus();
  selectPiece(*zone->second, place->row);
  return true;
}

wxWindow* GameTableView::landing() {
  for (auto const* zones : {&roleZones, &plainZones}) {
    for (auto const& id : *zones) {
      auto const it = zoneLists.find(id);
      if (it != zoneLists.end()) return it->second->list->window();
    }
  }
  auto const barButtons = bar->inOrder();
  if (!barButtons.empty()) return barButtons.front();
  return statusBox;
}

games::Zone const* GameTableView::zone(std::string const& id) const {
  for (auto const& item : session.snapshot().view.zones) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

games::Action const* GameTableView::action(std::string const& id) const {
  auto const& view = session.snapshot().view;
  for (auto const* list : {&view.actions, &view.aside}) {
    for (auto const& item : *list) {
      if (item.id == id) return &item;
    }
  }
  return nullptr;
}

wxWindow* GameTableView::zoneWindow(std::string const& zoneId) const {
  auto const it = zoneLists.find(zoneId);
  return it == zoneLists.end() ? nullptr : it->second->list->window();
}

std::vector<Row> const* GameTableView::zoneRowsOf(std::string const& zoneId) const {
  auto const it = zoneLists.find(zoneId);
  return it == zoneLists.end() ? nullptr : &it->second->rows.items;
}

wxButton* GameTableView::barButton(std::string const& id) const { return bar ? bar->button(id) : nullptr; }

// ---- Speech ----

void GameTableView::say(std::string const& text) { voice.say(text); }

bool GameTableView::inFront() const { return IsShownOnScreen(); }

bool GameTableView::inUse() const {
  if (inUseOverride) return inUseOverride();
  if (!inFront()) return false;
  auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(const_cast<GameTableView*>(this)));
  return top != nullptr && top->IsActive();
}

void GameTableView::refused(std::string const& text) {
  voice.refused(session.snapshot().sounds);
  noticeLine->SetForegroundColour(TableCanvas::noticeColour());
  noticeLine->SetLabel(controlText(text));
  noticeLine->Show();
  Layout();
  say(text);
}

void GameTableView::failedToOpen(std::string const& text) {
  statusBox->ChangeValue(wxString::FromUTF8(text));
  ctx.announcer.announce(text, Priority::interrupt);
}

}  // namespace talvoro::ui
