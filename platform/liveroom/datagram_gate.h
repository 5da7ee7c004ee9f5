// Which verified datagrams from the room host a link takes: only those of
// its newest connection with datagrams, naming that connection's session,
// and each once (replay_window.h). What it turns away is counted for the
// link's statistics. Thread-safe: the datagram socket's thread asks, a
// connection's join restarts it, and anyone reads the counts.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/liveroom/liveroom.h"
#include "platform/liveroom/replay_window.h"

namespace talvoro::liveroom::detail {

class DatagramGate {
 public:
  // Datagrams from here on are connection `generation`'s, counted afresh
  // (the counts go on).
  void restart(int generation);
  // Whether a datagram that verified is taken: one of an older connection,
  // one naming another session, one without a counter or one taken before
  // (a replay) changes nothing heard.
  bool admit(int generation, std::uint32_t session, std::string_view datagram);
  // The datagram counts of the statistics, filled in.
  void countInto(LinkStats& stats) const;

 private:
  mutable std::mutex lock;
  ReplayWindow window;  // of the newest connection with datagrams
  int generation = 0;
  std::uint64_t foreign = 0;
};

}  // namespace talvoro::liveroom::detail
