// A remote track's jitter buffer against scripted arrivals, played every
// 10 ms on a moved clock: clumps are spread out instead of dropped, missing
// frames are recovered or concealed, the delay follows the jitter both ways,
// and a quiet track stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/liveroom/jitter_buffer.h"

namespace talvoro::liveroom {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Kind = JitterBuffer::Step::Kind;

auto const kStart = std::chrono::steady_clock::time_point{} + 1h;

struct Played {
  milliseconds at;
  Kind kind;
  std::string packet;
};

// Frame n is sent at n * 10 ms; `arrival` says when it comes (none: lost).
// Frames are speech (never left out) unless `quiet`.
// Plays every 10 ms until `until` and returns what was played, when.
std::vector<Played> play(JitterBuffer& buffer, int frames, std::function<std::optional<milliseconds>(int)> const& arrival,
                         milliseconds until, std::uint32_t first = 0,
                         std::function<bool(int)> const& carriesPrevious = [](int) { return true; },
                         bool quiet = false) {
  std::multimap<milliseconds, int> arrivals;
  for (int n = 0; n < frames; ++n)
    if (auto at = arrival(n)) arrivals.emplace(*at, n);
  std::vector<Played> out;
  auto next = arrivals.begin();
  for (milliseconds now = 0ms; now <= until; now += 1ms) {
    for (; next != arrivals.end() && next->first <= now; ++next)
      buffer.push(first + static_cast<std::uint32_t>(next->second), std::to_string(next->second), kStart + now,
                  carriesPrevious(next->second), quiet);
    if (now.count() % 10 != 0) continue;
    while (auto step = buffer.next(kStart + now)) out.push_back({now, step->kind, step->packet});
  }
  return out;
}

int count(std::vector<Played> const& played, Kind kind) {
  return static_cast<int>(std::count_if(played.begin(), played.end(), [&](auto const& p) { return p.kind == kind; }));
}

// The same up to the last frame played: a track that ends is concealed a
// little longer before it is quiet.
int countWithin(std::vector<Played> const& played, Kind kind) {
  auto last = std::find_if(played.rbegin(), played.rend(), [](auto const& p) { return p.kind == Kind::play; });
  return static_cast<int>(std::count_if(played.begin(), last.base(), [&](auto const& p) { return p.kind == kind; }));
}

// How long after it was sent frame n played; none when it did not.
std::optional<milliseconds> delayOf(std::vector<Played> const& played, int n) {
  for (auto const& p : played)
    if (p.kind == Kind::play && p.packet == std::to_string(n)) return p.at - milliseconds(n * 10);
  return std::nullopt;
}

TEST(JitterBufferTest, ASteadyTrackPlaysEveryFrameInOrderAtTheShortestDelay) {
  JitterBuffer buffer;
  // Quiet frames: the buffer may shorten itself once it learnt the path.
  auto const played =
      play(buffer, 200, [](int n) { return milliseconds(n * 10 + 3); }, 2300ms, 0, [](int) { return true; }, true);
  EXPECT_GE(count(played, Kind::play), 197);
  EXPECT_LE(count(played, Kind::conceal), 10) << "only after the last frame, until the track is quiet";
  for (std::size_t i = 1; i < played.size(); ++i) {
    if (played[i].kind == Kind::play && played[i - 1].kind == Kind::play) {
      EXPECT_LT(std::stoi(played[i - 1].packet), std::stoi(played[i].packet)) << "in order";
    }
  }
  // A frame of redundancy beyond no jitter at all.
  EXPECT_LE(buffer.target(), 15ms);
  // Two frames' hold (and 3 of arrival) from the first frame on, played in
  // steps of 10 ms: nothing more is held while the path is learnt.
  EXPECT_LE(*delayOf(played, 0), 30ms);
  EXPECT_LE(*delayOf(played, 199), 30ms);

  JitterBuffer plain;
  play(plain, 100, [](int n) { return milliseconds(n * 10 + 3); }, 1300ms, 0, [](int) { return false; });
  EXPECT_EQ(plain.target(), JitterBuffer::kShortest) << "frames without redundancy: nothing to wait for";
  EXPECT_TRUE(buffer.idle()) << "a track that stopped went quiet";
}

TEST(JitterBufferTest, AClumpIsSpreadOutOneFrameEvery10msInsteadOfDropped) {
  // A stream held for 300 ms gives 30 frames at once, as a TCP stream after
  // a retransmission does; a 10-frame queue dropped two thirds of them.
  JitterBuffer buffer;
  auto const played = play(
      buffer, 100, [](int n) { return n >= 20 && n < 50 ? milliseconds(500) : milliseconds(n * 10 + 2); }, 2000ms);
  EXPECT_GE(count(played, Kind::play), 97) << "at most a few left out to shorten the buffer again";
  // One play a tick, never a burst.
  for (std::size_t i = 1; i < played.size(); ++i) EXPECT_GT(played[i].at, played[i - 1].at);
  EXPECT_GT(buffer.target(), 250ms) << "the buffer learnt the stall";
}

TEST(JitterBufferTest, MissingFramesAreRecoveredFromTheNextOrConcealed) {
  struct Case {
    char const* name;
    std::vector<int> lost;
    int recovered;
    int concealed;
  };
  std::vector<Case> const cases = {
      {"one lost: the next one's redundancy carries it", {30}, 1, 0},
      {"two in a row: the first is concealed, the second recovered", {30, 31}, 1, 1},
      {"every tenth", {10, 20, 30, 40, 50, 60, 70, 80}, 8, 0},
  };
  for (auto const& c : cases) {
    JitterBuffer buffer;
    auto const played = play(
        buffer, 100,
        [&](int n) -> std::optional<milliseconds> {
          if (std::find(c.lost.begin(), c.lost.end(), n) != c.lost.end()) return std::nullopt;
          return milliseconds(n * 10 + 1);
        },
        1200ms);
    EXPECT_EQ(count(played, Kind::recover), c.recovered) << c.name;
    EXPECT_EQ(countWithin(played, Kind::conceal), c.concealed) << c.name;
    EXPECT_EQ(count(played, Kind::play), 100 - static_cast<int>(c.lost.size())) << c.name;
    EXPECT_EQ(buffer.counts().recovered, static_cast<std::uint64_t>(c.recovered)) << c.name;
  }
}

TEST(JitterBufferTest, AFrameIsRecoveredOnlyFromANextOneThatCarriesIt) {
  // The music coder's packets carry no redundancy: a recovery from one
  // would be a concealment counted as a rebuilt frame.
  JitterBuffer buffer;
  auto const played = play(
      buffer, 100, [](int n) -> std::optional<milliseconds> {
        if (n == 10 || n == 30) return std::nullopt;
        return milliseconds(n * 10 + 1);
      },
      1200ms, 0, [](int n) { return n != 31; });
  EXPECT_EQ(countWithin(played, Kind::recover), 1);
  EXPECT_EQ(countWithin(played, Kind::conceal), 1);
  EXPECT_EQ(buffer.counts().concealed - 10, 1u) << "the tail after the last frame aside";
}

TEST(JitterBufferTest, TheDelayFollowsTheJitterUpAndBackDown) {
  // 30 ms of jitter for four seconds, frames reordered by it, then none.
  std::mt19937 random(5);
  std::vector<milliseconds> jitter(1000);
  for (auto& j : jitter) j = milliseconds(std::uniform_int_distribution<int>(0, 29)(random));
  JitterBuffer buffer;
  auto const played = play(
      buffer, 1000, [&](int n) { return milliseconds(n * 10 + 2) + (n < 400 ? jitter[n] : 0ms); }, 10100ms, 0,
      [](int) { return true; }, true);
  int late = static_cast<int>(buffer.counts().late);
  EXPECT_LE(late + countWithin(played, Kind::conceal), 12) << "at most about one frame in fifty lost to jitter";
  // The jitter, the frame of redundancy and the margin, in steps of 10 ms.
  EXPECT_GE(*delayOf(played, 300), 40ms);
  EXPECT_LE(*delayOf(played, 300), 70ms);
  // Three seconds after the jitter ended it is forgotten, and the buffer
  // shrank back by leaving frames out (as many as it grew past its start):
  // the redundancy frame is left.
  EXPECT_LE(*delayOf(played, 990), 30ms);
  EXPECT_GE(buffer.counts().skipped, 1u);
  EXPECT_GE(buffer.counts().stretched, 1u);
}

TEST(JitterBufferTest, AQueueThatDrainedIsForgottenQuicklyAndJitterIsNot) {
  // Quiet frames, as most of a voice's are between its words.
  std::mt19937 random(7);
  std::vector<int> jitter(1000);
  for (auto& j : jitter) j = std::uniform_int_distribution<int>(0, 29)(random);
  struct Case {
    char const* name;
    std::function<milliseconds(int)> arrival;
    int frame;  // whose delay is looked at
    milliseconds longest;
    milliseconds shortest;
    int lost;  // frames late or concealed after the first second, at most
  };
  std::vector<Case> const cases = {
      // A path that queues 8 ms more a frame for a second, up to 800 ms,
      // then drains it in 800 ms more (frames 5 ms apart): holding the
      // 800 ms for the three seconds learnt, and giving it back at 10 ms a
      // tenth of a second, cost eleven seconds of delay for one of overload.
      {"a queue of 800 ms, drained: gone within seconds",
       [](int n) {
         int const queued = n < 100 ? 0 : n < 200 ? 8 * (n - 100) : n < 360 ? 800 - 5 * (n - 200) : 0;
         return milliseconds(n * 10 + 2 + queued);
       },
       800, 50ms, 0ms, 200},
      {"jitter that goes on stays covered", [&](int n) { return milliseconds(n * 10 + 2 + jitter[n]); }, 800, 70ms,
       30ms, 10},
  };
  for (auto const& c : cases) {
    JitterBuffer buffer;
    auto const played = play(buffer, 1000, [&](int n) { return c.arrival(n); }, 11000ms, 0, [](int) { return true; }, true);
    auto const delay = delayOf(played, c.frame);
    ASSERT_TRUE(delay) << c.name;
    EXPECT_LE(*delay, c.longest) << c.name;
    EXPECT_GE(*delay, c.shortest) << c.name;
    auto const last = std::find_if(played.rbegin(), played.rend(), [](auto const& p) { return p.kind == Kind::play; });
    int const madeUp = static_cast<int>(std::count_if(played.begin(), last.base(), [](auto const& p) {
      return p.at >= 1000ms && p.kind == Kind::conceal;
    }));
    EXPECT_LE(madeUp + static_cast<int>(buffer.counts().late), c.lost) << c.name;
    // The queue's own cost aside, nothing made up once it was gone.
    if (c.lost > 10) {
      EXPECT_EQ(std::count_if(played.begin(), last.base(),
                              [](auto const& p) { return p.at >= 3700ms && p.kind == Kind::conceal; }),
                0)
          << c.name;
    }
  }
}

TEST(JitterBufferTest, OnlyQuietFramesAreLeftOutToShortenTheBuffer) {
  // A stall of 100 ms grows the buffer; three seconds on it is forgotten
  // and the path needs less.
  for (bool quiet : {false, true}) {
    JitterBuffer buffer;
    play(buffer, 500, [](int n) { return milliseconds(n >= 10 && n < 20 ? 201 : n * 10 + 1); }, 5100ms, 0,
         [](int) { return false; }, quiet);
    EXPECT_EQ(buffer.counts().skipped > 0, quiet) << "quiet " << quiet;
  }
}

TEST(JitterBufferTest, AStallGrowsTheBufferByOneFrameNotByAllItHeldBack) {
  // Frames 100..104 held for 50 ms and given at once, as a busy machine
  // that did not run the sender for a while does: a lasting 50 ms more
  // would be paid by every frame after it for seconds.
  JitterBuffer buffer;
  auto const played = play(
      buffer, 300, [](int n) { return n >= 100 && n < 105 ? milliseconds(1051) : milliseconds(n * 10 + 1); },
      2100ms, 0, [](int) { return false; }, true);
  EXPECT_EQ(buffer.counts().stretched, 1u);
  EXPECT_LE(*delayOf(played, 150), *delayOf(played, 50) + 10ms);
  EXPECT_EQ(buffer.counts().late, 4u) << "frames 100..103 missed their time, 104 plays";
}

TEST(JitterBufferTest, TheFirstFramesComingLateAreNotLearntAsTheDelay) {
  // The first five frames come 6 ms later than those after them, as the
  // first packets of a start do (each hop's first costs more). Quiet
  // frames: the buffer may shorten itself to what it learnt.
  JitterBuffer buffer;
  auto const played = play(buffer, 200, [](int n) { return milliseconds(n * 10 + (n < 5 ? 7 : 1)); }, 2200ms, 0,
                           [](int) { return true; }, true);
  // No jitter at all after them: the frame of redundancy and the margin.
  EXPECT_EQ(buffer.target(), 13ms);
  EXPECT_LE(*delayOf(played, 150), 20ms);
  EXPECT_EQ(countWithin(played, Kind::conceal), 0) << "nothing made up for the early frames";
}

TEST(JitterBufferTest, ATrackStartingTwoFramesADatagramSettlesAtAFrameAndTheMargin) {
  // A sender starts with two frames a datagram: frame 2k waits for 2k + 1
  // and both come 1 ms after 2k + 1 was made. Held for the first one's
  // arrival and a frame plus the margin, and shortened by whole frames, the
  // buffer settles where the first of each pair plays 3 ms after it came;
  // held for two frames at the start, it kept 7 ms more for good (the band
  // it may stray in is wider), and speech on a clean path went 10 ms late.
  JitterBuffer buffer;
  auto const played = play(buffer, 300, [](int n) { return milliseconds((n | 1) * 10 + 1); }, 3200ms, 0,
                           [](int) { return false; }, true);
  EXPECT_EQ(countWithin(played, Kind::conceal), 0);
  EXPECT_EQ(buffer.counts().late, 0u);
  // Played on 10 ms ticks: due 14 ms after it was made, it plays at 20.
  for (int n : {150, 151, 250, 251}) EXPECT_LE(*delayOf(played, n), 20ms) << n;
}

TEST(JitterBufferTest, AQuietTrackStopsAndStartsAgainWhenFramesCome) {
  JitterBuffer buffer;
  // Frames 0..49, nothing for a second (muted), then 150..199.
  auto const played = play(
      buffer, 200, [](int n) -> std::optional<milliseconds> {
        if (n >= 50 && n < 150) return std::nullopt;
        return milliseconds(n * 10 + 4);
      },
      2300ms);
  EXPECT_EQ(count(played, Kind::play), 100);
  EXPECT_LE(countWithin(played, Kind::conceal) + countWithin(played, Kind::recover), 10)
      << "concealed a whole second of silence";
  // A start is where the delay changes for free: the learnt one, not the
  // one held while learning.
  EXPECT_LE(*delayOf(played, 150), *delayOf(played, 49));
  EXPECT_LE(*delayOf(played, 150), 20ms);
}

TEST(JitterBufferTest, SequenceNumbersWrapAndAFarJumpStartsAfresh) {
  JitterBuffer wraps;
  auto const across = play(wraps, 100, [](int n) { return milliseconds(n * 10 + 1); }, 1100ms, 0xffffffd0u);
  EXPECT_EQ(count(across, Kind::play), 100);

  JitterBuffer jumps;
  // A sender that started again numbers from 1: frames from there play.
  for (int n = 0; n < 10; ++n) jumps.push(5000 + n, "old", kStart + milliseconds(n * 10));
  for (int n = 0; n < 10; ++n) jumps.push(1 + n, "new", kStart + 100ms + milliseconds(n * 10));
  int fresh = 0;
  for (auto now = 0ms; now < 400ms; now += 10ms)
    while (auto step = jumps.next(kStart + now)) fresh += step->packet == "new";
  EXPECT_EQ(fresh, 10);
}

TEST(JitterBufferTest, FramesHeldAreBounded) {
  JitterBuffer buffer;
  // Frames a sender claims far ahead are not all kept.
  for (std::uint32_t n = 0; n < 5000; ++n) buffer.push(n, "x", kStart);
  int steps = 0;
  while (buffer.next(kStart + 10min) && steps < 100000) ++steps;
  EXPECT_LE(steps, static_cast<int>(JitterBuffer::kHeld) + 20);
}

}  // namespace
}  // namespace talvoro::liveroom
