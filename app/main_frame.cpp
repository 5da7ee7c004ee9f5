#include "app/main_frame.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/notifmsg.h>
#include <wx/persist/toplevel.h>
#include <wx/statusbr.h>

#include <gtk/gtk.h>

#include <spdlog/spdlog.h>

#include "a11y/announcer.h"
#include "app/hotkeys.h"
#include "app/now_playing.h"
#include "app/quit_rules.h"
#include "app/reporting.h"
#include "app/window/menu_table.h"
#include "app/window/window_rules.h"
#include "audio/playback_controller.h"
#include "hangout/hangout_session.h"
#include "kit/platform_helpers.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "ui/player/player_bar.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"
#include "ui/sign_in/sign_in_dialog.h"
#include "ui/update/update_prompt.h"

namespace talvoro::app {

namespace {

// The tab labels without counts, in tab order.
constexpr char const* kTabLabels[] = {"Home", "Messages", "Hangouts", "Notifications"};

// The status bar is drawn by the toolkit and reaches no screen reader on
// its own: give it the status-bar role and its fields' texts as its name.
void exposeStatus(wxStatusBar* bar, wxString const& text) {
  AtkObject* accessible = gtk_widget_get_accessible(static_cast<GtkWidget*>(bar->GetHandle()));
  if (accessible == nullptr) return;
  atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
  atk_object_set_name(accessible, text.utf8_str());
}

}  // namespace

MainFrame::MainFrame(AppContext& context, MainFrameOptions frameOptions)
    : wxFrame(nullptr, wxID_ANY, "Talvoro", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame"),
      ctx(context),
      options(std::move(frameOptions)),
      tickTimer(context.time, [this] { tick(); }) {
  if (!options.notify) {
    options.notify = [this](std::string const& text) {
      wxNotificationMessage message("Talvoro", wxString::FromUTF8(text), this, wxICON_INFORMATION);
      message.Show(wxNotificationMessage::Timeout_Auto);
    };
  }
  if (!options.confirm) options.confirm = [this](kit::ConfirmOptions const& o) { return kit::confirm(this, o); };
  if (!options.askToUpdate) {
    options.askToUpdate = [this](brixupdate::AvailableUpdate const& update, std::string const& running) {
      return ui::askToUpdate(this, update, running);
    };
  }
  if (!options.isActive) options.isActive = [this] { return IsActive(); };

  // Before the window is shown: a screen reader that meets it as it opens
  // learns when it is on the screen.
  kit::reportWindowsShown();
  SetName("main");
  SetMinSize(wxSize(640, 480));
  SetSize(wxSize(1150, 780));
  if (!wxPersistentRegisterAndRestore(this, "main")) Centre(wxBOTH);

  hotkeys = std::make_unique<GlobalHotkeys>(this, [this](GlobalAction action) { runGlobal(action); });
  hotkeys->onChange = [this] { hidingFlow.updateHideItem(); };
  ctx.hotkeys = hotkeys.get();
  hidingFlow.updateHideItem();

  endSession = kit::ScopedBind(*wxTheApp, wxEVT_QUERY_END_SESSION, &MainFrame::onQueryEndSession, this);
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::onClose, this);
  connectServices();
  bindTimers();
  Bind(wxEVT_ACTIVATE, &MainFrame::onActivate, this);

  ctx.refreshCounts = [this] { countsFlow.schedule(); };
  ctx.compose = [this](std::string const& target) { openCompose(target); };
  hangoutFlow.start();

  // The first text a window measures starts the fonts, which costs as much
  // as the window itself: the contents are built once the window is on the
  // screen, so a screen reader meets the window first.
  auto const mapped = +[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
    auto* frame = static_cast<MainFrame*>(self);
    if (frame->root == nullptr) frame->CallAfter([frame] { frame->buildContents(); });
    return FALSE;
  };
  g_signal_connect(static_cast<GtkWidget*>(GetHandle()), "map-event", G_CALLBACK(mapped), this);
}

MainFrame::~MainFrame() {
  ctx.refreshCounts = [] {};
  ctx.compose = [](std::string const&) {};
  ctx.hotkeys = nullptr;
  // The stacks go with the window: no view may push onto one afterwards.
  for (auto* p : pages) {
    if (p != nullptr && p->stack == ctx.stack) ctx.stack = nullptr;
  }
}

void MainFrame::buildContents() {
  if (root != nullptr) return;
  // Selecting a notebook's first page focuses it, and focusing a control of
  // a window on the screen that is not the active one brings that window
  // forward, over the sign-in dialog or another program. On a window that
  // is shown already the tabs and the Home view are made in a frame that is
  // never shown, then moved in.
  wxFrame* holder = IsShown() ? new wxFrame(nullptr, wxID_ANY, wxEmptyString) : nullptr;
  layOut(holder != nullptr ? static_cast<wxWindow*>(holder) : this);
  notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &MainFrame::onPageChanging, this);
  notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &MainFrame::onPageChanged, this);
  onTabChanged(Tab::Home);
  if (holder != nullptr) {
    root->Reparent(this);
    holder->Destroy();
  }
  buildMenus();
  hidingFlow.updateHideItem();
  renderStatus();
  CallAfter([this] { focusCurrentView(); });
}

