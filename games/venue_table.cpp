/*
 * Keeps one table summary for a venue by listing again rather than by reading the table from
 * events. Events, connection changes and ticks lead to refresh(), which allows one request in
 * flight; answered() compares the result with the table held and emits `changed` when there is
 * something to tell. A turn event is different: it sets yourTurn directly, and the next good
 * answer clears it.
 */
#include "games/venue_table.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "realtime/event_types.h"
#include "sdk/endpoints.h"

namespace talvoro::games {

namespace {

constexpr auto kPollEvery = std::chrono::seconds(5);

bool isOver(std::string const& status) { return status == "finished" || status == "cancelled"; }

// The table a realtime event names, or empty.
std::string tableIdOf(nlohmann::json const& data) {
  auto const it = data.is_object() ? data.find("table_id") : data.end();
  return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

VenueTable::VenueTable(api::ApiClient& api_, realtime::RealtimeService& realtime_, Place place_, TimeSource& time_)
    : api(api_), realtime(realtime_), place(std::move(place_)), time(time_) {}

void VenueTable::start() {
  TALVORO_CHECK_SEQUENCE(sequence);
  events = realtime.events.connect([this](realtime::Event const& event) { onEvent(event); });
  // Each time the connection is established, the first time included.
  connection = realtime.stateChanged.connect([this](realtime::ConnectionState state) {
    if (state == realtime::ConnectionState::connected) refresh();
  });
  // Asks without waiting for the connection; if that is established during this request, refresh()
  // only queues one more.
  refresh();
}

void VenueTable::refresh() {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (loading) {
    // However many calls come during one request, they fold into a single further one.
    again = true;
    return;
  }
  loading = true;
  sdk::endpoints::Games::ListGameTablesQuery query;
  if (!place.hangoutId.empty()) {
    query.hangout_id = place.hangoutId;
  } else {
    query.conversation_id = place.conversationId;
  }
  api.call(sdk::endpoints::Games::listGameTables(query), listing.token(),
                           [this](Result<sdk::models::GameTableListResponse> answer) { answered(std::move(answer)); });
}

void VenueTable::answered(Result<sdk::models::GameTableListResponse> answer) {
  loading = false;
  nextRefresh = time.steady() + kPollEvery;
  // Runs after `loading` is cleared, or refresh() would only queue again, and before the error
  // check, so a failed answer still lets the queued request go out.
  if (again) {
    again = false;
    refresh();
  }
  if (!answer.ok()) return;
  std::optional<TableSummary> found;
  if (auto& tables = answer.value().data.tables; !tables.empty()) found = summaryOf(std::move(tables.front()));
  // A listing may still show the table as running after ended() was told of it; for that id the
  // end wins, while a cancelled status stays.
  if (found && !endedId.empty() && found->publicId == endedId && !isOver(found->status)) found->status = "finished";
  // Equal has_value() with `found` set means `table` is set too, so it can be dereferenced. Only
  // id and status are compared.
  bool const unchanged = found.has_value() == table.has_value() &&
                         (!found || (found->publicId == table->publicId && found->status == table->status));
  // A pending turn makes an unchanged answer worth telling, since yourTurn drops to false here.
  bool const quiet = unchanged && !yourTurn;
  yourTurn = false;
  table = std::move(found);
  if (!quiet) {
    report();
  } else if (!reported) {
    // The first quiet answer is told once, so the owner also learns that there is no table.
    reported = true;
    report();
  }
}

void VenueTable::report() {
  if (table) {
    spdlog::info("game: table here is {} ({})", table->publicId, table->status);
  } else {
    spdlog::info("game: table here is {} ({})", "none", "");
  }
  changed.emit();
}

void VenueTable::tick() {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (realtime.state() == realtime::ConnectionState::connected || loading) return;
  // Counted from the last answer, failed or not: one at 10 s allows the next poll at 15 s.
  if (time.steady() < nextRefresh) return;
  refresh();
}

void VenueTable::ended(std::string const& id) {
  TALVORO_CHECK_SEQUENCE(sequence);
  // Kept even when another table or none is held, for an answer that arrives later.
  endedId = id;
  if (!table || table->publicId != id) return;
  table->status = "finished";
  yourTurn = false;
  changed.emit();
}

void VenueTable::onEvent(realtime::Event const& event) {
  if (event.type == realtime::events::gameTable) {
    auto const& data = event.data;
    auto const venue = data.is_object() ? data.find("venue") : data.end();
    if (venue != data.end() && isHere(*venue)) {
      refresh();
    } else if (table && tableIdOf(data) == table->publicId) {
      refresh();
    }
  } else if (event.type == realtime::events::gameTurn) {
    if (table && tableIdOf(event.data) == table->publicId) {
      yourTurn = true;
      changed.emit();
    }
  }
}

// An event's venue is here when it names this venue's id: a whole number for
// a conversation, a string for a hangout.
bool VenueTable::isHere(nlohmann::json const& venue) const {
  if (!venue.is_object()) return false;
  if (place.hangoutId.empty()) {
    auto const it = venue.find("conversation_id");
    if (it == venue.end() || !it->is_number_integer()) return false;
    // Compared unsigned so that a huge number can't wrap into a match: 2^64 - 1 read as signed
    // would be -1. A negative own id is ruled out first.
    if (it->is_number_unsigned()) {
      auto const v = it->get<std::uint64_t>();
      return place.conversationId >= 0 && v == static_cast<std::uint64_t>(place.conversationId);
    }
    return it->get<std::int64_t>() == place.conversationId;
  }
  auto const it = venue.find("hangout_id");
  return it != venue.end() && it->is_string() && it->get_ref<std::string const&>() == place.hangoutId;
}

}  // namespace talvoro::games
