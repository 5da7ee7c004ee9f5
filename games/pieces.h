// What a piece shows (card and die faces, its text lines, glyphs, seat
// colours, initials), the bodies of the actions the user sends, selections
// of pieces, what each zone lets the user do and which actions the action
// bar offers. Pure functions over the table records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "games/records.h"

namespace talvoro::games {

// The step-away action, offered from the options menu instead of the bar.
inline constexpr char const* kStepAway = "table.away";

// The longest value a card can have: "10H#" and a copy number of twelve
// digits. A longer value is no card.
inline constexpr std::size_t kLongestCardValue = 16;

struct PlayingCardFace {
  std::string rank;  // "A", "2" to "10", "J", "Q", "K"
  char suit = 'S';   // 'C', 'D', 'H', 'S'
};

struct FaceLines {
  std::string title;
  std::vector<std::string> lines;
};

enum class RoleKind : std::int32_t { ChooseMove = 0, ChooseOption = 1, Other = 2 };

struct ZoneRole {
  RoleKind kind = RoleKind::Other;
  std::vector<Action const*> actions;  // into the view the roles came from
};

// The face of a "card" piece whose value is a rank ("A", "2" to "10", "J",
// "Q", "K"), a suit ("C", "D", "H", "S") and optionally "#" with the copy's
// number, as "QD#2"; none for any other piece or value.
std::optional<PlayingCardFace> playingCard(Piece const& piece);
std::optional<int> dieFace(Piece const& piece);
FaceLines faceLines(Piece const& piece);
bool isGlyph(std::string const& text);
int seatColour(int seat);
std::string initialOf(std::string const& name);

nlohmann::json buttonBody(Action const& action);
nlohmann::json optionBody(Action const& action, Piece const& piece);
nlohmann::json selectionBody(Action const& action, std::vector<std::string> const& chosen);
bool selectionFits(Action const& action, std::size_t count);
std::string selectionHint(Action const& action, std::size_t count);
std::vector<std::string> toggled(std::vector<std::string> const& chosen, std::string const& id);
bool isChosen(Piece const& piece, std::vector<std::string> const& chosen);

std::map<std::string, ZoneRole> zoneRoles(View const& view);
std::vector<Action const*> barActions(View const& view);
bool leadsTheBar(Action const& action, std::vector<Action const*> const& bar);

}  // namespace talvoro::games
