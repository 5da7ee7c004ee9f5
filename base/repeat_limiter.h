// Warnings that someone outside can make the program repeat as fast as they
// send: each kind from each source is let through at most once a period, and
// the one let through tells how many like it were held back since.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace talvoro {

class RepeatLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  struct Options {
    std::chrono::milliseconds period{std::chrono::minutes(1)};
    // Sources remembered at once; beyond them, new sources of a kind share
    // one count, so a peer naming ever new sources neither grows the table
    // nor gets more lines through.
    std::size_t maxSources = 256;
    std::function<Clock::time_point()> now;  // empty: the steady clock
  };

  RepeatLimiter() : RepeatLimiter(Options{}) {}
  explicit RepeatLimiter(Options options);

  // None when this one is held back (it is counted); otherwise how many of
  // the same kind and source were held back since the last let through.
  // Any thread.
  std::optional<std::uint64_t> admit(std::string_view kind, std::string_view source);

 private:
  struct Entry {
    std::optional<Clock::time_point> shown;  // when one was last let through
    std::uint64_t held = 0;
  };
  using Key = std::pair<std::string, std::string>;

  // The entry of that kind and source, made when new.
  Entry& slot(std::string_view kind, std::string_view source, Clock::time_point now);

  Options options;
  std::mutex lock;
  std::map<Key, Entry> entries;
};

}  // namespace talvoro
