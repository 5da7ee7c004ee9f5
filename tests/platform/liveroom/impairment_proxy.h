// A proxy on 127.0.0.1 between rooms and their room host that makes the path
// as bad as a real one (this machine has no netem): loss, delay, jitter
// (which reorders datagrams, as on a real path), and a bandwidth with a
// bounded queue, each direction on its own; and, as someone on the path
// would, datagrams replayed. TCP and UDP listen on one port
// number, as the room host does. A TCP stream never loses or reorders bytes:
// a segment "lost" holds it, and everything behind it, for a retransmission
// time. Every queue is bounded: datagrams past it are dropped, and a TCP
// side past it is not read until it drains.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace talvoro::liveroom::testing {

class ImpairmentProxy {
 public:
  struct Path {
    double loss = 0;                   // share of datagrams (TCP: segments) lost
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds jitter{0};  // each held a further uniform [0, jitter)
    std::int64_t bitsPerSecond = 0;       // 0: as fast as the machine
    std::chrono::milliseconds retransmit{200};  // Linux' shortest retransmission time
    std::size_t queueBytes = 64 * 1024;
    // Every replayEvery-th datagram is followed by a copy, byte for byte,
    // of the one that went replayAfter before it (0: none replayed).
    int replayEvery = 0;
    std::chrono::milliseconds replayAfter{0};
  };
  struct Options {
    int targetPort = 0;  // the room host's, on 127.0.0.1
    Path up;             // towards the host
    Path down;           // from the host
    std::uint32_t seed = 1;
  };
  struct Counts {
    std::uint64_t datagrams = 0;  // UDP, both ways, before loss
    std::uint64_t lost = 0;       // UDP lost by chance
    std::uint64_t overflowed = 0;  // UDP dropped at a full queue
    std::uint64_t segmentsHeld = 0;  // TCP segments that waited for a retransmission
    std::uint64_t replayed = 0;      // UDP copies of older datagrams sent again
  };

  explicit ImpairmentProxy(Options options);
  ~ImpairmentProxy();
  ImpairmentProxy(ImpairmentProxy const&) = delete;
  ImpairmentProxy& operator=(ImpairmentProxy const&) = delete;

  int port() const;
  std::string url() const;  // "ws://127.0.0.1:<port>/rtc"
  void setPaths(Path up, Path down);
  // The network changed under everyone: every TCP connection goes silent
  // without a close (nothing more is carried either way), and the next
  // datagram of each client reaches the host from a new port.
  void changeNetwork();
  Counts counts() const;

  struct State;

 private:
  std::shared_ptr<State> state;
};

}  // namespace talvoro::liveroom::testing
