/*
 * Drives the notice merger with made-up times and checks which sentences come out and when. The
 * first notice of a kind is told at once and opens a window of two seconds; later ones of that
 * kind are held and told as one sentence when it ends, which opens the next window. Teller passes
 * notices and clock times to the merger and logs what it gives back. No real clock runs, so a test
 * must move time forward itself before adding a later notice, or held sentences come out late.
 */
#include "format/notice_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvoro::format {
namespace {

using namespace std::chrono_literals;
using Kind = NoticeKind;

constexpr auto kWindow = 2000ms;

// What was told and when, as "1500 text" lines.
class Teller {
 public:
  // Notices added this way carry no sender id or name, so merged messages are counted without
  // saying who they are from.
  void add(std::chrono::milliseconds at, Kind kind, std::string const& text, int times = 1) {
    for (int i = 0; i < times; ++i) add(at, SpokenNotice{kind, text, {}, {}});
  }
  void add(std::chrono::milliseconds at, SpokenNotice const& notice) {
    // An empty result means the merger has kept the notice for the end of the window.
    if (auto now = merger.add(notice, start + at)) told.push_back(line(at, *now));
  }
  void tick(std::chrono::milliseconds at) {
    for (auto const& notice : merger.due(start + at)) told.push_back(line(at, notice.text));
  }
  // Runs the clock to `until`, waking whenever something falls due.
  void runUntil(std::chrono::milliseconds until) {
    // The loop ends because a tick hands over what was held, after which nextDue is empty until
    // another notice is held. Something due exactly at until is still told.
    while (auto next = merger.nextDue()) {
      auto const at = std::chrono::duration_cast<std::chrono::milliseconds>(*next - start);
      if (at > until) break;
      tick(at);
    }
  }

