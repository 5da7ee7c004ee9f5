// Which of one connection's sealed datagrams to take. Each carries the
// counter its sender raises by one for every datagram it sends (wire.h);
// the receiver remembers the highest it took and which of the kWidth below
// it came, so that each is taken once, in any order the path gives them. A
// datagram seen before, or so far behind that the window cannot tell, is a
// replay: dropped and counted. Not thread-safe: its owner's lock guards it.
#pragma once

#include <bitset>
#include <cstdint>

namespace talvoro::liveroom {

class ReplayWindow {
 public:
  // Over two seconds of one sender's datagrams (a hundred a second at
  // most), a second of five speakers' as their host sends them on.
  static constexpr std::uint32_t kWidth = 256;

  enum class Verdict {
    newest,    // newer than any before: taken
    late,      // older than the newest but not seen yet: taken
    replayed,  // seen before, or too old to tell: dropped
  };

  struct Counts {
    std::uint64_t good = 0;      // taken in order
    std::uint64_t late = 0;      // taken out of order
    std::uint64_t lost = 0;      // skipped over and not (yet) come
    std::uint64_t replayed = 0;  // dropped
  };

  Verdict admit(std::uint32_t counter);
  // A new connection: its counter starts again at 1; the counts go on.
  void restart();
  Counts const& counts() const { return tally; }

 private:
  std::uint32_t highest = 0;
  // Bit i: the datagram `highest - i` was taken. No sender uses 0.
  std::bitset<kWidth> seen{1};
  Counts tally;
};

}  // namespace talvoro::liveroom
