/*
 * Feeds JSON in the shape a games host sends through the client's two reading steps, the API's
 * wire records and then the conversion to the games' own types, and checks the result. The parse
 * helpers join both steps, so a test covers them together; layouts go straight through
 * parseLayout. The same rules return throughout: a member of the wrong kind gives its default, odd
 * list items are skipped, numbers are held at the ends of their range, and long lists and shown
 * texts are cut and counted in the view's cut. Sequence numbers and turns are tested here as well,
 * partly on views read this way. A last run over randomly altered input checks that reading does
 * not throw.
 */
#include "games/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>

#include "games/turns.h"
#include "sdk/models/GameSnapshotResponse.h"

namespace talvoro::games {
namespace {

using nlohmann::json;

// The games host's JSON read as the client reads it: by the API's game
// records, then turned into the games' own.
View parseView(json const& j) { return viewOf(j.get<wire::GameTableView>()); }
Snapshot parseSnapshot(json const& j) { return snapshotOf(j.get<wire::GameTableSnapshot>()); }
Publication parsePublication(json const& j) { return publicationOf(j.get<wire::GameViewEvent>()); }
Event parseEvent(json const& j) { return eventOf(j.get<wire::GamePublicEvent>()); }
TableSummary parseTableSummary(json const& j) { return summaryOf(j.get<wire::GameTableSummary>()); }
// The qualified name is needed: inside this unnamed namespace the plain name would find this
// wrapper first and not the function it wraps.
std::string rulesText(json const& j) { return games::rulesText(j.get<wire::GameRules>()); }

// Wraps the item in a view with one zone, so that a piece is read along its usual path. If the
// reader skips the item, at(0) throws and the test fails. The piece is returned by value because
// the view is a temporary.
Piece pieceFrom(json const& item) { return parseView({{"zones", {{{"pieces", {item}}}}}}).zones.at(0).pieces.at(0); }

TEST(GameRecords, NonObjectsGiveDefaults) {
  // An array, a text and null stand for a root that is no object. Reading them must give an empty
  // result rather than an exception.
  for (auto const& input : {json::array(), json("x"), json()}) {
    auto const view = parseView(input);
    EXPECT_TRUE(view.status.empty() && view.seats.empty() && view.zones.empty() && view.actions.empty());
    EXPECT_EQ(view.seq, 0);
    EXPECT_FALSE(parseSnapshot(input).channel);
    EXPECT_EQ(parsePublication(input).seq, 0);
    EXPECT_FALSE(parseEvent(input).text);
  }
}

TEST(GameRecords, PieceFields) {
  EXPECT_TRUE(pieceFrom(json::object()).faceUp);
  // A piece is face up by default, so the 1 passes because it is ignored, not because it is read
  // as true.
  EXPECT_TRUE(pieceFrom({{"face_up", 1}}).faceUp);  // only a JSON boolean counts
  EXPECT_FALSE(pieceFrom({{"face_up", false}}).faceUp);
  // A piece's value is kept only as text or a number; a boolean or an object becomes null, which
  // playingCard and dieFace can then refuse like any other value of the wrong kind.
  EXPECT_TRUE(pieceFrom({{"value", true}}).value.is_null());
  EXPECT_TRUE(pieceFrom({{"value", {{"a", 1}}}}).value.is_null());
  EXPECT_EQ(pieceFrom({{"value", "QD#2"}}).value, json("QD#2"));
  EXPECT_TRUE(pieceFrom({{"value", 2.5}}).value.is_number_float());
  // Seat numbers are integers by the API's rule: a fraction is cut off, text is skipped.
  EXPECT_EQ(pieceFrom({{"seats", {1, 2.5, "x", 4}}}).seats, (std::vector<std::int32_t>{1, 2, 4}));
  // A point needs to be an object, but not a complete one: a missing y is 0. The pair written as
  // an array gives no point at all.
  auto const half = pieceFrom({{"at", {{"x", 3}}}});
  ASSERT_TRUE(half.at);
  EXPECT_EQ(half.at->x, 3);
  EXPECT_EQ(half.at->y, 0);
  EXPECT_FALSE(pieceFrom({{"at", {3, 4}}}).at);
  // An empty face is kept apart from no face, because faceLines shows an empty title for the first
  // instead of the label.
  EXPECT_TRUE(pieceFrom({{"face", ""}}).face);
  EXPECT_FALSE(pieceFrom({{"face", 3}}).face);
  // A move without an object as its body is dropped, since there would be nothing to send: "a" has
  // no body and "b" has text, so only "c" is left.
  auto const moves = pieceFrom({{"moves", {{{"label", "a"}}, {{"label", "b"}, {"body", "x"}}, {{"label", "c"}, {"body", {{"type", "m"}}}}}}});
  ASSERT_EQ(moves.moves.size(), 1u);
  EXPECT_EQ(moves.moves[0].label, "c");
}

TEST(GameRecords, ActionConstraintsAndParams) {
  struct Case {
    json item;
    std::string zone;
    int min, max;
    bool params;
  };
  // Both limits default to 1 independently, so a "min" of 0 alone gives 0 to 1. Constraints of
  // another kind are ignored as a whole, and params are kept only when they are an object.
  Case const cases[] = {
      {{{"id", "roll"}}, "", 1, 1, false},
      {{{"constraints", {{"min", 0}}}}, "", 0, 1, false},
      {{{"constraints", {{"zone", "hand"}, {"min", 2}, {"max", 2}}}}, "hand", 2, 2, false},
      {{{"constraints", "hand"}}, "", 1, 1, false},
      {{{"params", json::array()}}, "", 1, 1, false},
      {{{"params", {{"n", 1}}}}, "", 1, 1, true},
  };
  for (auto const& c : cases) {
    // The action is copied, so it outlives the temporary view it was read from.
    auto const action = parseView({{"actions", {c.item}}}).actions.at(0);
    EXPECT_EQ(action.zone, c.zone) << c.item;
    EXPECT_EQ(action.min, c.min) << c.item;
    EXPECT_EQ(action.max, c.max) << c.item;
    EXPECT_EQ(action.params.is_object(), c.params) << c.item;
  }
}

TEST(GameRecords, SeatsEventsCountdownSnapshot) {
  // The 5 is no seat and is skipped. A user object without an id gives a user id that is set but
  // empty, while a user of another kind gives none, so the two cases can be told apart.
  auto const view = parseView({{"seats", {{{"user", json::object()}}, {{"user", "u1"}}, 5}}});
  ASSERT_EQ(view.seats.size(), 2u);
  EXPECT_EQ(view.seats[0].userId, std::optional<std::string>(""));
  EXPECT_FALSE(view.seats[1].userId);

  EXPECT_EQ(parseEvent({{"text", ""}}).text, std::optional<std::string>(""));
  EXPECT_FALSE(parseEvent({{"text", nullptr}}).text);

  // Times follow the integer rule too: 10000.9 is cut to 10000, and the text "5" is left out
  // instead of being converted or read as 0.
  auto const countdown = parseView({{"countdown", {{"announce_at_ms", {30000, 10000.9, "5"}}}}}).countdown;
  ASSERT_TRUE(countdown);
  EXPECT_EQ(countdown->announceAtMs, (std::vector<std::int64_t>{30000, 10000}));

  // Any object counts as having a seat, with number 0 if it names none. A bare 2 is not an object,
  // so it means no seat rather than seat 2.
  EXPECT_EQ(parseSnapshot({{"my_seat", json::object()}}).mySeat, std::optional<std::int32_t>(0));
  EXPECT_FALSE(parseSnapshot({{"my_seat", 2}}).mySeat);
  EXPECT_TRUE(parseSnapshot({{"sounds", json::array()}}).sounds.is_null());
  // Text is not turned into a number even when it holds one, so "42" gives the default 0, whereas
  // 42.7 is cut to 42.
  EXPECT_EQ(parseTableSummary({{"venue", {{"conversation_id", "42"}}}}).conversationId, 0);
  EXPECT_EQ(parseTableSummary({{"venue", {{"conversation_id", 42.7}}}}).conversationId, 42);
  // An entry's sequence number sits beside the event, whose other members are read from the same
  // JSON object.
  auto const recent = parseSnapshot({{"recent", {{{"seq", 8}, {"type", "moved"}, {"text", "A moved"}}, 3}}}).recent;
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].seq, 8);
  EXPECT_EQ(recent[0].event.text, std::optional<std::string>("A moved"));
}

