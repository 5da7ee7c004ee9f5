// The update journal: the one durable record of an install attempt, written
// whole by both programs at every step, and its JSON text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brixupdate/src/core/Result.h"

namespace brixupdate {

// How far an attempt got.
enum class JournalState : std::int32_t {
  staged = 0,       // unpacked, waiting for the installer
  swapping = 1,     // the installer is moving files (the moves are the plan)
  swapped = 2,      // every move done; the new version must confirm
  confirmed = 3,    // the new version confirmed (terminal)
  rollingBack = 4,  // the installer is undoing the moves
  rolledBack = 5,   // the moves are undone (terminal)
};

// "staged", "swapping", ...; empty for a value outside the list.
std::string toString(JournalState state);
bool isTerminal(JournalState state);

// How an installation is laid out (see Workspace).
enum class Layout : std::int32_t { folder = 0, bundle = 1 };

// A folder a move starts from or goes to.
enum class Root : std::int32_t {
  target = 0,    // the installation
  stage = 1,     // the staged new tree
  backup = 2,    // this attempt's backup folder
  replaced = 3,  // staged entries set aside for preserved paths
};

// One planned rename of the entry `path` ("/"-separated) between two roots.
struct Move {
  Root from = Root::target;
  Root to = Root::target;
  std::string path;
  friend bool operator==(Move const&, Move const&) = default;
};

struct JournalOutcome {
  std::string result;
  std::string reason;
  std::string detail;
  friend bool operator==(JournalOutcome const&, JournalOutcome const&) = default;
};

struct RetryPolicy {
  std::int32_t retryAttempts = 20;
  std::chrono::milliseconds retryDelayMs{50};
  std::chrono::milliseconds retryMaxDelayMs{1000};
  friend bool operator==(RetryPolicy const&, RetryPolicy const&) = default;
};

struct Journal {
  std::string id;
  std::string app;
  std::string from;
  std::string to;
  JournalState state = JournalState::staged;
  Layout layout = Layout::folder;
  std::string executable;
  std::string package;
  std::vector<std::string> preserve;
  std::vector<std::string> relaunchArgs;
  std::string relaunchCwd;
  std::chrono::milliseconds exitMs{60000};
  std::chrono::milliseconds confirmMs{60000};
  RetryPolicy retry;
  std::vector<Move> moves;
  std::optional<JournalOutcome> outcome;
  bool reported = false;
  std::string lastError;
  friend bool operator==(Journal const&, Journal const&) = default;
};

// The journal's text: keys in their documented order, indent 2, one final
// line feed.
std::string toJson(Journal const& journal);
// Reads a journal's text; `io` with "the update journal is damaged: ..."
// for anything that is not a journal.
Result<Journal> parseJournal(std::string_view text);

}  // namespace brixupdate
