// The game table screen, the start flows and the Games screen against the
// local games host in process.
#include <wx/testing.h>
#include <wx/uiaction.h>

#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "tests/support/choice_answer.h"
#include "tests/support/menu_choose.h"
#include "tests/support/view_fixture.h"
#include "ui/games/game_table_view.h"
#include "ui/games/games_view.h"
#include "ui/games/start_flows.h"
#include "ui/games/zone_lists.h"


namespace talvoro::ui::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Answers a confirmation and keeps its title and message.
class ConfirmAnswer : public wxExpectModalBase<wxMessageDialog, ConfirmAnswer> {
 public:
  // The answer becomes the dialog's result, so wxID_OK or wxID_CANCEL plays the pressed button.
  // The string is borrowed and has to outlive the wxTEST_DIALOG that uses this expectation.
  ConfirmAnswer(int answer, std::string* asked) : answer(answer), asked(asked) {}

 protected:
  // The method is const, yet it can still write the result, because const covers the pointer
  // member and not the string it points to.
  int OnInvoked(wxMessageDialog* dialog) const override {
    *asked = (dialog->GetTitle() + " / " + dialog->GetMessage()).utf8_string();
    return answer;
  }

 private:
  int answer;
  std::string* asked;
};

// Reads the rules dialog's title and text, then closes it.
class ReadRules : public wxExpectModalBase<wxDialog, ReadRules> {
 public:
  ReadRules(wxString* title, wxString* text) : title(title), text(text) {}

 protected:
  // The two strings are filled while the dialog still exists; its window may be gone once the
  // modal call returns, so the test can't read them later.
  int OnInvoked(wxDialog* dialog) const override {
    *title = dialog->GetTitle();
    // Direct children are searched, not their own children. With several text boxes the last one's
    // text stays, and with none the caller's string is left as it was.
    for (auto* child : dialog->GetChildren())
      if (auto* box = dynamic_cast<wxTextCtrl*>(child)) *text = box->GetValue();
    return wxID_CANCEL;
  }

 private:
  wxString* title;
  wxString* text;
};

// Fires an item of a submenu the way the pop-up does: through the top menu.
bool chooseWithin(wxMenu& top, wxString const& submenu, wxString const& label) {
  // GetItemLabel keeps the mnemonic ampersands, so a caller passes "&Remove a player" and not
  // "Remove a player". A label that isn't found gives false, which the caller has to assert on.
  for (auto* item : top.GetMenuItems()) {
    if (!item->IsSubMenu() || item->GetItemLabel() != submenu) continue;
    for (auto* inner : item->GetSubMenu()->GetMenuItems()) {
      if (inner->GetItemLabel() != label) continue;
      // The event carries the inner item's id but is processed by the top menu, with the top menu
      // as its object. A handler bound on the top menu is thus the one tested, as it would be for
      // a real choice.
      wxCommandEvent event(wxEVT_MENU, inner->GetId());
      event.SetEventObject(&top);
      return top.ProcessEvent(event);
    }
  }
  return false;
}

// Separators are left out and a submenu counts as one label, without its inner items. Mnemonics
// stay in the text, so expected lists are written with their ampersands.
std::vector<std::string> labelsOf(wxMenu const& menu) {
  std::vector<std::string> labels;
  for (auto* item : menu.GetMenuItems())
    if (!item->IsSeparator()) labels.push_back(item->GetItemLabel().utf8_string());
  return labels;
}

// The game screens' lists read their rows through one source: a row read
// past the end (a control asking while the rows shrink) is empty.
TEST(TableRowsTest, ReadsEachRowAndNothingPastTheEnd) {
  // Two rows make index 2 the first one past the end. The first text has an ampersand, to show
  // that it comes back single here, and the second has letters of several bytes, to show that it
  // is read as UTF-8.
  TableRows rows;
  rows.items = {{"a", "Ace & King"}, {"b", "\xC3\x89t\xC3\xA9"}};
  EXPECT_EQ(rows.rowCount(), 2u);
  EXPECT_EQ(rows.rowId(1), "b");
  EXPECT_EQ(rows.rowText(0), "Ace & King");
  EXPECT_EQ(rows.rowText(1), wxString::FromUTF8("\xC3\x89t\xC3\xA9"));
  EXPECT_EQ(rows.cellText(0, 0), "Ace & King");
  // A row has text in column 0 alone; asking for another column of a row that exists gives an
  // empty text too, not an error.
  EXPECT_EQ(rows.cellText(0, 1), "");
  EXPECT_EQ(rows.rowId(2), "");
  EXPECT_EQ(rows.rowText(2), "");
  EXPECT_EQ(rows.cellText(5, 0), "");
}

// The zones' lists on their own: a choice lives with its zone's list, and a
// zone that goes takes its list and its choices along and says whether the
// focus went with it.
using ZoneListsTest = talvoro::testing::ViewTest;

