// One game table kept in step with the server for the view that shows it:
// the snapshot, then the table's channel applied in sequence order with
// catch-up on a gap, timed reads while the channel is not known to be in
// step, the presence message at most once a minute, the user's actions
// sent once each (a resend reuses the client id), and one line in the log
// the first time the table sends a view larger than a view holds. GUI
// thread only.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "base/cancel.h"
#include "base/sequence_checker.h"
#include "base/signal.h"
#include "base/timer.h"
#include "games/records.h"
#include "realtime/realtime_service.h"
#include "sdk/endpoint.h"
#include "sdk/models/GameActionResponse.h"

namespace talvoro::games {

class TableSession {
 public:
  using Clock = std::chrono::steady_clock;

  struct Update {
    bool opened = false;             // the whole table was just loaded
    std::vector<std::string> lines;  // to announce, in order
    std::vector<Event> events;       // whose sounds to play
  };

  // `time`: the source every time-out and interval is read from (its steady
  // clock), the one the owner's timers run on.
  TableSession(api::ApiClient& api, realtime::RealtimeService& realtime, std::string tableId, TimeSource& time);
  TableSession(TableSession const&) = delete;
  TableSession& operator=(TableSession const&) = delete;

  // Opens the table; a 404 within `timeout` is a table not open to the user
  // yet, asked for again every 2 s.
  void start(std::chrono::nanoseconds timeout);
  // The owner's reload.
  void refresh();
  // The owner's periodic step: whether its view is shown, and shown in the
  // active window.
  void tick(bool shown, bool active);
  // Sends one game action (an object with its "type"); dropped while another
  // is in flight or before the table loaded.
  void act(nlohmann::json action);
  void leave();
  // `done` runs once the server accepted the end.
  void end(std::function<void()> done);
  bool finished() const;

  Snapshot const& snapshot() const { return current; }
  bool busy() const { return inFlight; }
  std::string const& tableId() const { return id; }

  Signal<Update const&> updated;
  Signal<std::string const&> refused;
  Signal<std::string const&> failed;

 private:
  void open();
  void subscribe();
  void onPublication(nlohmann::json const& data);
  void apply(Publication const& publication, bool live);
  void onLive(bool live);
  void catchUp(std::int64_t from, std::int64_t to);
  void read();
  void adopt(Snapshot snapshot);
  void noteCut(View const& view);
  void send(nlohmann::json body, bool retried);
  void tableWide(sdk::Call<sdk::models::GameActionResponse> request, std::function<void()> done);
  sdk::Call<sdk::models::GameActionResponse> actionRequest(nlohmann::json const& action);

  api::ApiClient& api;
  realtime::RealtimeService& realtime;
  std::string id;
  TimeSource& time;
  // Every answer counts; both drop theirs once the session goes.
  CancelScope reads;    // the table read whole or since a sequence number
  CancelScope actions;  // the user's actions, presence, leaving and ending
  realtime::RealtimeService::Subscription subscription;
  std::string channel;
  bool loaded = false;
  bool opening = false;
  Clock::time_point deadline{};
  Clock::time_point retryAt{};
  bool retryPending = false;
  bool inFlight = false;
  bool reading = false;
  bool live = false;
  bool synced = false;
  int liveEpoch = 0;
  Snapshot current;
  Clock::time_point freshAt{};
  Clock::time_point nextRead{};
  Clock::time_point lastHere{};
  bool hereSent = false;  // lastHere holds a real time
  bool shown = false;
  bool cutLogged = false;
  TALVORO_SEQUENCE_CHECKER(sequence);  // GUI thread only
};


}  // namespace talvoro::games
