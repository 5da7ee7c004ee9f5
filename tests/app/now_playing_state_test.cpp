// What the desktop's media controls are shown for each state of the player.
#include "app/now_playing.h"

#include <gtest/gtest.h>

namespace talvoro::app {
namespace {

NowPlayingFacts loaded(int state) {
  NowPlayingFacts f;
  f.loaded = true;
  f.state = state;
  f.position = 12.25;
  f.duration = 42.5;
  f.speed = 1.5f;
  f.pondleId = "p1";
  f.title = "Morning walk";
  f.artist = "Anna";
  return f;
}

TEST(NowPlayingStateTest, StatusRateAndAbilitiesFollowThePlayer) {
  struct Case {
    char const* name;
    NowPlayingFacts facts;
    char const* status;
    bool shown;  // metadata published
    bool can;    // play, pause, seek, next, previous
  };
  NowPlayingFacts nothing;
  nothing.speed = 1.25f;
  NowPlayingFacts idle = loaded(0);
  std::vector<Case> const cases = {
      {"nothing loaded", nothing, "Stopped", false, false},
      {"loaded but idle", idle, "Stopped", false, true},
      {"loading shows as paused", loaded(1), "Paused", true, true},
      {"playing", loaded(2), "Playing", true, true},
      {"paused", loaded(3), "Paused", true, true},
      {"finished shows as paused", loaded(4), "Paused", true, true},
      {"failed shows as paused", loaded(5), "Paused", true, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto const s = nowPlayingState(c.facts);
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.trackId.empty(), !c.shown);
    EXPECT_EQ(s.title, c.shown ? "Morning walk" : "");
    EXPECT_EQ(s.canPlay, c.can);
    EXPECT_EQ(s.canPause, c.can);
    EXPECT_EQ(s.canSeek, c.can);
    EXPECT_EQ(s.canGoNext, c.can);
    EXPECT_EQ(s.canGoPrevious, c.can);
    // The real speed in every state: the protocol forbids a rate of 0.
    EXPECT_EQ(s.rate, c.facts.speed);
  }
}

TEST(NowPlayingStateTest, TimesAreMicrosecondsAndTheTrackIsItsPondle) {
  auto const s = nowPlayingState(loaded(2));
  EXPECT_EQ(s.lengthUs, 42'500'000);
  EXPECT_EQ(s.positionUs, 12'250'000);
  EXPECT_EQ(s.trackId, "/org/talvoro/pondle/pp1");
  EXPECT_EQ(s.artist, "Anna");
}

TEST(NowPlayingStateTest, TextThatIsNotUtf8IsPublishedEmpty) {
  struct Case {
    std::string text;
    std::string published;
  };
  for (Case const& c : {Case{"Caf\xC3\xA9", "Caf\xC3\xA9"}, Case{"Caf\xE9", ""}, Case{"\xC0\xAF", ""},
                        Case{"cut \xE2\x82", ""}, Case{"\xED\xA0\x80", ""},
                        Case{"\xF4\x90\x80\x80", ""}, Case{"\xF0\x9F\x8E\xB5 song", "\xF0\x9F\x8E\xB5 song"}, Case{"", ""}}) {
    SCOPED_TRACE(c.text);
    auto facts = loaded(2);
    facts.title = c.text;
    facts.artist = c.text;
    auto const s = nowPlayingState(facts);
    EXPECT_EQ(s.title, c.published);
    EXPECT_EQ(s.artist, c.published);
  }
}

TEST(NowPlayingStateTest, AnyPondleIdGivesAValidDistinctObjectPath) {
  EXPECT_EQ(trackIdOf("abc-123"), "/org/talvoro/pondle/pabc_2d123");
  EXPECT_EQ(trackIdOf(""), "/org/talvoro/pondle/p");
  EXPECT_EQ(trackIdOf("a/b"), "/org/talvoro/pondle/pa_2fb");
  // "_" itself is escaped, so "a_2d" and "a-" stay apart.
  EXPECT_NE(trackIdOf("a_2d"), trackIdOf("a-"));
  EXPECT_EQ(trackIdOf("\xC3\xA9"), "/org/talvoro/pondle/p_c3_a9");
}

}  // namespace
}  // namespace talvoro::app