// The order of calls matters here: the hand is shown, gets a choice and the focus, is taken away
// and then comes back under the same id. Each step relies on the state the one before it left in
// the lists.
TEST_F(ZoneListsTest, AZoneThatGoesTakesItsListAndChoicesAlong) {
  std::vector<std::pair<std::string, std::size_t>> activated;
  // The callbacks capture the test's local vector by reference, so it is declared before the
  // lists. It must stay empty to the end: showing, choosing and focusing are not activations.
  ZoneLists lists({.parent = frame,
                   .activate = [&](std::string const& id, std::size_t row) { activated.emplace_back(id, row); },
                   .menu = [](std::string const&) {},
                   .resized = [] {}});
  games::Piece ace;
  ace.id = "a";
  ace.label = "Ace";
  ace.selectable = true;
  // The copy keeps selectable set to true, so both pieces may be chosen, and the toggle of "b"
  // below isn't refused for that reason.
  games::Piece two = ace;
  two.id = "b";
  two.label = "Two";
  games::Zone const hand{"hand", "Your hand", "row", {ace, two}};
  games::Zone const pile{"pile", "Pile", "stack", {}};
  games::View view;
  // The pile is put first on purpose: the hand is the zone with a role, and first() must return
  // its list although the view names the pile before it.
  view.zones = {pile, hand};
  games::ZoneRole const choose{games::RoleKind::Other, {}};
  std::map<std::string, games::ZoneRole> const roles{{"hand", choose}};
  // The result tells whether the focus was lost with a removed zone. On this first call there was
  // nothing to remove, so it is false.
  EXPECT_FALSE(lists.show(view, roles, {}, {}));
  EXPECT_EQ(lists.withRole(), (std::vector<std::string>{"hand"}));
  EXPECT_EQ(lists.plain(), (std::vector<std::string>{"pile"}));
  ASSERT_NE(lists.find("hand"), nullptr);
  EXPECT_EQ(lists.first(), lists.find("hand")->list->window());

  // Choosing changes the stored choices and the row's text together, so the list speaks the new
  // state: "Two" becomes "Two, chosen".
  EXPECT_TRUE(lists.toggle(hand, choose, "b"));
  EXPECT_EQ(lists.chosen("hand"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(lists.find("hand")->rows.items.at(1).text, "Two, chosen");
  // The hand has rows 0 and 1, so row 2 is refused; an unknown zone id is refused the same way,
  // without failing.
  EXPECT_FALSE(lists.focus("hand", 2)) << "past the last piece";
  EXPECT_FALSE(lists.focus("gone", 0));
  ASSERT_TRUE(lists.focus("hand", 1));
  EXPECT_EQ(lists.selectedRows().at("hand"), 1u);
  // The focus may arrive through the event loop, so it is waited for. The next call to show
  // reports a lost focus just when it really was in the hand's list.
  ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == lists.find("hand")->list->window(); }));

  view.zones = {pile};
  EXPECT_TRUE(lists.show(view, {}, {}, {})) << "the focus was in the zone that went";
  EXPECT_EQ(lists.find("hand"), nullptr);
  EXPECT_EQ(lists.ids(), (std::vector<std::string>{"pile"}));
  // The same zone with the same pieces returns, but it gets a new list. Choices belong to the list
  // and not to the zone's id, so "b" is no longer chosen and its row has lost the suffix.
  view.zones = {pile, hand};
  EXPECT_FALSE(lists.show(view, roles, {}, {}));
  EXPECT_TRUE(lists.chosen("hand").empty());
  EXPECT_EQ(lists.find("hand")->rows.items.at(1).text.find("chosen"), std::string::npos);
  EXPECT_TRUE(activated.empty());
}

// Signs the user in and shortens the bots' delay, so that a whole round of turns fits in the waits
// below. Two clocks are in play: pumpUntil and settle run in real time, while the screens' timers
// follow the test's own clock, which pass() moves.
class GamesTest : public talvoro::testing::ViewTest {
 protected:
  GamesTest() {
    signIn();
    service.games->botDelay(10ms);
  }

  // It waits for the "tokens" zone, so it suits the race tables; tests of the card game push their
  // view themselves. The check is an EXPECT because an ASSERT can't be used in a function that
  // returns a value.
  GameTableView* openTable(std::string const& id) {
    auto* view = push(new GameTableView(stack, context, id, "Race"));
    // The override reads the fixture's flag at each call, so a test can change inUse after the
    // table is open and the screen sees it.
    view->inUseOverride = [this] { return inUse; };
    EXPECT_TRUE(pumpUntil([&] { return view->zoneWindow("tokens") != nullptr; }));
    return view;
  }

  // The last matching request wins. With none yet, or with an empty body, the result is a null
  // json; indexing that gives null again, so callers can compare a field inside pumpUntil before
  // the request has been sent.
  json lastBody(std::string const& method, std::string const& path) const {
    std::string body;
    for (auto const& r : service.api.requests())
      if (r.method == method && r.path == path) body = r.body;
    return body.empty() ? json() : json::parse(body);
  }

  // The screens' timers come due only when the test moves them on.
  void pass(std::chrono::milliseconds span) {
    // The clock moves in steps of 50 ms, with the event loop run after each, so that what one
    // timer starts is handled before the next comes due. A span of 400 ms takes eight steps; one
    // that isn't a multiple of 50 ms is rounded up.
    for (auto at = 0ms; at < span; at += 50ms) {
      services.time.advance(50ms);
      settle(10ms);
    }
  }

