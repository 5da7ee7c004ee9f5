// Merges a burst of notices of one kind (new notifications, new messages,
// turns at game tables) into one sentence, so a flood of events is told a
// few times instead of thousands. Plain and clock-free: callers pass the time.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace talvoro::app {

enum class NoticeKind : int { notification = 0, message = 1, turn = 2 };

struct MergedNotice {
  NoticeKind kind;
  std::string text;
};

// The first notice of a quiet spell is told at once and opens a window; the
// ones that follow within it are held and told as one sentence when it
// closes, which opens the next window. So each kind is told at most twice a
// window, however fast its events come.
class NoticeMerger {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit NoticeMerger(std::chrono::milliseconds window) : window(window) {}

  // A notice whose own sentence is `single`: the text to tell now, or
  // nothing when it is held for the window's end.
  std::optional<std::string> add(NoticeKind kind, std::string single, TimePoint now);
  // The held notices whose window has closed by `now`, one sentence a kind.
  std::vector<MergedNotice> due(TimePoint now);
  // When the next held notices fall due; nothing while none is held.
  std::optional<TimePoint> nextDue() const;

 private:
  // Only what the merged sentence needs is kept, however many are held.
  struct Spell {
    std::optional<TimePoint> closes;  // the open window's end
    std::size_t held = 0;
    std::string first;                // the first held one's sentence
    std::set<std::string> sentences;  // the different ones, for turns
  };
  std::chrono::milliseconds window;
  std::array<Spell, 3> spells;
};

// What `count` notices of one kind are told as, `first` being the first one's
// sentence and `different` how many different sentences they had: the one
// sentence when there is one (or, for turns, when all say the same), else
// "3 new notifications", "3 new messages" or "It's your turn in 3 games.".
std::string mergedText(NoticeKind kind, std::size_t count, std::string const& first, std::size_t different);

}  // namespace talvoro::app
