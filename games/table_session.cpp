/*
 * Keeps one table's snapshot in step with the server by merging whole reads, channel publications
 * and the answers to the user's own actions, ordered by sequence number. start() opens the table,
 * which loads the snapshot and subscribes to its channel; from then on the owner's tick() drives
 * retries, timed reads and the presence message. Publications and action answers go through
 * apply(), newer reads through adopt(), and both paths end in the updated signal. The live, synced
 * and freshAt members decide whether timed reads are needed and whether the events they find are
 * passed on.
 */
#include "games/table_session.h"

#include <spdlog/spdlog.h>

#include <array>
#include <cstdio>
#include <utility>

#include "base/random.h"
#include "games/turns.h"
#include "realtime/event_types.h"
#include "sdk/endpoints.h"

namespace talvoro::games {

namespace {

using namespace std::chrono_literals;

constexpr auto kRetryEvery = 2s;
constexpr auto kReadEvery = 3s;
// Longest age of the held state at which a timed read still passes on the events it finds: a read
// sent 3 s after the last answer does, one sent 7 s after it gives only lines.
constexpr auto kFreshFor = 6s;
constexpr auto kHereEvery = 60s;
constexpr char const* kUnreachable = "Could not reach the table. Try again.";

// Status 0 is a request that never got an answer, so there is no server message to show and the
// fixed text stands in.
std::string refusal(Error const& error) { return error.status == 0 ? kUnreachable : error.message; }

// The type of the action a body sends, for the log; the body is our own.
std::string actionType(nlohmann::json const& body) {
  auto const action = body.find("action");
  // find() gives end() on a body that isn't an object too, so an odd shape yields an empty text
  // instead of throwing.
  if (action == body.end() || !action->is_object()) return {};
  auto const type = action->find("type");
  return type != action->end() && type->is_string() ? type->get<std::string>() : std::string();
}

// What a reader cut from a view, in words for the log.
std::string cutText(ViewCut const& cut) {
  std::string out;
  // Zero counts are skipped and the comma goes in only after a first entry: 2 zones and 1 text
  // give "2 zones, 1 long texts".
  auto const add = [&](std::size_t count, char const* what) {
    if (count == 0) return;
    if (!out.empty()) out += ", ";
    out += std::to_string(count) + " " + what;
  };
  add(cut.zones, "zones");
  add(cut.pieces, "pieces");
  add(cut.seats, "seats");
  add(cut.items, "other items");
  add(cut.texts, "long texts");
  return out;
}

}  // namespace

TableSession::TableSession(api::ApiClient& api_, realtime::RealtimeService& realtime_, std::string tableId,
                           TimeSource& time_)
    : api(api_), realtime(realtime_), id(std::move(tableId)), time(time_) {}

void TableSession::start(std::chrono::nanoseconds timeout) {
  TALVORO_CHECK_SEQUENCE(sequence);
  // Limits only how long a 404 is asked again; it doesn't cut off a request under way.
  deadline = time.steady() + std::chrono::duration_cast<Clock::duration>(timeout);
  open();
}

void TableSession::refresh() {
  TALVORO_CHECK_SEQUENCE(sequence);
  // A loaded table needs only what came since its sequence number. Otherwise it is opened again,
  // unless an open is under way or tick() is about to retry one.
  if (loaded) {
    read();
  } else if (!opening && !retryPending) {
    open();
  }
}

bool TableSession::finished() const {
  auto const& table = current.table.status;
  // Both statuses count because apply() replaces the view but not the table record, so an end that
  // arrives as a publication shows first in the view.
  return current.view.status == "finished" || table == "finished" || table == "cancelled";
}

void TableSession::open() {
  opening = true;
  api.call(sdk::endpoints::Games::getGameTable(sdk::TableId{id}, {.renderer = 1, .since = std::nullopt}), reads.token(),
                           [this](Result<sdk::models::GameSnapshotResponse> answer) {
                             opening = false;
                             auto const at = time.steady();
                             if (!answer.ok()) {
                               auto const& error = answer.error();
                               // tick() sends the retry. With a timeout of 10 s, a 404 at 9 s
                               // still sets one for 11 s, and a 404 to that one is past the
                               // deadline and emits failed.
                               if (error.status == 404 && at < deadline) {
                                 spdlog::info("game: table {} not open to us yet, asking again", id);
                                 retryPending = true;
                                 retryAt = at + kRetryEvery;
                                 return;
                               }
                               spdlog::info("game: table {} didn't open ({} {})", id, error.status, error.code);
                               failed.emit(error.message);
                               return;
                             }
                             current = snapshotOf(std::move(answer.value().data));
                             noteCut(current.view);
                             loaded = true;
                             freshAt = at;
                             nextRead = at + kReadEvery;
                             spdlog::info("game: table {} ({}) at {}, {}", id, current.table.gameKey, current.seq,
                                          current.channel ? "live" : "read every 3 s");
                             subscribe();
                             updated.emit(Update{true, {}, {}});
                           });
}

void TableSession::subscribe() {
  std::string const name = current.channel.value_or("");
  // Runs after every adopted snapshot, so an unchanged name must keep the running subscription and
  // its live state.
  if (name == channel) return;
  channel = name;
  subscription.reset();
  // synced may keep its old value here: it is only ever tested together with live, and onLive()
  // clears it before live can be true again.
  live = false;
  if (name.empty()) return;
  subscription = realtime.subscribeChannel(
      name, realtime::RealtimeService::ChannelListener{[this](nlohmann::json const& data) { onPublication(data); },
                                                       [this](bool state) { onLive(state); }});
}

void TableSession::onLive(bool state) {
  auto const at = time.steady();
  // Up to this moment the channel kept the view in step, so the state counts as fresh as of now.
  // This must run before live and synced are overwritten.
  if (live && synced) freshAt = at;
  live = state;
  // Lets read() tell that the channel dropped and came back while its request was out.
  ++liveEpoch;
  synced = false;
  // Changes published before the channel came up are found only by a read, so the next tick may
  // send one at once.
  if (state) nextRead = at;
}

void TableSession::onPublication(nlohmann::json const& data) {
  auto changed = data.get<sdk::models::GameViewEvent>();
  if (changed.type != realtime::events::gameView || changed.table_id != id) return;
  apply(publicationOf(std::move(changed)), true);
}

void TableSession::apply(Publication const& publication, bool fromLive) {
  auto const previous = current.seq;
  auto const arrival = arrivalOf(previous, publication.seq);
  // Returns before anything is touched, so a late or repeated change can't turn the view back.
  if (arrival == Arrival::Old) return;
  noteCut(publication.view);
  // Only the view and its number are replaced; table, recent events, layout and sounds stay as the
  // last snapshot gave them.
  current.view = publication.view;
  current.seq = publication.seq;
  freshAt = time.steady();
  Update update;
  for (auto const& event : publication.events)
    if (event.text) update.lines.push_back(*event.text);
  if (fromLive && shown) update.events = publication.events;
  updated.emit(update);
  // The publication carries a whole view, so it is shown at once and only the events in between
  // are fetched: holding 5 and receiving 8 asks for 6 and 7.
  if (arrival == Arrival::Gap) catchUp(previous, publication.seq);
}

void TableSession::catchUp(std::int64_t from, std::int64_t to) {
  api.call(sdk::endpoints::Games::getGameTable(sdk::TableId{id}, {.renderer = 1, .since = from}), reads.token(),
                           [this, from, to](Result<sdk::models::GameSnapshotResponse> answer) {
                             // The view from apply() stands even when this fails.
                             if (!answer.ok()) return;
                             auto snapshot = snapshotOf(std::move(answer.value().data));
                             freshAt = time.steady();
                             // Read now, not when the request was sent, since publications may
                             // have moved the session on meanwhile.
                             auto const held = current.seq;
                             bool const newer = snapshot.seq > held;
                             std::vector<std::string> missed;
                             for (auto const& entry : snapshot.recent) {
                               // Picks the lines not yet announced. With from 5, to 8, 9 held by
                               // now and a snapshot at 10, entries 6 and 7 were skipped and 10 is
                               // new, while 8 and 9 are left out.
                               bool const skipped = entry.seq > from && entry.seq < to;
                               bool const after = newer && entry.seq > held && entry.seq <= snapshot.seq;
                               if ((skipped || after) && entry.event.text) missed.push_back(*entry.event.text);
                             }
                             if (!newer && missed.empty()) return;
                             if (newer) adopt(std::move(snapshot));
                             updated.emit(Update{false, missedLines(missed), {}});
                           });
}

void TableSession::read() {
  if (reading || !loaded) return;
  reading = true;
  auto const at = time.steady();
  auto const sentSeq = current.seq;
  auto const sentEpoch = liveEpoch;
  bool const sentLive = live;
  bool const wasMyTurn = isMyTurn(current.view);
  // A channel in step makes the state current now, so its age is zero; otherwise it dates from the
  // last answer or publication.
  auto const reference = live && synced ? at : freshAt;
  bool const fresh = shown && at - reference <= kFreshFor;
  api.call(
      sdk::endpoints::Games::getGameTable(sdk::TableId{id}, {.renderer = 1, .since = sentSeq}), reads.token(),
      [this, sentSeq, sentEpoch, sentLive, wasMyTurn, fresh](Result<sdk::models::GameSnapshotResponse> answer) {
        reading = false;
        auto const at = time.steady();
        // Counted from the answer, not the sending, and set on failure too, so slow or failing
        // reads don't pile up.
        nextRead = at + kReadEvery;
        if (!answer.ok()) {
          spdlog::debug("game: read of {} failed ({} {})", id, answer.error().status, answer.error().code);
          return;
        }
        auto snapshot = snapshotOf(std::move(answer.value().data));
        // In step only if one unbroken live period spans the request and its answer. It comes
        // before the sequence check because a read that finds nothing new proves this as well.
        if (sentLive && live && liveEpoch == sentEpoch) synced = true;
        freshAt = at;
        auto const held = current.seq;
        if (snapshot.seq <= held) return;
        Update update;
        std::vector<std::string> missed;
        for (auto const& entry : snapshot.recent) {
          // If the read asked from 5, a publication brought 6 meanwhile and the answer is at 8,
          // only 7 and 8 are reported.
          if (entry.seq <= held || entry.seq > snapshot.seq) continue;
          if (entry.event.text) missed.push_back(*entry.event.text);
          if (fresh) update.events.push_back(entry.event);
        }
        update.lines = missedLines(missed);
        adopt(std::move(snapshot));
        // Compares the turn before the request with the adopted view, so it has to follow adopt().
        if (fresh && !wasMyTurn && isMyTurn(current.view))
          update.events.push_back(Event{"turn.started", std::nullopt, "turn", ""});
        spdlog::debug("game: read {} from {} to {}", id, sentSeq, current.seq);
        updated.emit(update);
      });
}

void TableSession::adopt(Snapshot snapshot) {
  noteCut(snapshot.view);
  // An answer may come without layout or sounds. The held ones are set aside before the snapshot
  // is overwritten and put back if the new ones are empty or null.
  auto layout = std::move(current.layout);
  auto sounds = std::move(current.sounds);
  current = std::move(snapshot);
  if (current.layout == Layout{}) current.layout = std::move(layout);
  if (current.sounds.is_null()) current.sounds = std::move(sounds);
  subscribe();
}

void TableSession::noteCut(View const& view) {
  // Logs once per session, however many cut views follow.
  if (cutLogged || !view.cut.any()) return;
  cutLogged = true;
  spdlog::warn("game: table {} sent more than a table view holds and was cut ({})", id, cutText(view.cut));
}

void TableSession::tick(bool shownNow, bool active) {
  TALVORO_CHECK_SEQUENCE(sequence);
  shown = shownNow;
  auto const at = time.steady();
  if (retryPending && at >= retryAt) {
    retryPending = false;
    open();
  }
  if (!loaded || finished()) return;
  // Timed reads run only while the view is shown and the channel isn't known to be in step.
  if (shown && !(live && synced) && !reading && at >= nextRead) read();
  bool seated = false;
  for (auto const& seat : current.view.seats) seated = seated || seat.isYou;
  // A seated user counts as present only in the active window, an onlooker as soon as the view is
  // shown.
  if (seated ? !active : !shown) return;
  // Leaves lastHere alone, so the message is only put off to a later tick.
  if (inFlight) return;
  if (hereSent && at - lastHere < kHereEvery) return;
  // Set before the answer, so a failed message also waits the full minute. inFlight stays unset,
  // so the user can act meanwhile.
  lastHere = at;
  hereSent = true;
  api.call(actionRequest({{"type", "table.here"}}), actions.token(),
           [this](Result<sdk::models::GameActionResponse> answer) {
             if (answer.ok()) apply(publicationOf(std::move(answer.value().data)), true);
           });
}

sdk::Call<sdk::models::GameActionResponse> TableSession::actionRequest(nlohmann::json const& action) {
  return sdk::endpoints::Games::actAtGameTable(
      // From the secure source: the server drops a repeated id as a resend,
      // so two clients must never draw the same one.
      sdk::TableId{id}, nlohmann::json{{"client_id", randomUuid()}, {"based_on_seq", current.seq}, {"action", action}});
}

void TableSession::act(nlohmann::json action) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (inFlight || !loaded) return;
  inFlight = true;
  // The body, with its client id, is built once here so that a resend carries the same id.
  send(nlohmann::json{{"client_id", randomUuid()}, {"based_on_seq", current.seq}, {"action", std::move(action)}},
       false);
}