// What a games host may send to grow a view without bound. Each row builds a
// view with one list far too long and checks the reader keeps the bound and
// counts what it left out.
TEST(GameRecords, AViewIsCutToWhatATableHolds) {
  auto const objects = [](std::size_t n, json const& item) { return json(std::vector<json>(n, item)); };
  auto const zoneWith = [&](std::size_t pieces) {
    return json{{"id", "z"}, {"pieces", objects(pieces, {{"id", "p"}, {"kind", "card"}})}};
  };
  // The sizes are what should remain after reading, and "cut" is what should be reported as left
  // out. Counts not named in a row are expected to be zero.
  struct Case {
    char const* name;
    json view;
    std::size_t zones, piecesInFirst, seats, actions;
    ViewCut cut;
  };
  // Pieces inside a dropped zone are not counted again: 10,000 zones with one piece each report
  // only zones. When the view's bound on pieces is reached, the zones themselves all stay and the
  // first is still full, so later ones go short. Items that are no objects are skipped without
  // being counted as cut.
  Case const cases[] = {
      {"a real table is whole",
       {{"zones", objects(8, zoneWith(52))},
        {"seats", objects(12, {{"seat", 1}})},
        {"actions", objects(6, {{"id", "a"}})}},
       8, 52, 12, 6, {}},
      {"100,000 pieces in a zone", {{"zones", {zoneWith(100000)}}}, 1, kMaxPiecesPerZone, 0, 0,
       {.pieces = 100000 - kMaxPiecesPerZone}},
      {"10,000 zones", {{"zones", objects(10000, zoneWith(1))}}, kMaxZones, 1, 0, 0, {.zones = 10000 - kMaxZones}},
      {"full zones past the view's pieces", {{"zones", objects(kMaxZones, zoneWith(kMaxPiecesPerZone))}}, kMaxZones,
       kMaxPiecesPerZone, 0, 0, {.pieces = kMaxZones * kMaxPiecesPerZone - kMaxPiecesPerView}},
      {"10,000 seats", {{"seats", objects(10000, {{"seat", 1}})}}, 0, 0, kMaxSeats, 0, {.seats = 10000 - kMaxSeats}},
      {"10,000 actions", {{"actions", objects(10000, {{"id", "a"}})}}, 0, 0, 0, kMaxListItems,
       {.items = 10000 - kMaxListItems}},
      {"only objects count", {{"seats", json::array({1, "x", json::object()})}}, 0, 0, 1, 0, {}},
  };
  for (auto const& c : cases) {
    auto const view = parseView(c.view);
    EXPECT_EQ(view.zones.size(), c.zones) << c.name;
    // Guards front(), as the rows about seats and actions have no zones.
    if (!view.zones.empty()) {
      EXPECT_EQ(view.zones.front().pieces.size(), c.piecesInFirst) << c.name;
    }
    // Adds up all zones, because each can respect its own bound while together they exceed the
    // view's.
    std::size_t pieces = 0;
    for (auto const& zone : view.zones) pieces += zone.pieces.size();
    EXPECT_LE(pieces, kMaxPiecesPerView) << c.name;
    EXPECT_EQ(view.seats.size(), c.seats) << c.name;
    EXPECT_EQ(view.actions.size(), c.actions) << c.name;
    EXPECT_EQ(view.cut.zones, c.cut.zones) << c.name;
    EXPECT_EQ(view.cut.pieces, c.cut.pieces) << c.name;
    EXPECT_EQ(view.cut.seats, c.cut.seats) << c.name;
    EXPECT_EQ(view.cut.items, c.cut.items) << c.name;
    // any() must agree with the separate counts. Cut texts are missing from this sum because no
    // row here has a long text.
    EXPECT_EQ(view.cut.any(), c.cut.zones + c.cut.pieces + c.cut.seats + c.cut.items > 0) << c.name;
  }
}

