// The main window's update flow: the checks (the first a minute after start,
// then every few hours, or when asked), the offer while the window is in
// front or one desktop notice while it is not, the download heard quarter by
// quarter, and the restart into the prepared update, which waits for a
// hangout or unsaved compose work the user keeps. Its field of the status
// line says where it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/cancel.h"
#include "base/timer.h"
#include "brixupdate/src/client/Updater.h"

namespace talvoro::app {

struct AppContext;
class WindowHost;

struct UpdateTiming {
  std::chrono::milliseconds firstCheck{60000};
  std::chrono::milliseconds checks{21600000};
  // From start to the spoken outcome of the update start-up finished.
  std::chrono::milliseconds startupNotice{1500};
};

// The update offer; true for "Update now".
using AskToUpdate = std::function<bool(brixupdate::AvailableUpdate const&, std::string const& running)>;

class UpdateFlow {
 public:
  UpdateFlow(AppContext& ctx, WindowHost& window, AskToUpdate ask, UpdateTiming timing);
  UpdateFlow(UpdateFlow const&) = delete;
  UpdateFlow& operator=(UpdateFlow const&) = delete;

  // Starts the checks when this copy updates itself.
  void start();
  // What start-up found: an update waiting for a restart, the outcome of the last.
  void reportStart(brixupdate::StartupReport const& report);
  // Help, Check for updates: says what it finds, or restarts into a prepared update.
  void check(bool manual);
  // An offer or a restart waits for the window to come to the front.
  bool waiting() const { return offerWaiting || restartWaiting; }
  // The window came to the front: the waiting restart or offer goes on.
  void resume();
  // The status line's update field.
  std::string const& statusText() const { return status; }

 private:
  void onTimer();
  void onCheckDone(bool manual, brixupdate::Result<brixupdate::CheckResult> result);
  void offer();
  void fetch();
  void onProgress(std::string const& version, brixupdate::Progress const& progress);
  void onFetched(brixupdate::Result<brixupdate::PreparedUpdate> result);
  void restart();
  void letWait();
  void setStatus(std::string text);

  // The update service's work ends with the flow: a download under way stops.
  struct StopsService {
    AppContext& ctx;
    ~StopsService();
  };

  AppContext& ctx;
  WindowHost& window;
  AskToUpdate askToUpdate;
  UpdateTiming timing;
  StopsService stopsService{ctx};
  // The service runs one check or download at a time; answers owed when the
  // flow goes are dropped.
  CancelScope checking;
  CancelScope fetching;
  Timer checkTimer;
  Timer noticeTimer;
  std::string status;
  std::string startupNotice;
  std::optional<brixupdate::AvailableUpdate> available;
  std::optional<brixupdate::PreparedUpdate> prepared;
  std::string declinedVersion;
  bool offerWaiting = false;
  bool restartWaiting = false;
  std::int32_t announcedQuarter = 0;
};

}  // namespace talvoro::app
