/*
 * Checks how a game's pieces and actions become what a table shows and sends: card and die faces,
 * split text, request bodies, selection limits, and which actions go to a zone and which to the
 * bar. Two builders fill in only the fields a case needs, and the loops print the failing input
 * beside each mismatch. The bar is a list of pointers to actions, so it is worked out again after
 * the view's action list changes. No state passes from one test to the next.
 */
#include "games/pieces.h"

#include <gtest/gtest.h>

namespace talvoro::games {
namespace {

using nlohmann::json;

// The value is JSON rather than text, so that a case can pass a number or null as well as a
// string.
Piece piece(std::string kind, json value) {
  Piece p;
  p.kind = std::move(kind);
  p.value = std::move(value);
  return p;
}

// Leaving out the zone gives an empty string, which stands for an action tied to no zone.
Action action(std::string id, std::string kind, std::string zone = {}) {
  Action a;
  a.id = std::move(id);
  a.kind = std::move(kind);
  a.zone = std::move(zone);
  return a;
}

TEST(PieceFaces, Cards) {
  struct Case {
    Piece piece;
    std::optional<std::string> rank;
    // Compared only when a face is expected, so the 0 in the refused rows is filler.
    char suit;
  };
  // A card is a rank, one capital suit letter and, if wanted, "#" with at least one digit, which
  // is dropped: "QD#2" reads as Q and D. Of the ranks starting with 1 only "10" passes here; "1H"
  // and "11S" do not. The piece's kind has to match exactly too, so "cards" is refused.
  Case const cases[] = {
      {piece("card", "AS"), "A", 'S'},        {piece("card", "10H"), "10", 'H'},
      {piece("card", "QD#2"), "Q", 'D'},      {piece("card", "KC#15"), "K", 'C'},
      {piece("card", "1H"), std::nullopt, 0},  {piece("card", "11S"), std::nullopt, 0},
      {piece("card", "ah"), std::nullopt, 0},  {piece("card", "AS#"), std::nullopt, 0},
      {piece("card", "AS#x"), std::nullopt, 0}, {piece("card", 10), std::nullopt, 0},
      {piece("cards", "AS"), std::nullopt, 0},
  };
  for (auto const& c : cases) {
    auto const face = playingCard(c.piece);
    // This must stop the test on a mismatch: a face found where none is expected would otherwise
    // lead to reading an empty rank below.
    ASSERT_EQ(face.has_value(), c.rank.has_value()) << c.piece.value;
    if (face) {
      EXPECT_EQ(face->rank, *c.rank);
      EXPECT_EQ(face->suit, c.suit);
    }
  }
}

// Values a games host may send to end the program or slow every paint: each
// is read in one pass, and anything longer than a card can be is no card.
TEST(PieceFaces, HostileCardValuesAreNoCards) {
  std::string const digits(50000, '7');
  struct Case {
    std::string value;
    bool card;
  };
  // The longest card is 2 characters of rank, 1 of suit, "#" and 12 digits, 16 in all; a 13th
  // digit makes 17 and is refused. The row with a zero byte gives its length explicitly, as the
  // string would otherwise end before that byte.
  Case const cases[] = {
      {"AS#" + digits, false},  // a recursive matcher overflows the stack here
      {"10H#" + std::string(12, '9'), true},  // the longest card
      {"10H#" + std::string(13, '9'), false},
      {digits, false},
      {"AS" + digits, false},
      {"10S" + std::string(200000, '#'), false},
      {"AS#12x", false},
      {"AS#-1", false},
      {"AS#\u0661", false},  // only ASCII digits
      {"10", false},
      {"A", false},
      {"", false},
      {std::string("AS\0", 3), false},
      {"QS#0", true},
  };
  for (auto const& c : cases) {
    auto const face = playingCard(piece("card", c.value));
    // Only the first 24 bytes are printed, with the full size, so that a failing row does not fill
    // the log with 200,000 characters.
    EXPECT_EQ(face.has_value(), c.card) << c.value.substr(0, 24) << " (" << c.value.size() << " bytes)";
  }
}

TEST(PieceFaces, DiceLinesGlyphsColoursInitials) {
  struct Die {
    Piece piece;
    std::optional<int> face;
  };
  // What counts is the number, not how JSON stores it: 6.0 is a six, while 2.5 and the text "4"
  // are no face. The range is 1 to 6.
  for (auto const& d : {Die{piece("die", 6), 6}, Die{piece("die", 6.0), 6}, Die{piece("die", 0), std::nullopt},
                        Die{piece("die", 7), std::nullopt}, Die{piece("die", 2.5), std::nullopt},
                        Die{piece("die", "4"), std::nullopt}, Die{piece("dice", 3), std::nullopt}})
    EXPECT_EQ(dieFace(d.piece), d.face) << d.piece.value;

  // A face that is set but empty still wins over the label, so the title is "" and not "Queen".
  Piece queen;
  queen.face = "";
  queen.label = "Queen";
  EXPECT_EQ(faceLines(queen).title, "");
  EXPECT_TRUE(faceLines(queen).lines.empty());
  // The first line becomes the title and the others follow it. A newline at the end yields one
  // more, empty line.
  Piece lines;
  lines.face = "A\nB\n";
  EXPECT_EQ(faceLines(lines).title, "A");
  EXPECT_EQ(faceLines(lines).lines, (std::vector<std::string>{"B", ""}));
  lines.face = "A\n\nC";
  EXPECT_EQ(faceLines(lines).lines, (std::vector<std::string>{"", "C"}));

  // Up to three characters make a glyph, counted as characters and not bytes: three accented
  // letters take six bytes in UTF-8 and still pass.
  EXPECT_TRUE(isGlyph(""));
  EXPECT_TRUE(isGlyph("abc"));
  EXPECT_FALSE(isGlyph("abcd"));
  EXPECT_TRUE(isGlyph("\u00e9\u00e8\u00ea"));
  EXPECT_TRUE(isGlyph("K\u2665"));

  // Seat numbers wrap round in both directions, in line with a cycle of eight: 9 - 8 = 1 and -1 +
  // 8 = 7. A plain C++ remainder would leave -1 negative.
  EXPECT_EQ(seatColour(9), 1);
  EXPECT_EQ(seatColour(-1), 7);
  // Leading blanks are skipped and the whole first character is returned, not its first byte.
  // ASCII letters are capitalised, but an accented small letter stays as it is.
  EXPECT_EQ(initialOf("  \tapple"), "A");
  EXPECT_EQ(initialOf(""), "?");
  EXPECT_EQ(initialOf("   "), "?");
  EXPECT_EQ(initialOf("\u00c9lan"), "\u00c9");
  EXPECT_EQ(initialOf("\u00e9lan"), "\u00e9");
  EXPECT_EQ(initialOf("9lives"), "9");
  EXPECT_EQ(initialOf("\xF0\x9F"), "\xF0\x9F");  // a cut sequence: what there is
}

TEST(Selections, BodiesFitsHintsToggles) {
  auto roll = action("roll", "button");
  EXPECT_EQ(buttonBody(roll), (json{{"type", "roll"}}));
  // Params are merged into the body, but the action's id keeps the "type" key: "x" gives way to
  // "roll".
  roll.params = {{"type", "x"}, {"n", 1}};
  EXPECT_EQ(buttonBody(roll), (json{{"type", "roll"}, {"n", 1}}));
  auto suit = action("suit", "choose_option", "suits");
  EXPECT_EQ(optionBody(suit, piece("tile", "H")), (json{{"type", "suit"}, {"option", "H"}}));
  EXPECT_EQ(optionBody(suit, piece("tile", nullptr)), (json{{"type", "suit"}, {"option", nullptr}}));
  auto discard = action("discard", "select_pieces", "hand");
  // Pieces go out in the order they were chosen, not sorted.
  EXPECT_EQ(selectionBody(discard, {"b", "a"}), (json{{"type", "discard"}, {"pieces", {"b", "a"}}}));

  struct Case {
    int min, max;
    std::size_t count;
    bool fits;
    std::string hint;
  };
  // Both limits are inclusive. Equal limits are worded as one number, others as a range, and the
  // hint reports the count even when it is past the maximum.
  Case const cases[] = {
      {2, 2, 1, false, "Choose 2 first. 1 chosen."},
      {2, 2, 2, true, "Choose 2 first. 2 chosen."},
      {0, 3, 0, true, "Choose 0 to 3 first. 0 chosen."},
      {1, 3, 0, false, "Choose 1 to 3 first. 0 chosen."},
      {1, 3, 4, false, "Choose 1 to 3 first. 4 chosen."},
  };
  for (auto const& c : cases) {
    discard.min = c.min;
    discard.max = c.max;
    EXPECT_EQ(selectionFits(discard, c.count), c.fits) << c.hint;
    EXPECT_EQ(selectionHint(discard, c.count), c.hint);
  }
  // Only the first match is taken out, so a, b, a becomes b, a. An id not yet in the list goes to
  // the end.
  EXPECT_EQ(toggled({"a", "b", "a"}, "a"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(toggled({"a"}, "c"), (std::vector<std::string>{"a", "c"}));
  Piece chosen;
  chosen.id = "x";
  EXPECT_TRUE(isChosen(chosen, {"x"}));
  EXPECT_FALSE(isChosen(chosen, {}));
  // Either source is enough: the list of chosen ids, or the piece's own flag.
  chosen.selected = true;
  EXPECT_TRUE(isChosen(chosen, {}));
}

TEST(ZoneRoles, RolesAndTheBar) {
  View view;
  // Two select_pieces actions compete for "hand", so its role is Other and holds both. On "pile"
  // choose_move wins over select_pieces. A button gives its zone no role.
  view.actions = {action("swap", "select_pieces", "hand"), action("sort", "select_pieces", "hand"),
                  action("play", "choose_move", "pile"),   action("take", "select_pieces", "pile"),
                  action("draw", "button", "stock"),       action("table.away", "button"),
                  action("table.start", "button")};
  auto const roles = zoneRoles(view);
  ASSERT_EQ(roles.size(), 2u);
  EXPECT_EQ(roles.at("hand").kind, RoleKind::Other);
  EXPECT_EQ(roles.at("hand").actions.size(), 2u);
  EXPECT_EQ(roles.at("pile").kind, RoleKind::ChooseMove);
  ASSERT_EQ(roles.at("pile").actions.size(), 1u);
  EXPECT_EQ(roles.at("pile").actions[0]->id, "play");
  EXPECT_EQ(roles.count("stock"), 0u);

  auto const bar = barActions(view);
  std::vector<std::string> ids;
  for (auto const* a : bar) ids.push_back(a->id);
  // The bar takes what no zone handles, in the view's order: both "hand" actions, the "take" that
  // lost to "play", and the buttons except "table.away".
  EXPECT_EQ(ids, (std::vector<std::string>{"swap", "sort", "take", "draw", "table.start"}));
  // An answer on the bar: only answers lead.
  EXPECT_TRUE(leadsTheBar(view.actions[6], bar));
  EXPECT_FALSE(leadsTheBar(view.actions[4], bar));

  View one;
  one.actions = {action("roll", "button"), action("table.leave", "button")};
  auto const oneBar = barActions(one);
  EXPECT_TRUE(leadsTheBar(one.actions[0], oneBar));
  EXPECT_FALSE(leadsTheBar(one.actions[1], oneBar));
  // Adding an action can move the vector's elements, which would leave pointers in the earlier bar
  // dangling. With two buttons to choose from, "roll" no longer leads.
  one.actions.push_back(action("pass", "button"));
  auto const twoBar = barActions(one);
  EXPECT_FALSE(leadsTheBar(one.actions[0], twoBar));
  EXPECT_FALSE(leadsTheBar(one.actions[0], {}));
}

}  // namespace
}  // namespace talvoro::games
