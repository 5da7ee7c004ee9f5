// The program's one top-level window: the tabs, the player bar, the status
// line and the menu bar, built once it is on the screen, and the sign-in
// state. It hands the rest to the owners it holds: the tabs and their view
// stacks, the focus among them, the status line, the player's commands,
// the compose window, the unread counts with the notices of realtime
// events, the hangout controls, hiding, quitting, and the update flow.
#pragma once

#include <wx/frame.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/window/compose_launcher.h"
#include "app/window/hangout_controls.h"
#include "app/window/player_commands.h"
#include "app/window/quit_flow.h"
#include "app/window/status_line.h"
#include "app/window/tab_navigation.h"
#include "app/window/unread_counts.h"
#include "app/window/update_flow.h"
#include "app/window/window_focus.h"
#include "app/window/window_hiding.h"
#include "app/window/window_host.h"
#include "auth/auth_manager.h"
#include "base/cancel.h"
#include "base/signal.h"
#include "base/timer.h"
#include "brixupdate/src/client/Updater.h"
#include "kit/form_dialog.h"

class wxPanel;

namespace kit {
class ViewStack;
class ViewPanel;
}  // namespace kit

namespace talvoro::ui {
class PlayerBar;
}

namespace talvoro::app {

struct AppContext;
class ComposeWindow;
class GlobalHotkeys;
class NowPlaying;
enum class GlobalAction : std::int32_t;

// What tests replace: timer periods, the desktop notice, the confirmation
// box, the update offer dialog and the window's activity.
struct MainFrameOptions {
  std::chrono::milliseconds tick{250};
  std::chrono::milliseconds counts{400};
  std::chrono::milliseconds countsPoll{180000};
  std::chrono::milliseconds hangoutCounts{31000};
  std::chrono::milliseconds firstUpdateCheck{60000};
  std::chrono::milliseconds updateChecks{21600000};
  std::chrono::milliseconds startupNotice{1500};
  // Notices of one kind that follow within this window are told together.
  std::chrono::milliseconds noticeWindow{2000};
  // A desktop notice titled "Talvoro"; the system's notification service by default.
  std::function<void(std::string const& text)> notify;
  // A yes/no question over the window; kit::confirm by default.
  std::function<bool(kit::ConfirmOptions const&)> confirm;
  // The update offer; true for "Update now".
  std::function<bool(brixupdate::AvailableUpdate const&, std::string const& running)> askToUpdate;
  // Whether the window is the active one; the toolkit's answer by default.
  std::function<bool()> isActive;
};

class MainFrame : public wxFrame, private WindowHost {
 public:
  using Tab = WindowTab;

  // Shows empty and builds its contents, with the Home tab alone, once it is
  // on the screen (or asked for a tab before): the other tabs and the
  // desktop's media controls come with finishStartUp().
  explicit MainFrame(AppContext& ctx, MainFrameOptions options = {});
  ~MainFrame() override;

  // The rest of the window, once it is shown and its first line said: the
  // other tabs and the media controls on the session bus. Once; a tab asked
  // for before is made then.
  void finishStartUp();

  // The sign-in dialog over the window.
  void promptSignIn();

  // Hiding and the pieces for other systems.
  void showFromTray() { hidingFlow.show(); }
  bool holdForDialog() { return hidingFlow.holdForDialog(); }

  // What start-up found of the last update.
  void reportUpdateStart(brixupdate::StartupReport const& report) { updateFlow.reportStart(report); }

  // The owners the window hands its work to.
  TabNavigation& navigation() { return tabs; }
  StatusLine& status() { return statusLine; }
  UnreadCounts& counts() { return countsFlow; }
  HangoutControls& hangouts() { return hangoutFlow; }
  WindowHiding& hiding() { return hidingFlow; }
  UpdateFlow& updates() { return updateFlow; }
  QuitFlow& closing() { return quitFlow; }

  // Read by tests.
  ui::PlayerBar* player() const { return playerBar; }

 private:
  // What the flows ask of the window.
  void say(std::string const& text, bool interrupt) override { announce(text, interrupt); }
  bool active() const override;
  bool signedIn() const override;
  void notify(std::string const& text) override { options.notify(text); }
  bool confirm(kit::ConfirmOptions const& question) override;
  Tab currentTab() const override { return tabs.currentTab(); }
  kit::ViewStack* stackOf(Tab tab) const override;
  void selectTab(Tab tab) override { tabs.select(tab); }
  void resetTab(Tab tab) override { tabs.reset(tab); }
  void setTabText(Tab tab, std::string const& text) override { tabs.setText(tab, text); }
  void setMenuLabel(int command, std::string const& label) override;
  void statusChanged() override { statusLine.render(); }
  ComposeWindow* compose() const override { return composeLauncher.current(); }
  void closeNow() override { Close(true); }

  // The tabs with the Home view, the player bar, the status line and the
  // menus; once, when the window is first mapped or asked for any of them.
  void buildContents();
  // The tabs and the player bar in `parent`, the status line in the window.
  void layOut(wxWindow* parent);
  // The root view of each tab: the hangout's own view while in one.
  kit::ViewPanel* makeRoot(Tab tab, wxWindow* parent);
  void bindTimers();
  void tick();
  void connectServices();
  void onAuthState(auth::AuthState state);
  void onActivate(wxActivateEvent& event);
  void onReconnected(bool replayed);
  void runGlobal(GlobalAction action);
  void showSettings(std::optional<int> page);
  void buildMenus();
  void bindFileAndViewCommands();
  void bindGoCommands();
  void bindHelpCommands();
  void announce(std::string const& text, bool interrupt = true);

  AppContext& ctx;
  MainFrameOptions options;
  // The new-conversation dialog's requests; none answers a window that is going.
  CancelScope conversations;
  auth::AuthState authState = auth::AuthState::signedOut;
  wxPanel* root = nullptr;
  TabNavigation tabs{ctx, *this, [this](Tab tab, wxWindow* parent) { return makeRoot(tab, parent); },
                     [this] { buildContents(); }};
  StatusLine statusLine{ctx, *this, [this]() -> std::string const& { return hangoutFlow.statusText(); },
                        [this]() -> std::string const& { return updateFlow.statusText(); }};
  ComposeLauncher composeLauncher{ctx, *this, *this};
  WindowFocus focus{*this, *this, tabs};
  ui::PlayerBar* playerBar = nullptr;
  // Playback, the player bar and the hangout move on each tick.
  Timer tickTimer;
  Signal<auth::AuthState>::Connection authConnection;
  Signal<bool>::Connection reconnectConnection;
  std::unique_ptr<GlobalHotkeys> hotkeys;
  std::unique_ptr<NowPlaying> nowPlaying;
  bool startUpFinished = false;
  std::int32_t ticks = 0;
  UnreadCounts countsFlow{ctx, *this, {options.counts, options.countsPoll, options.hangoutCounts, options.noticeWindow}};
  HangoutControls hangoutFlow{ctx, *this, *this};
  WindowHiding hidingFlow{*this, *this};
  QuitFlow quitFlow{ctx, *this, *this, hangoutFlow, hidingFlow};
  UpdateFlow updateFlow{ctx, *this,
                        [this](brixupdate::AvailableUpdate const& update, std::string const& running) {
                          return options.askToUpdate(update, running);
                        },
                        {options.firstUpdateCheck, options.updateChecks, options.startupNotice}};
  PlayerCommands playerCommands{ctx, *this, *this};
  Signal<std::int64_t>::Connection liveHangoutsConnection;
};

}  // namespace talvoro::app
