/*
 * Shows a hangout as the bare room, or as a notebook with the room at page 0 and the game table at
 * page 1. A one-second timer ticks the venue, whose change signal leads to onTableChanged; that
 * asks tableStep what to do and takes a table out, puts one in, or both. The room window is built
 * once and moved between this panel and the notebook, so it outlives each table. The pointers book
 * and table are set and cleared together, and the other methods read them to tell which layout is
 * up.
 */
#include "ui/hangouts/hangout_view.h"

#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "a11y/announcer.h"
#include "auth/auth_manager.h"
#include "hangout/hangout_session.h"
#include "ui/games/game_table_view.h"
#include "ui/games/start_flows.h"
#include "ui/hangouts/container_rules.h"
#include "ui/hangouts/room_view.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace {

using namespace std::chrono_literals;

// Walks up the parent chain, so the window itself counts as inside. A null focus or a null window
// gives false, because the loop stops before it compares null.
bool insideWindow(wxWindow* focus, wxWindow* window) {
  for (wxWindow* at = focus; at != nullptr; at = at->GetParent()) {
    if (at == window) return true;
  }
  return false;
}

void focusWindow(wxWindow* window) {
  if (window != nullptr) window->SetFocus();
}

}  // namespace

HangoutView::HangoutView(wxWindow* parent, app::AppContext& ctx_, hangout::HangoutSession& session_)
    : kit::ViewPanel(parent), ctx(ctx_), session(session_), timer(ctx_.time, [this] {
        // The venue is made only in initUi, hence the test. It is declared ahead of the timer and
        // the connection, so both of those are gone before it is destroyed.
        if (venue) venue->tick();
      }) {
  setTitle(wxString::FromUTF8(session.hangoutTitle()));
}

HangoutView::~HangoutView() {
  // The table's callbacks reach this view's session, venue and state: it goes
  // now, while they are here, not with the other children once the members
  // are gone.
  if (book != nullptr) {
    book->Destroy();
    book = nullptr;
    table = nullptr;
    room = nullptr;
  }
}

void HangoutView::initUi() {
  room = new HangoutRoomView(this, ctx, session);
  room->build();
  layout.root()->Add(room, 1, wxEXPAND);

  games::VenueTable::Place place{session.id(), 0};
  venue = std::make_unique<games::VenueTable>(ctx.api, ctx.realtime, place, ctx.time);
  // Connected before start, so a change reported while the venue starts is not missed.
  tableChanged = venue->changed.connect([this] { onTableChanged(); });
  venue->start();
  timer.start(1000ms);
}

bool HangoutView::showingTable() const { return book != nullptr && table != nullptr && book->GetSelection() == 1; }

wxWindow* HangoutView::initialFocus() {
  if (showingTable()) return table->initialFocus();
  if (room != nullptr) return room->initialFocus();
  return kit::ViewPanel::initialFocus();
}

void HangoutView::showRoom() {
  if (book != nullptr) book->SetSelection(0);
  // The tab is switched even while the view is off screen, but focus moves only when the view can
  // be seen.
  if (room != nullptr && IsShownOnScreen()) focusWindow(room->initialFocus());
}

void HangoutView::showTable() {
  if (table == nullptr) {
    say(kNoTableHint);
    return;
  }
  book->SetSelection(1);
  // After the tab switch's own focus moves.
  wxWeakRef<GameTableView> held(table);
  // The table can be removed before this deferred call runs; the weak reference then reads null
  // and nothing is focused.
  CallAfter([held] {
    GameTableView* view = held.get();
    if (view != nullptr && view->IsShownOnScreen()) focusWindow(view->initialFocus());
  });
}

void HangoutView::startGame() {
  auto const step = startStep(session.roster().canEnd(), venue ? venue->table : std::nullopt);
  switch (step.kind) {
    case TableStartStep::Kind::refuse:
      say(step.say);
      return;
    case TableStartStep::Kind::showExisting:
      say(step.say);
      showTable();
      return;
    case TableStartStep::Kind::start:
      break;
  }
  startVenueGame(this, ctx, {session.id(), 0}, false, starting.token(), [this](std::string const& id, std::string const&) {
    // The venue may have reported the new table before this answer came:
    // it is already on the Table tab and only needs opening.
    if (id == tableId) {
      showTable();
      return;
    }
    // Remembered so that tableStep can recognise the table as the one started here when the
    // refresh brings it in; onTableChanged then opens it if told to.
    startedId = id;
    if (venue) venue->refresh();
  });
}

void HangoutView::onTableChanged() {
  bool const first = !seenChange;
  seenChange = true;
  std::string const me = ctx.auth.state() == auth::AuthState::signedIn ? ctx.auth.session().userId : std::string();
  auto const step = tableStep(venue->table, tableId, startedId, me, first);
  // Removal comes first: when one table replaces another, addTable needs the room back in this
  // panel's sizer, and removeTable clears the tableId that addTable then sets.
  if (step.remove) removeTable();
  if (!step.add) return;
  addTable(*venue->table);
  if (step.open) {
    // The start has been dealt with, so a later table is not measured against this id. The step's
    // own text is not spoken on this path.
    startedId.clear();
    showTable();
    return;
  }
  if (!step.say.empty()) say(step.say);
}

