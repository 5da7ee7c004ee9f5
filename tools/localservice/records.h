// The records the areas of the local API make and read: moments, people and
// pondles as the API writes them.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace talvoro::localservice {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The wall clock every moment the service writes is read from: the machine's,
// unless a test lends its own, so that what the service stamps ages by the
// clock the test's views read.
std::chrono::system_clock::time_point wallNow();

// Lends `clock` to the service's stamps while the lease lives; the leases of
// one process nest, the newest one counting.
class WallClockLease {
 public:
  explicit WallClockLease(WallClock clock);
  ~WallClockLease();
  WallClockLease(WallClockLease const&) = delete;
  WallClockLease& operator=(WallClockLease const&) = delete;

 private:
  WallClock before;
};

// A moment as the API writes it: UTC, whole seconds, "Z" at the end.
std::string isoTime(std::chrono::system_clock::time_point when = wallNow());
// That many minutes before now, as the API writes it.
std::string minutesAgo(int minutes);

// The moment the demo's dates are written as of. The demo world is dated
// from the moment it is made: a date written as `kDemoWrittenAt` minus
// eleven months stands eleven months before now, on any day the service runs.
inline constexpr std::chrono::sys_seconds kDemoWrittenAt{std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} +
                                                         std::chrono::hours(12)};
// `written` ("2026-01-01T00:00:00Z", as of kDemoWrittenAt) moved to the same
// distance before now, as the API writes it.
std::string demoDate(std::string_view written);

// A person; `createdAt` when they joined, left out when empty.
nlohmann::json personRecord(std::string id, std::string username, std::string fullName,
                            std::optional<std::string> createdAt = std::nullopt);

// A pondle with the keys every list reads.
nlohmann::json pondleBasics(std::string publicId, nlohmann::json author, std::string title, int seconds,
                            std::string createdAt);
// A pondle record as the feeds answer it (without the caller's own state):
// published, public, open for comments, last changed when made.
nlohmann::json pondleRecord(std::string publicId, nlohmann::json author, std::string title, int seconds,
                            std::string createdAt);
// The record with none of the caller's own marks (bookmarked, saved, commented).
nlohmann::json unmarked(nlohmann::json pondle);

// The id of a record's author, empty when it has none.
std::string authorIdOf(nlohmann::json const& record);
// The public id of a pondle's bubble, empty when it is in none.
std::string bubbleIdOf(nlohmann::json const& pondle);
// All reactions a pondle counts.
double reactionTotal(nlohmann::json const& pondle);

}  // namespace talvoro::localservice
