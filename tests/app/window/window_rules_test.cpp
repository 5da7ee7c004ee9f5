#include "app/window/window_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace talvoro::app {
namespace {

TEST(CountLabel, CountsOfOneOrMoreAreShownAndOthersLeaveTheBareLabel) {
  struct Case {
    std::int64_t count;
    char const* expected;
  } const cases[] = {
      {0, "Notifications"},
      {-4, "Notifications"},
      {1, "Notifications (1)"},  // no singular form
      {12345, "Notifications (12345)"},  // no digit grouping
  };
  for (auto const& c : cases) EXPECT_EQ(countLabel("Notifications", c.count), c.expected) << c.count;
}

TEST(LiveUpdates, FirstAttemptIsSilentAndOffIsShownOnlyWhileSignedIn) {
  struct Case {
    LiveState state;
    bool wasLive;
    bool signedIn;
    char const* expected;
  } const cases[] = {
      {LiveState::connecting, false, true, ""},
      {LiveState::connecting, true, true, "Live updates reconnecting\u2026"},
      {LiveState::connected, false, false, "Live updates on"},
      {LiveState::disconnected, true, true, "Live updates off"},
      {LiveState::disconnected, true, false, ""},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(liveUpdatesText(c.state, c.wasLive, c.signedIn), c.expected);
  }
}

TEST(HangoutLabels, TabAndStatusFollowTheSession) {
  struct Case {
    HangoutView hangout;
    std::int64_t live;
    char const* tab;
    char const* status;
  } const cases[] = {
      {{}, 0, "Hangouts", ""},
      {{}, 3, "Hangouts (3)", ""},
      // While joining the live count is not shown.
      {{HangoutPhase::connecting, "Jazz"}, 3, "Hangout: Jazz", "Joining Jazz\u2026"},
      {{HangoutPhase::reconnecting, "Jazz"}, 0, "Hangout: Jazz", "Reconnecting to Jazz\u2026"},
      {{HangoutPhase::connected, "Jazz", true, true, false, true}, 0, "Hangout: Jazz",
       "In Jazz, muted, extra sources on"},
      {{HangoutPhase::connected, "Jazz", true, false, false, false}, 0, "Hangout: Jazz", "In Jazz, microphone on"},
      // On the stage a raised hand is not mentioned; in the audience it is.
      {{HangoutPhase::connected, "Jazz", true, false, true, false}, 0, "Hangout: Jazz", "In Jazz, microphone on"},
      {{HangoutPhase::connected, "Jazz", false, true, true, false}, 0, "Hangout: Jazz", "In Jazz, hand raised"},
      {{HangoutPhase::connected, "Jazz", false, false, false, true}, 0, "Hangout: Jazz", "In Jazz, extra sources on"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(hangoutTabLabel(c.hangout, c.live), c.tab);
    EXPECT_EQ(hangoutStatusText(c.hangout), c.status);
  }
}

TEST(SummaryCounts, AbsentMembersCountZeroAndNegativesClamp) {
  auto const full = countsOf(2, 5, 2, 1, 4);
  EXPECT_EQ(full.liveHangouts, 2);
  EXPECT_EQ(full.notifications, 5);
  EXPECT_EQ(full.messages, 3);  // unread messages plus invitations
  EXPECT_EQ(full.followRequests, 4);

  auto const sparse = countsOf(-1, std::nullopt, std::nullopt, 2, std::nullopt);
  EXPECT_EQ(sparse.liveHangouts, 0);
  EXPECT_EQ(sparse.notifications, 0);
  EXPECT_EQ(sparse.messages, 2);
  EXPECT_EQ(sparse.followRequests, 0);

  // A sum past the range must not wrap to a negative (and so hidden) count.
  auto constexpr top = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(countsOf(0, 0, top, top, 0).messages, top);
}

TEST(SummaryCounts, PersonalCountsNeedTheUserSignedInAtBothEnds) {
  EXPECT_TRUE(appliesPersonalCounts(true, true));
  EXPECT_FALSE(appliesPersonalCounts(true, false));  // signed out mid-request
  EXPECT_FALSE(appliesPersonalCounts(false, true));  // asked while signed out
}

TEST(ShowOrHideKey, HidesOnlyTheWindowInFront) {
  struct Case {
    bool shown;
    bool iconized;
    bool active;
    bool shows;
  } const cases[] = {
      {true, false, true, false},  // in front: hidden
      {true, false, false, true},  // behind another window: brought forward, not hidden
      {true, true, true, true},    // iconized, though the toolkit still calls it active
      {false, false, false, true},
      {false, false, true, true},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(showsOnToggle(c.shown, c.iconized, c.active), c.shows) << c.shown << c.iconized << c.active;
  }
}

}  // namespace
}  // namespace talvoro::app
