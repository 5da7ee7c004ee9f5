// The application object: owns every long-lived service, builds them in one
// fixed order at start-up, lends them to the main window through the
// context, answers the system's quit request and the desktop's "raise", and
// stops everything in named, timed steps at exit.
#pragma once

#include <wx/app.h>
#include <wx/weakref.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/services.h"
#include "base/cancel.h"
#include "base/environment.h"
#include "base/signal.h"
#include "base/timer.h"
#include "brixupdate/src/client/Updater.h"
#include "realtime/realtime_service.h"
#include "ui/settings/settings_services.h"

namespace talvoro {
class Executor;
}
namespace talvoro::a11y {
class PrismAnnouncer;
}
namespace talvoro::speech {
class Library;
}
namespace talvoro::update {
class UpdateService;
}
namespace talvoro::ui {
class Avatars;
}
namespace talvoro::platform {
class Keychain;
}

namespace talvoro::app {

class MainFrame;
struct AppContext;

struct AppOptions {
  // How long shut-down (with the toolkit's teardown after it) may take
  // before the watchdog ends the process.
  std::chrono::seconds exitTimeout{20};
  // Where the refresh token is kept; empty: the Secret Service.
  std::shared_ptr<platform::Keychain> keychain;
  // Where problem reports go; unset: the build's setting.
  std::optional<std::string> reportDsn;
};

class App : public wxApp {
 public:
  explicit App(AppOptions options = {});
  ~App() override;

  bool OnInit() override;
  int OnExit() override;
  // Alt keys in text entries (see optionKeyConsumed), then the menu
  // shortcuts, before the focused control sees a key.
  int FilterEvent(wxEvent& event) override;

  // The desktop asks for the window (the media controls' Raise).
  void reopen();
  // The desktop's end-of-session query: true when the main window closed
  // for good and the program is ending; false when a modal dialog is open or
  // the compose window refused, and the program stays.
  bool shouldTerminate();
  // SIGTERM or SIGINT (log-out, Ctrl+C): never refused. Any open dialog is
  // closed first, then the program shuts down as File, Exit does, without
  // asking anything; a second signal meanwhile changes nothing.
  void quitOnSignal();

  // Read by tests.
  MainFrame* mainFrame() const { return frame.get(); }
  AppContext* appContext() const { return context.get(); }
  Executor* workers() const { return executor.get(); }

 private:
  void onRealtime(realtime::Event const& event);
  void restoreSession();
  void askForReactionTypes();
  // Speech connects and the stored session's answer is taken once the window
  // is on the screen, or a few seconds after start-up should it never be
  // shown.
  void goOnWhenShown(MainFrame& window);
  void goOn();
  void watchQuitSignals();
  void unwatchQuitSignals();
  // The signal's quit once the dialogs it closed have returned.
  void finishQuitOnSignal();

  AppOptions options;
  // Declaration order matters: whatever shut-down left is released in
  // reverse order by the destructor.
  Environment environment;
  std::unique_ptr<a11y::PrismAnnouncer> announcer;
  std::unique_ptr<Executor> executor;
  std::unique_ptr<update::UpdateService> updates;
  Services services;
  std::unique_ptr<ui::Avatars> avatars;
  ui::SettingsServices settings;
  Signal<realtime::Event const&>::Connection realtimeConnection;
  std::unique_ptr<AppContext> context;
  wxWeakRef<MainFrame> frame;
  CancelScope reactionTypesLoading;  // its answer fills the context

  // The Alt-key rule (FilterEvent) leaves the menu titles' letters alone.
  std::string mnemonics;
  std::optional<brixupdate::StartupReport> updateReport;
  std::unique_ptr<Timer> goOnAtLatest;
  bool wentOn = false;
  unsigned int sigtermSource = 0;
  unsigned int sigintSource = 0;
  bool signalQuitUnderway = false;
};

}  // namespace talvoro::app
