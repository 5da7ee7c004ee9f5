// One render of a busy card table: reading a four-seat snapshot with 50
// recent events, then the zone roles, the table plan and the action bar the
// view computes from it. Each step is timed on its own and all together
// (the goal for all four: under 200 microseconds).
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "games/pieces.h"
#include "games/planning.h"
#include "games/records.h"

namespace {

using nlohmann::json;
using namespace talvoro::games;

// Builds one fixed snapshot as JSON and times turning it into what a table view needs. The
// document comes from input(), which holds a single copy, and parseSnapshot() turns it into the
// typed form that the planning calls take. One benchmark times only the parsing, one parses before
// its loop and times only the planning, and the last does both in every iteration, so its figure
// can be set beside the sum of the other two.
json card(std::string const& value, bool mine) {
  json piece = {{"id", value}, {"kind", "card"}, {"label", "Queen of diamonds"}, {"face_up", mine}, {"token", "card"}};
  // A face-down card carries no value, face or moves, so the eight cards of seat 1 and the pile's
  // card are larger to read than the other seats' cards.
  if (mine) {
    piece["value"] = value;
    piece["face"] = "QD";
    piece["selectable"] = true;
    piece["moves"] = {{{"label", "Play the queen of diamonds"}, {"body", {{"type", "play"}, {"card", value}}}}};
  }
  return piece;
}

// The parts must agree with each other: seat 1 is the viewer, has the turn and owns the zone
// "hand", and both seq fields equal the number of the last recent event, 50. Change them together.
json snapshotJson() {
  json zones = json::array();
  for (int seat = 1; seat <= 4; ++seat) {
    json pieces = json::array();
    // Ids stay unique because a seat has fewer than ten cards: seat 1 gets QD#10 to QD#17, seat 2
    // gets QD#20 to QD#27.
    for (int i = 0; i < 8; ++i) pieces.push_back(card("QD#" + std::to_string(seat * 10 + i), seat == 1));
    // Seat 1 gets "hand" and the others "hand-2" to "hand-4"; the layout at the end of the
    // snapshot uses the keys "hand" and "hand-*", so renaming a zone here means changing them too.
    zones.push_back({{"id", seat == 1 ? "hand" : "hand-" + std::to_string(seat)}, {"label", "Hand"}, {"layout", "fan"}, {"pieces", pieces}});
  }
  zones.push_back({{"id", "pile"}, {"label", "Pile"}, {"layout", "stack"}, {"pieces", {card("KS#1", true)}}});
  zones.push_back({{"id", "stock"}, {"label", "Stock"}, {"layout", "stack"}, {"pieces", {card("stock", false)}}});
  json seats = json::array();
  for (int seat = 1; seat <= 4; ++seat)
    seats.push_back({{"seat", seat}, {"name", "Player " + std::to_string(seat)}, {"user", {{"id", "u" + std::to_string(seat)}}},
                     {"is_turn", seat == 1}, {"is_you", seat == 1}, {"state", "here"}, {"label", "Player"}});
  json recent = json::array();
  for (int i = 1; i <= 50; ++i)
    recent.push_back({{"seq", i}, {"type", "played"}, {"text", "Player 2 plays the king of spades."}, {"cue", "play"}, {"token", "card"}});
  json view = {{"status", "playing"},
               {"phase", "play"},
               {"prompt", {{"key", "turn"}, {"text", "Your turn: play a card, draw, or swap two."}}},
               {"seats", seats},
               {"zones", zones},
               {"actions",
                {{{"id", "play"}, {"label", "Play a card"}, {"kind", "choose_move"}, {"constraints", {{"zone", "hand"}}}},
                 {{"id", "draw"}, {"label", "Draw a card"}, {"kind", "button"}},
                 {{"id", "discard"}, {"label", "Swap two cards"}, {"kind", "select_pieces"}, {"constraints", {{"zone", "hand"}, {"min", 2}, {"max", 2}}}}}},
               {"aside", {{{"id", "table.away"}, {"label", "Step away"}, {"kind", "button"}}}},
               {"info", {{{"id", "called"}, {"label", "Suit to follow"}, {"value", "spades"}}}},
               {"seq", 50}};
  return {{"table", {{"public_id", "tbl-1"}, {"game_key", "cards"}, {"status", "playing"}, {"venue", {{"type", "solo"}}}}},
          {"channel", "game:tbl-1#u1"},
          {"seq", 50},
          {"view", view},
          {"recent", recent},
          {"my_seat", {{"seat", 1}}},
          {"sounds", {{"cues", {{"play", "tap-soft"}}}}},
          {"layout", {{"surface", "felt"}, {"zones", {{"hand", {{"area", "mine"}}}, {"hand-*", {{"area", "side"}}}, {"pile", {{"arrange", "pile"}}}}}}}};
}

json const& input() {
  // Built on the first call and then handed out by reference, so later iterations do not pay for
  // building the JSON.
  static json const value = snapshotJson();
  return value;
}

// The snapshot as the program reads an answer: by its record, then the games' own.
Snapshot parseSnapshot(json const& j) { return snapshotOf(j.get<talvoro::sdk::models::GameTableSnapshot>()); }

void readSnapshot(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parseSnapshot(input()));
}

void rolesPlanBar(benchmark::State& state) {
  auto const snapshot = parseSnapshot(input());
  // A reference into the snapshot, which therefore has to outlive the loop.
  auto const& layout = snapshot.layout;
  for (auto _ : state) {
    auto const roles = zoneRoles(snapshot.view);
    std::map<std::string, bool> mine;
    // Marks each zone that was given a role, so the map has exactly the keys of roles, all true.
    for (auto const& [id, role] : roles) mine[id] = true;
    benchmark::DoNotOptimize(tablePlan(snapshot.view, layout, mine));
    benchmark::DoNotOptimize(barActions(snapshot.view));
  }
}

// The snapshot is local to the iteration, so freeing it is timed along with parsing and planning.
void wholeRender(benchmark::State& state) {
  for (auto _ : state) {
    auto const snapshot = parseSnapshot(input());
    auto const& layout = snapshot.layout;
    auto const roles = zoneRoles(snapshot.view);
    std::map<std::string, bool> mine;
    for (auto const& [id, role] : roles) mine[id] = true;
    benchmark::DoNotOptimize(tablePlan(snapshot.view, layout, mine));
    benchmark::DoNotOptimize(barActions(snapshot.view));
  }
}

}  // namespace

BENCHMARK(readSnapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(rolesPlanBar)->Unit(benchmark::kMicrosecond);
BENCHMARK(wholeRender)->Unit(benchmark::kMicrosecond);