TEST(GameRecords, APieceIsCutToWhatItCanShow) {
  std::string const huge(1 << 16, 'a');
  // The bound falls inside the first accented letter.
  std::string const accents = std::string(kMaxPieceText - 1, 'a') + "\u00e9\u00e9";
  // All moves have a body, so none is skipped as unusable and only the bound on the list can
  // shorten it. The first one's label is long, to check that texts inside moves are cut as well.
  std::vector<json> moves(10000, {{"label", "m"}, {"body", {{"type", "m"}}}});
  moves.front()["label"] = huge;
  auto const piece = pieceFrom({{"label", huge},
                                {"face", accents},
                                {"value", huge},
                                {"seats", std::vector<int>(10000, 1)},
                                {"moves", moves}});
  // pieceFrom returns only the piece and loses the counts, so the view is read once more with a
  // single long label.
  auto const cut = parseView({{"zones", {{{"pieces", {{{"label", huge}}}}}}}}).cut;
  EXPECT_EQ(cut.texts, 1u);
  EXPECT_EQ(piece.label, huge.substr(0, kMaxPieceText));
  ASSERT_TRUE(piece.face);
  // The bound would fall between the two bytes of the first accented letter. The cut steps back to
  // keep valid UTF-8, so the result is one byte shorter than the bound and has no half letter.
  EXPECT_EQ(*piece.face, std::string(kMaxPieceText - 1, 'a'));
  EXPECT_EQ(piece.value, json(huge.substr(0, kMaxPieceText)));
  // The list of seats on a piece is held to the same bound as the seats of a view.
  EXPECT_EQ(piece.seats.size(), kMaxSeats);
  ASSERT_EQ(piece.moves.size(), kMaxListItems);
  EXPECT_EQ(piece.moves.front().label.size(), kMaxPieceText);
  // Text a piece shows within the bound, and other texts, are kept whole.
  std::string const exact(kMaxPieceText, 'b');
  EXPECT_EQ(pieceFrom({{"label", exact}}).label, exact);
  // Pieces are matched by id, as isChosen does, so a shortened id would no longer name the same
  // piece.
  EXPECT_EQ(pieceFrom({{"id", huge}}).id, huge);
  EXPECT_FALSE(parseView({{"zones", {{{"pieces", {{{"label", exact}}}}}}}}).cut.any());
}