  bool inUse = true;
};

TEST_F(GamesTest, TheTableOpensWithItsZonesSeatsAndBar) {
  auto const id = service.games->open(userId, "race", {{"type", "solo"}}, 3, true);
  auto* view = openTable(id);
  auto const* path = view->zoneRowsOf("path");
  ASSERT_NE(path, nullptr);
  EXPECT_FALSE(path->empty());
  // The path has no role: its squares carry no suffix.
  for (auto const& row : *path) EXPECT_EQ(row.text.find(", unavailable"), std::string::npos) << row.text;
  // The roll button is there when the user may roll, so its presence is the sign, in this and
  // later tests, that the table is ready for the user.
  EXPECT_TRUE(pumpUntil([&] { return view->barButton("roll") != nullptr; }, 10s));
  EXPECT_EQ(view->barButton("roll")->GetLabel(), "Roll the die");
  EXPECT_EQ(view->getTitle(), "Ladder Race");
}

TEST_F(GamesTest, EachListHasItsPictureAndAClickThereLandsInTheList) {
  auto const id = service.games->open(userId, "race", {{"type", "solo"}}, 3, true);
  auto* view = openTable(id);
  auto* canvas = view->zoneCanvas("path");
  ASSERT_NE(canvas, nullptr);
  auto const* path = view->zoneRowsOf("path");
  ASSERT_NE(path, nullptr);
  // One slot for each row is what lets a slot's index serve as a row's index when the picture is
  // clicked.
  EXPECT_EQ(canvas->laidOut().slots.size(), path->size());
  EXPECT_FALSE(canvas->AcceptsFocus());
  // Three bots and the user make four seats.
  ASSERT_TRUE(pumpUntil([&] { return view->seatsCanvas()->laidOut().slots.size() == 4; }));
  // The picture sits right above the list that speaks it.
  auto* list = view->zoneWindow("path");
  // Window coordinates grow downwards, so a bottom edge smaller than the list's top means that the
  // picture ends before the list begins.
  EXPECT_EQ(canvas->GetRect().GetBottom() < list->GetRect().GetTop(), true);
  EXPECT_EQ(canvas->GetSize().y, canvas->laidOut().height);

  canvas->onClick(2);
  settle(20ms);
  // The focus can sit in a child of the list's window, so the loop climbs through the parents
  // until it meets the list, or null if the focus is elsewhere.
  wxWindow* focus = wxWindow::FindFocus();
  while (focus != nullptr && focus != list) focus = focus->GetParent();
  EXPECT_EQ(focus, list);
}

TEST_F(GamesTest, RollingThenSpaceOnTheOnlyMoveSendsIt) {
  auto const id = service.games->open(userId, "race", {{"type", "solo"}}, 1, true);
  auto* view = openTable(id);
  ASSERT_TRUE(pumpUntil([&] { return view->barButton("roll") != nullptr; }, 10s));
  view->press("roll");
  // Suffixes appear once the zone has a role, so a mix is waited for: one token unavailable shows
  // that the role has come, and not all unavailable shows that the user's own token may move.
  ASSERT_TRUE(pumpUntil([&] {
    auto const* tokens = view->zoneRowsOf("tokens");
    auto const unavailable = [](auto const& r) { return r.text.find(", unavailable") != std::string::npos; };
    // The zone has its role once the bot's token reads unavailable.
    return tokens != nullptr && std::any_of(tokens->begin(), tokens->end(), unavailable) &&
           !std::all_of(tokens->begin(), tokens->end(), unavailable);
  }, 10s));
  // The user's own token is the one that may move.
  auto const* tokens = view->zoneRowsOf("tokens");
  // Starting at the size marks "not found", which the ASSERT_LT below catches before the index is
  // used.
  std::size_t mine = tokens->size();
  for (std::size_t i = 0; i < tokens->size(); ++i)
    if ((*tokens)[i].text.find(", unavailable") == std::string::npos) mine = i;
  ASSERT_LT(mine, tokens->size());
  // The roll's exchange with the host has to be over before the move is asked for, so that the
  // move isn't made on a busy session.
  ASSERT_TRUE(pumpUntil([&] { return !view->tableSession().busy(); }));
  view->activatePiece("tokens", mine);
  // No menu is opened or answered in between: a piece with a single move sends it at once, and the
  // recorded body shows that the action was a move.
  EXPECT_TRUE(pumpUntil([&] { return lastBody("POST", "/games/tables/" + id + "/actions")["action"]["type"] == "move"; }));
}