void HangoutView::addTable(games::TableSummary const& summary) {
  // The table is made before the drawing freezes: a multi-line text box
  // made inside a frozen window loses its text buffer on GTK.
  book = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
  book->Hide();
  GameTableView::Setup setup;
  setup.embedded = true;
  setup.mayEnd = [this] { return session.roster().isModerator(); };
  setup.onWaiting = [this](bool waits, std::string const& promptKey) { onWaiting(waits, promptKey); };
  setup.onEnded = [this](std::string const& id) {
    if (venue) venue->ended(id);
  };
  setup.ready = [this] { return session.state() == hangout::HangoutSession::State::Connected; };
  // Set before the table view is made, so startGame's answer and later venue changes compare
  // against the table now shown.
  tableId = summary.publicId;
  table = new GameTableView(book, ctx, summary.publicId, wxString::FromUTF8(summary.name), std::move(setup));
  table->build();

  // Taking the room out of this panel drops the focus of whatever in it
  // had it; the user's place in the room comes back once it is in the book.
  wxWindow* const focus = wxWindow::FindFocus();
  wxWeakRef<wxWindow> focusInRoom(insideWindow(focus, room) ? focus : nullptr);
  Freeze();
  layout.root()->Detach(room);
  room->Reparent(book);
  book->AddPage(room, "Room", true);
  book->AddPage(table, "Table", false);
  book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    event.Skip();
    // Page events travel up from child windows, so one from a notebook nested inside a page is
    // ignored here.
    if (book != nullptr && event.GetEventObject() == book) labelTable();
  });
  layout.root()->Add(book, 1, wxEXPAND);
  book->Show();
  Layout();
  Thaw();
  if (wxWindow* back = focusInRoom.get(); back != nullptr && wxWindow::FindFocus() != back) back->SetFocus();
}

// Undoes addTable: the room goes back to being this panel's only content and the notebook is
// destroyed along with the table. Does nothing when no table is up.
void HangoutView::removeTable() {
  if (book == nullptr) return;
  wxWindow* const focus = wxWindow::FindFocus();
  bool const focusWasInTable = table != nullptr && insideWindow(focus, table);
  wxWeakRef<wxWindow> focusInRoom(insideWindow(focus, room) ? focus : nullptr);
  Freeze();
  wxNotebook* going = book;
  // Cleared before the notebook is taken apart, so a page event it sends on the way finds no book
  // and labelTable is not run on it.
  book = nullptr;
  table = nullptr;
  layout.root()->Detach(going);
  // RemovePage lets go of the room without deleting it. The table stays a page and is destroyed
  // with the notebook.
  going->RemovePage(0);
  room->Reparent(this);
  // A notebook hides the page that is not selected, so a room left behind the Table tab has to be
  // shown again.
  room->Show();
  layout.root()->Add(room, 1, wxEXPAND);
  going->Destroy();
  tableId.clear();
  waiting = false;
  Layout();
  Thaw();
  // A user who was in the table would be left without a place, so they land at the room's starting
  // point. One who was in the room gets the same control back.
  if (focusWasInTable) {
    focusWindow(room->initialFocus());
  } else if (wxWindow* back = focusInRoom.get(); back != nullptr && wxWindow::FindFocus() != back) {
    back->SetFocus();
  }
}

void HangoutView::onWaiting(bool waits, std::string const& promptKey) {
  waiting = waits;
  std::optional<std::string> name;
  if (venue && venue->table) name = venue->table->name;
  // Window activity and the selected tab go in as they are now, and lastWaitingText is the last
  // prompt remembered, so the step can weigh both when it picks what to say.
  auto const step = waitingStep(waits, promptKey, lastWaitingText, windowActive(), showingTable(), name);
  if (step.remember) lastWaitingText = promptKey;
  if (!step.say.empty()) say(step.say);
  labelTable();
}

void HangoutView::labelTable() {
  // The game can report waiting while addTable is still building it, before the pages are in. The
  // label is left alone until page 1 exists.
  if (book == nullptr || book->GetPageCount() < 2) return;
  wxString const wanted = wxString::FromUTF8(tableTabLabel(waiting, showingTable()));
  if (book->GetPageText(1) != wanted) book->SetPageText(1, wanted);
}

bool HangoutView::windowActive() const {
  if (activeOverride) return activeOverride();
  auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(const_cast<HangoutView*>(this)));
  return top != nullptr && top->IsActive();
}

void HangoutView::say(std::string const& text) { ctx.announcer.announce(text, a11y::Priority::normal); }

}  // namespace talvoro::ui