TEST(GameRecords, NumbersSaturate) {
  using I32 = std::numeric_limits<std::int32_t>;
  using I64 = std::numeric_limits<std::int64_t>;
  struct Case {
    json value;
    std::int32_t narrow;  // a seat's number
    std::int64_t wide;    // a sequence number
  };
  // 2^40 fits 64 bits but not 32, so only the narrow reading is held at its end. 9.3e18 is just
  // past the largest 64-bit integer, about 9.22e18. A fraction is cut towards zero, -7.9 to -7,
  // and NaN, booleans and text give 0.
  Case const cases[] = {
      {std::int64_t(1) << 40, I32::max(), std::int64_t(1) << 40},
      {-(std::int64_t(1) << 40), I32::min(), -(std::int64_t(1) << 40)},
      {std::numeric_limits<std::uint64_t>::max(), I32::max(), I64::max()},
      {1e300, I32::max(), I64::max()},
      {-1e300, I32::min(), I64::min()},
      {9.3e18, I32::max(), I64::max()},
      {-7.9, -7, -7},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {true, 0, 0},
      {"5", 0, 0},
  };
  for (auto const& c : cases) {
    // One value is placed where a 32-bit and a 64-bit number are read. The same seat rule is then
    // checked through a snapshot's my_seat, which is read along another path.
    auto const view = parseView({{"seats", {{{"seat", c.value}}}}, {"seq", c.value}});
    ASSERT_EQ(view.seats.size(), 1u) << c.value;
    EXPECT_EQ(view.seats[0].seat, c.narrow) << c.value;
    EXPECT_EQ(view.seq, c.wide) << c.value;
    EXPECT_EQ(parseSnapshot({{"my_seat", {{"seat", c.value}}}}).mySeat, std::optional<std::int32_t>(c.narrow))
        << c.value;
  }
  // A sequence number beyond 32 bits is held, and the next one follows it.
  auto const seq = parseSnapshot({{"seq", 2147483647}}).seq;
  EXPECT_EQ(arrivalOf(seq, seq + 1), Arrival::Next);
}