TEST_F(GamesTest, ATableWithoutItsChannelIsReadAgainAsTheScreensClockMoves) {
  auto const id = service.games->open(userId, "race", {{"type", "solo"}}, 1, true);
  // The channel is taken away before the view opens, so the screen has to rely on reading the
  // table again from the start.
  service.games->withoutChannel(id);
  auto* view = openTable(id);
  auto const path = "/games/tables/" + id;
  pass(500ms);
  settle(200ms);
  // Taken after the opening reads are done; the checks below compare with this count and not with
  // a fixed number, since opening may read the table more than once.
  auto const before = requestsOnPath("GET", path);
  // Reads come every 3 s by the clock the screen's timers run on, and by
  // no other: the real time that passes here is well under that.
  pass(1s);
  settle(200ms);
  // The screen's clock has moved 1.5 s since the table opened, half of the 3 s between reads, so
  // the count must not have grown.
  EXPECT_EQ(requestsOnPath("GET", path), before);
  // This brings the clock to 4 s, past the first 3 s mark. The read is then waited for in real
  // time, because the request itself still needs the event loop.
  pass(2500ms);
  EXPECT_TRUE(pumpUntil([&] { return requestsOnPath("GET", path) > before; }, 2s));
  EXPECT_NE(view, nullptr);
}

TEST_F(GamesTest, WhatIsSaidWhileAwayComesBackWhenInUse) {
  auto const id = service.games->open(userId, "race", {{"type", "solo"}}, 1, true);
  auto* view = openTable(id);
  ASSERT_TRUE(pumpUntil([&] { return view->barButton("roll") != nullptr; }, 10s));
  // Lets the lines of the opening be spoken and then clears them, so that said() below holds
  // nothing but what the roll causes.
  pass(400ms);
  quiet();
  // The flag changes before the press, so the roll's line comes in while the user counts as away.
  inUse = false;
  view->press("roll");
  ASSERT_TRUE(pumpUntil([&] { return view->barButton("roll") == nullptr; }));
  // Long enough for the speech timer to come due. The line is held back, not spoken, and must not
  // be lost either.
  pass(600ms);
  EXPECT_TRUE(said().empty());
  inUse = true;
  // Nothing new happens at the table in this span, so the line heard now is the one kept from
  // before, and it is heard once.
  pass(600ms);
  auto const lines = said();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines.front().find("rolled"), std::string::npos) << lines.front();
}

TEST_F(GamesTest, ARefusalBuzzesShowsTheNoticeAndSpeaks) {
  auto const id = service.games->open(userId, "race", {{"type", "solo"}}, 1, true);
  auto* view = openTable(id);
  std::vector<std::string> sounds;
  // The hook collects the names of the sounds asked for, so the test can check them without
  // listening for playback.
  view->soundsAsked = [&](std::vector<std::string> const& names) { sounds.insert(sounds.end(), names.begin(), names.end()); };
  ASSERT_TRUE(pumpUntil([&] { return view->barButton("roll") != nullptr && !view->tableSession().busy(); }, 10s));
  pass(400ms);
  quiet();
  // Moving before rolling: the host refuses.
  view->tableSession().act({{"type", "move"}, {"piece", "nothing"}});
  // The notice is shown as the refusal comes in, without the clock being moved. The spoken line
  // goes through the speech timer, which is why pass() is needed before said() is read.
  ASSERT_TRUE(pumpUntil([&] { return view->notice()->IsShown(); }));
  EXPECT_EQ(view->notice()->GetLabel(), "Roll the die first.");
  // Comparing the whole list also shows that the refusal asks for no second sound.
  EXPECT_EQ(sounds, (std::vector<std::string>{"buzz-refused"}));
  pass(400ms);
  auto const lines = said();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.front(), "Roll the die first.");
}

TEST_F(GamesTest, ABurstOfUpdatesIsSpokenAsOneLine) {
  auto const id = service.games->open(userId, "race", {{"type", "solo"}}, 3, true);
  auto* view = openTable(id);
  ASSERT_TRUE(pumpUntil([&] { return view->barButton("roll") != nullptr && !view->tableSession().busy(); }, 10s));
  pass(400ms);
  quiet();
  // The user's roll and move, then three bots' rolls and moves: every update
  // comes while the speech timer stands still.
  std::vector<std::string> lines;
  int updates = 0;
  // The handler writes to the two locals above by reference, and the connection is kept in a
  // variable for the rest of the test so that the updates go on being counted.
  auto counting = view->tableSession().updated.connect([&](games::TableSession::Update const& update) {
    // Updates without lines say nothing and would inflate the count, so they are passed over.
    if (update.lines.empty()) return;
    ++updates;
    lines.insert(lines.end(), update.lines.begin(), update.lines.end());
  });
  view->press("roll");
  // The zone has its role once the bots' tokens read unavailable.
  auto const unavailable = [](Row const& r) { return r.text.find(", unavailable") != std::string::npos; };
  // The wait runs the event loop but doesn't call pass(), so the speech timer can't come due
  // however long the bots take.
  ASSERT_TRUE(pumpUntil([&] {
    auto const* tokens = view->zoneRowsOf("tokens");
    return tokens != nullptr && !view->tableSession().busy() && std::any_of(tokens->begin(), tokens->end(), unavailable) &&
           !std::all_of(tokens->begin(), tokens->end(), unavailable);
  }, 10s));
  auto const* tokens = view->zoneRowsOf("tokens");
  // The first token without the suffix is the user's. The wait above has shown that not all are
  // unavailable, so the search can't end past the last row.
  auto const mine = static_cast<std::size_t>(
      std::find_if_not(tokens->begin(), tokens->end(), unavailable) - tokens->begin());
  view->activatePiece("tokens", mine);
  // At least five updates with lines prove a real burst, and the roll button's return shows that
  // the bots are done and the turn is the user's again.
  ASSERT_TRUE(pumpUntil([&] { return updates >= 5 && view->barButton("roll") != nullptr; }, 10s)) << updates;
  // All the lines have arrived by now, yet nothing may be spoken until the clock moves.
  EXPECT_TRUE(said().empty());
  pass(300ms);
  // The roll is followed by its own prompt, and the turn coming back to the
  // user closes the batch.
  ASSERT_FALSE(lines.empty());
  auto const& rolled = lines.front();  // "<name> rolled N."
  // The text after the last space is the number with its full stop. A first line ending in "rolled
  // 4." gives "4.", and so "You rolled 4. Move your token." follows it.
  std::string joined = rolled + " You rolled " + rolled.substr(rolled.rfind(' ') + 1) + " Move your token.";
  // It starts at 1 because the first line is already at the head of the text; the others follow in
  // the order they came.
  for (std::size_t i = 1; i < lines.size(); ++i) joined += " " + lines[i];
  EXPECT_EQ(said(), (std::vector<std::string>{joined + " Your turn: roll the die."}));
}

