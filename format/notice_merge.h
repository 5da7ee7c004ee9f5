// Merges a burst of notices of one kind (new notifications, new messages,
// turns at game tables, hangout chat lines, raised hands) into one sentence,
// so a flood of events is told a few times instead of thousands. Plain and
// clock-free: callers pass the time and wake when nextDue() says.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace talvoro::format {

// Notices of one kind that follow the first this soon are told together.
inline constexpr std::chrono::milliseconds kNoticeWindow{2000};
// A hand raised again this soon after the same person's last raise is not
// told: raising and lowering over and over is told once.
inline constexpr std::chrono::milliseconds kRepeatQuiet{30000};

enum class NoticeKind : int { notification = 0, message = 1, turn = 2, chat = 3, hand = 4 };
inline constexpr std::size_t kNoticeKinds = 5;

struct SpokenNotice {
  NoticeKind kind = NoticeKind::notification;
  std::string text;      // told when it comes alone: "Ana: hi", "Bo raised their hand."
  std::string fromId;    // whom it is from, to tell people apart; empty when unknown
  std::string fromName;  // how they are named in a merged sentence
};

struct MergedNotice {
  NoticeKind kind;
  std::string text;
};

// What a burst of held notices of one kind comes to.
struct HeldNotices {
  std::size_t count = 0;
  std::string first;               // the first one's sentence
  std::size_t different = 0;       // how many different sentences (turns)
  std::string from;                // the one sender's name when all came from one
  std::vector<std::string> names;  // the first few people's names (hands)
  std::size_t people = 0;          // how many different people (hands)
};

// The first notice of a quiet spell is told at once and opens a window; the
// ones that follow within it are held and told as one sentence when it
// closes, which opens the next window. So each kind is told at most twice a
// window, however fast its events come. A raised hand is also dropped while
// its person raised one within kRepeatQuiet before.
class NoticeMerger {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit NoticeMerger(std::chrono::milliseconds window = kNoticeWindow,
                        std::chrono::milliseconds repeatQuiet = kRepeatQuiet)
      : window(window), repeatQuiet(repeatQuiet) {}

  // The text to tell now, or nothing when the notice is held for the
  // window's end or dropped.
  std::optional<std::string> add(SpokenNotice notice, TimePoint now);
  std::optional<std::string> add(NoticeKind kind, std::string single, TimePoint now) {
    return add(SpokenNotice{kind, std::move(single), {}, {}}, now);
  }
  // The held notices whose window has closed by `now`, one sentence a kind.
  std::vector<MergedNotice> due(TimePoint now);
  // When the next held notices fall due; nothing while none is held.
  std::optional<TimePoint> nextDue() const;

 private:
  // Only what the merged sentence needs is kept, however many are held.
  struct Spell {
    std::optional<TimePoint> closes;  // the open window's end
    HeldNotices held;
    std::string fromId;              // the first held one's sender
    bool oneSender = true;           // every held one came from fromId
    std::set<std::string> sentences;  // the different ones, for turns
    std::set<std::string> people;     // the different people, for hands
  };
  bool repeatedHand(SpokenNotice const& notice, TimePoint now);
  void hold(Spell& spell, SpokenNotice notice);

  std::chrono::milliseconds window;
  std::chrono::milliseconds repeatQuiet;
  std::array<Spell, kNoticeKinds> spells;
  // Each person's last raised hand; stale entries go as the map grows.
  std::map<std::string, TimePoint> lastRaised;
  std::size_t pruneAt = 64;
};

// The sentence for held notices of one kind: the one sentence when there is
// one (or, for turns, when all say the same), else "3 new notifications",
// "3 new messages from Ana Ferreira", "3 new messages", "It's your turn in 3
// games.", "3 new chat messages from Ana", "3 new chat messages", "Bo and Cy
// raised their hands." or "5 people raised their hands.".
std::string mergedText(NoticeKind kind, HeldNotices const& held);

}  // namespace talvoro::format