TEST(GameRecords, Layout) {
  // Words are compared with their case, so "Water" is as unknown as any other word and falls back
  // to None.
  EXPECT_EQ(parseLayout({{"surface", "Water"}}).surface, Surface::None);
  EXPECT_EQ(parseLayout({{"surface", "water"}}).surface, Surface::Water);
  EXPECT_TRUE(parseLayout(json()).zones.empty());
  // A tone with an unknown word keeps its entry as None, while one that is not text is dropped, so
  // two of the three remain.
  auto const layout = parseLayout({{"tones", {{"gem", "special"}, {"x", "shiny"}, {"y", 3}}}});
  ASSERT_EQ(layout.tones.size(), 2u);
  EXPECT_EQ(layout.tones.at("gem"), Tone::Special);
  EXPECT_EQ(layout.tones.at("x"), Tone::None);
}

TEST(GameRecords, RulesText) {
  EXPECT_EQ(rulesText(json::object()), "");
  // A section without title or body still adds the blank line that sets it apart from the summary.
  EXPECT_EQ(rulesText({{"summary", "S"}, {"sections", {{{"title", ""}, {"body", json::array()}}}}}), "S\n\n");
  json const rules = {{"summary", "S"},
                      {"sections",
                       {{{"title", "T"},
                         {"body", {{{"text", "P"}}, {{"kind", "list"}, {"items", {"a", 3, "b"}}}, "skipped"}}}}}};
  // The summary is followed by a blank line and the title, then each paragraph or list item starts
  // a new line. The 3 among the list items and the bare text among the paragraphs leave no trace,
  // not even an empty line.
  EXPECT_EQ(rulesText(rules), "S\n\nT\nP\n- a\n- b");
  // With no summary there is no blank line in front. The empty title adds nothing, and the single
  // newline is the one before the paragraph, whose missing text counts as empty.
  EXPECT_EQ(rulesText({{"sections", {{{"title", ""}, {"body", {{{"kind", "para"}}}}}}}}), "\n");
}

TEST(GameTurns, ArrivalMissedAndTurn) {
  // The first number is the last one seen and the second the one arriving. Equal or lower is old,
  // exactly one higher is next, and a larger step means something was missed.
  EXPECT_EQ(arrivalOf(5, 5), Arrival::Old);
  EXPECT_EQ(arrivalOf(5, 3), Arrival::Old);
  EXPECT_EQ(arrivalOf(5, 6), Arrival::Next);
  EXPECT_EQ(arrivalOf(5, 9), Arrival::Gap);
  // Subtracting these two would overflow a signed 64-bit integer, which is undefined, so this pair
  // catches a comparison made by plain difference.
  EXPECT_EQ(arrivalOf(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()),
            Arrival::Gap);
  std::vector<std::string> six = {"1", "2", "3", "4", "5", "6"};
  // Up to six lines are read out in full. From the seventh on, a note with the total replaces all
  // but the last two.
  EXPECT_EQ(missedLines(six), six);
  six.push_back("7");
  EXPECT_EQ(missedLines(six),
            (std::vector<std::string>{"You missed 7 announcements. The table is up to date.", "6", "7"}));
  // The turn belongs to one seat and "you" to another, so it is not my turn. The two table actions
  // on offer do not count as the game waiting on you.
  auto const view = parseView({{"seats", {{{"is_turn", true}}, {{"is_you", true}}}},
                               {"actions", {{{"id", "table.here"}}, {{"id", "table.start"}}}}});
  EXPECT_FALSE(isMyTurn(view));
  EXPECT_FALSE(waitsOnYou(view));
  // Here both flags are on the same seat and "pass" is on offer, so both answers change.
  auto const mine = parseView({{"seats", {{{"is_turn", true}, {"is_you", true}}}}, {"actions", {{{"id", "pass"}}}}});
  EXPECT_TRUE(isMyTurn(mine));
  EXPECT_TRUE(waitsOnYou(mine));
}