TEST_F(GamesTest, WhenTheFocusedZoneGoesTheFocusMovesToTheFirstZone) {
  // Deals differ by table: open tables until the user holds a queen.
  GameTableView* view = nullptr;
  std::optional<std::size_t> queen;
  // The number of tables is bounded, so a run of unlucky deals ends in the assertion below and not
  // in an endless loop.
  for (int attempt = 0; attempt < 20 && !queen; ++attempt) {
    if (view != nullptr) stack->pop();
    auto const id = service.games->open(userId, "cards", {{"type", "solo"}}, 1, true);
    view = push(new GameTableView(stack, context, id, "Cards"));
    view->inUseOverride = [] { return true; };
    ASSERT_TRUE(pumpUntil([&] { return view->zoneWindow("hand") != nullptr && view->barButton("draw") != nullptr; }, 10s));
    // The rows are read through a reference straight after the wait, with no event loop run in
    // between, so an update can't change them during the search.
    auto const& hand = *view->zoneRowsOf("hand");
    for (std::size_t i = 0; i < hand.size(); ++i)
      if (hand[i].text.rfind("queen of", 0) == 0) queen = i;
  }
  ASSERT_TRUE(queen.has_value());
  // Playing a queen makes the host ask for a suit, which shows up as a new zone, "suits", while
  // the turn goes on.
  view->activatePiece("hand", *queen);
  ASSERT_TRUE(pumpUntil([&] { return view->zoneWindow("suits") != nullptr && !view->tableSession().busy(); }));
  auto* suits = view->zoneWindow("suits");
  suits->SetFocus();
  settle(20ms);
  // If the focus weren't really in the zone that is about to go, the last check would prove
  // nothing, so the test stops here.
  ASSERT_EQ(wxWindow::FindFocus(), suits);
  // Naming a suit ends the turn: the suits go, and no zone has a role now.
  view->activatePiece("suits", 0);
  ASSERT_TRUE(pumpUntil([&] { return view->zoneWindow("suits") == nullptr; }));
  settle(20ms);
  EXPECT_EQ(wxWindow::FindFocus(), view->zoneWindow("hand"));
}

// On the user's turn a card that can't be played says so on Space, where
// it was a dead key; a card that can is played.
TEST_F(GamesTest, SpaceOnACardThatCannotBePlayedSaysUnavailable) {
  // Deals differ by table: open tables until the user holds a card that
  // does not match the pile.
  GameTableView* view = nullptr;
  std::optional<std::size_t> stuck;
  for (int attempt = 0; attempt < 20 && !stuck; ++attempt) {
    if (view != nullptr) stack->pop();
    auto const id = service.games->open(userId, "cards", {{"type", "solo"}}, 1, true);
    view = push(new GameTableView(stack, context, id, "Cards"));
    view->inUseOverride = [] { return true; };
    ASSERT_TRUE(pumpUntil([&] { return view->barButton("draw") != nullptr && !view->tableSession().busy(); }, 10s));
    // The session's own pieces are searched and not the rows, because the pieces carry their
    // moves: a card without a move on the user's turn is one that can't be played.
    for (auto const& zone : view->tableSession().snapshot().view.zones) {
      if (zone.id != "hand") continue;
      for (std::size_t i = 0; i < zone.pieces.size() && !stuck; ++i)
        if (zone.pieces[i].moves.empty()) stuck = i;
    }
  }
  ASSERT_TRUE(stuck.has_value());
  auto* hand = view->zoneWindow("hand");
  hand->SetFocus();
  settle(20ms);
  // The key goes to the list's window as a char hook event, the same kind of event that wxWidgets
  // sends for a real key press before the ordinary key events.
  auto const key = [hand](int code) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.SetEventObject(hand);
    hand->GetEventHandler()->ProcessEvent(event);
  };
  // Ten steps left bring the selection to row 0 from wherever it stood, given that it was at row
  // 10 or lower and that Left stays put at the first row. Steps to the right then count up: for a
  // card at row 2, two of them.
  for (int i = 0; i < 10; ++i) key(WXK_LEFT);
  for (std::size_t i = 0; i < *stuck; ++i) key(WXK_RIGHT);
  // Moving through the cards may speak, so those lines are let out and cleared before Space is
  // tried.
  pass(400ms);
  quiet();
  // The count is taken before Space and compared after it: the card must be refused on the screen,
  // with no action sent to the host.
  std::size_t const actions = requestsOnPath("POST", "/games/tables/" + view->tableSession().tableId() + "/actions");
  key(WXK_SPACE);
  pass(400ms);
  EXPECT_EQ(said(), (std::vector<std::string>{"Unavailable. Your turn: play a card, draw, or swap two."}));
  EXPECT_EQ(requestsOnPath("POST", "/games/tables/" + view->tableSession().tableId() + "/actions"), actions);
}

