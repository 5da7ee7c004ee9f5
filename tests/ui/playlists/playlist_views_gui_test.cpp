// The playlists screen, the playlist form and one playlist's screen against
// the local service.
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <set>

#include "tests/support/menu_items.h"
#include "tests/support/rows_past_the_end.h"
#include "tests/ui/actions_fixture.h"
#include "ui/playlists/playlist_form.h"
#include "ui/playlists/playlist_view.h"
#include "ui/playlists/playlists_view.h"

namespace talvoro::ui::testing {
namespace {

// Reads the rows from the source in their order, duplicates included, so a comparison fails on an
// extra, missing or misplaced row.
std::vector<std::string> rowTexts(kit::ListSource const& source) {
  std::vector<std::string> texts;
  for (std::size_t row = 0; row < source.rowCount(); ++row) texts.push_back(source.rowText(row).utf8_string());
  return texts;
}

// Each case fills a new source with c.rows default playlists and asks for row c.asked, so no rows
// carry over from the case before.
TEST(PlaylistListSource, RowsPastTheEndReadAsNothing) {
  for (auto const& c : talvoro::testing::pastTheEndReads()) {
    PlaylistListSource source;
    source.items.resize(c.rows);
    talvoro::testing::expectNoRow(source, c.asked, c.name);
  }
}

// Opens the playlist screens on the fixture's stack and returns them once their first load is
// over. Tests put playlists into the local service before opening a screen, because a screen shows
// what the service had when it loaded.
class PlaylistViewsTest : public ActionsTest {
 protected:
  // The profile decides what the screen offers: with the signed-in user's id it is their own list,
  // with another id a list that can only be opened. If the wait runs out the view is still
  // returned, and the caller's expectations fail instead.
  PlaylistsView* showPlaylists(std::string const& profile) {
    auto* view = push(new PlaylistsView(stack, context, profile));
    pumpUntil([&] { return status(view) != "Loading\u2026"; });
    return view;
  }
  // This screen shows its loading text in the summary box, so the wait watches that rather than
  // the status line. FromUTF8 keeps the ellipsis intact whatever the locale's encoding.
  PlaylistView* showPlaylist(std::string const& id) {
    auto* view = push(new PlaylistView(stack, context, id));
    pumpUntil([&] { return view->textboxes.at("summary")->GetValue() != wxString::FromUTF8("Loading\u2026"); });
    return view;
  }
  static std::string status(kit::ViewPanel* view) { return view->texts.at("status")->GetLabel().utf8_string(); }

