// When others' comings and goings are told: the quiet period after
// connecting, the spacing of presence earcons, departures that settle only
// after a moment away, and arrivals held until their person is named.
#include "hangout/presence.h"

#include <gtest/gtest.h>

namespace talvoro::hangout {
namespace {

using namespace std::chrono_literals;
using TimePoint = Presence::TimePoint;

TimePoint at(std::chrono::milliseconds since) { return TimePoint(100s) + since; }

TEST(Presence, OthersAreToldOnlyWhileConnectedAndAfterTheQuietPeriod) {
  struct Case {
    bool connected;
    std::chrono::milliseconds since;
    bool told;
  };
  Case const cases[] = {
      {true, 0ms, false}, {true, 4999ms, false}, {true, 5000ms, true}, {true, 60000ms, true},
      {false, 60000ms, false},  // reconnecting: silent whatever the time
  };
  Presence presence;
  presence.connected(at(0ms));
  for (auto const& c : cases) {
    SCOPED_TRACE(c.since.count());
    EXPECT_EQ(presence.told(c.connected, at(c.since)), c.told);
  }
}

TEST(Presence, EarconsAreSpacedFromTheLastOnePlayed) {
  Presence presence;
  EXPECT_TRUE(presence.soundDue(at(0ms)));
  EXPECT_FALSE(presence.soundDue(at(1199ms)));
  EXPECT_TRUE(presence.soundDue(at(1200ms)));
  // A refused earcon doesn't move the spacing on.
  EXPECT_FALSE(presence.soundDue(at(2000ms)));
  EXPECT_TRUE(presence.soundDue(at(2400ms)));
}

TEST(Presence, DeparturesSettleAfterTwoSecondsInIdentityOrder) {
  Presence presence;
  EXPECT_TRUE(presence.depart("b", at(0ms)));
  EXPECT_FALSE(presence.depart("b", at(500ms)));  // departing already: the first time stands
  EXPECT_TRUE(presence.depart("a", at(100ms)));
  EXPECT_TRUE(presence.depart("c", at(0ms)));
  EXPECT_TRUE(presence.back("c"));
  EXPECT_FALSE(presence.back("c"));
  EXPECT_TRUE(presence.settled(at(1999ms)).empty());
  EXPECT_EQ(presence.settled(at(2100ms)), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(presence.isDeparting("a"));
  EXPECT_TRUE(presence.settled(at(10000ms)).empty());
}

TEST(Presence, HeldArrivalsAreTakenOnceEachInTheirOrder) {
  Presence presence;
  presence.hold("z");
  presence.hold("a");
  presence.hold("z");
  presence.hold("m");
  auto const named = [](std::string const& identity) { return identity != "m"; };
  EXPECT_EQ(presence.takeHeld(named), (std::vector<std::string>{"z", "a"}));
  EXPECT_EQ(presence.takeHeld(named), std::vector<std::string>{});
  EXPECT_EQ(presence.takeHeld([](std::string const&) { return true; }), std::vector<std::string>{"m"});
  presence.hold("q");
  presence.depart("q", at(0ms));
  presence.clear();
  EXPECT_FALSE(presence.isDeparting("q"));
  EXPECT_TRUE(presence.takeHeld([](std::string const&) { return true; }).empty());
}

}  // namespace
}  // namespace talvoro::hangout
