#include "base/repeat_limiter.h"

#include <iterator>

namespace talvoro {

namespace {
// The source every new source counts as while the table is full.
constexpr std::string_view kOthers = "\x01others";
}  // namespace

RepeatLimiter::RepeatLimiter(Options options_) : options(std::move(options_)) {
  if (!options.now) options.now = [] { return Clock::now(); };
}

std::optional<std::uint64_t> RepeatLimiter::admit(std::string_view kind, std::string_view source) {
  auto const now = options.now();
  std::lock_guard guard(lock);
  Entry& entry = slot(kind, source, now);
  if (entry.shown && now - *entry.shown < options.period) {
    ++entry.held;
    return std::nullopt;
  }
  entry.shown = now;
  return std::exchange(entry.held, 0);
}

RepeatLimiter::Entry& RepeatLimiter::slot(std::string_view kind, std::string_view source, Clock::time_point now) {
  Key key{std::string(kind), std::string(source)};
  if (auto it = entries.find(key); it != entries.end()) return it->second;
  if (entries.size() >= options.maxSources) {
    // Entries past their period with nothing held back tell nothing more.
    for (auto it = entries.begin(); it != entries.end();)
      it = it->second.held == 0 && now - *it->second.shown >= options.period ? entries.erase(it) : std::next(it);
  }
  if (entries.size() >= options.maxSources) key.second = kOthers;
  return entries[std::move(key)];
}

}  // namespace talvoro
