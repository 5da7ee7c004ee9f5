// Which verified datagrams a link takes (datagram_gate.h).
#include "platform/liveroom/datagram_gate.h"

#include "platform/liveroom/wire.h"

namespace talvoro::liveroom::detail {

void DatagramGate::restart(int value) {
  // One lock covers both changes, so admit cannot judge a datagram of the new connection against
  // the window as the old one left it.
  std::lock_guard guard(lock);
  window.restart();
  generation = value;
}

bool DatagramGate::admit(int from, std::uint32_t session, std::string_view datagram) {
  std::lock_guard guard(lock);
  // Tested first, so that leftovers of an older connection are neither counted as foreign nor mark
  // counters as taken in the new window.
  if (from != generation) return false;
  if (wire::sessionOf(datagram) != session) {
    ++foreign;
    return false;
  }
  auto const counter = wire::counterOf(datagram);
  return counter && window.admit(*counter) != ReplayWindow::Verdict::replayed;
}

void DatagramGate::countInto(LinkStats& stats) const {
  std::lock_guard guard(lock);
  auto const& counts = window.counts();
  stats.datagramsGood = counts.good;
  stats.datagramsLate = counts.late;
  stats.datagramsLost = counts.lost;
  stats.datagramsReplayed = counts.replayed;
  stats.datagramsForeign = foreign;
}

}  // namespace talvoro::liveroom::detail
