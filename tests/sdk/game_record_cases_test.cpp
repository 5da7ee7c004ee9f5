// Edge cases of the game records: table views, actions, layouts, catalogue,
// rules, sounds, tables, snapshots and publications. The games host is
// another program, so these records are read forgiving: a member of another
// kind keeps its default, an odd item is skipped, the view's lists have bounds.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "sdk/models.h"
#include "tests/sdk/record_cases.h"

namespace talvoro::sdk::testing {
namespace {


// Default written forms of the records that many cases hold.
const std::string kView =
    R"({"actions":[],"info":[],"phase":"","prompt":{"key":"","text":""},"seats":[],"status":"","zones":[]})";
// Holds every key of kView plus game_key, rules_version, seed_hash and seq. nlohmann::json keeps
// object keys in alphabetical order, so a new member goes where its name sorts, not at the end.
// The cases splice this text into larger objects as the value of "view", so it must stay one
// complete object.
const std::string kTableView =
    R"({"actions":[],"game_key":"","info":[],"phase":"","prompt":{"key":"","text":""},"rules_version":0,)"
    R"("seats":[],"seed_hash":"","seq":0,"status":"","zones":[]})";
// Stands for the table in the empty snapshots, and is also what {"rules_version":"2"} reads as in
// a table list: the text is not turned into 2, so the version stays 0.
const std::string kSummary =
    R"({"created_at":"","created_by":{"id":"","name":""},"game_key":"","min_renderer_version":0,"name":"",)"
    R"("pace":"","public_id":"","rules_version":0,"seed_hash":"","status":"","text_policy":"","venue":{"type":""}})";
const std::string kLayout = R"({"surface":"","zones":{}})";
// Also the result of {"events":[],"bank":"4"}: a list where a map is wanted leaves the map empty,
// and text where a number is wanted leaves 0.
const std::string kSounds = R"({"bank":0,"cues":{},"events":{},"local":{},"tokens":{}})";

// One odd member does not spoil its neighbours: given phase 5 and seq "x", GameTableView writes ""
// and 0 but still takes status "s". An odd optional member is left out altogether, like at and
// face of GamePiece. An optional member given as false is still written, so false and absent stay
// apart. A null value counts as absent, but a null inside the value is kept, as in [1,{"a":null}].
TEST(GameRecordCases, TableViews) {
  // Left without its closing brace on purpose: each row adds its own members and the brace. That
  // works only for members sorting after label; face_up sorts before id, so its row spells out the
  // whole object.
  const std::string piece = R"({"id":"","kind":"","label":"")";
  // The c_str() pointers reach into joined strings that live until this whole call ends. Moving
  // the rows into a named table of raw pointers would leave those pointers dangling.
  checkCases({
      {"GameTableView",
       R"({"actions":[],"info":[],"phase":"p","prompt":{"key":"k","text":"t"},"seats":[],"status":"s","zones":[]})",
       (R"({"actions":[],"game_key":"","info":[],"phase":"p","prompt":{"key":"k","text":"t"},"rules_version":0,)"
        R"("seats":[],"seed_hash":"","seq":0,"status":"s","zones":[]})")},
      {"GameView", R"({"phase":"p","game_key":"g","rules_version":2,"seed":"x","seed_hash":"h","seq":4})",
       R"({"actions":[],"info":[],"phase":"p","prompt":{"key":"","text":""},"seats":[],"status":"","zones":[]})"},
      {"GameTableView", R"({"phase":5,"seq":"x","status":"s"})",
       (R"({"actions":[],"game_key":"","info":[],"phase":"","prompt":{"key":"","text":""},"rules_version":0,)"
        R"("seats":[],"seed_hash":"","seq":0,"status":"s","zones":[]})")},
      {"GamePiece", R"({"value":"x","selected":false})", (piece + R"(,"selected":false,"value":"x"})").c_str()},
      {"GamePiece", R"({"value":[1,{"a":null}]})", (piece + R"(,"value":[1,{"a":null}]})").c_str()},
      {"GamePiece", R"({"value":null,"face_up":true})", R"({"face_up":true,"id":"","kind":"","label":""})"},
      {"GamePiece", R"({"seats":[1,"x",2.5],"at":[1,2],"face":3})", (piece + R"(,"seats":[1,2]})").c_str()},
      // A move's body is the whole action it sends back.
      {"GamePieceMove", R"({"body":{"type":"move","from":"a1"}})", R"({"body":{"from":"a1","type":"move"},"label":""})"},
      {"GameActionDescriptor", R"({"params":{"n":3,"z":null}})",
       R"({"id":"","kind":"","label":"","params":{"n":3,"z":null}})"},
      {"GameActionDescriptor", R"({"params":[],"moves":[{"label":"m"},"x"]})",
       R"({"id":"","kind":"","label":"","moves":[{"label":"m"}]})"},
      {"GameSeatView", R"({"score":3})",
       R"({"is_bot":false,"is_turn":false,"is_you":false,"label":"","name":"","score":3.0,"seat":0,"state":""})"},
      {"GameSeatView", "{}",
       R"({"is_bot":false,"is_turn":false,"is_you":false,"label":"","name":"","seat":0,"state":""})"},
      {"GameViewEvent", R"({"viewer":{"kind":"seat"},"type":"game.view"})",
       (R"({"at":"","events":[],"seq":0,"table_id":"","type":"game.view","view":)" + kTableView +
        R"(,"viewer":{"kind":"seat"}})")
           .c_str()},
  });
}

// An action is a record of its own, so card is dropped and only type comes back, unlike a piece
// move's body, which keeps every key. Oddities stay at their own level: data given as "x" becomes
// a default record while success beside it is still read as true.
TEST(GameRecordCases, Actions) {
  checkCases({
      {"GameActionRequest", R"({"action":{"type":"table.here"},"based_on_seq":12,"client_id":"c1"})",
       R"({"action":{"type":"table.here"},"based_on_seq":12,"client_id":"c1"})"},
      {"GameActionRequest", "{}", R"({"action":{"type":""},"based_on_seq":0,"client_id":""})"},
      {"GameActionRequestAction", R"({"type":"play","card":"7h"})", R"({"type":"play"})"},
      {"GameActionResponseData", R"({"viewer":{"kind":"player"}})",
       (R"({"at":"","events":[],"replayed":false,"seq":0,"view":)" + kTableView + R"(,"viewer":{"kind":"player"}})")
           .c_str()},
      {"GameActionResponse", R"({"data":{"view":{"phase":5}},"success":true})",
       (R"({"data":{"at":"","events":[],"replayed":false,"seq":0,"view":)" + kTableView +
        R"(,"viewer":{"kind":""}},"success":true})")
           .c_str()},
      {"GameActionResponse", R"({"data":"x","success":true})",
       (R"({"data":{"at":"","events":[],"replayed":false,"seq":0,"view":)" + kTableView +
        R"(,"viewer":{"kind":""}},"success":true})")
           .c_str()},
  });
}

// Maps are filtered entry by entry: zones {"z1":5,"z2":{}} loses z1 and keeps z2. An entry of the
// right kind survives even when what it holds is odd, so a zone with columns "3" remains as {}. A
// required map such as zones is written even when empty, while null for the optional tones leaves
// the key out.
TEST(GameRecordCases, LayoutsRulesAndSounds) {
  checkCases({
      // The cues are the game's own words, each with its sound, none or a choice.
      {"GameSounds", R"({"cues":{"dice":"tap-soft","away":null,"end":{"other":"chime-good"}}})",
       R"({"bank":0,"cues":{"away":null,"dice":"tap-soft","end":{"other":"chime-good"}},"events":{},"local":{},"tokens":{}})"},
      {"GameSounds", R"({"events":{"seat.joined":null}})",
       R"({"bank":0,"cues":{},"events":{"seat.joined":null},"local":{},"tokens":{}})"},
      {"GameSounds", R"({"events":[],"bank":"4"})", kSounds.c_str()},
      {"GameLayout", R"({"zones":{"z1":5,"z2":{}}})", R"({"surface":"","zones":{"z2":{}}})"},
      {"GameLayout", R"({"zones":[]})", kLayout.c_str()},
      {"GameLayout", R"({"tones":{"t":1,"u":"good"}})", R"({"surface":"","tones":{"u":"good"},"zones":{}})"},
      {"GameLayout", R"({"tones":null})", kLayout.c_str()},
      {"GameLayout", R"({"zones":{"z":{"columns":"3"}}})", R"({"surface":"","zones":{"z":{}}})"},
      {"GameZoneLayout", R"({"board":{}})", R"({"board":{}})"},
      {"GameDetail", R"({"key":"chess","name":"Chess","max_seats":2,"min_seats":2})",
       (R"({"action_schema":{},"key":"chess","layout":)" + kLayout +
        R"(,"max_seats":2,"min_renderer_version":0,"min_seats":2,"name":"Chess","options_schema":{},)"
        R"("rules":{"sections":[],"summary":""},"rules_version":0,"simultaneous":false,"sounds":)" +
        kSounds + R"(,"status":"","summary":"","supports_host":false,"supports_spectators":false})")
           .c_str()},
      {"GameCatalogEntry", "{}",
       R"({"action_schema":{},"key":"","min_renderer_version":0,"name":"",)"
       R"("options_schema":{},"rules_version":0,"simultaneous":false,"status":"","summary":"",)"
       R"("supports_host":false,"supports_spectators":false})"},
      {"GameRulesSectionBodyItem", R"({"kind":"list","items":["a",2]})", R"({"items":["a"],"kind":"list"})"},
      {"GameRulesSectionBodyItem", R"({"kind":"list","items":["a"]})", R"({"items":["a"],"kind":"list"})"},
  });
}

// For my_seat, null and {} differ: null leaves the key out, {} gives a seat record with seat 0.
// Likewise bots given as [] is written as [], but is not written when absent, and three equal bots
// stay three. GameSnapshot drops layout and sounds, which GameTableSnapshot writes.
TEST(GameRecordCases, TablesSnapshotsAndPublications) {
  checkCases({
      {"GameTableSnapshot", "{}",
       (R"({"at":"","layout":)" + kLayout + R"(,"recent":[],"seq":0,"sounds":)" + kSounds + R"(,"table":)" +
        kSummary + R"(,"view":)" + kTableView + R"(,"viewer":{"kind":""}})")
           .c_str()},
      {"GameSnapshot", R"({"layout":{"surface":"felt"},"sounds":{"bank":2},"channel":"c","my_seat":null})",
       (R"({"at":"","channel":"c","recent":[],"seq":0,"table":)" + kSummary + R"(,"view":)" + kTableView +
        R"(,"viewer":{"kind":""}})")
           .c_str()},
      {"GameSnapshotMySeat", R"({"seat":2})", R"({"seat":2})"},
      {"GameTableSnapshot", R"({"my_seat":{}})",
       (R"({"at":"","layout":)" + kLayout + R"(,"my_seat":{"seat":0},"recent":[],"seq":0,"sounds":)" + kSounds +
        R"(,"table":)" + kSummary + R"(,"view":)" + kTableView + R"(,"viewer":{"kind":""}})")
           .c_str()},
      {"GameTableSummaryVenue", R"({"conversation_id":"42","type":"conversation"})", R"({"type":"conversation"})"},
      {"GameCreateTableVenue", R"({"hangout_id":42})", R"({"type":""})"},
      {"GameCreateTable", "{}", R"({"game_key":"","renderer":0,"venue":{"type":""}})"},
      {"GameCreateTable", R"({"bots":[]})", R"({"bots":[],"game_key":"","renderer":0,"venue":{"type":""}})"},
      {"GameCreateTable", R"({"bots":[{"skill":"steady"},{"skill":"steady"},{"skill":"steady"}],"venue":{"type":"solo"}})",
       R"({"bots":[{"skill":"steady"},{"skill":"steady"},{"skill":"steady"}],"game_key":"","renderer":0,)"
       R"("venue":{"type":"solo"}})"},
      {"GameMyTable", R"({"name":"Friday"})",
       R"({"created_at":"","created_by":{"id":"","name":""},"game_key":"","min_renderer_version":0,"name":"Friday",)"
       R"("pace":"","place":"","public_id":"","rules_version":0,"seed_hash":"","status":"","text_policy":"",)"
       R"("venue":{"type":""}})"},
      {"GameRefusal", R"({"error":{"code":"E","message":"m"}})",
       R"({"error":{"code":"E","message":"m"},"success":false})"},
      {"GameRefusal", R"({"error":{"message":"m","seq":3}})",
       R"({"error":{"code":"","message":"m","seq":3},"success":false})"},
      {"GamePublication", R"({"viewer":{"kind":"seat","seat":1.5}})",
       (R"({"at":"","events":[],"seq":0,"view":)" + kTableView + R"(,"viewer":{"kind":"seat","seat":1}})").c_str()},
      {"GameTableListResponse", R"({"data":{"tables":[{"rules_version":"2"},7]}})",
       (R"({"data":{"tables":[)" + kSummary + R"(]},"success":false})").c_str()},
  });
}

TEST(GameRecordCases, AnOddTableIsSkippedAndTheOthersKept) {
  models::GameTableListResponse answer;
  // Gives the answer a table before the read, so the test also shows that reading replaces the
  // list rather than adding to it.
  answer.data.tables.resize(1);
  answer.data.tables[0].name = "old";
  // Calls from_json directly so that it reads into this answer; get<T>() would begin with a new
  // object and the old table would never be there.
  from_json(nlohmann::json::parse(R"({"data":{"tables":[{"name":"new"},"x",{"rules_version":"2","name":"b"}]}})"),
            answer);
  // Three items come in and the text "x" is skipped, which leaves two; had "old" been kept there
  // would be three. The check is fatal because the lines after it index both tables.
  ASSERT_EQ(answer.data.tables.size(), 2u);
  EXPECT_EQ(answer.data.tables[0].name, "new");
  EXPECT_EQ(answer.data.tables[1].name, "b");
  // The odd version costs table "b" only that member: it keeps its place and its name, and the
  // version stays at 0.
  EXPECT_EQ(answer.data.tables[1].rules_version, 0);
}

// The lists a host sizes are read to their bounds; the items of the right
// kind past a bound are counted, not read, and the others are not counted.
TEST(GameRecordCases, BoundedListsReadToTheirBoundAndCountTheRest) {
  using nlohmann::json;
  // kept is the expected number of items read, left the expected count of right-kind items beyond
  // the bound of 1024.
  struct Case {
    const char* name;
    json items;
    std::size_t kept, left;
  };
  std::vector<json> many(1100, json::object());
  // Fills the bound exactly, so all four items added next lie past it. Of those only
  // json::object() is of the right kind, hence left is 1 and not 4.
  std::vector<json> mixed(1024, json::object());
  mixed.insert(mixed.end(), {json("x"), json(3), json::object(), json::array()});
  // The vectors are turned into JSON with parentheses, since braces could pick the
  // initializer-list constructor and wrap the list in another one.
  const Case cases[] = {
      {"within the bound", json(std::vector<json>(3, json::object())), 3, 0},
      {"exactly the bound", json(std::vector<json>(1024, json::object())), 1024, 0},
      {"past the bound", json(many), 1024, 1100 - 1024},
      {"odd items past the bound are not counted", json(mixed), 1024, 1},
      {"odd items within are skipped", json::array({1, json::object(), "x"}), 1, 0},
  };
  for (const auto& c : cases) {
    // Here the braces are wanted: a pair whose first part is text makes an object, {"pieces":
    // [...]}.
    const auto zone = json{{"pieces", c.items}}.get<models::GameZone>();
    EXPECT_EQ(zone.pieces.items.size(), c.kept) << c.name;
    EXPECT_EQ(zone.pieces.left, c.left) << c.name;
  }
  // An integer list counts numbers only.
  const auto seats = json{{"seats", json::array({1, 2, "x"})}};
  // The text is skipped and 1 and 2 are kept in order. Following the pointer relies on seats
  // having been given as a list, as the member is optional. The extra parentheses keep the macro
  // from splitting its arguments at the comma in {1, 2}.
  EXPECT_EQ(seats.get<models::GamePiece>().seats->items, (std::vector<std::int64_t>{1, 2}));
  // This list has a smaller bound than a zone's pieces: of 200 numbers 128 are kept and 72 counted
  // as left.
  const auto piece = json{{"seats", json(std::vector<json>(200, json(1)))}}.get<models::GamePiece>();
  EXPECT_EQ(piece.seats->items.size(), 128u);
  EXPECT_EQ(piece.seats->left, 200u - 128u);
  // Written back, a bounded list holds what was read.
  EXPECT_EQ(json(piece)["seats"].size(), 128u);
}

// Integers of a forgiving record: fractions are cut, the range's ends hold.
TEST(GameRecordCases, ForgivingIntegersSaturate) {
  using nlohmann::json;
  // Reads one value through a fresh GameTableView, so a value that is not taken shows up as the
  // default 0.
  const auto seq = [](json value) { return json{{"seq", value}}.get<models::GameTableView>().seq; };
  // 18446744073709551615 does not fit a signed 64-bit integer; it must stop at 9223372036854775807
  // and not wrap round to -1.
  EXPECT_EQ(seq(std::numeric_limits<std::uint64_t>::max()), std::numeric_limits<std::int64_t>::max());
  // Converting a double this far out of range straight to an integer is undefined in C++, so the
  // range has to be checked before the cast.
  EXPECT_EQ(seq(-1e300), std::numeric_limits<std::int64_t>::min());
  // Cut towards zero; rounding down would give -8.
  EXPECT_EQ(seq(-7.9), -7);
  // A boolean is not taken as a number, so the default stays; a conversion would have given 1.
  EXPECT_EQ(seq(true), 0);
}

}  // namespace
}  // namespace talvoro::sdk::testing