  NoticeMerger merger{kWindow};
  // Logged times are counted from this point, so the hour itself does not show in the expected
  // lines.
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
  // 9999 notices are held, so the end of the window is a time to wake at.
  EXPECT_EQ(t.merger.nextDue(), t.start + kWindow);
  t.tick(1999ms);
  EXPECT_EQ(t.told.size(), 1u);
  t.tick(2000ms);
  t.tick(4000ms);  // nothing held: the window just closes
  t.add(4100ms, Kind::notification, "New notification");
  EXPECT_EQ(t.told, (std::vector<std::string>{"0 New notification", "2000 9999 new notifications",
                                               "4100 New notification"}));
  // The notice at 4100 ms opened a window, but with nothing held there is nothing to wake for.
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
  // Both held kinds fall due at 2000 ms and come out of a single tick, notification first. A lone
  // held notice keeps its own text; two messages become a count.
  t.runUntil(10s);
  EXPECT_EQ(t.told, (std::vector<std::string>{"0 New notification", "0 Ada: hi", "30 It's your turn in Chess.",
                                               "2000 New notification", "2000 2 new messages"}));
}

SpokenNotice from(Kind kind, std::string id, std::string name, std::string text) {
  return SpokenNotice{kind, std::move(text), std::move(id), std::move(name)};
}

SpokenNotice hand(std::string id, std::string name) {
  // Built before name is moved into the notice, since the moved-from string can no longer be
  // relied on.
  std::string text = name + " raised their hand.";
  return SpokenNotice{Kind::hand, std::move(text), std::move(id), std::move(name)};
}

TEST(NoticeMergeTest, MergedSentences) {
  // held is what waits in the window, and text the one sentence it must become. Messages count
  // repeats, and name the sender if the notices share one id. Turns and hands count distinct ones:
  // three turns over two texts give 2 games, and four raises by Bo and Cy give two names. Up to
  // three people are named; four become a number.
  struct Case {
    Kind kind;
    std::vector<SpokenNotice> held;
    std::string text;
  } const cases[] = {
      {Kind::notification,
       {{Kind::notification, "New notification", {}, {}}, {Kind::notification, "New notification", {}, {}},
        {Kind::notification, "New notification", {}, {}}},
       "3 new notifications"},
      {Kind::message, {from(Kind::message, "u-bo", "Bo", "Bo sent a voice message")}, "Bo sent a voice message"},
      {Kind::message, {{Kind::message, "New message", {}, {}}, {Kind::message, "New message", {}, {}}}, "2 new messages"},
      {Kind::message,
       {from(Kind::message, "u-ana", "Ana Ferreira", "Ana Ferreira: hi"),
        from(Kind::message, "u-ana", "Ana Ferreira", "Ana Ferreira: hi")},
       "2 new messages from Ana Ferreira"},  // two messages, even alike
      // Two people of one name are still two senders.
      {Kind::message,
       {from(Kind::message, "u-ana", "Ana", "Ana: hi"), from(Kind::message, "u-ana2", "Ana", "Ana: hi")},
       "2 new messages"},
      // A message without a known sender (a system line) is nobody's.
      {Kind::message, {from(Kind::message, "u-ana", "Ana", "Ana: hi"), {Kind::message, "Ana left", {}, {}}}, "2 new messages"},
      {Kind::message, {{Kind::message, "Ana left", {}, {}}, {Kind::message, "Bo left", {}, {}}}, "2 new messages"},
      {Kind::turn, {{Kind::turn, "It's your turn in Chess.", {}, {}}, {Kind::turn, "It's your turn in Chess.", {}, {}}},
       "It's your turn in Chess."},
      {Kind::turn,
       {{Kind::turn, "It's your turn in Chess.", {}, {}}, {Kind::turn, "It's your turn in a game.", {}, {}},
        {Kind::turn, "It's your turn in Chess.", {}, {}}},
       "It's your turn in 2 games."},
      {Kind::chat, {from(Kind::chat, "u-ana", "Ana", "Ana: hi")}, "Ana: hi"},
      {Kind::chat,
       {from(Kind::chat, "u-ana", "Ana", "Ana: hi"), from(Kind::chat, "u-ana", "Ana", "Ana: yo"),
        from(Kind::chat, "u-ana", "Ana", "Ana: ok")},
       "3 new chat messages from Ana"},
      {Kind::chat, {from(Kind::chat, "u-ana", "Ana", "Ana: hi"), from(Kind::chat, "u-bo", "Bo", "Bo: yo")},
       "2 new chat messages"},
      {Kind::hand, {hand("u-bo", "Bo")}, "Bo raised their hand."},
      {Kind::hand, {hand("u-bo", "Bo"), hand("u-cy", "Cy")}, "Bo and Cy raised their hands."},
      {Kind::hand, {hand("u-bo", "Bo"), hand("u-cy", "Cy"), hand("u-di", "Di")}, "Bo, Cy and Di raised their hands."},
      {Kind::hand, {hand("u-bo", "Bo"), hand("u-cy", "Cy"), hand("u-di", "Di"), hand("u-ed", "Ed")},
       "4 people raised their hands."},
      // One person raising and lowering over and over is one hand.
      {Kind::hand, {hand("u-bo", "Bo"), hand("u-bo", "Bo"), hand("u-bo", "Bo")}, "Bo raised their hand."},
      {Kind::hand, {hand("u-bo", "Bo"), hand("u-cy", "Cy"), hand("u-bo", "Bo"), hand("u-cy", "Cy")},
       "Bo and Cy raised their hands."},
  };
  for (auto const& c : cases) {
    // Held behind a first one told at once, then told together.
    Teller t;
    // The id u-first matches none of the held ones, so a held hand is not taken for a repeat of
    // the one already told.
    t.add(0ms, SpokenNotice{c.kind, "first", "u-first", "First"});
    for (auto const& notice : c.held) t.add(10ms, notice);
    t.tick(kWindow);
    EXPECT_EQ(t.told, (std::vector<std::string>{"0 first", "2000 " + c.text})) << c.text;
  }
}

TEST(NoticeMergeTest, AStreamIsToldOnceAWindow) {
  Teller t;
  for (int ms = 0; ms < 10000; ms += 100) {
    // Time runs first, so at 2000 ms the window is told before the new message joins the next one.
    // The messages from 100 to 1900 ms make the 19, and later windows hold 20.
    t.runUntil(std::chrono::milliseconds(ms));
    t.add(std::chrono::milliseconds(ms), Kind::message, "Ada: hi");
  }
  t.runUntil(20s);
  // At once, then at 2, 4, 6, 8 and 10 s: all 100 messages in six sentences.
  EXPECT_EQ(t.told, (std::vector<std::string>{"0 Ada: hi", "2000 19 new messages", "4000 20 new messages",
                                               "6000 20 new messages", "8000 20 new messages",
                                               "10000 20 new messages"}));
}

// A flood of raises from one person is told once, however long it lasts;
// the same person's hand after a quiet spell is told again.
TEST(NoticeMergeTest, OnePersonRaisingOverAndOverIsToldOnce) {
  Teller t;
  // Raises come 50 ms apart, the last at 59950 ms. A repeat within the same spell is dropped, not
  // held, so no window ends with a sentence for it.
  for (int ms = 0; ms < 60000; ms += 50) {
    t.runUntil(std::chrono::milliseconds(ms));
    t.add(std::chrono::milliseconds(ms), hand("u-bo", "Bo"));
  }
  t.runUntil(100s);
  EXPECT_EQ(t.told, std::vector<std::string>{"0 Bo raised their hand."});
  t.add(100s, hand("u-bo", "Bo"));  // 40 s after the last raise
  // Bo's raise has just opened a new window, so Cy's waits until 102000 ms.
  t.add(100s, hand("u-cy", "Cy"));
  t.runUntil(200s);
  EXPECT_EQ(t.told, (std::vector<std::string>{"0 Bo raised their hand.", "100000 Bo raised their hand.",
                                               "102000 Cy raised their hand."}));
}

// Many people raising once each: the first at once, the rest counted, and
// the map of raises does not keep everyone for ever.
TEST(NoticeMergeTest, ManyPeopleRaisingAreCounted) {
  Teller t;
  for (int i = 0; i < 5000; ++i) t.add(0ms, hand("u-" + std::to_string(i), "P" + std::to_string(i)));
  t.runUntil(10s);
  EXPECT_EQ(t.told, (std::vector<std::string>{"0 P0 raised their hand.", "2000 4999 people raised their hands."}));
  // Long after, each is a new raise again.
  for (int i = 0; i < 3; ++i) t.add(60s, hand("u-" + std::to_string(i), "P" + std::to_string(i)));
  t.runUntil(70s);
  // P0 was told at once at 60 s, which leaves two people to name when the window ends.
  EXPECT_EQ(t.told.back(), "62000 P1 and P2 raised their hands.");
}

}  // namespace
}  // namespace talvoro::format