// A table another person opened and the service plays for them: the user
// takes the second seat, so the other player's zone and token come first.
class SecondSeatTest : public GamesTest {
 protected:
  // It returns right after the press, while the request to join may still be under way, so each
  // caller has to wait for the prompt or button it needs.
  GameTableView* joinAsSecond(std::string const& gameKey) {
    // The host's turns have to be played by the service, since no other client is there; without
    // it the game would stop at the other player's turn.
    service.games->playFor(host);
    auto const id = service.games->open(host, gameKey, {{"type", "hangout"}, {"hangout_id", "h1"}}, 0, false);
    auto* view = push(new GameTableView(stack, context, id, "Table"));
    view->inUseOverride = [] { return true; };
    EXPECT_TRUE(pumpUntil([&] { return view->barButton("table.join") != nullptr && !view->tableSession().busy(); }, 10s));
    // The focus is put on the button that goes away once the seat is taken, so the tests can see
    // where it moves. The null check is needed because the EXPECT above doesn't stop the function.
    if (auto* join = view->barButton("table.join")) join->SetFocus();
    settle(20ms);
    view->press("table.join");
    return view;
  }
  std::string const host = "u-host";
};

TEST_F(SecondSeatTest, AfterTakingASeatTheFocusGoesToYourHandOnYourTurn) {
  auto* view = joinAsSecond("cards");
  ASSERT_TRUE(pumpUntil([&] { return view->tableSession().snapshot().view.prompt.key == "turn"; }, 10s));
  settle(50ms);
  EXPECT_EQ(wxWindow::FindFocus(), view->zoneWindow("hand"));
  // "hand-1" is the other player's hand, which the view lists first, so a rule of "first zone"
  // would land there.
  EXPECT_NE(wxWindow::FindFocus(), view->zoneWindow("hand-1"));
}

TEST_F(SecondSeatTest, AfterRollingTheFocusIsOnYourTokenAndTheOtherSaysWhyNot) {
  auto* view = joinAsSecond("race");
  // Held as a reference, so the waits below see each new state of the session; a copy would stay
  // at the state from before the join.
  auto const& snapshot = view->tableSession().snapshot();
  // The host's turn passes; the user's prompt asks for the roll.
  ASSERT_TRUE(pumpUntil([&] { return view->barButton("roll") != nullptr && !view->tableSession().busy(); }, 10s));
  settle(50ms);
  EXPECT_EQ(wxWindow::FindFocus(), view->barButton("roll"));
  view->press("roll");
  ASSERT_TRUE(pumpUntil([&] { return snapshot.view.prompt.key == "move" && !view->tableSession().busy(); }, 10s));
  settle(50ms);
  // The roll button had the focus and its part is over, so the focus has to move on to the zone
  // where the next act takes place.
  ASSERT_EQ(wxWindow::FindFocus(), view->zoneWindow("tokens"));
  auto const* tokens = view->zoneRowsOf("tokens");
  ASSERT_EQ(tokens->size(), 2u);
  // Row 0 is the other player's token. The picture's shown row tells which row the list has
  // selected, here the user's own.
  EXPECT_EQ(view->zoneCanvas("tokens")->shownRow(), std::optional<std::size_t>(1));
  EXPECT_EQ((*tokens)[1].text.find(", unavailable"), std::string::npos) << (*tokens)[1].text;

  pass(400ms);
  quiet();
  // Activating the other player's token sends nothing and speaks: the owner's name first, then the
  // prompt, so the user also hears what to do instead.
  view->activatePiece("tokens", 0);
  pass(400ms);
  EXPECT_EQ(said(), (std::vector<std::string>{"Unavailable: it is " + snapshot.view.seats[0].name + "'s. " +
                                              snapshot.view.prompt.text}));
}

