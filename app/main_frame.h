// The program's one top-level window: four tabs with their view stacks, the
// player bar, the status line and the menu bar with every command. It hands
// its flows to the classes it owns: the unread counts with the notices of
// realtime events, the hangout controls, hiding, and the update flow.
#pragma once

#include <wx/frame.h>
#include <wx/weakref.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/window/hangout_controls.h"
#include "app/window/unread_counts.h"
#include "app/window/update_flow.h"
#include "app/window/window_hiding.h"
#include "app/window/window_host.h"
#include "auth/auth_manager.h"
#include "base/cancel.h"
#include "base/signal.h"
#include "base/timer.h"
#include "brixupdate/src/client/Updater.h"
#include "kit/form_dialog.h"
#include "kit/scoped_bind.h"
#include "realtime/realtime_service.h"

class wxNotebook;
class wxBookCtrlEvent;
class wxPanel;

namespace kit {
class StackPage;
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

  void onQueryEndSession(wxCloseEvent& event);

  // Tabs, navigation, status line and sign-in state.
  bool signedIn() const override;
  Tab currentTab() const override;
  kit::ViewStack* currentStack() const;
  kit::ViewPanel* makeRoot(Tab tab);
  void ensureBuilt(Tab tab);
  void rebuildTabs();
  void selectTab(Tab tab) override;
  void resetTab(Tab tab) override;
  void open(kit::ViewPanel* view);
  void openCompose(std::string const& target);
  void promptSignIn();
  void cycleRegion(bool forward);
  void onAuthState(auth::AuthState state);
  void onTabChanged(Tab tab);
  void setStatus(wxString const& text, bool announce);
  void renderStatus();

  // Menus.
  void buildMenus();
  void setSpeed(float speed, bool announce);

  // Hiding, quitting and the pieces for other systems.
  void runGlobal(GlobalAction action);
  void showSettings(std::optional<int> page);
  void showFromTray() { hidingFlow.show(); }
  bool holdForDialog() { return hidingFlow.holdForDialog(); }
  void quit();
  // File, Exit: asks first while the user is in a hangout, then quits.
  void exitFromMenu();
  // Ends the program without a question, for a signal (nobody may be there
  // to answer): unsaved work in the compose window is dropped.
  void quitWithoutAsking();
  void reloadCurrent();
  wxWindow* currentFeed() const;

  // What start-up found of the last update.
  void reportUpdateStart(brixupdate::StartupReport const& report) { updateFlow.reportStart(report); }

  // The flows the window hands its work to.
  UnreadCounts& counts() { return countsFlow; }
  HangoutControls& hangouts() { return hangoutFlow; }
  WindowHiding& hiding() { return hidingFlow; }
  UpdateFlow& updates() { return updateFlow; }

  // Read by tests and the application.
  bool quitting = false;
  wxString statusField(int field) const;
  kit::StackPage* page(Tab tab) const;
  wxNotebook* tabs() const { return notebook; }
  ui::PlayerBar* player() const { return playerBar; }

 private:
  // What the flows ask of the window.
  void say(std::string const& text, bool interrupt) override { announce(text, interrupt); }
  bool active() const override;
  void notify(std::string const& text) override { options.notify(text); }
  bool confirm(kit::ConfirmOptions const& question) override;
  kit::ViewStack* stackOf(Tab tab) const override;
  void setTabText(Tab tab, std::string const& text) override;
  void setMenuLabel(int command, std::string const& label) override;
  void statusChanged() override { renderStatus(); }
  ComposeWindow* compose() const override;
  void closeNow() override { Close(true); }

  // The tabs with the Home view, the player bar, the status line and the
  // menus; once, when the window is first mapped or asked for any of them.
  void buildContents();
  // The tabs and the player bar in `parent`, the status line in the window.
  void layOut(wxWindow* parent);
  void addLaterTabs();
  void bindTimers();
  void tick();
  void connectServices();
  void onPageChanging(wxBookCtrlEvent& event);
  void onPageChanged(wxBookCtrlEvent& event);
  void onClose(wxCloseEvent& event);
  void onActivate(wxActivateEvent& event);
  void onLiveState(realtime::ConnectionState state);
  void onReconnected(bool replayed);
  void bindFileAndViewCommands();
  void bindGoCommands();
  void bindPlayerCommands();
  void bindHelpCommands();
  void playPause();
  void skip(bool forward);
  void stepVolume(float step);
  void openScreen(std::function<bool(kit::ViewPanel*)> const& is,
                  std::function<kit::ViewPanel*(wxWindow*)> const& make);
  void announce(std::string const& text, bool interrupt = true);
  bool focusInside(wxWindow* container) const;
  void focusCurrentView();

  AppContext& ctx;
  MainFrameOptions options;
  // The new-conversation dialog's requests; none answers a window that is going.
  CancelScope conversations;
  auth::AuthState authState = auth::AuthState::signedOut;
  wxPanel* root = nullptr;
  wxNotebook* notebook = nullptr;
  std::array<kit::StackPage*, 4> pages{};
  bool refocusPending = false;
  // The current view takes the focus once the window is active, or once the
  // sign-in dialog over it closes.
  bool focusWhenActive = false;
  bool focusAfterDialog = false;
  ui::PlayerBar* playerBar = nullptr;
  // Playback, the player bar and the hangout move on each tick.
  Timer tickTimer;
  kit::ScopedBind endSession;
  Signal<auth::AuthState>::Connection authConnection;
  Signal<std::string>::Connection playbackMessageConnection;
  Signal<bool>::Connection reconnectConnection;
  Signal<realtime::ConnectionState>::Connection connectionStateConnection;
  ComposeWindow* composer = nullptr;  // valid while composerWindow lives
  wxWeakRef<wxWindow> composerWindow;
  std::string statusText = "Signed out";
  std::string liveText;
  bool wasLive = false;
  std::unique_ptr<GlobalHotkeys> hotkeys;
  std::unique_ptr<NowPlaying> nowPlaying;
  bool startUpFinished = false;
  std::int32_t ticks = 0;
  UnreadCounts countsFlow{ctx, *this, {options.counts, options.countsPoll, options.hangoutCounts, options.noticeWindow}};
  HangoutControls hangoutFlow{ctx, *this, *this};
  WindowHiding hidingFlow{*this, *this};
  UpdateFlow updateFlow{ctx, *this,
                        [this](brixupdate::AvailableUpdate const& update, std::string const& running) {
                          return options.askToUpdate(update, running);
                        },
                        {options.firstUpdateCheck, options.updateChecks, options.startupNotice}};
  Signal<std::int64_t>::Connection liveHangoutsConnection;
};

}  // namespace talvoro::app