void TableSession::send(nlohmann::json body, bool retried) {
  // Takes a copy of the body; the original moves into the callback for a resend or the log.
  auto request = sdk::endpoints::Games::actAtGameTable(sdk::TableId{id}, body);
  api.call(std::move(request), actions.token(),
                           [this, body = std::move(body),
                            retried](Result<sdk::models::GameActionResponse> answer) mutable {
                             if (answer.ok()) {
                               inFlight = false;
                               apply(publicationOf(std::move(answer.value().data)), true);
                               return;
                             }
                             auto const& error = answer.error();
                             // Without an answer the action may or may not have arrived, so the
                             // same body goes out once more. inFlight stays set, which keeps other
                             // actions out until the second answer.
                             if (error.status == 0 && !retried) {
                               send(std::move(body), true);
                               return;
                             }
                             inFlight = false;
                             spdlog::info("game: {} refused {} ({} {})", id, actionType(body), error.status,
                                          error.code);
                             refused.emit(refusal(error));
                             // The held view may be behind what the server judged the action by,
                             // so it is read again.
                             read();
                           });
}

void TableSession::leave() {
  TALVORO_CHECK_SEQUENCE(sequence);
  tableWide(sdk::endpoints::leaveGameTable(sdk::TableId{id}), {});
}

void TableSession::end(std::function<void()> done) {
  TALVORO_CHECK_SEQUENCE(sequence);
  tableWide(sdk::endpoints::endGameTable(sdk::TableId{id}), std::move(done));
}

void TableSession::tableWide(sdk::Call<sdk::models::GameActionResponse> request, std::function<void()> done) {
  // Shares the flag with act(): while an action is in flight the request is dropped and done never
  // runs.
  if (inFlight) return;
  inFlight = true;
  api.call(std::move(request), actions.token(),
                           [this, done = std::move(done)](Result<sdk::models::GameActionResponse> answer) {
                             inFlight = false;
                             if (!answer.ok()) {
                               refused.emit(refusal(answer.error()));
                               return;
                             }
                             apply(publicationOf(std::move(answer.value().data)), true);
                             // Runs after apply(), so the handlers of updated have already seen
                             // the final view; leave() passes an empty function.
                             if (done) done();
                           });
}

}  // namespace talvoro::games