TEST_F(GamesTest, LeftAndRightMoveThePicturesRingWithTheSelection) {
  auto const id = service.games->open(userId, "race", {{"type", "solo"}}, 1, true);
  auto* view = openTable(id);
  auto* list = view->zoneWindow("path");
  auto* canvas = view->zoneCanvas("path");
  list->SetFocus();
  settle(20ms);
  ASSERT_EQ(wxWindow::FindFocus(), list);
  auto key = [&](int code) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(event);
    settle(10ms);
  };
  ASSERT_EQ(canvas->shownRow(), std::optional<std::size_t>(0));
  // Traced from row 0: right to 1, right to 2, left back to 1. Each key starts from the row the
  // one before it reached, so the steps can't be reordered.
  for (auto const& [code, row] : std::vector<std::pair<int, std::size_t>>{{WXK_RIGHT, 1}, {WXK_RIGHT, 2}, {WXK_LEFT, 1}}) {
    key(code);
    EXPECT_EQ(canvas->shownRow(), std::optional<std::size_t>(row)) << code;
    EXPECT_TRUE(canvas->ringed());
  }
}

TEST_F(GamesTest, LeavingAsksFirstAndSendsOnlyWhenConfirmed) {
  auto const id = service.games->open(userId, "race", {{"type", "solo"}}, 1, true);
  auto* view = openTable(id);
  ASSERT_TRUE(pumpUntil([&] { return view->barButton("roll") != nullptr && !view->tableSession().busy(); }, 10s));
  // This menu is used for both the cancelled and the confirmed try, since the first leaves the
  // table as it was.
  auto menu = view->optionsMenu();
  // A solo table: no management part.
  EXPECT_EQ(labelsOf(*menu),
            (std::vector<std::string>{"&How to play", "Game &sounds", "Sound &volume", "&Leave game…"}));
  std::string asked;
  wxTEST_DIALOG(EXPECT_TRUE(choose(*menu, wxString::FromUTF8("&Leave game…"))), ConfirmAnswer(wxID_CANCEL, &asked));
  EXPECT_EQ(asked, "Leave this game? / Leaving ends this game.");
  // A request sent by mistake would need time to reach the host. Waiting until all is idle first
  // makes the count of zero mean something.
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(requestsOnPath("DELETE", "/games/tables/" + id + "/join"), 0u);
  wxTEST_DIALOG(EXPECT_TRUE(choose(*menu, wxString::FromUTF8("&Leave game…"))), ConfirmAnswer(wxID_OK, &asked));
  // The count has to be exactly one, which shows again that the cancelled question sent nothing.
  EXPECT_TRUE(pumpUntil([&] { return requestsOnPath("DELETE", "/games/tables/" + id + "/join") == 1; }));
}

TEST_F(GamesTest, TheCreatorRemovesALobbyBotWithoutAskingAndEndsTheTableAfterAsking) {
  auto const id = service.games->open(userId, "cards", {{"type", "hangout"}, {"hangout_id", "h1"}}, 1, false);
  auto* view = push(new GameTableView(stack, context, id, "Cards"));
  // The creator and one bot make the two seats. The table hasn't started, which is why the menu
  // offers to leave the seat and not the game.
  ASSERT_TRUE(pumpUntil([&] { return view->tableSession().snapshot().view.seats.size() == 2; }, 10s));
  auto menu = view->optionsMenu();
  EXPECT_EQ(labelsOf(*menu), (std::vector<std::string>{"&How to play", "Game &sounds", "Sound &volume",
                                                       "&Leave your seat", "&Remove a player", "&End table…"}));
  // In the lobby a player goes without a question: no dialog is expected.
  ASSERT_TRUE(chooseWithin(*menu, "&Remove a player", "Steady bot 1"));
  ASSERT_TRUE(pumpUntil([&] { return view->tableSession().snapshot().view.seats.size() == 1; }));
  EXPECT_EQ(lastBody("POST", "/games/tables/" + id + "/actions")["action"],
            json::parse(R"({"type":"table.remove_seat","seat":2,"user_id":null})"));

  // The menu is asked for again because the first was built while the bot still had a seat.
  menu = view->optionsMenu();
  std::string asked;
  wxTEST_DIALOG(EXPECT_TRUE(choose(*menu, wxString::FromUTF8("&End table…"))), ConfirmAnswer(wxID_CANCEL, &asked));
  EXPECT_EQ(asked, "End this Queens Away table? / The game ends for everyone at the table.");
  ASSERT_TRUE(settleIdle());
  // The cancelled question has sent nothing to the table's end path; the status is checked at the
  // host after the confirmed one.
  EXPECT_EQ(requestsOnPath("POST", "/games/tables/" + id + "/end"), 0u);
  wxTEST_DIALOG(EXPECT_TRUE(choose(*menu, wxString::FromUTF8("&End table…"))), ConfirmAnswer(wxID_OK, &asked));
  EXPECT_TRUE(pumpUntil([&] { return service.games->statusOf(id) == "cancelled"; }));
}