// A hostile or broken games host, answer by answer as the endpoint reads it
// (its record, then the games' own): members of other kinds give defaults,
// odd items are skipped, missing members give the games' defaults, and what
// the host sizes is held to the bounds and counted.
TEST(GameRecords, AHostileAnswerGivesDefaultsSkipsOddItemsAndKeepsTheBounds) {
  auto const objects = [](std::size_t n, json const& item) { return json(std::vector<json>(n, item)); };
  std::string const huge(1 << 16, 'q');
  // Each row brings its own checks as a function, since the rows look at quite different members.
  // A failed ASSERT inside one leaves only that function, and the loop goes on to the next row.
  struct Case {
    char const* name;
    json data;
    std::function<void(Snapshot const&)> check;
  };
  Case const cases[] = {
      {"data of another kind", json::array({1, 2}),
       [](Snapshot const& s) {
         EXPECT_EQ(s.seq, 0);
         EXPECT_FALSE(s.channel);
         EXPECT_TRUE(s.view.zones.empty() && s.recent.empty() && s.sounds.is_null());
         EXPECT_EQ(s.layout, Layout{});
       }},
      {"every member of another kind",
       {{"seq", "9"}, {"channel", 5}, {"table", "t"}, {"recent", {{"a", 1}}}, {"my_seat", 3}, {"layout", json::array()},
        {"sounds", "s"},
        {"view", {{"status", 7}, {"zones", "x"}, {"seats", {{"a", 1}}}, {"prompt", json::array()}, {"countdown", 1}}}},
       [](Snapshot const& s) {
         // The sequence number was sent as the text "9", which is not converted.
         EXPECT_EQ(s.seq, 0);
         EXPECT_FALSE(s.channel);
         EXPECT_FALSE(s.mySeat);
         // The "recent" member was an object, not a list; its members are not taken for entries.
         EXPECT_TRUE(s.table.publicId.empty() && s.recent.empty() && s.sounds.is_null());
         EXPECT_TRUE(s.view.status.empty() && s.view.zones.empty() && s.view.seats.empty() && !s.view.countdown);
         EXPECT_EQ(s.view.prompt.text, "");
       }},
      {"odd items among good ones",
       json::parse(R"({"recent": [3, {"seq": 2, "type": "moved", "text": "A moved"}, "x"],
                       "view": {"zones": [1, "z", {"id": "hand", "pieces": [null, {"id": "p"}, []]}],
                                "actions": [true, {"id": "roll", "moves": [{"label": "no body"},
                                                                           {"label": "go", "body": {"type": "m", "to": 3}}]}]}})"),
       [](Snapshot const& s) {
         ASSERT_EQ(s.recent.size(), 1u);
         EXPECT_EQ(s.recent[0].event.text, std::optional<std::string>("A moved"));
         // The number and the text beside the zone are skipped, as are the null and the empty
         // array beside its piece, so the good items move up to index 0.
         ASSERT_EQ(s.view.zones.size(), 1u);
         ASSERT_EQ(s.view.zones[0].pieces.size(), 1u);
         EXPECT_EQ(s.view.zones[0].pieces[0].id, "p");
         ASSERT_EQ(s.view.actions.size(), 1u);
         ASSERT_EQ(s.view.actions[0].moves.size(), 1u);
         EXPECT_EQ(s.view.actions[0].moves[0].body, (json{{"type", "m"}, {"to", 3}}));  // the whole action
       }},
      {"members left out", {{"view", {{"zones", {{{"pieces", {json::object()}}}}}, {"actions", {json::object()}}}}},
       [](Snapshot const& s) {
         // An empty object is still a piece, unlike items of another kind, so at(0) finds one made
         // of defaults. Face up is the one flag here that defaults to true.
         auto const& piece = s.view.zones.at(0).pieces.at(0);
         EXPECT_TRUE(piece.faceUp);
         EXPECT_FALSE(piece.selectable || piece.selected || piece.face || piece.at);
         EXPECT_TRUE(piece.value.is_null() && piece.moves.empty() && piece.seats.empty());
         auto const& action = s.view.actions.at(0);
         EXPECT_EQ(action.min, 1);
         EXPECT_EQ(action.max, 1);
         EXPECT_TRUE(action.params.is_null());
       }},
      {"lists past every bound",
       {{"recent", objects(3000, {{"seq", 1}})},
        {"view",
         {{"seats", objects(10000, {{"seat", 1}})},
          {"info", objects(10000, {{"id", "i"}})},
          {"aside", objects(500, {{"id", "a"}})},
          {"countdown", {{"announce_at_ms", std::vector<int>(1000, 5)}}},
          {"zones", objects(100, {{"id", "z"}, {"pieces", objects(1100, {{"id", "p"}})}})}}}},
       [&](Snapshot const& s) {
         auto const& view = s.view;
         EXPECT_EQ(view.seats.size(), kMaxSeats);
         EXPECT_EQ(view.info.size(), kMaxListItems);
         EXPECT_EQ(view.aside.size(), kMaxListItems);
         EXPECT_EQ(view.countdown->announceAtMs.size(), kMaxListItems);
         EXPECT_EQ(view.zones.size(), kMaxZones);
         std::size_t pieces = 0;
         for (auto const& zone : view.zones) pieces += zone.pieces.size();
         // The bound is met exactly and not just respected: the zones kept hold more pieces than a
         // view may have, so reading goes on until it is full.
         EXPECT_EQ(pieces, kMaxPiecesPerView);
         EXPECT_EQ(view.cut.seats, 10000 - kMaxSeats);
         EXPECT_EQ(view.cut.zones, 100 - kMaxZones);
         // Only pieces of the zones that were kept are counted. Those lost to a zone's own bound
         // of pieces and those lost to the view's go into this one number.
         EXPECT_EQ(view.cut.pieces, kMaxZones * 1100 - kMaxPiecesPerView);
         // Info, aside and the countdown's times share a single counter, so their three overruns
         // are added together.
         EXPECT_EQ(view.cut.items, (10000 - kMaxListItems) + (500 - kMaxListItems) + (1000 - kMaxListItems));
         EXPECT_EQ(s.recent.size(), 3000u);  // what a catch-up lists is not a view's
       }},
      {"texts past the bound",
       {{"view", {{"zones", {{{"pieces", {{{"label", huge}, {"face", huge}, {"value", huge}, {"id", huge}}}}}}}}}},
       [&](Snapshot const& s) {
         auto const& piece = s.view.zones.at(0).pieces.at(0);
         EXPECT_EQ(piece.label.size(), kMaxPieceText);
         EXPECT_EQ(piece.face->size(), kMaxPieceText);
         EXPECT_EQ(piece.value.get<std::string>().size(), kMaxPieceText);
         EXPECT_EQ(piece.id, huge);  // an id is not shown
         // Label, face and value were each cut once; the id adds nothing to the count.
         EXPECT_EQ(s.view.cut.texts, 3u);
       }},
      {"numbers past their range",
       {{"seq", 1e300}, {"my_seat", {{"seat", std::int64_t(1) << 40}}},
        {"view", {{"seq", -1e300}, {"seats", {{{"seat", std::numeric_limits<std::uint64_t>::max()}}}}}}},
       [](Snapshot const& s) {
         // The snapshot and its view each have a sequence number. One is sent far above the range
         // and the other far below, so both ends are checked.
         EXPECT_EQ(s.seq, std::numeric_limits<std::int64_t>::max());
         EXPECT_EQ(s.mySeat, std::optional<std::int32_t>(std::numeric_limits<std::int32_t>::max()));
         EXPECT_EQ(s.view.seq, std::numeric_limits<std::int64_t>::min());
         EXPECT_EQ(s.view.seats.at(0).seat, std::numeric_limits<std::int32_t>::max());
       }},
  };
  for (auto const& c : cases) {
    // Names the row in failures reported from inside its check function, which does not know which
    // row it belongs to.
    SCOPED_TRACE(c.name);
    // The snapshot sits under "data" in the host's answer, so this goes through the response
    // record as well, which parseSnapshot leaves out.
    json const answer = {{"data", c.data}, {"success", true}};
    wire::GameSnapshotResponse record;
    // Stops here on an exception, because checking a record that was only partly filled would
    // report misleading failures.
    ASSERT_NO_THROW(answer.get_to(record));
    c.check(snapshotOf(record.data));
  }
}

