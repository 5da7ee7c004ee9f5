/*
 * Shows one game table and keeps its widgets in step with a table session. Session signals drive
 * it: onUpdate() renders the snapshot, speaks the lines, then passes events to the voice. render()
 * calls renderControls(), which works out the plan, refills lists and buttons and has arrange()
 * rebuild the sizer and tab order, after which the focus is repaired. A 250 ms timer starts the
 * session once the setup allows and tells session and voice whether the view is in use. initUi()
 * must run first, since the handlers touch the widgets it creates.
 */
#include "ui/games/game_table_view.h"

#include <wx/toplevel.h>

#include <algorithm>
#include <set>

#include <spdlog/spdlog.h>

#include "a11y/announcer.h"
#include "games/pieces.h"
#include "games/turns.h"
#include "kit/platform_helpers.h"
#include "kit/view_stack.h"
#include "ui/shell/app_context.h"
#include "kit/screen.h"

namespace talvoro::ui {

namespace {

using a11y::Priority;
using namespace std::chrono_literals;

// Shared by all table views and not owned, so the pack must outlive them. It is read as a view is
// built: a later change does not reach tables already open.
audio::SoundPack const* programPack = nullptr;

std::unique_ptr<GameSounds> soundsFor(app::AppContext& ctx) {
  if (programPack != nullptr) return GameSounds::over(ctx.hangout, *programPack, ctx.time);
  // Without a pack there is no reader, so the bank comes out empty and play() makes no sound.
  return std::make_unique<GameSounds>(GameSounds::Outputs{}, ctx.time);
}

}  // namespace

void GameTableView::useSoundPack(audio::SoundPack const* pack) { programPack = pack; }

// Members are initialised in the order the class declares them, so setup and session must stay
// declared ahead of tableOptions, which reads both here. The callbacks come from the member setup
// because setup_ has been moved from.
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
                   // Looked up when sounds are asked for, so the callback may be set after
                   // construction.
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

// Does nothing without a table id or a view stack. The stack is the new view's parent window, so
// no pointer is kept here.
void GameTableView::open(app::AppContext& ctx, std::string const& tableId, wxString const& title) {
  if (tableId.empty() || ctx.stack == nullptr) return;
  spdlog::info("game: opening table {}", tableId);
  auto* view = new GameTableView(ctx.stack, ctx, tableId, title);
  view->build();
  ctx.stack->push(view);
}

// The status box doesn't exist before initUi(), so the base class answers until then.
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
  // Room for two lines in the font just set, so this must follow SetFont(): a character height of
  // 20 gives 46 pixels. The -1 leaves the width to the sizer.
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
  bar = std::make_unique<ActionButtons>(
      ActionButtons::Setup{.parent = tablePanel, .look = this, .bar = true, .press = press});
  controls = std::make_unique<ActionButtons>(
      ActionButtons::Setup{.parent = tablePanel, .look = this, .bar = false, .press = press});

  zones = std::make_unique<ZoneLists>(ZoneLists::Setup{
      .parent = tablePanel,
      .activate = [this](std::string const& zoneId, std::size_t row) { activatePiece(zoneId, row); },
      .menu = [this](std::string const& zoneId) { showPieceMenu(zoneId); },
      .resized = [this] { relayout(); }});
  seatList.reset(makeTableList(tablePanel, seatRows, "Player", "Players"));
  infoList.reset(makeTableList(tablePanel, infoRows, "Item", "Table"));
  attributionText = new wxStaticText(tablePanel, wxID_ANY, "");
  optionsButton = new wxButton(tablePanel, wxID_ANY, wxString::FromUTF8("Game options…"));
  optionsButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { showOptions(); });
  seatCanvas = new TableCanvas(tablePanel, TableCanvas::Kind::Seats);
  infoCanvas = new TableCanvas(tablePanel, TableCanvas::Kind::Info);
  pictureList(seatCanvas, seatList.get(), {}, [this] { relayout(); });
  pictureList(infoCanvas, infoList.get(), {}, [this] { relayout(); });
  // The lists and pictures stay hidden until renderControls() has rows to show in them.
  seatList->window()->Hide();
  infoList->window()->Hide();
  seatCanvas->Hide();
  infoCanvas->Hide();
  attributionText->Hide();

  // The signals are connected once the widgets exist, because the handlers write to them, and
  // before openWhenReady() can start the session, so that its first signals find a listener.
  updatedConnection = session.updated.connect([this](games::TableSession::Update const& update) { onUpdate(update); });
  refusedConnection = session.refused.connect([this](std::string const& text) { refused(text); });
  failedConnection = session.failed.connect([this](std::string const& text) { failedToOpen(text); });

  arrange();
  openWhenReady();
  tickTimer.start(250ms);
}

