// The local service's own small games, each a pure rules engine: a state and
// a seat's action in, the new state and what happened out, or a sentence
// saying why the move is refused. The tables around them (seats, bots, the
// service's answers) live in routes_games.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvoro::localservice {

struct RulesOutcome {
  nlohmann::json state;
  std::vector<nlohmann::json> events;  // {"type", "text", "cue", "token"}
  std::optional<std::string> refusal;  // set when the move is not allowed
};

class GameRules {
 public:
  virtual ~GameRules() = default;

  virtual std::string key() const = 0;
  virtual std::string name() const = 0;
  virtual std::string summary() const = 0;
  virtual int minSeats() const = 0;
  virtual int maxSeats() const = 0;
  // {"summary", "sections": [{"title", "body": [{"text"} or {"kind": "list", "items"}]}]}
  virtual nlohmann::json rules() const = 0;
  // How the table is drawn and which sounds its events name.
  virtual nlohmann::json layout() const = 0;
  virtual nlohmann::json sounds() const = 0;

  // A new game for these players (seat n is names[n-1]); `seed` drives
  // every random draw, which the state carries on.
  virtual nlohmann::json start(std::vector<std::string> const& names, std::uint32_t seed) const = 0;
  virtual RulesOutcome act(nlohmann::json const& state, int seat, nlohmann::json const& action) const = 0;
  // The seat whose turn it is; 0 once the game is over.
  virtual int turn(nlohmann::json const& state) const = 0;
  bool over(nlohmann::json const& state) const { return turn(state) == 0; }
  // What `seat` sees (0: a watcher): "phase", "prompt", "zones", "actions",
  // "info". Nobody sees what another seat holds hidden.
  virtual nlohmann::json render(nlohmann::json const& state, int seat) const = 0;
  // A legal action for `seat` when it is its turn.
  virtual nlohmann::json botAction(nlohmann::json const& state, int seat) const = 0;
};

// The race on a path board with snakes and ladders, 2 to 6 seats.
std::unique_ptr<GameRules> raceRules();
// The card game, 2 to 4 seats.
std::unique_ptr<GameRules> cardRules();
// The one-seat puzzle of glyph tiles on water.
std::unique_ptr<GameRules> puzzleRules();

}  // namespace talvoro::localservice