// Mutated snapshots and publications: whatever the shape, the readers return.
json mutate(json value, std::mt19937& rng, int depth = 0) {
  // One of each JSON kind, plus numbers that are hard to convert: one below zero, one too large
  // for any integer, the largest unsigned 64-bit value, and NaN.
  static json const replacements[] = {json(), json(true), json(-1), json(1e300), json(std::uint64_t(-1)), json("x"),
                                      json::array(), json::object(), json(std::numeric_limits<double>::quiet_NaN())};
  std::uniform_int_distribution<int> pick(0, 9);
  // About one value in ten is replaced. The second draw is 0 to 9 over nine replacements, so both
  // 0 and 9 pick the first, null, which comes up twice as often as the others.
  if (pick(rng) == 0) return replacements[pick(rng) % std::size(replacements)];
  // Limits how deep the walk goes; a value at this depth could still be replaced by the line
  // above, but its children are left alone.
  if (depth > 8) return value;
  if (value.is_object()) {
    // The child refers to the value inside the object, so assigning to it changes the copy in
    // place.
    for (auto& [key, child] : value.items()) child = mutate(child, rng, depth + 1);
  } else if (value.is_array()) {
    for (auto& child : value) child = mutate(child, rng, depth + 1);
    // Now and then the first item is repeated at the end, which gives lists with duplicate ids,
    // something replacing values alone would hardly produce.
    if (pick(rng) == 1 && !value.empty()) value.push_back(value.front());
  }
  return value;
}

