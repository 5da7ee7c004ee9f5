/*
 * Reads what a piece shows out of its kind, value and text, and sorts a view's actions by where
 * the user meets them. zoneRoles groups actions by zone and barActions picks those for the bar, so
 * a select_pieces action with a zone appears in both. Both results point into the view, which must
 * outlive them. leadsTheBar judges an action against the list from barActions, while the body
 * functions build the JSON for a chosen action.
 */
#include "games/pieces.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace talvoro::games {

using nlohmann::json;

namespace {

// Searching backwards from position 0 tests the prefix alone, without scanning the rest of the id.
bool tableWide(std::string const& id) { return id.rfind("table.", 0) == 0; }

bool isAnswer(std::string const& id) {
  return id == "table.back" || id == "table.here" || id == "table.join" || id == "table.start";
}

}  // namespace

// The value is eaten from the front: "10H#2" gives rank "10", then suit "H", and "#2" is only
// checked, not returned.
std::optional<PlayingCardFace> playingCard(Piece const& piece) {
  // Read by hand rather than by a regular expression: the library's matcher
  // recurses once per character, so a long run of digits from the host would
  // end the program on the next paint.
  if (piece.kind != "card" || !piece.value.is_string()) return std::nullopt;
  std::string_view rest = piece.value.get_ref<std::string const&>();
  if (rest.size() > kLongestCardValue) return std::nullopt;
  std::string_view rank;
  // "10" is tried first because it is the one rank of two characters; a lone "1" is no rank, so
  // "1H" is no card.
  if (rest.starts_with("10")) {
    rank = rest.substr(0, 2);
  } else if (!rest.empty() && std::string_view("A23456789JQK").find(rest.front()) != std::string_view::npos) {
    rank = rest.substr(0, 1);
  } else {
    return std::nullopt;
  }
  rest.remove_prefix(rank.size());
  if (rest.empty() || std::string_view("CDHS").find(rest.front()) == std::string_view::npos) return std::nullopt;
  char const suit = rest.front();
  rest.remove_prefix(1);
  if (!rest.empty()) {
    // A copy number: "#" and at least one digit.
    if (rest.front() != '#' || rest.size() == 1) return std::nullopt;
    for (char const c : rest.substr(1))
      if (c < '0' || c > '9') return std::nullopt;
  }
  return PlayingCardFace{std::string(rank), suit};
}

std::optional<int> dieFace(Piece const& piece) {
  if (piece.kind != "die" || !piece.value.is_number()) return std::nullopt;
  double const v = piece.value.get<double>();
  // Written as a negated range so that NaN fails too. 3.0 is face 3, 3.5 is none, and the cast
  // below sees only 1 to 6.
  if (!(v >= 1 && v <= 6) || std::floor(v) != v) return std::nullopt;
  return static_cast<int>(v);
}

// A face, even an empty one, takes the place of the label. "A\nB\n" gives title "A" and the lines
// "B" and "", since a closing newline starts one more line.
FaceLines faceLines(Piece const& piece) {
  std::string const& text = piece.face ? *piece.face : piece.label;
  FaceLines out;
  auto newline = text.find('\n');
  out.title = text.substr(0, newline);
  while (newline != std::string::npos) {
    auto const next = text.find('\n', newline + 1);
    out.lines.push_back(text.substr(newline + 1, next == std::string::npos ? std::string::npos : next - newline - 1));
    newline = next;
  }
  return out;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). Up to three characters pass,
// and so does an empty text.
bool isGlyph(std::string const& text) {
  std::size_t characters = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++characters;
  return characters < 4;
}

// Keeps the low three bits, so seat 8 shares colour 0 with seat 0, and a negative seat still lands
// in 0 to 7, which a remainder would not ensure.
int seatColour(int seat) { return seat & 7; }

