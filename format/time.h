#pragma once
// Times, lengths and counts as the short English words a screen reader speaks.
// Every builder is a pure function: no state, no preferences, never fails.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvoro::format {

// A point of the system clock in whole microseconds since 1970-01-01 00:00:00 UTC.
using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;

inline constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads the service's ISO-8601 timestamps ("2025-03-05T14:30:00.5+02:00");
// no value for text without that shape.
std::optional<TimePoint> parseTimestamp(std::string_view text);

// "0:05", "12:34", "1:00:00".
std::string playbackTime(double seconds);

// "5 minutes ago", "in about 2 hours".
std::string relativeTime(TimePoint then, TimePoint now);

// Counts as shown and spoken: a count below 0 (which the service should
// never send) is 0, and every count is plain decimal digits.
std::string countDigits(std::int64_t count);

// "1 pondle", "0 pondles", "12 comments"; a count below 0 is 0.
std::string speakCount(std::int64_t count, std::string_view noun);

// "1 person", "7 people"; a count below 0 is 0.
std::string peopleCount(std::int64_t count);

// Local clock time today, "Yesterday", or month and day ("Mar 5").
std::string messageTime(TimePoint then, TimePoint now);

// Local clock time today, "tomorrow at 08:00", or "Mar 5 at 14:30".
std::string clockTime(TimePoint then, TimePoint now);

// "2025-03-05T14:30:00Z" (UTC, whole seconds).
std::string isoTimestamp(TimePoint t);

// "2025-03-05" in the local calendar.
std::string localDate(TimePoint t);

// "45s", "12m 5s", "2h 15m".
std::string shortDuration(double seconds);

// "3 minutes 20 seconds".
std::string spokenDuration(double seconds);

namespace detail {
// Days since 1970-01-01 of a proleptic Gregorian date; out-of-range months and
// days carry over (month 13 is January of the next year).
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);

// "0 minutes", "1 hour", "-1 days".
std::string plural(std::int64_t count, std::string_view one, std::string_view many);
}  // namespace detail

}  // namespace talvoro::format
