// The user moderating another person of the hangout they are in. None checks
// the permissions (the views ask the roster first); a success changes
// nothing here: the service's events bring the new stage, hand and role
// values. A failure is said.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/sequence_checker.h"
#include "hangout/hangout_link.h"
#include "hangout/moderation_calls.h"

namespace talvoro::hangout {

class Moderation {
 public:
  explicit Moderation(HangoutLink link) : link(link) {}

  void bringToStage(std::string const& identity);
  void lowerHand(std::string const& identity);
  void moveToAudience(std::string const& identity);
  void setRole(std::string const& identity, std::string const& role);
  void kick(std::string const& identity);
  void ban(std::string const& identity, std::optional<std::int64_t> minutes);

 private:
  void act(ModerationCall call);

  HangoutLink link;
  TALVORO_SEQUENCE_CHECKER(sequence);  // the GUI thread
};

}  // namespace talvoro::hangout