  // The service's own store of playlists: addPlaylist fills it and returns the new id, and
  // playlist(id) reads back what the service holds, so a test can compare that with the rows on
  // screen.
  localservice::ActionRoutes& playlists() { return *service.actionRoutes; }
};

// Bo's playlist is there to show that another owner's rows stay out. The counts come from the ids
// given: three ids read as "3 pondles".
TEST_F(PlaylistViewsTest, OwnListShowsEachPlaylistAsOneLineAndTheButtons) {
  playlists().addPlaylist(userId, "Walks", "private", {"p-1", "p-2", "p1"});
  playlists().addPlaylist(userId, "Friends", "friends", {"p-1"});
  playlists().addPlaylist("u-bo", "Bo's", "public");
  auto* view = showPlaylists(userId);
  EXPECT_EQ(view->getTitle(), "Your playlists");
  // An audience word outside the three shows as the word itself.
  EXPECT_EQ(rowTexts(view->source), (std::vector<std::string>{"Walks, 3 pondles, Private", "Friends, 1 pondle, friends"}));
  EXPECT_EQ(view->source.cellText(1, 2), "friends");
  EXPECT_EQ(status(view), "2 playlists");
  // The first row is selected after loading without any call from the test.
  EXPECT_EQ(view->list->selectedRow(), std::optional<std::size_t>(0));
  for (char const* id : {"new", "edit", "delete"}) EXPECT_TRUE(view->buttons.count(id)) << id;
  EXPECT_EQ(menuLabels(*view->contextMenu(0)),
            (std::vector<std::string>{"&Open\tEnter", "&Edit\u2026", "&Delete\u2026\tDelete"}));
}

// Bo has two playlists, but the private one is left out of both the rows and the count.
TEST_F(PlaylistViewsTest, AnothersListOnlyOpensAndEmptyListsSaySo) {
  playlists().addPlaylist("u-bo", "Bo's mix", "public", {"p-2"});
  playlists().addPlaylist("u-bo", "Bo's secret", "private", {"p-2"});
  auto* theirs = showPlaylists("u-bo");
  EXPECT_EQ(theirs->getTitle(), "Playlists");
  EXPECT_EQ(rowTexts(theirs->source), std::vector<std::string>{"Bo's mix, 1 pondle, Public"});
  EXPECT_EQ(status(theirs), "1 playlists");
  EXPECT_TRUE(theirs->buttons.empty());
  EXPECT_EQ(menuLabels(*theirs->contextMenu(0)), std::vector<std::string>{"&Open\tEnter"});

  // Both lists are empty; only the user's own suggests New playlist, since a visitor has no such
  // button.
  EXPECT_EQ(status(showPlaylists("u-ann")), "No playlists");
  EXPECT_EQ(status(showPlaylists(userId)), "No playlists yet. Use New playlist to make one.");
}

TEST_F(PlaylistViewsTest, ANewPlaylistIsSentWithoutABlankDescriptionAndComesFirst) {
  playlists().addPlaylist(userId, "Walks", "public");
  auto* view = showPlaylists(userId);
  // The form is modal, so create() doesn't return until it closes. The test therefore works the
  // form from inside the hook, and checks the outcome after it.
  wxTEST_DIALOG(view->create(), WithForm([&](kit::FormDialog* form) {
                  EXPECT_EQ(form->GetTitle(), "New playlist");
                  form->body->textboxes.at("name")->ChangeValue("   ");
                  submit(form);
                  EXPECT_TRUE(saidText("Add a name"));
                  // A blank name is refused before anything is sent, and the form stays open for
                  // the second try.
                  EXPECT_EQ(requestsOnPath("POST", "/playlists"), 0u);
                  form->body->textboxes.at("name")->ChangeValue(" Mix ");
                  form->body->textboxes.at("description")->ChangeValue(" \n ");
                  submit(form);
                  return wxID_OK;
                }));
  // The name arrives trimmed, and a description of only blanks and a line break is left out.
  // Parsed JSON is compared, so the order of the keys doesn't matter.
  EXPECT_EQ(lastBody("POST", "/playlists"), nlohmann::json::parse(R"({"name":"Mix","visibility":"public"})"));
  EXPECT_TRUE(saidText("Playlist created"));
  // Walks was there first, yet the new playlist stands above it and is the selected row.
  EXPECT_EQ(rowTexts(view->source), (std::vector<std::string>{"Mix, 0 pondles, Public", "Walks, 0 pondles, Public"}));
  EXPECT_EQ(view->list->selectedRow(), std::optional<std::size_t>(0));
}

// Saving a new name must not widen who can see a playlist whose stored
// audience the form cannot show.
TEST_F(PlaylistViewsTest, EditingKeepsAnAudienceTheFormCannotShow) {
  auto const id = playlists().addPlaylist(userId, "Friends", "friends", {}, std::string("Close ones"));
  auto* view = showPlaylists(userId);
  wxTEST_DIALOG(view->edit(0), WithForm([&](kit::FormDialog* form) {
                  EXPECT_EQ(form->GetTitle(), "Edit playlist");
                  // The form has no choice for "friends" and falls back to showing Public. Sending
                  // that choice would open the playlist to everyone, so the body below must have
                  // no visibility at all.
                  EXPECT_EQ(form->body->choices.at("visibility")->GetStringSelection(), "Public");
                  EXPECT_EQ(form->body->textboxes.at("description")->GetValue(), "Close ones");
                  form->body->textboxes.at("name")->ChangeValue("Close friends");
                  submit(form);
                  return wxID_OK;
                }));
  EXPECT_EQ(lastBody("PATCH", "/playlists/" + id),
            nlohmann::json::parse(R"({"name":"Close friends","description":"Close ones"})"));
  // Looks at the service's copy too, as the row's text alone wouldn't prove what was stored.
  EXPECT_EQ(playlists().playlist(id)->visibility, "friends");
  EXPECT_EQ(rowTexts(view->source), std::vector<std::string>{"Close friends, 0 pondles, friends"});
}

TEST_F(PlaylistViewsTest, DeletingAsksFirstAndRemovesEveryRowWithThatId) {
  auto const walks = playlists().addPlaylist(userId, "Walks", "public");
  playlists().addPlaylist(userId, "Later", "public");
  auto* view = showPlaylists(userId);
  wxTEST_DIALOG(view->remove(0), Answer(wxID_CANCEL));
  // Lets pending work finish first; otherwise a request still on its way would be missed by the
  // count of zero.
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(requestsOnPath("DELETE", "/playlists/" + walks), 0u);

  // A list the server gave with a playlist twice.
  view->source.items.insert(view->source.items.begin() + 1, view->source.items[0]);
  // The rows were changed behind the list's back, so it has to be told before row 0 is used again.
  view->list->refresh(true);
  std::string question;
  wxTEST_DIALOG(view->remove(0), Answer(wxID_OK, &question));
  EXPECT_EQ(question, "Delete the playlist \"Walks\"? The pondles in it aren't deleted.");
  ASSERT_TRUE(pumpUntil([&] { return saidText("Playlist deleted"); }));
  // One confirmed deletion takes away both Walks rows, so rows are matched by id and not by the
  // row number passed in.
  EXPECT_EQ(rowTexts(view->source), std::vector<std::string>{"Later, 0 pondles, Public"});
  EXPECT_FALSE(playlists().playlist(walks));
}

TEST_F(PlaylistViewsTest, OwnerMovesPondlesWithTheWholeOrderAndKeepsTheMovedOneSelected) {
  auto const id = playlists().addPlaylist(userId, "Walks", "public", {"p-1", "p-2", "p1"}, std::string("Out and about"));
  auto* view = showPlaylist(id);
  int changes = 0;
  // Counts the changes reported to whoever opened the screen. The refused moves below must not add
  // to it.
  view->onChanged = [&] { ++changes; };
  auto const summary = view->textboxes.at("summary")->GetValue().utf8_string();
  EXPECT_EQ(summary.substr(0, summary.find('\n')), "Walks");
  EXPECT_NE(summary.find("3 pondles, Public\n\nOut and about"), std::string::npos) << summary;
  EXPECT_TRUE(view->buttons.at("edit")->IsShown());

  view->list->selectRow(0);
  // Row 0 can't go up, and the screen says so by itself: no reorder request reaches the service.
  view->move(-1);
  EXPECT_TRUE(saidText("Already first"));
  EXPECT_EQ(requestsOnPath("PATCH", "/playlists/" + id + "/items/reorder"), 0u);

  view->move(+1);
  ASSERT_TRUE(pumpUntil([&] { return saidText("Moved to position 2 of 3"); }));
  // The body carries every id in its new order, not just the moved one: p-1 goes from row 0 to row
  // 1, behind p-2.
  EXPECT_EQ(lastBody("PATCH", "/playlists/" + id + "/items/reorder"),
            nlohmann::json::parse(R"({"pondle_public_ids":["p-2","p-1","p1"]})"));
  // The selection follows the pondle and not the row number, so repeated moves keep carrying the
  // same one.
  EXPECT_EQ(view->list->selectedId(), "p-1");
  EXPECT_EQ(playlists().playlist(id)->items, (std::vector<std::string>{"p-2", "p-1", "p1"}));

  view->list->selectRow(2);
  view->move(+1);
  EXPECT_TRUE(saidText("Already last"));

  // Row 2, p1, is still selected after the refused move, so it is the one removed.
  view->removeSelected();
  ASSERT_TRUE(pumpUntil([&] { return saidText("Removed from the playlist"); }));
  EXPECT_EQ(view->source.items.size(), 2u);
  EXPECT_NE(view->textboxes.at("summary")->GetValue().utf8_string().find("2 pondles, Public"), std::string::npos);
  // One for the saved move and one for the removal.
  EXPECT_EQ(changes, 2);
}

// The service holds its answers to moves here, so that each case meets the
// answers in the order that once brought old rows back.
TEST_F(PlaylistViewsTest, MovesGoOnFromEachOtherAndNoAnswerBringsBackOlderRows) {
  auto const id = playlists().addPlaylist(userId, "Walks", "public", {"p-1", "p-2", "p1"});
  auto* view = showPlaylist(id);
  auto const reorder = "/playlists/" + id + "/items/reorder";
  // The ids as the screen holds them now, whether or not the service has answered.
  auto ids = [&] {
    std::vector<std::string> out;
    for (auto const& row : view->source.items) out.push_back(row.public_id);
    return out;
  };
  // The reorder bodies received so far, in order of arrival. Requests are counted even while their
  // answers are held, which lets the test wait for a move to be sent without its being answered.
  auto bodies = [&] {
    std::vector<nlohmann::json> out;
    for (auto const& request : service.api.requests())
      if (request.method == "PATCH" && request.path == reorder) out.push_back(nlohmann::json::parse(request.body));
    return out;
  };
  auto const ok = R"({"success":true,"data":{"ok":true}})";

  // Two quick moves down: the second goes on from the first.
  auto twoMoves = std::make_shared<localservice::Gate>();
  // The gate holds the answer until it is opened, and this reply serves two requests, one for each
  // move.
  Reply held = Reply::json(200, ok);
  held.gate = twoMoves;
  held.times = 2;
  service.api.script("PATCH", reorder, held);
  view->list->selectRow(0);
  view->move(+1);
  view->move(+1);
  // Both requests are in before either is answered, so the second move doesn't wait for the first.
  ASSERT_TRUE(pumpUntil([&] { return bodies().size() == 2; }));
  // Two workers send them, so they may come in either order.
  std::set<std::string> orders;
  for (auto const& body : bodies()) orders.insert(body.dump());
  // The second order builds on the first: p-1 goes from row 0 to row 1, giving p-2, p-1, p1, and
  // then to row 2, giving p-2, p1, p-1. Had it started from the loaded rows, both bodies would be
  // the same and the set would hold one.
  EXPECT_EQ(orders, (std::set<std::string>{R"({"pondle_public_ids":["p-2","p-1","p1"]})",
                                           R"({"pondle_public_ids":["p-2","p1","p-1"]})"}));
  twoMoves->open();
  ASSERT_TRUE(pumpUntil([&] { return saidText("Moved to position 3 of 3"); }));
  EXPECT_EQ(ids(), (std::vector<std::string>{"p-2", "p1", "p-1"}));
  EXPECT_EQ(view->list->selectedId(), "p-1");

  // A move answered after a later removal keeps the pondle removed.
  quiet();
  auto late = std::make_shared<localservice::Gate>();
  Reply lateMove = Reply::json(200, ok);
  lateMove.gate = late;
  lateMove.times = 1;
  service.api.script("PATCH", reorder, lateMove);
  // Counted from here, because the two moves above are among the bodies too.
  auto const sent = bodies().size();
  view->list->selectRow(0);
  view->move(+1);
  // The move must have reached the service before the removal starts, or the answers wouldn't come
  // in the order this case is about.
  ASSERT_TRUE(pumpUntil([&] { return bodies().size() == sent + 1; }));
  // The rows are p1, p-2, p-1 by now, as the move shows at once, so row 2 is p-1.
  view->list->selectRow(2);
  view->removeSelected();
  ASSERT_TRUE(pumpUntil([&] { return saidText("Removed from the playlist"); }));
  late->open();
  // The words still say "of 3", the number of rows when the move was made, though two are left.
  ASSERT_TRUE(pumpUntil([&] { return saidText("Moved to position 2 of 3"); }));
  // Gives any late change to the rows time to show before they are compared.
  settle(50ms);
  EXPECT_EQ(ids(), (std::vector<std::string>{"p1", "p-2"}));
  EXPECT_NE(view->textboxes.at("summary")->GetValue().utf8_string().find("2 pondles, Public"), std::string::npos);
}

// The move shows before the service answers. When it fails, the screen says why and loads the
// playlist again, which puts p-1 back on top.
TEST_F(PlaylistViewsTest, AFailedMoveShowsTheOrderTheServiceKeeps) {
  auto const id = playlists().addPlaylist(userId, "Walks", "public", {"p-1", "p-2"});
  auto* view = showPlaylist(id);
  Reply broken = Reply::error(500, "INTERNAL", "Broke");
  // Only the one move is answered with the error.
  broken.times = 1;
  service.api.script("PATCH", "/playlists/" + id + "/items/reorder", broken);
  view->list->selectRow(0);
  view->move(+1);
  // Nothing is pumped between the move and this line, so the new order can't have come from an
  // answer.
  EXPECT_EQ(view->source.items[0].public_id, "p-2") << "the list moves at once";
  ASSERT_TRUE(pumpUntil([&] { return saidText("Couldn't move it: Broke"); }));
  ASSERT_TRUE(pumpUntil([&] { return view->source.items[0].public_id == "p-1"; }));
  // One load when the screen opened and one after the failed move.
  EXPECT_EQ(requestsOnPath("GET", "/playlists/" + id), 2u);
}

TEST_F(PlaylistViewsTest, AnothersPlaylistHasNoOwnerActions) {
  auto const id = playlists().addPlaylist("u-bo", "Bo's mix", "public", {"p-2"});
  auto* view = showPlaylist(id);
  // Unlike the list screen, which has no buttons for a visitor, this screen has the edit button
  // and hides it.
  EXPECT_FALSE(view->buttons.at("edit")->IsShown());
  EXPECT_NE(view->textboxes.at("summary")->GetValue().utf8_string().find("\nBy "), std::string::npos);
  view->list->selectRow(0);
  // A row is selected, so the owner's commands are missing because of who owns the playlist and
  // not for want of a row.
  EXPECT_EQ(menuLabels(*view->actionsMenu()),
            (std::vector<std::string>{"&Play\tSpace", "Play all &from here", "&Transcript\tCtrl+T"}));
}

TEST_F(PlaylistViewsTest, AChangeSavedInAPlaylistReloadsTheList) {
  auto const id = playlists().addPlaylist(userId, "Walks", "public", {"p-1", "p-2"});
  auto* list = showPlaylists(userId);
  list->open(0);
  // open() puts the playlist's screen on top of the stack; the cast gives null if some other
  // screen is there.
  auto* opened = dynamic_cast<PlaylistView*>(stack->current());
  ASSERT_NE(opened, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return opened->source.items.size() == 2; }));
  opened->list->selectRow(0);
  opened->removeSelected();
  // The list lies under the opened playlist and reloads without being shown again: its row drops
  // from 2 pondles to 1.
  ASSERT_TRUE(pumpUntil([&] { return rowTexts(list->source) == std::vector<std::string>{"Walks, 1 pondle, Public"}; }));
  // One load at the start and one for the single saved change.
  EXPECT_EQ(requestsOnPath("GET", "/profiles/" + userId + "/playlists"), 2u);
  (void)id;
}

}  // namespace
}  // namespace talvoro::ui::testing