TEST_F(GamesTest, GameSoundsTurnOffAndOnFromTheOptions) {
  auto const id = service.games->open(userId, "race", {{"type", "solo"}}, 1, true);
  auto* view = openTable(id);
  pass(400ms);
  quiet();
  // The setting isn't kept by the view but shared through static functions, so its value is
  // remembered here and put back at the end for the tests that follow.
  bool const before = GameSounds::enabled();
  auto menu = view->optionsMenu();
  // The inner call finds the item's id by its label and the outer one turns the id into the item,
  // whose check mark can then be read.
  auto* item = menu->FindItem(menu->FindItem("Game &sounds"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->IsCheckable());
  EXPECT_EQ(item->IsChecked(), before);
  ASSERT_TRUE(choose(*menu, "Game &sounds"));
  EXPECT_EQ(GameSounds::enabled(), !before);
  pass(400ms);
  EXPECT_EQ(said(), (std::vector<std::string>{before ? "Game sounds off." : "Game sounds on."}));
  GameSounds::setEnabled(before);
}

TEST_F(GamesTest, PlayingAgainstBotsSendsTheBodyAndOpensTheTable) {
  json const race = {{"key", "race"}, {"name", "Ladder Race"}, {"min_seats", 1}, {"max_seats", 4}};
  // With one to four seats the rows run from no bots to three, so row 3 picks three bots and the
  // body below lists three of them.
  wxTEST_DIALOG(playAgainstBots(frame, context, race, {}), wxExpectModal<wxSingleChoiceDialog>(3));
  ASSERT_TRUE(pumpUntil([&] { return dynamic_cast<GameTableView*>(stack->current()) != nullptr; }));
  EXPECT_EQ(lastBody("POST", "/games/tables"),
            json::parse(R"({"game_key":"race","renderer":1,"venue":{"type":"solo"},"bots":[{"skill":"steady"},{"skill":"steady"},{"skill":"steady"}]})"));
  EXPECT_TRUE(saidText("Dealing…"));
}

TEST_F(GamesTest, HowToPlayShowsTheGamesNameAndRules) {
  wxString title, text;
  // The wait is inside the braces with the call, because the dialog opens after the rules have
  // come from the host, and it has to open while the expectation is still in force.
  wxTEST_DIALOG(
      {
        showGameRules(frame, context, "race", {});
        EXPECT_TRUE(pumpUntil([&] { return !title.empty(); }));
      },
      ReadRules(&title, &text));
  EXPECT_EQ(title, "How to play Ladder Race");
  EXPECT_FALSE(text.empty());
}

TEST_F(GamesTest, TableCreationFailuresSpeak) {
  json const race = {{"key", "race"}, {"name", "Ladder Race"}, {"min_seats", 1}, {"max_seats", 4}};
  struct Case {
    int status;
    std::string message;
    std::string spoken;
  };
  // A refusal with 409 is spoken in the host's own words; the text of a 500 is not passed on, and
  // a fixed line takes its place.
  for (auto const& c : std::vector<Case>{{409, "A table is already open here.", "A table is already open here."},
                                         {500, "boom", "The table could not be opened. Try again."}}) {
    // Clears the lines of the case before, so that a message spoken then can't satisfy this one.
    quiet();
    service.games->failCreation(c.status, c.message);
    wxTEST_DIALOG(playAgainstBots(frame, context, race, {}), wxExpectModal<wxSingleChoiceDialog>(0));
    EXPECT_TRUE(pumpUntil([&] { return saidText(c.spoken); })) << c.status;
  }
}

TEST_F(GamesTest, AVenueTableAtAHangoutIsMadeWithTheAsyncPace) {
  std::string madeId, madeTitle;
  wxTEST_DIALOG(
      {
        startVenueGame(frame, context, {"h-demo", 0}, false, {}, [&](std::string const& id, std::string const& title) {
          madeId = id;
          madeTitle = title;
        });
        pumpUntil([&] { return !madeId.empty(); });
      },
      wxExpectModal<wxSingleChoiceDialog>(0));
  ASSERT_FALSE(madeId.empty());
  auto const body = lastBody("POST", "/games/tables");
  EXPECT_EQ(body["venue"], json::parse(R"({"type":"hangout","hangout_id":"h-demo"})"));
  EXPECT_EQ(body["pace"], "async");
  // A table at a venue is filled by people who join, so its body has no "bots" key at all.
  EXPECT_FALSE(body.contains("bots"));
  EXPECT_FALSE(madeTitle.empty());
}

TEST_F(GamesTest, TheGamesListHidesYourGamesUntilThereAreSome) {
  auto* view = push(new GamesView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return view->texts["status"]->GetLabel() == "Enter plays a game against bots."; }));
  // The list of the user's own tables exists from the start but stays hidden while it has no rows.
  EXPECT_FALSE(view->lists.at("mine")->window()->IsShown());
  EXPECT_EQ(view->lists.at("games")->selectedId(), "race");
  // The table is opened at the host behind the screen's back, so the list changes after the reload
  // that follows.
  service.games->open(userId, "cards", {{"type", "hangout"}, {"hangout_id", "h-demo"}}, 0, false);
  view->reload();
  ASSERT_TRUE(pumpUntil([&] { return view->lists.at("mine")->window()->IsShown(); }));
  quiet();
  // A table in a hangout is not opened from this list; the screen says where to play it.
  view->openMine(0);
  EXPECT_TRUE(saidText("This table is in a hangout. Join the hangout to play it."));
}

}  // namespace
}  // namespace talvoro::ui::testing
