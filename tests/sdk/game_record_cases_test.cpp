// Edge cases of the game records: table views, actions, layouts, catalogue,
// rules, sounds, tables, snapshots and publications.

#include <string>

#include "sdk/models.h"
#include "tests/sdk/record_cases.h"

namespace talvoro::sdk::testing {
namespace {


// Default written forms of the records that many cases hold.
const std::string kView =
    R"({"actions":[],"info":[],"phase":"","prompt":{"key":"","text":""},"seats":[],"status":"","zones":[]})";
const std::string kTableView =
    R"({"actions":[],"game_key":"","info":[],"phase":"","prompt":{"key":"","text":""},"rules_version":0,)"
    R"("seats":[],"seed_hash":"","seq":0,"status":"","zones":[]})";
const std::string kSummary =
    R"({"created_at":"","created_by":{"id":"","name":""},"game_key":"","min_renderer_version":0,"name":"",)"
    R"("pace":"","public_id":"","rules_version":0,"seed_hash":"","status":"","text_policy":"","venue":{"type":""}})";
const std::string kLayout = R"({"surface":"","zones":{}})";
const std::string kSounds = R"({"bank":0,"cues":{},"events":{},"local":{},"tokens":{}})";

TEST(GameRecordCases, TableViews) {
  const std::string piece = R"({"face_up":false,"id":"","kind":"","label":"")";
  checkCases({
      {"GameTableView",
       R"({"actions":[],"info":[],"phase":"p","prompt":{"key":"k","text":"t"},"seats":[],"status":"s","zones":[]})",
       (R"({"actions":[],"game_key":"","info":[],"phase":"p","prompt":{"key":"k","text":"t"},"rules_version":0,)"
        R"("seats":[],"seed_hash":"","seq":0,"status":"s","zones":[]})")},
      {"GameView", R"({"phase":"p","game_key":"g","rules_version":2,"seed":"x","seed_hash":"h","seq":4})",
       R"({"actions":[],"info":[],"phase":"p","prompt":{"key":"","text":""},"seats":[],"status":"","zones":[]})"},
      {"GameTableView", R"({"phase":5,"seq":"x"})", "phase: expected text, got a number"},
      {"GamePiece", R"({"value":"x","selected":false})", (piece + R"(,"selected":false,"value":"x"})").c_str()},
      {"GamePiece", R"({"value":[1,{"a":null}]})", (piece + R"(,"value":[1,{"a":null}]})").c_str()},
      {"GamePiece", R"({"value":null,"face_up":true})", R"({"face_up":true,"id":"","kind":"","label":""})"},
      {"GamePieceMove", R"({"body":{"type":"move","from":"a1"}})", R"({"body":{"type":"move"},"label":""})"},
      {"GameActionDescriptor", R"({"params":{"n":3,"z":null}})",
       R"({"id":"","kind":"","label":"","params":{"n":3,"z":null}})"},
      {"GameActionDescriptor", R"({"params":[]})", "params: expected an object, got a list"},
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
       "phase: expected text, got a number"},
      {"GameActionResponse", R"({"data":"x","success":true})",
       (R"({"data":{"at":"","events":[],"replayed":false,"seq":0,"view":)" + kTableView +
        R"(,"viewer":{"kind":""}},"success":true})")
           .c_str()},
  });
}

TEST(GameRecordCases, LayoutsRulesAndSounds) {
  checkCases({
      {"GameSoundsCues", R"({"turn":"chime-turn","bad":null})", R"({"turn":"chime-turn"})"},
      {"GameSoundsCues", "{}", "{}"},
      {"GameSoundsCues", R"({"bad":3,"draw":[1],"end":{"other":"chime-good"},"good":true})",
       R"({"bad":3,"draw":[1],"end":{"other":"chime-good"},"good":true})"},
      {"GameSounds", R"({"events":{"seat.joined":null}})",
       R"({"bank":0,"cues":{},"events":{"seat.joined":null},"local":{},"tokens":{}})"},
      {"GameSounds", R"({"events":[]})", "events: expected an object, got a list"},
      {"GameLayout", R"({"zones":{"z1":5}})", R"({"surface":"","zones":{"z1":{}}})"},
      {"GameLayout", R"({"zones":[]})", "zones: expected an object, got a list"},
      {"GameLayout", R"({"tones":{"t":1}})", "tones: expected text, got a number"},
      {"GameLayout", R"({"tones":null})", kLayout.c_str()},
      {"GameLayout", R"({"zones":{"z":{"columns":"3"}}})", "columns: expected a number, got text"},
      {"GameZoneLayout", R"({"board":{}})", R"({"board":{}})"},
      {"GameDetail", R"({"key":"chess","name":"Chess","max_seats":2,"min_seats":2})",
       (R"({"action_schema":{},"key":"chess","layout":)" + kLayout +
        R"(,"max_seats":2,"min_renderer_version":0,"min_seats":2,"name":"Chess","options_schema":{},)"
        R"("rules":{"sections":[],"summary":""},"rules_version":0,"simultaneous":false,"sounds":)" +
        kSounds + R"(,"status":"","summary":"","supports_host":false,"supports_spectators":false})")
           .c_str()},
      {"GameCatalogEntry", "{}",
       R"({"action_schema":{},"key":"","max_seats":0,"min_renderer_version":0,"min_seats":0,"name":"",)"
       R"("options_schema":{},"rules_version":0,"simultaneous":false,"status":"","summary":"",)"
       R"("supports_host":false,"supports_spectators":false})"},
      {"GameRulesSectionBodyItem", R"({"kind":"list","items":["a",2]})", "items: expected text, got a number"},
      {"GameRulesSectionBodyItem", R"({"kind":"list","items":["a"]})", R"({"items":["a"],"kind":"list"})"},
  });
}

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
      {"GameTableSummaryVenue", R"({"conversation_id":"42"})", "conversation_id: expected a number, got text"},
      {"GameCreateTableVenue", R"({"hangout_id":42})", "hangout_id: expected text, got a number"},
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
      {"GameTableListResponse", R"({"data":{"tables":[{"rules_version":"2"}]}})",
       "rules_version: expected a number, got text"},
  });
}

TEST(GameRecordCases, FailedTableListKeepsTheTablesItHeld) {
  models::GameTableListResponse answer;
  answer.data.tables.resize(1);
  answer.data.tables[0].name = "kept";
  EXPECT_THROW(from_json(nlohmann::json::parse(R"({"data":{"tables":[{"name":"new"},{"rules_version":"2"}]}})"),
                         answer),
               ParseError);
  ASSERT_EQ(answer.data.tables.size(), 1u);
  EXPECT_EQ(answer.data.tables[0].name, "kept");
}

}  // namespace
}  // namespace talvoro::sdk::testing
