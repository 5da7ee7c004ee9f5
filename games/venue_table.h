// The game table of one venue (a hangout or a conversation): lists the
// venue's tables, takes the first as the one here, lists again when a
// realtime event concerns this venue or table, polls every 5 s only while
// the realtime connection is down, and says when the table here arrives,
// goes, changes status or waits on the user. GUI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "base/cancel.h"
#include "base/sequence_checker.h"
#include "base/signal.h"
#include "base/timer.h"
#include "games/records.h"
#include "realtime/realtime_service.h"
#include "sdk/models/GameTableListResponse.h"

namespace talvoro::games {

class VenueTable {
 public:
  using Clock = std::chrono::steady_clock;

  struct Place {
    std::string hangoutId;          // non-empty for a hangout
    long long conversationId = 0;   // used when hangoutId is empty
  };

  // `time`: the source the poll is timed by (its steady clock), the one the
  // owner's timers run on.
  VenueTable(api::ApiClient& api, realtime::RealtimeService& realtime, Place place, TimeSource& time);
  VenueTable(VenueTable const&) = delete;
  VenueTable& operator=(VenueTable const&) = delete;

  void start();
  // Lists now, or once more after the request in flight.
  void refresh();
  // The owner's one-second step.
  void tick();
  // The owner saw the game at the table `id` end.
  void ended(std::string const& id);

  Signal<> changed;
  // Read by the owner when `changed` fires: the venue's table as last
  // listed, and whether a "game.turn" for it came since the last answer.
  std::optional<TableSummary> table;
  bool yourTurn = false;

 private:
  void onEvent(realtime::Event const& event);
  bool isHere(nlohmann::json const& venue) const;
  void answered(Result<sdk::models::GameTableListResponse> answer);
  void report();

  api::ApiClient& api;
  realtime::RealtimeService& realtime;
  Place place;
  TimeSource& time;
  CancelScope listing;  // one list at a time; each answer counts
  std::string endedId;
  bool reported = false;
  bool loading = false;
  bool again = false;
  Clock::time_point nextRefresh{};
  Connection events;
  Connection connection;
  TALVORO_SEQUENCE_CHECKER(sequence);  // GUI thread only
};

}  // namespace talvoro::games