void GameTableView::arrange() {
  // False keeps the windows, which are added again below; the nested row sizers are deleted and
  // made anew on each call.
  tableSizer->Clear(false);
  auto zoneWindowOf = [this](std::string const& id) { return zoneWindow(id); };
  // Each picture lies directly above the list that speaks its rows.
  auto addPictured = [this](TableCanvas* canvas, wxWindow* list, int flags) {
    if (canvas != nullptr) tableSizer->Add(canvas, 0, wxEXPAND | flags, 8);
    tableSizer->Add(list, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  };
  auto canvasOf = [this](std::string const& id) { return zoneCanvas(id); };
  // Holds the planned ids that had a window. With main a and b, side c and zones a to d, d is not
  // in it and so is added after the side zones.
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
  for (auto const& id : zones->ids()) {
    if (!placed.contains(id)) addPictured(canvasOf(id), zoneWindowOf(id), wxLEFT | wxRIGHT | wxTOP);
  }
  addPictured(seatCanvas, seatList->window(), wxLEFT | wxRIGHT | wxTOP);
  addPictured(infoCanvas, infoList->window(), wxLEFT | wxRIGHT | wxTOP);
  tableSizer->Add(attributionText, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  auto* controlRow = new wxBoxSizer(wxHORIZONTAL);
  for (auto* button : controlButtons) controlRow->Add(button, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
  controlRow->Add(optionsButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
  tableSizer->Add(controlRow, 0, wxALL, 8);

  // The tab order follows use rather than position: zones with a role, the bar, plain zones,
  // seats, info, the controls and last the options button.
  std::vector<wxWindow*> chain;
  for (auto const& id : zones->withRole()) {
    if (auto* window = zoneWindowOf(id)) chain.push_back(window);
  }
  chain.insert(chain.end(), barButtons.begin(), barButtons.end());
  for (auto const& id : zones->plain()) {
    if (auto* window = zoneWindowOf(id)) chain.push_back(window);
  }
  chain.push_back(seatList->window());
  chain.push_back(infoList->window());
  chain.insert(chain.end(), controlButtons.begin(), controlButtons.end());
  chain.push_back(optionsButton);
  // Going from front to back puts each window behind one already in its place. The call works
  // between siblings, so everything in the chain must have tablePanel as its parent.
  for (std::size_t i = 1; i < chain.size(); ++i) chain[i]->MoveAfterInTabOrder(chain[i - 1]);

  Layout();
  tablePanel->Layout();
  // FitInside() sets the scrollable size from the sizer, so it has to follow the rebuild.
  // placeSurface() comes last, when the windows have their new places.
  tablePanel->FitInside();
  zones->placeSurface(plan);
}

// Called when a picture changes size. The sizer's contents and the tab order stand, so only sizes
// and the surface are worked out again.
void GameTableView::relayout() {
  tablePanel->Layout();
  tablePanel->FitInside();
  zones->placeSurface(plan);
}

TableCanvas* GameTableView::zoneCanvas(std::string const& zoneId) const {
  auto const* zone = zones ? zones->find(zoneId) : nullptr;
  return zone == nullptr ? nullptr : zone->canvas;
}

// Starts the session at most once. With no ready callback it starts straight from initUi() with 0
// s; otherwise each tick asks again until the callback agrees, and the start gets 20 s.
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
  // Asked once, so session and voice work from the same answer within a tick.
  bool const use = inUse();
  session.tick(inFront(), use);
  voice.tick(use);
}

// Rendering comes first so that the widgets already match what is spoken. A new prompt is said
// after the lines that led to it, and events reach the voice only while the view is shown on
// screen.
void GameTableView::onUpdate(games::TableSession::Update const& update) {
  auto const extra = render(update.opened);
  for (auto const& line : update.lines) say(line);
  if (extra) say(*extra);
  if (!update.events.empty() && inFront()) voice.events(update.events, session.snapshot().sounds);
}

// Returns the prompt when it should be spoken. A full render, on opening, also takes over the
// layout and the table's name.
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
  // Noted before renderControls(), which can hide the focused window; afterwards there would be no
  // telling whether the user had been in this view.
  wxWindow* const focus = wxWindow::FindFocus();
  bool const focusInside = kit::isInside(focus, this);
  wxString const prompt = wxString::FromUTF8(view.prompt.text);
  // Unchanged text is not written again, which leaves the caret where a reading user put it.
  // ChangeValue() sends no text event.
  if (statusBox->GetValue() != prompt) statusBox->ChangeValue(prompt);
  noticeLine->Hide();
  bool const lost = renderControls(view);
  // Runs on a full render too, ahead of the early return, so that the prompt tracker sees each
  // view that is rendered.
  auto const [fresh, arrived] = prompts.next(view);
  bool const waits = games::waitsOnYou(view);
  if (setup.onWaiting) setup.onWaiting(waits && !session.finished(), view.prompt.key);
  if (full) {
    // On opening, the prompt is spoken only if the focus is in the status box, whose text has just
    // changed under the user.
    if (wxWindow::FindFocus() == statusBox && !view.prompt.text.empty()) return view.prompt.text;
    return std::nullopt;
  }
  // The focus is moved only if it was inside this view before the update, so a move by another
  // player does not pull the user out of a different part of the window.
  if (inFront() && focusInside) {
    wxWindow* now = wxWindow::FindFocus();
    if (lost || !kit::isInside(now, this)) {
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

// Refills the widgets from the view and returns whether the focused control went away, which
// render() uses to decide whether the focus needs a new place.
bool GameTableView::renderControls(games::View const& view) {
  bool lost = false;
  auto const roles = games::zoneRoles(view);
  std::map<std::string, bool> mine;
  for (auto const& [id, role] : roles) mine[id] = true;
  plan = games::tablePlan(view, layout, mine);
  // The call stands left of || so that it runs even when lost is already true; the other way
  // round, short-circuiting would skip the refill.
  lost = zones->show(view, roles, layout, plan) || lost;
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
  // Must be asked before the list is hidden below, since hiding a window can move the focus out of
  // it.
  if (infoRows.items.empty() && kit::focusInside(infoList->window())) lost = true;
  infoList->window()->Show(!infoRows.items.empty());
  attributionText->SetLabel(controlText(view.attribution));
  attributionText->Show(!view.attribution.empty());
  // Comes last because buttons, zones and visibility may all have changed above.
  arrange();
  return lost;
}

bool GameTableView::focusActingPlace() {
  return focusPlace(actingPlace(session.snapshot().view, zones->selectedRows()));
}

bool GameTableView::focusOwnPlace() {
  return focusPlace(ownPlace(session.snapshot().view, zones->selectedRows()));
}

// Returns false when there is no place or its button is gone, so callers can go on to their next
// choice.
bool GameTableView::focusPlace(std::optional<ActingPlace> const& place) {
  if (!place) return false;
  if (place->kind == ActingPlace::Kind::Bar) {
    auto* button = bar->button(place->id);
    if (button == nullptr) return false;
    button->SetFocus();
    return true;
  }
  return zones->focus(place->id, place->row);
}

// After initUi() this has an answer even with no zones and no bar buttons: the status box is
// always there.
wxWindow* GameTableView::landing() {
  if (auto* first = zones->first()) return first;
  auto const barButtons = bar->inOrder();
  if (!barButtons.empty()) return barButtons.front();
  return statusBox;
}

// Null for an unknown id. The pointer leads into the session's snapshot, so it must not be kept
// across an update.
games::Zone const* GameTableView::zone(std::string const& id) const {
  for (auto const& item : session.snapshot().view.zones) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

games::Action const* GameTableView::action(std::string const& id) const {
  auto const& view = session.snapshot().view;
  // An id found in both lists gives the entry from the main actions, which are searched first.
  for (auto const* list : {&view.actions, &view.aside}) {
    for (auto const& item : *list) {
      if (item.id == id) return &item;
    }
  }
  return nullptr;
}

wxWindow* GameTableView::zoneWindow(std::string const& zoneId) const {
  auto const* zone = zones ? zones->find(zoneId) : nullptr;
  return zone == nullptr ? nullptr : zone->list->window();
}

std::vector<Row> const* GameTableView::zoneRowsOf(std::string const& zoneId) const {
  auto const* zone = zones ? zones->find(zoneId) : nullptr;
  return zone == nullptr ? nullptr : &zone->rows.items;
}

wxButton* GameTableView::barButton(std::string const& id) const { return bar ? bar->button(id) : nullptr; }

// ---- Speech ----

void GameTableView::say(std::string const& text) { voice.say(text); }

// True only if the parents are shown as well; the window need not be the active one.
bool GameTableView::inFront() const { return IsShownOnScreen(); }

// Stricter than inFront(): the top-level window must also be active. An override, when set,
// decides alone. The const_cast is there because wxGetTopLevelParent() takes a non-const window.
bool GameTableView::inUse() const {
  if (inUseOverride) return inUseOverride();
  if (!inFront()) return false;
  auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(const_cast<GameTableView*>(this)));
  return top != nullptr && top->IsActive();
}

// The notice stays until the next render() hides it; Layout() makes room for the line that was
// hidden.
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
  // Goes straight to the announcer with interrupt priority instead of through voice, so it cuts
  // into speech under way.
  ctx.announcer.announce(text, Priority::interrupt);
}

}  // namespace talvoro::ui
