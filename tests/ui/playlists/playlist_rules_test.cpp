/*
 * Runs the playlist rules as plain functions, with no window and no service: a playlist, a form's
 * input, a list of ids or a key press goes in, and the words shown, the request or the command
 * comes out. Most tests walk a table of cases, so a new rule usually means a new row. The tests
 * share one helper that builds playlists and keep no state between them, so they may run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/playlists/playlist_rules.h"

namespace talvoro::ui {
namespace {

using sdk::models::Playlist;
using sdk::models::PlaylistDetail;

// Each playlist gets the id pl1, which RequestBody counts on when it expects an edit to go to
// /playlists/pl1. The description and owner are not set here; a test that needs them sets them
// itself.
Playlist playlist(std::string name, std::int64_t count, std::string visibility) {
  Playlist p;
  p.public_id = "pl1";
  p.name = std::move(name);
  p.item_count = count;
  p.visibility = std::move(visibility);
  return p;
}

// Only a count of exactly 1 takes the singular, and a count below zero is shown as zero: -3 gives
// "0 pondles". Names lose the blanks around them and the object replacement character (EF BF BC).
// An audience word other than private, unlisted and public is shown unchanged, without a capital.
TEST(PlaylistRules, RowAndCellTexts) {
  struct Case {
    Playlist playlist;
    char const* row;
    char const* count;
    char const* audience;
  } const cases[] = {
      {playlist("Walks", 3, "private"), "Walks, 3 pondles, Private", "3", "Private"},
      {playlist(" Walks\xEF\xBF\xBC", 1, "unlisted"), "Walks, 1 pondle, Unlisted", "1", "Unlisted"},
      {playlist("Mix", 0, "public"), "Mix, 0 pondles, Public", "0", "Public"},
      {playlist("Odd", 2, "friends"), "Odd, 2 pondles, friends", "2", "friends"},
      {playlist("Less than none", -3, "public"), "Less than none, 0 pondles, Public", "0", "Public"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(playlistRowText(c.playlist), c.row);
    EXPECT_EQ(playlistCellText(c.playlist, 1), c.count);
    EXPECT_EQ(playlistCellText(c.playlist, 2), c.audience);
    // The columns are 0 name, 1 count and 2 audience; a column past them reads as empty text.
    EXPECT_EQ(playlistCellText(c.playlist, 3), "");
  }
  EXPECT_EQ(playlistCellText(cases[1].playlist, 0), "Walks");
}

// The flag decides whether an empty list adds the hint about New playlist. With one or more
// playlists it changes nothing, and the noun stays plural even for 1.
TEST(PlaylistRules, StatusText) {
  EXPECT_EQ(playlistsStatusText(0, true), "No playlists yet. Use New playlist to make one.");
  EXPECT_EQ(playlistsStatusText(0, false), "No playlists");
  EXPECT_EQ(playlistsStatusText(1, true), "1 playlists");
  EXPECT_EQ(playlistsStatusText(12, false), "12 playlists");
}

// The count comes from the second argument, not from the playlist's own item_count: 9 is stored
// here, 3 is passed and 3 is shown. Without an owner the "By" line goes. A description that is
// empty once cleaned takes the blank line before it along.
TEST(PlaylistRules, SummaryLines) {
  PlaylistDetail detail;
  detail.playlist = playlist(" Walks ", 9, "public");
  detail.playlist.description = "Along the river\xEF\xBF\xBD";
  detail.owner = sdk::models::Profile{};
  detail.owner->full_name = "Ana";
  EXPECT_EQ(playlistSummary(detail, 3), "Walks\nBy Ana\n3 pondles, Public\n\nAlong the river");
  detail.owner.reset();
  detail.playlist.description = "\xEF\xBF\xBD";
  EXPECT_EQ(playlistSummary(detail, 1), "Walks\n1 pondle, Public");
}

// The input holds name, description, audience choice (0 public, 1 unlisted, 2 private) and whether
// the user picked that choice. Creating leaves out a blank description, while editing sends it as
// "" so that the stored one is cleared. The picked flag matters only when the stored audience is
// none of the three: untouched, visibility is left out of the body. Bodies are compared as text,
// so the order of the keys counts.
TEST(PlaylistForm, RequestBody) {
  Playlist const odd = playlist("Old", 1, "friends");
  Playlist const secret = playlist("Old", 1, "private");
  struct Case {
    char const* name;
    Playlist const* editing;
    PlaylistFormInput input;
    char const* method;
    char const* body;  // empty: nothing is sent
  } const cases[] = {
      {"create without a description", nullptr, {" Mix ", "  ", 0, false}, "POST", R"({"name":"Mix","visibility":"public"})"},
      {"create keeps inner line breaks", nullptr, {"Mix", " a\nb ", 2, true}, "POST",
       R"({"description":"a\nb","name":"Mix","visibility":"private"})"},
      {"edit clears the description", &secret, {"New", "", 2, false}, "PATCH",
       R"({"description":"","name":"New","visibility":"private"})"},
      {"edit of an unknown audience keeps it while untouched", &odd, {"New", "", 0, false}, "PATCH",
       R"({"description":"","name":"New"})"},
      {"edit of an unknown audience once picked", &odd, {"New", "", 1, true}, "PATCH",
       R"({"description":"","name":"New","visibility":"unlisted"})"},
      {"blank name", nullptr, {" \t ", "x", 0, false}, "", ""},
  };
  for (auto const& c : cases) {
    auto const request = playlistFormRequest(c.editing, c.input);
    if (std::string(c.body).empty()) {
      EXPECT_FALSE(request) << c.name;
      // A blank name yields no request, so there is nothing to look into below.
      continue;
    }
    ASSERT_TRUE(request) << c.name;
    EXPECT_EQ(request->method, c.method) << c.name;
    EXPECT_EQ(request->path, c.editing ? "/playlists/pl1" : "/playlists") << c.name;
    EXPECT_EQ(request->body->dump(), c.body) << c.name;
  }
  EXPECT_EQ(playlistFormSelection(nullptr), 0);
  // An unknown audience selects 0, the same as public, so the selection alone can't tell the two
  // apart; the picked flag has to.
  EXPECT_EQ(playlistFormSelection(&odd), 0);
  EXPECT_EQ(playlistFormSelection(&secret), 2);
}

// A move swaps the selected id with its neighbour and returns the whole new order: row 3 moved by
// +1 swaps d and e and gives target 4. A refused move has an empty order and target 0, even when
// row 4 was selected, so the target means something only when the refusal is empty.
TEST(PlaylistMoves, WholeOrderOrRefusal) {
  std::vector<std::string> const ids{"a", "b", "c", "d", "e"};
  struct Case {
    std::size_t selected;
    int delta;
    std::vector<std::string> order;
    std::size_t target;
    char const* refusal;
  } const cases[] = {
      {1, -1, {"b", "a", "c", "d", "e"}, 0, ""},
      {3, +1, {"a", "b", "c", "e", "d"}, 4, ""},
      {0, -1, {}, 0, "Already first"},
      {4, +1, {}, 0, "Already last"},
  };
  for (auto const& c : cases) {
    auto const move = movePondle(ids, c.selected, c.delta);
    EXPECT_EQ(move.order, c.order) << c.selected << c.delta;
    EXPECT_EQ(move.target, c.target);
    EXPECT_EQ(move.refusal, c.refusal);
  }
  // A single row is both first and last, so the direction picks the refusal.
  EXPECT_EQ(movePondle({"a"}, 0, -1).refusal, "Already first");
  EXPECT_EQ(movePondle({"a"}, 0, +1).refusal, "Already last");
  // The row passed in counts from 0, the spoken position from 1.
  EXPECT_EQ(movedText(0, 5), "Moved to position 1 of 5");
  auto const request = reorderRequest("pl1", {"b", "a"});
  EXPECT_EQ(request.method, "PATCH");
  EXPECT_EQ(request.path, "/playlists/pl1/items/reorder");
  EXPECT_EQ(request.body->dump(), R"({"pondle_public_ids":["b","a"]})");
}

// A key is its code followed by the Ctrl, Alt and Shift flags. Delete (127) counts only without
// Shift and with both conditions true; Backspace (8) is never taken for it.
TEST(PlaylistKeys, PlaylistsList) {
  PlaylistListKey const del{127};
  PlaylistListKey const shiftDel{127, false, false, true};
  PlaylistListKey const backspace{8};
  EXPECT_EQ(playlistsKey(del, true, true), PlaylistsKey::Delete);
  EXPECT_EQ(playlistsKey(del, false, true), PlaylistsKey::None);
  EXPECT_EQ(playlistsKey(del, true, false), PlaylistsKey::None);
  EXPECT_EQ(playlistsKey(shiftDel, true, true), PlaylistsKey::None);
  EXPECT_EQ(playlistsKey(backspace, true, true), PlaylistsKey::None);
}

// Toggle needs a selected row but no ownership, while moving and removing need ownership but no
// selected row. Shift doesn't stop an Alt move, but Ctrl does.
TEST(PlaylistKeys, OnePlaylist) {
  using enum PlaylistKey;
  struct Case {
    char const* name;
    PlaylistListKey key;
    bool selected;
    bool owner;
    PlaylistKey result;
  } const cases[] = {
      {"space toggles", {32}, true, false, Toggle},
      {"space needs a row", {32}, false, true, None},
      {"ctrl+space is not taken", {32, true}, true, true, None},
      {"alt+up moves for the owner", {315, false, true}, false, true, MoveUp},
      {"alt+shift+down moves", {317, false, true, true}, true, true, MoveDown},
      {"ctrl+alt+up is not a move", {315, true, true}, true, true, None},
      {"plain up is the list's", {315}, true, true, None},
      {"alt+up is not taken from a visitor", {315, false, true}, true, false, None},
      {"delete removes for the owner", {127}, false, true, Remove},
      {"delete is not taken from a visitor", {127}, true, false, None},
      {"backspace is not delete", {8}, true, true, None},
  };
  for (auto const& c : cases) EXPECT_EQ(playlistKey(c.key, c.selected, c.owner), c.result) << c.name;
}

}  // namespace
}  // namespace talvoro::ui
