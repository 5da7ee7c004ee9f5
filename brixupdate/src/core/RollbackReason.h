// Why an install attempt was put back: the closed list of reasons the
// installers write into the journal and the outcome file, with the one
// phrase each that completes a sentence for the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brixupdate {

enum class RollbackReason : std::int32_t {
  inUse = 0,            // "in-use"
  notWritable = 1,      // "not-writable"
  exited = 2,           // "exited"
  launchFailed = 3,     // "launch-failed"
  interrupted = 4,      // "interrupted"
  io = 5,               // "io"
  rejected = 6,         // "rejected"
  elevationFailed = 7,  // "elevation-failed"
};

// The code written into the journal ("in-use", "launch-failed", ...).
std::string_view toString(RollbackReason reason);
// The reason of a code, matched exactly; none for any other text.
std::optional<RollbackReason> parseRollbackReason(std::string_view code);
// A phrase in lower case without a full stop that says why, such as "the new
// version stopped while starting".
std::string_view phraseFor(RollbackReason reason);

// The detail of a roll-back that repaired an interrupted attempt.
inline constexpr char const kInterruptedDetail[] =
    "the update was interrupted before it finished and has been undone";

}  // namespace brixupdate
