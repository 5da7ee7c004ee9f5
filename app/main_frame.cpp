#include "app/main_frame.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/notifmsg.h>
#include <wx/persist/toplevel.h>

#include <gtk/gtk.h>

#include <spdlog/spdlog.h>

#include "a11y/announcer.h"
#include "app/hotkeys.h"
#include "app/now_playing.h"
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

  quitFlow.start();
  connectServices();
  bindTimers();
  Bind(wxEVT_ACTIVATE, &MainFrame::onActivate, this);

  ctx.refreshCounts = [this] { countsFlow.schedule(); };
  ctx.compose = [this](std::string const& target) { composeLauncher.open(target); };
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
  tabs.enterHome();
  if (holder != nullptr) {
    root->Reparent(this);
    holder->Destroy();
  }
  buildMenus();
  hidingFlow.updateHideItem();
  statusLine.render();
  CallAfter([this] { focus.focusCurrentView(); });
}

void MainFrame::layOut(wxWindow* parent) {
  root = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tabs.create(root), 1, wxEXPAND | wxALL, 4);

  playerBar = new ui::PlayerBar(root, ctx.playback);
  playerBar->onVisibilityChanged = [this](bool focusWasInside) {
    root->Layout();
    if (!focusWasInside) return;
    if (auto* stack = tabs.currentStack()) stack->focusCurrent();
  };
  sizer->Add(playerBar, 0, wxEXPAND);
  root->SetSizer(sizer);

  statusLine.create();
}

void MainFrame::finishStartUp() {
  if (std::exchange(startUpFinished, true)) return;
  buildContents();
  tabs.addLaterTabs();
  nowPlaying = std::make_unique<NowPlaying>(ctx.playback);
  // The desktop's media controls: Raise brings the window back, Quit quits.
  nowPlaying->setRaise([this] { hidingFlow.show(); });
  nowPlaying->setQuit([this] { quitFlow.quit(); });
  spdlog::info("app: start-up finished: every tab and the media controls are ready");
}

void MainFrame::connectServices() {
  authConnection = ctx.auth.stateChanged.connect([this](auth::AuthState state) { onAuthState(state); });
  statusLine.start();
  reconnectConnection = ctx.realtime.reconnected.connect([this](bool replayed) { onReconnected(replayed); });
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

void MainFrame::onReconnected(bool replayed) {
  countsFlow.schedule();
  if (replayed) return;
  if (auto* stack = tabs.currentStack()) {
    if (auto* view = stack->current()) view->reload();
  }
}

void MainFrame::onActivate(wxActivateEvent& event) {
  event.Skip();
  if (event.GetActive()) focus.activated();
  if (event.GetActive() && updateFlow.waiting()) CallAfter([this] { updateFlow.resume(); });
}

// ---- what the flows ask, the tabs' roots and sign-in ----

bool MainFrame::signedIn() const { return ctx.auth.state() == auth::AuthState::signedIn; }

kit::ViewStack* MainFrame::stackOf(Tab tab) const { return tabs.page(tab)->stack; }

kit::ViewPanel* MainFrame::makeRoot(Tab tab, wxWindow* parent) {
  auto& directory = views();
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

void MainFrame::promptSignIn() {
  // The dialog opens over the whole window, as a screen reader finds it.
  buildContents();
  auto const before = ctx.auth.state();
  {
    ui::SignInDialog dialog(this, ctx.auth, ctx.announcer);
    dialog.ShowModal();
  }
  focus.dialogClosed(ctx.auth.state() != before);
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
        statusLine.show("Signed out", true);
        tabs.rebuild();
      } else {
        statusLine.show("Signed out", false);
      }
      break;
    case auth::AuthState::restoring:
      statusLine.show(wxString::FromUTF8("Signing in\u2026"), false);
      break;
    case auth::AuthState::awaitingLink:
      break;
    case auth::AuthState::signedIn: {
      auto const& session = ctx.auth.session();
      statusLine.show(wxString::FromUTF8("Signed in as " + session.email), true);
      report::setUser(session.userId, session.email);
      countsFlow.refresh();
      tabs.rebuild();
      break;
    }
  }
}

// ---- the global keys ----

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

void MainFrame::setMenuLabel(int command, std::string const& text) {
  wxString const label = wxString::FromUTF8(text);
  auto* bar = GetMenuBar();
  if (bar != nullptr && bar->GetLabel(command) != label) bar->SetLabel(command, label);
}

}  // namespace talvoro::app