TEST(GameRecords, MutatedInputNeverThrows) {
  // One object carries the members of a snapshot and the events of a publication, so the same
  // altered input can go to both readers. Its values are valid, so that changes reach the deeper
  // readers instead of stopping at the root.
  json const base = {
      {"table", {{"public_id", "t1"}, {"venue", {{"type", "conversation"}, {"conversation_id", 4}}}, {"created_by", {{"id", "u"}}}}},
      {"channel", "game:t1:u"},
      {"seq", 9},
      {"view",
       {{"status", "playing"},
        {"prompt", {{"text", "Roll"}}},
        {"seats", {{{"seat", 1}, {"user", {{"id", "u"}}}, {"is_you", true}}}},
        {"zones",
         {{{"id", "hand"},
           {"pieces",
            {{{"id", "p"}, {"value", "QD#2"}, {"seats", {1, 2}}, {"at", {{"x", 1}, {"y", 2}}}, {"moves", {{{"body", {{"type", "m"}}}}}}}}}}}},
        {"actions", {{{"id", "roll"}, {"constraints", {{"min", 2}}}, {"params", {{"a", 1}}}}}},
        {"countdown", {{"remaining_ms", 5}, {"announce_at_ms", {1, 2}}}}}},
      {"recent", {{{"seq", 8}, {"type", "t"}, {"text", "x"}}}},
      {"my_seat", {{"seat", 1}}},
      {"sounds", {{"roll", "dice"}}},
      {"layout", {{"surface", "board"}, {"tones", {{"a", "good"}}}}},
      {"events", {{{"type", "moved"}}}}};
  // A fixed seed repeats the same inputs on every run with the same standard library, so a failure
  // can be reproduced. Another library may draw differently, because the standard does not fix how
  // the distribution maps the generator's numbers.
  std::mt19937 rng(20261217);
  for (int i = 0; i < 20000; ++i) {
    // Each round starts from the unchanged base, as mutate works on a copy. Feeding results back
    // in would soon wear the input down to a few bare values.
    auto const input = mutate(base, rng);
    EXPECT_NO_THROW({
      auto const snapshot = parseSnapshot(input);
      (void)parsePublication(input);
      (void)snapshot.layout.tones.size();
      (void)rulesText(input);
    });
  }
}

}  // namespace
}  // namespace talvoro::games
