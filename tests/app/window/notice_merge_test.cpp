/*
 * Drives NoticeMerger with made-up times and checks which sentences come out and when. Teller
 * feeds notices in through add, wakes the merger through tick or runUntil, and writes each
 * sentence told as a line with its time in milliseconds. The first notice of a kind is told at
 * once and opens a window; later ones of that kind are held until the window ends and then told as
 * one sentence. No test sleeps, since the merger takes the time as an argument.
 */
#include "app/window/notice_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using Kind = NoticeKind;

constexpr auto kWindow = 2000ms;

// What was told and when, as "1500 text" lines.
class Teller {
 public:
  void add(std::chrono::milliseconds at, Kind kind, std::string const& text, int times = 1) {
    for (int i = 0; i < times; ++i) {
      // add returns a text only when the notice is to be told now; an empty result means it is
      // held for a later due call.
      if (auto now = merger.add(kind, text, start + at)) told.push_back(line(at, *now));
    }
  }
  void tick(std::chrono::milliseconds at) {
    for (auto const& notice : merger.due(start + at)) told.push_back(line(at, notice.text));
  }
  // Runs the clock to `until`, waking whenever something falls due.
  void runUntil(std::chrono::milliseconds until) {
    // nextDue is empty once nothing is held, which ends the loop. Each tick must tell what was
    // due, or the same time would come back for ever.
    while (auto next = merger.nextDue()) {
      auto const at = std::chrono::duration_cast<std::chrono::milliseconds>(*next - start);
      if (at > until) break;
      tick(at);
    }
  }

  NoticeMerger merger{kWindow};
  NoticeMerger::TimePoint const start{std::chrono::hours(1)};
  std::vector<std::string> told;

 private:
  static std::string line(std::chrono::milliseconds at, std::string const& text) {
    return std::to_string(at.count()) + " " + text;
  }
};

TEST(NoticeMergeTest, AFloodIsToldAtOnceThenOnceMerged) {
  Teller t;
  t.add(0ms, Kind::notification, "New notification", 10000);
  EXPECT_EQ(t.told, std::vector<std::string>{"0 New notification"});
  // One of the 10000 was told at once and 9999 are held, so a wake-up is due exactly one window
  // after the first.
  EXPECT_EQ(t.merger.nextDue(), t.start + kWindow);
  t.tick(1999ms);
  EXPECT_EQ(t.told.size(), 1u);
  t.tick(2000ms);
  t.tick(4000ms);  // nothing held: the window just closes
  t.add(4100ms, Kind::notification, "New notification");
  EXPECT_EQ(t.told, (std::vector<std::string>{"0 New notification", "2000 9999 new notifications",
                                               "4100 New notification"}));
  // The notice at 4100 was told at once and nothing is held behind it, so there is no time to wake
  // for.
  EXPECT_FALSE(t.merger.nextDue());
}

TEST(NoticeMergeTest, EachKindIsMergedApart) {
  Teller t;
  t.add(0ms, Kind::notification, "New notification");
  t.add(0ms, Kind::message, "Ada: hi");
  t.add(10ms, Kind::message, "Bo: yo");
  t.add(20ms, Kind::message, "Cy: ok");
  t.add(30ms, Kind::turn, "It's your turn in Chess.");
  t.add(40ms, Kind::notification, "New notification");
  t.runUntil(10s);
  // At 2000 the single held notification keeps its own text, while the two held messages become a
  // count. The notification comes first although the messages were held earlier.
  EXPECT_EQ(t.told, (std::vector<std::string>{"0 New notification", "0 Ada: hi", "30 It's your turn in Chess.",
                                               "2000 New notification", "2000 2 new messages"}));
}

TEST(NoticeMergeTest, MergedSentences) {
  struct Case {
    Kind kind;
    std::vector<std::string> singles;
    // Messages and notifications are counted one by one, but turns are counted by distinct text:
    // three turn notices with two different texts give "2 games".
    std::string text;
  } const cases[] = {
      {Kind::notification, {"New notification", "New notification", "New notification"}, "3 new notifications"},
      {Kind::message, {"Bo sent a voice message"}, "Bo sent a voice message"},
      {Kind::message, {"Ada: hi", "Ada: hi"}, "2 new messages"},  // two messages, even alike
      {Kind::turn, {"It's your turn in Chess.", "It's your turn in Chess."}, "It's your turn in Chess."},
      {Kind::turn,
       {"It's your turn in Chess.", "It's your turn in a game.", "It's your turn in Chess."},
       "It's your turn in 2 games."},
  };
  for (auto const& c : cases) {
    // Held behind a first one told at once, then told together.
    Teller t;
    t.add(0ms, c.kind, "first");
    for (auto const& single : c.singles) t.add(10ms, c.kind, single);
    t.tick(kWindow);
    EXPECT_EQ(t.told, (std::vector<std::string>{"0 first", "2000 " + c.text})) << c.text;
  }
}

TEST(NoticeMergeTest, AStreamIsToldOnceAWindow) {
  Teller t;
  for (int ms = 0; ms < 10000; ms += 100) {
    // The clock runs before the add, so the message at 2000 misses the sentence told at 2000 and
    // goes into the next one. That leaves 100 to 1900 ms, 19 messages, for the first merge and 20
    // for each later one.
    t.runUntil(std::chrono::milliseconds(ms));
    t.add(std::chrono::milliseconds(ms), Kind::message, "Ada: hi");
  }
  t.runUntil(20s);
  // At once, then at 2, 4, 6, 8 and 10 s: all 100 messages in six sentences.
  EXPECT_EQ(t.told, (std::vector<std::string>{"0 Ada: hi", "2000 19 new messages", "4000 20 new messages",
                                               "6000 20 new messages", "8000 20 new messages",
                                               "10000 20 new messages"}));
}

}  // namespace
}  // namespace talvoro::app