void MainFrame::layOut(wxWindow* parent) {
  root = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  notebook = new wxNotebook(root, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
  pages[0] = new kit::StackPage(notebook);
  notebook->AddPage(pages[0], kTabLabels[0], false);
  sizer->Add(notebook, 1, wxEXPAND | wxALL, 4);

  playerBar = new ui::PlayerBar(root, ctx.playback);
  playerBar->onVisibilityChanged = [this](bool focusWasInside) {
    root->Layout();
    if (!focusWasInside) return;
    if (auto* stack = currentStack()) stack->focusCurrent();
  };
  sizer->Add(playerBar, 0, wxEXPAND);
  root->SetSizer(sizer);

  auto* status = CreateStatusBar(4, wxSTB_DEFAULT_STYLE, 0, "status_line");
  int const widths[] = {-3, -3, -2, -3};
  status->SetStatusWidths(4, widths);
  SetStatusBarPane(-1);
}

void MainFrame::addLaterTabs() {
  for (std::size_t i = 1; i < pages.size(); ++i) {
    if (pages[i] != nullptr) continue;
    pages[i] = new kit::StackPage(notebook);
    notebook->AddPage(pages[i], kTabLabels[i], false);
  }
}

kit::StackPage* MainFrame::page(Tab tab) const {
  auto const index = static_cast<std::size_t>(tab);
  if (root == nullptr) const_cast<MainFrame*>(this)->buildContents();
  // A tab wanted before the rest of start-up (its key, a count, an event)
  // is made at once, with the others, in their order.
  if (pages[index] == nullptr) const_cast<MainFrame*>(this)->addLaterTabs();
  return pages[index];
}

void MainFrame::finishStartUp() {
  if (std::exchange(startUpFinished, true)) return;
  buildContents();
  addLaterTabs();
  nowPlaying = std::make_unique<NowPlaying>(ctx.playback);
  // The desktop's media controls: Raise brings the window back, Quit quits.
  nowPlaying->setRaise([this] { hidingFlow.show(); });
  nowPlaying->setQuit([this] { quit(); });
  spdlog::info("app: start-up finished: every tab and the media controls are ready");
}

void MainFrame::connectServices() {
  authConnection = ctx.auth.stateChanged.connect([this](auth::AuthState state) { onAuthState(state); });
  playbackMessageConnection = ctx.playback.message.connect(
      [this](std::string const& text) { setStatus(wxString::FromUTF8(text), true); });
  reconnectConnection = ctx.realtime.reconnected.connect([this](bool replayed) { onReconnected(replayed); });
  connectionStateConnection =
      ctx.realtime.stateChanged.connect([this](realtime::ConnectionState state) { onLiveState(state); });
}

void MainFrame::tick() {
  ctx.playback.tick();
  if (playerBar != nullptr) playerBar->update();
  ctx.hangout.tick();
  if (++ticks % 8 == 0 && nowPlaying) nowPlaying->refresh();
}

void MainFrame::bindTimers() {
  tickTimer.start(options.tick);
  countsFlow.start();
  liveHangoutsConnection =
      countsFlow.liveHangoutsChanged.connect([this](std::int64_t count) { hangoutFlow.showLiveHangouts(count); });
  updateFlow.start();
}

void MainFrame::onQueryEndSession(wxCloseEvent& event) {
  quitting = true;
  event.Skip();
}

void MainFrame::onLiveState(realtime::ConnectionState state) {
  LiveState live = LiveState::disconnected;
  if (state == realtime::ConnectionState::connected) {
    wasLive = true;
    live = LiveState::connected;
  } else if (state == realtime::ConnectionState::connecting) {
    live = LiveState::connecting;
  }
  liveText = liveUpdatesText(live, wasLive, signedIn());
  renderStatus();
}

void MainFrame::onReconnected(bool replayed) {
  countsFlow.schedule();
  if (replayed) return;
  if (auto* stack = currentStack()) {
    if (auto* view = stack->current()) view->reload();
  }
}

void MainFrame::onActivate(wxActivateEvent& event) {
  event.Skip();
  if (event.GetActive() && std::exchange(focusWhenActive, false)) {
    CallAfter([this] {
      if (auto* stack = currentStack()) stack->focusCurrent();
    });
  }
  if (event.GetActive() && updateFlow.waiting()) CallAfter([this] { updateFlow.resume(); });
}

void MainFrame::onClose(wxCloseEvent& event) {
  if (!event.CanVeto()) {
    event.Skip();
    return;
  }
  if (!quitting) {
    event.Veto();
    hidingFlow.hide(true);
    return;
  }
  if (ComposeWindow* open = compose(); open != nullptr && !open->askToClose()) {
    quitting = false;
    event.Veto();
    return;
  }
  event.Skip();
}

// ---- tabs, navigation, status line, sign-in state ----

bool MainFrame::signedIn() const { return ctx.auth.state() == auth::AuthState::signedIn; }

MainFrame::Tab MainFrame::currentTab() const {
  if (notebook == nullptr) return Tab::Home;
  int const selection = notebook->GetSelection();
  if (selection < 0 || selection > 3) return Tab::Home;
  return static_cast<Tab>(selection);
}

kit::ViewStack* MainFrame::currentStack() const { return page(currentTab())->stack; }

kit::ViewStack* MainFrame::stackOf(Tab tab) const { return page(tab)->stack; }

ComposeWindow* MainFrame::compose() const { return composerWindow ? composer : nullptr; }

kit::ViewPanel* MainFrame::makeRoot(Tab tab) {
  auto& directory = views();
  wxWindow* parent = page(tab)->stack;
  kit::ViewPanel* view = nullptr;
  switch (tab) {
    case Tab::Home:
      if (directory.feeds) view = directory.feeds(parent, ctx);
      break;
    case Tab::Messages:
      if (directory.conversations) view = directory.conversations(parent, ctx);
      break;
    case Tab::Hangouts:
      if (hangoutFlow.inHangout()) {
        if (directory.hangout) view = directory.hangout(parent, ctx);
      } else if (directory.hangoutList) {
        view = directory.hangoutList(parent, ctx, [this](std::string const& id, std::string const& title) {
          hangoutFlow.join(id, title);
        });
      }
      break;
    case Tab::Notifications:
      if (directory.notifications) view = directory.notifications(parent, ctx);
      break;
  }
  return view != nullptr ? view : placeholderView(parent);
}

void MainFrame::ensureBuilt(Tab tab) {
  auto* p = page(tab);
  if (p->built()) return;
  auto* view = makeRoot(tab);
  view->build();
  p->stack->reset(view);
}

void MainFrame::onPageChanging(wxBookCtrlEvent& event) {
  event.Skip();
  if (event.GetEventObject() != notebook) return;
  int const old = event.GetOldSelection();
  if (old < 0 || old > 3) return;
  pages[static_cast<std::size_t>(old)]->stack->rememberFocus();
  if (focusInside(pages[static_cast<std::size_t>(old)])) refocusPending = true;
}

void MainFrame::onPageChanged(wxBookCtrlEvent& event) {
  event.Skip();
  if (event.GetEventObject() != notebook) return;
  int const selection = event.GetSelection();
  if (selection < 0 || selection > 3) return;
  onTabChanged(static_cast<Tab>(selection));
}

void MainFrame::onTabChanged(Tab tab) {
  ensureBuilt(tab);
  ctx.stack = page(tab)->stack;
  bool const refocus = std::exchange(refocusPending, false);
  if (!refocus) return;
  CallAfter([this, tab] {
    if (currentTab() == tab) page(tab)->stack->focusCurrent();
  });
}

void MainFrame::selectTab(Tab tab) {
  page(tab);
  if (notebook->GetSelection() == static_cast<int>(tab)) {
    page(tab)->stack->focusCurrent();
    return;
  }
  refocusPending = true;
  notebook->SetSelection(static_cast<std::size_t>(tab));
}

void MainFrame::rebuildTabs() {
  // Contents not built yet are built for the state they find.
  if (root == nullptr) return;
  bool const focusWas = focusInside(currentStack());
  for (int i = 0; i < 4; ++i) {
    auto const tab = static_cast<Tab>(i);
    bool const selected = notebook->GetSelection() == i || (tab == Tab::Home && notebook->GetSelection() < 0);
    // A tab not made yet has nothing built to make again.
    bool const built = pages[static_cast<std::size_t>(i)] != nullptr && page(tab)->built();
    if (!built && !selected) continue;
    auto* view = makeRoot(tab);
    view->build();
    page(tab)->stack->reset(view);
  }
  if (focusWas) currentStack()->focusCurrent();
}

void MainFrame::resetTab(Tab tab) {
  bool const focusWas = focusInside(page(tab));
  auto* view = makeRoot(tab);
  view->build();
  page(tab)->stack->reset(view);
  if (focusWas) page(tab)->stack->focusCurrent();
}

void MainFrame::open(kit::ViewPanel* view) {
  view->build();
  currentStack()->push(view);
}

void MainFrame::openCompose(std::string const& target) {
  if (!signedIn()) {
    announce("Sign in to post a pondle", false);
    return;
  }
  if (ComposeWindow* open = compose()) {
    if (!target.empty()) open->postInBubble(target);
    open->bringForward();
    return;
  }
  if (!views().compose) {
    announce(kNotAvailable);
    return;
  }
  composer = views().compose(this, ctx);
  if (composer == nullptr) return;
  composerWindow = composer->window();
  if (!target.empty()) composer->postInBubble(target);
  composer->window()->Show();
  composer->bringForward();
}

void MainFrame::promptSignIn() {
  // The dialog opens over the whole window, as a screen reader finds it.
  buildContents();
  auto const before = ctx.auth.state();
  {
    ui::SignInDialog dialog(this, ctx.auth, ctx.announcer);
    dialog.ShowModal();
  }
  // The window's first focus waited for the dialog when it opened at start.
  if (ctx.auth.state() == before && !std::exchange(focusAfterDialog, false)) return;
  CallAfter([this] { focusCurrentView(); });
}

void MainFrame::focusCurrentView() {
  auto* stack = currentStack();
  if (stack == nullptr) return;
  // Focusing a control of a window that is not the active one brings that
  // window forward: over a dialog, or a second time while the system is
  // activating it (a screen reader then announces it twice). Such a window
  // takes the focus once it is active.
  if (!IsEnabled()) {
    focusAfterDialog = true;
    return;
  }
  if (!active()) {
    focusWhenActive = true;
    return;
  }
  stack->focusCurrent();
}

void MainFrame::cycleRegion(bool forward) {
  if (playerBar == nullptr) return;
  bool const barShown = playerBar->IsShown();
  int const count = barShown ? 3 : 2;
  int current = 1;
  if (wxWindow::FindFocus() == notebook) {
    current = 0;
  } else if (barShown && focusInside(playerBar)) {
    current = 2;
  }
  int const next = forward ? (current + 1) % count : (current + count - 1) % count;
  if (next == 0) {
    notebook->SetFocus();
  } else if (next == 1) {
    currentStack()->focusCurrent();
  } else {
    playerBar->initialFocus()->SetFocus();
  }
}

void MainFrame::onAuthState(auth::AuthState state) {
  auto const previous = std::exchange(authState, state);
  switch (state) {
    case auth::AuthState::signedOut:
      if (previous == auth::AuthState::signedIn) {
        ctx.playback.stop();
        report::clearUser();
        ctx.hangout.leave();
        if (ComposeWindow* open = compose()) open->discardAndClose();
        countsFlow.clearPersonal();
        setStatus("Signed out", true);
        rebuildTabs();
      } else {
        statusText = "Signed out";
        renderStatus();
      }
      break;
    case auth::AuthState::restoring:
      statusText = "Signing in\u2026";
      renderStatus();
      break;
    case auth::AuthState::awaitingLink:
      break;
    case auth::AuthState::signedIn: {
      auto const& session = ctx.auth.session();
      setStatus(wxString::FromUTF8("Signed in as " + session.email), true);
      report::setUser(session.userId, session.email);
      countsFlow.refresh();
      rebuildTabs();
      break;
    }
  }
}

void MainFrame::setStatus(wxString const& text, bool announceIt) {
  statusText = text.utf8_string();
  renderStatus();
  if (announceIt) announce(statusText, false);
}

void MainFrame::renderStatus() {
  auto* bar = GetStatusBar();
  if (bar == nullptr) return;
  std::string const* texts[] = {&statusText, &hangoutFlow.statusText(), &liveText, &updateFlow.statusText()};
  wxString spoken;
  for (int field = 0; field < 4; ++field) {
    wxString const text = wxString::FromUTF8(*texts[field]);
    if (bar->GetStatusText(field) != text) bar->SetStatusText(text, field);
    if (!text.empty()) spoken += (spoken.empty() ? "" : ", ") + text;
  }
  exposeStatus(bar, spoken);
}

wxString MainFrame::statusField(int field) const {
  auto* bar = GetStatusBar();
  return bar != nullptr ? bar->GetStatusText(field) : wxString();
}

// ---- the global keys and quitting ----

void MainFrame::runGlobal(GlobalAction action) {
  auto run = [this](int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(this);
    ProcessWindowEvent(event);
  };
  switch (static_cast<int>(action)) {
    case 0:
      hidingFlow.toggle();
      break;
    case 1:
      run(command::playPause);
      break;
    case 2:
      run(command::nextInQueue);
      break;
    case 3:
      run(command::previousInQueue);
      break;
    case 4:
      run(command::mute);
      break;
    case 5:
      run(command::hangoutVolumeUp);
      break;
    case 6:
      run(command::hangoutVolumeDown);
      break;
    default: {
      std::string const last = ctx.announcer.lastAnnouncement();
      announce(last.empty() ? "Nothing has been announced yet" : last);
    }
  }
}

void MainFrame::quit() {
  if (quitStep(QuitSource::command, !IsEnabled(), false) == QuitStep::refuse) {
    hidingFlow.holdForDialog();
    return;
  }
  quitting = true;
  Close(false);
}

void MainFrame::exitFromMenu() {
  auto const question = exitQuestion(hangoutFlow.inHangout(), ctx.hangout.hangoutTitle());
  if (question && IsEnabled()) {
    kit::ConfirmOptions const ask{wxString::FromUTF8(question->title), wxString::FromUTF8(question->message),
                                  wxString::FromUTF8(question->confirm), wxString::FromUTF8(question->cancel), false};
    if (!confirm(ask)) return;
  }
  quit();
}

void MainFrame::quitWithoutAsking() {
  if (ComposeWindow* open = compose()) open->discardAndClose();
  quitting = true;
  Close(true);
}

// ---- helpers ----

void MainFrame::announce(std::string const& text, bool interrupt) {
  ctx.announcer.announce(text, interrupt ? a11y::Priority::interrupt : a11y::Priority::normal);
}

bool MainFrame::active() const { return options.isActive(); }

bool MainFrame::confirm(kit::ConfirmOptions const& question) {
  // The question holds the focus while it is open. What the answer sets off
  // (a tab rebuilt after leaving a hangout) finds it where the user left it,
  // not in a window that is gone.
  wxWeakRef<wxWindow> focused(wxWindow::FindFocus());
  bool const yes = options.confirm(question);
  if (wxWindow* window = focused.get()) window->SetFocus();
  return yes;
}

bool MainFrame::focusInside(wxWindow* container) const {
  if (container == nullptr) return false;
  for (wxWindow* w = wxWindow::FindFocus(); w != nullptr; w = w->GetParent()) {
    if (w == container) return true;
  }
  return false;
}

void MainFrame::setTabText(Tab tab, std::string const& text) {
  auto const index = static_cast<std::size_t>(tab);
  // A tab not made yet gets its plain label when it is made.
  if (pages[index] == nullptr && text == kTabLabels[index]) return;
  page(tab);
  wxString const label = wxString::FromUTF8(text);
  if (notebook->GetPageText(index) != label) notebook->SetPageText(index, label);
}

void MainFrame::setMenuLabel(int command, std::string const& text) {
  wxString const label = wxString::FromUTF8(text);
  auto* bar = GetMenuBar();
  if (bar != nullptr && bar->GetLabel(command) != label) bar->SetLabel(command, label);
}

}  // namespace talvoro::app