std::string initialOf(std::string const& name) {
  auto const start = name.find_first_not_of(" \t");
  if (start == std::string::npos) return "?";
  auto const lead = static_cast<unsigned char>(name[start]);
  if (lead < 0x80) {
    char c = static_cast<char>(lead);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return std::string(1, c);
  }
  // The lead byte tells the length of the UTF-8 character; substr stops at the end of the name if
  // the character is cut short.
  std::size_t const length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return name.substr(start, length);
}

json buttonBody(Action const& action) {
  json body = action.params.is_object() ? action.params : json::object();
  // Written after the params are copied, so a "type" among them cannot replace the action's id.
  body["type"] = action.id;
  return body;
}

json optionBody(Action const& action, Piece const& piece) { return {{"type", action.id}, {"option", piece.value}}; }

json selectionBody(Action const& action, std::vector<std::string> const& chosen) {
  return {{"type", action.id}, {"pieces", chosen}};
}

bool selectionFits(Action const& action, std::size_t count) {
  // Capped before the signed comparison; both limits of the action are inclusive.
  auto const n = static_cast<std::int64_t>(std::min<std::size_t>(count, INT32_MAX));
  return action.min <= n && n <= action.max;
}

std::string selectionHint(Action const& action, std::size_t count) {
  std::string const wanted = action.min == action.max ? std::to_string(action.min)
                                                      : std::to_string(action.min) + " to " + std::to_string(action.max);
  return "Choose " + wanted + " first. " + std::to_string(count) + " chosen.";
}

// Keeps the order in which pieces were chosen: a new id goes to the end, and removing one leaves
// the others in place.
std::vector<std::string> toggled(std::vector<std::string> const& chosen, std::string const& id) {
  auto out = chosen;
  if (auto const it = std::find(out.begin(), out.end(), id); it != out.end()) {
    out.erase(it);
  } else {
    out.push_back(id);
  }
  return out;
}

bool isChosen(Piece const& piece, std::vector<std::string> const& chosen) {
  return piece.selected || std::find(chosen.begin(), chosen.end(), piece.id) != chosen.end();
}

std::map<std::string, ZoneRole> zoneRoles(View const& view) {
  std::map<std::string, ZoneRole> roles;
  for (auto const& action : view.actions) {
    if (action.zone.empty() || action.kind == "button") continue;
    auto const kind = action.kind == "choose_move"     ? RoleKind::ChooseMove
                      : action.kind == "choose_option" ? RoleKind::ChooseOption
                                                       : RoleKind::Other;
    // The first action naming a zone fixes its role. Later ones join only when both are Other, so
    // a select_pieces action after a choose_move on the same zone is left out, as is a second
    // choose_move.
    auto const found = roles.find(action.zone);
    if (found == roles.end()) {
      roles.emplace(action.zone, ZoneRole{kind, {&action}});
    } else if (found->second.kind == RoleKind::Other && kind == RoleKind::Other) {
      found->second.actions.push_back(&action);
    }
  }
  return roles;
}

std::vector<Action const*> barActions(View const& view) {
  std::vector<Action const*> bar;
  for (auto const& action : view.actions)
    if ((action.kind == "button" || action.kind == "select_pieces") && action.id != kStepAway) bar.push_back(&action);
  return bar;
}

bool leadsTheBar(Action const& action, std::vector<Action const*> const& bar) {
  if (bar.empty()) return false;
  // As soon as the bar holds an answer, answers lead and nothing else does.
  if (std::any_of(bar.begin(), bar.end(), [](Action const* a) { return isAnswer(a->id); })) return isAnswer(action.id);
  Action const* only = nullptr;
  int games = 0;
  for (auto const* a : bar)
    if (!tableWide(a->id)) {
      ++games;
      only = a;
    }
  // Without answers, an action leads only as the single one that is not table-wide; with "roll"
  // and "pass" both on the bar, neither leads. `only` is set whenever the count is 1.
  return games == 1 && action.id == only->id;
}

}  // namespace talvoro::games
