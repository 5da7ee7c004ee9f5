// The program's one top-level window: four tabs with their view stacks, the
// player bar, the status line and the menu bar with every command. It keeps
// the unread counts, reacts to realtime events, controls the hangout around
// the session, hides instead of closing, and runs the update flow.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/notice_merge.h"
#include "auth/auth_manager.h"
#include "base/cancel.h"
#include "base/signal.h"
#include "brixupdate/src/client/Updater.h"
#include "kit/form_dialog.h"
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

class MainFrame : public wxFrame {
 public:
  enum class Tab : int { Home = 0, Messages = 1, Hangouts = 2, Notifications = 3 };

  explicit MainFrame(AppContext& ctx, MainFrameOptions options = {});
  ~MainFrame() override;

  void onQueryEndSession(wxCloseEvent& event);
  void scheduleCounts();

  // Tabs, navigation, status line and sign-in state.
  bool signedIn() const;
  Tab currentTab() const;
  kit::ViewStack* currentStack() const;
  kit::ViewPanel* makeRoot(Tab tab);
  void ensureBuilt(Tab tab);
  void rebuildTabs();
  void selectTab(Tab tab);
  void resetTab(Tab tab);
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

  // Unread counts.
  void refreshCounts();
  void setUnread(long long count);
  void setUnreadMessages(long long count);
  void setFollowRequests(long long count);
  void setLiveHangouts(long long count);

  // Realtime reactions.
  void onRealtime(realtime::Event const& event);
  void noticeMessage(realtime::Event const& event);
  void noticeTurn(realtime::Event const& event);

  // Hangout controls.
  void joinHangout(std::string const& id, std::string const& title);
  void leaveHangout();
  void endHangout();
  void renderHangout();
  void saveHangoutSettings();
  kit::ViewPanel* hangoutView() const;
  kit::ViewPanel* roomView() const;
  void toggleMixer();

  // Hiding, quitting and the pieces for other systems.
  void updateHideItem();
  void updateTray();
  void runGlobal(GlobalAction action);
  void toggleShown();
  void reply(std::string const& text);
  void showSettings(std::optional<int> page);
  void hideToTray(bool explain);
  void showFromTray();
  bool holdForDialog();
  bool underDialog() const;
  void quit();
  bool keepInTray();
  void reloadCurrent();
  wxWindow* currentFeed() const;

  // The update flow.
  void reportUpdateStart(brixupdate::StartupReport const& report);
  void setUpdateStatus(wxString const& text);
  void checkForUpdates(bool manual);
  void offerUpdate();
  void fetchUpdate();
  void restartForUpdate();

  // Read by tests and the application.
  bool quitting = false;
  std::int64_t unreadNotificationCount() const { return unreadNotifications; }
  std::int64_t unreadMessageCount() const { return unreadMessages; }
  std::int64_t liveHangoutCount() const { return liveHangouts; }
  wxString statusField(int field) const;
  kit::StackPage* page(Tab tab) const { return pages[static_cast<std::size_t>(tab)]; }
  wxNotebook* tabs() const { return notebook; }
  ui::PlayerBar* player() const { return playerBar; }
  std::string const& updateStatus() const { return updateText; }

 private:
  void layOut();
  void bindTimers();
  void connectServices();
  void loadHangoutPreferences();
  void onPageChanging(wxBookCtrlEvent& event);
  void onPageChanged(wxBookCtrlEvent& event);
  void onClose(wxCloseEvent& event);
  void onActivate(wxActivateEvent& event);
  void onLiveState(realtime::ConnectionState state);
  void onReconnected(bool replayed);
  void onHangoutEnded();
  void onUpdateTimer();
  void bindFileAndViewCommands();
  void bindGoCommands();
  void bindPlayerCommands();
  void bindHangoutCommands();
  void bindHelpCommands();
  void playPause();
  void skip(bool forward);
  void stepVolume(float step);
  void stepHangoutVolume(float step);
  void toggleSpatial();
  void newHangout();
  void startGame();
  void gameTable();
  void openScreen(std::function<bool(kit::ViewPanel*)> const& is,
                  std::function<kit::ViewPanel*(wxWindow*)> const& make);
  void announce(std::string const& text, bool interrupt = true);
  void tellTurn(std::string const& gameKey);
  void tellMerged(NoticeKind kind, std::string text);
  void tellNow(NoticeKind kind, std::string const& text);
  void tellDueNotices();
  void scheduleNotices();
  void notice(std::string const& text);
  void onCheckDone(bool manual, brixupdate::Result<brixupdate::CheckResult> result);
  void letUpdateWait();
  bool inHangout() const;
  bool active() const;
  bool focusInside(wxWindow* container) const;
  void setPageText(Tab tab, wxString const& text);
  void hangoutConfirm(kit::ConfirmOptions const& options, std::function<void()> then);
  void focusCurrentView();

  AppContext& ctx;
  MainFrameOptions options;
  // Every request the window makes is bound to it; cancelled first thing
  // in the destructor, so no answer reaches a window that is going.
  CancelScope alive;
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
  // Each timer is its own owner, so its handler gets only its own expiries.
  wxTimer tickTimer;
  wxTimer countsTimer;
  wxTimer countsPollTimer;
  wxTimer hangoutCountsTimer;
  Signal<auth::AuthState>::Connection authConnection;
  Signal<std::string>::Connection playbackMessageConnection;
  Signal<realtime::Event const&>::Connection realtimeConnection;
  Signal<bool>::Connection reconnectConnection;
  Signal<realtime::ConnectionState>::Connection connectionStateConnection;
  Signal<>::Connection hangoutChangedConnection;
  Signal<std::string const&>::Connection hangoutEndedConnection;
  Signal<std::string const&, float>::Connection personVolumeConnection;
  Signal<std::string const&, bool>::Connection personCentredConnection;
  Signal<>::Connection mixerConnection;
  std::map<std::string, std::string> gameNames;
  // Keys of turns waiting for the one game-list request on its way.
  std::vector<std::string> turnsAwaitingNames;
  NoticeMerger notices{options.noticeWindow};
  wxTimer noticeTimer;
  ComposeWindow* composer = nullptr;  // valid while composerWindow lives
  wxWeakRef<wxWindow> composerWindow;
  std::int64_t unreadNotifications = 0;
  std::int64_t unreadMessages = 0;
  std::int64_t liveHangouts = 0;
  std::string statusText = "Signed out";
  std::string liveText;
  std::string hangoutText;
  std::string updateText;
  bool wasLive = false;
  wxTimer updateTimer;
  wxTimer announceTimer;
  std::string startupNotice;
  std::optional<brixupdate::AvailableUpdate> available;
  std::optional<brixupdate::PreparedUpdate> prepared;
  std::string declinedVersion;
  bool offerWaiting = false;
  bool restartWaiting = false;
  std::int32_t announcedQuarter = 0;
  std::unique_ptr<GlobalHotkeys> hotkeys;
  std::unique_ptr<NowPlaying> nowPlaying;
  std::int32_t ticks = 0;
  wxWeakRef<wxWindow> focusBeforeHide;
  bool composeWasShown = false;
};

}  // namespace talvoro::app
