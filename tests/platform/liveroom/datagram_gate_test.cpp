// Which verified datagrams the link takes: only its newest connection's,
// naming that connection's session, each once; and what it turns away is
// counted where a person reading the statistics would look.
#include "platform/liveroom/datagram_gate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/liveroom/wire.h"

namespace talvoro::liveroom::detail {
namespace {

Bytes const kKey(wire::kKeyBytes, 7);

std::string hello(std::uint32_t session, std::uint32_t counter) {
  return wire::sealHello({session, counter}, kKey).value();
}

TEST(DatagramGateTest, TakesOnlyTheNewestConnectionsOwnSessionOnce) {
  struct Datagram {
    int generation;  // of the connection it came in on
    std::uint32_t session;
    std::string bytes;
    bool taken;
  };
  struct Case {
    char const* name;
    std::vector<Datagram> datagrams;
    std::uint64_t good, replayed, foreign;
  };
  std::vector<Case> const cases = {
      {"in order", {{2, 9, hello(9, 1), true}, {2, 9, hello(9, 2), true}}, 2, 0, 0},
      {"a replay", {{2, 9, hello(9, 1), true}, {2, 9, hello(9, 1), false}}, 1, 1, 0},
      // Sealed with this room's key but naming another session.
      {"another session", {{2, 9, hello(8, 1), false}, {2, 9, hello(9, 1), true}}, 1, 0, 1},
      // From the connection before the newest: neither taken nor counted.
      {"an older connection", {{1, 9, hello(9, 1), false}}, 0, 0, 0},
  };
  for (auto const& c : cases) {
    DatagramGate gate;
    gate.restart(2);
    for (std::size_t i = 0; i < c.datagrams.size(); ++i) {
      auto const& d = c.datagrams[i];
      EXPECT_EQ(gate.admit(d.generation, d.session, d.bytes), d.taken) << c.name << ", datagram " << i;
    }
    LinkStats stats;
    gate.countInto(stats);
    EXPECT_EQ(stats.datagramsGood, c.good) << c.name;
    EXPECT_EQ(stats.datagramsReplayed, c.replayed) << c.name;
    EXPECT_EQ(stats.datagramsForeign, c.foreign) << c.name;
  }
}

TEST(DatagramGateTest, ANewConnectionStartsItsCountersAgainAndKeepsTheCounts) {
  DatagramGate gate;
  gate.restart(1);
  ASSERT_TRUE(gate.admit(1, 9, hello(9, 1)));
  ASSERT_TRUE(gate.admit(1, 9, hello(9, 2)));
  gate.restart(2);
  // The next connection's counter starts at 1 again: not a replay.
  EXPECT_TRUE(gate.admit(2, 4, hello(4, 1)));
  // The one before is over: what still comes on it is dropped.
  EXPECT_FALSE(gate.admit(1, 9, hello(9, 3)));
  LinkStats stats;
  gate.countInto(stats);
  EXPECT_EQ(stats.datagramsGood, 3u);
  EXPECT_EQ(stats.datagramsReplayed, 0u);
}

}  // namespace
}  // namespace talvoro::liveroom::detail
