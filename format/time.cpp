/*
 * Parses service timestamps and words times, durations and counts for display and speech.
 * parseTimestamp turns text into a UTC time point by way of daysFromCivil, and the other functions
 * start from time points or seconds. messageTime, clockTime and localDate go through localFields
 * and so depend on the system's time zone, while isoTimestamp writes UTC. The current time is
 * passed in by the caller, so a result can be repeated for the same pair of points and zone.
 */
#include "format/time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "format/numbers.h"

namespace talvoro::format {

namespace detail {

// Counts days from 1 January 1970 in the Gregorian calendar, with negative results before it.
// Years are taken to begin in March, so the leap day falls at the end and needs no special case.
// For 1970-01-01 the year becomes 1969, the era 4 and the day of the era 135,080; 4 * 146,097 +
// 135,080 - 719,468 is 0.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  // Division cuts towards zero, so negative years are moved down by 399 first. Year -1 thus falls
  // in era -1, and the year of the era stays between 0 and 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

std::string plural(std::int64_t count, std::string_view one, std::string_view many) {
  std::string out = std::to_string(count);
  out += ' ';
  out += count == 1 ? one : many;
  return out;
}

}  // namespace detail

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The caller must have checked that these positions exist and hold digits.
std::int64_t digits(std::string_view text, std::size_t from, std::size_t count) {
  std::int64_t value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// Whole seconds of a time point, rounded towards the past.
std::time_t toTimeT(TimePoint t) {
  return static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
}

std::tm localFields(TimePoint t) {
  std::tm fields{};
  const std::time_t seconds = toTimeT(t);
  // A failed conversion may leave the fields half written, so they are cleared again.
  if (localtime_r(&seconds, &fields) == nullptr) fields = std::tm{};
  return fields;
}

bool sameDay(const std::tm& a, const std::tm& b) {
  // The day of the year alone would match the same day in other years.
  return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

// The local day `shift` days from `now`: the calendar fields with the day of the
// month moved, daylight saving left to the system, normalised by mktime.
std::tm shiftedDay(const std::tm& now, int shift) {
  std::tm day = now;
  day.tm_mday += shift;
  day.tm_isdst = -1;
  // This also recomputes tm_yday, which sameDay compares; changing tm_mday alone would leave the
  // old day there.
  std::mktime(&day);
  return day;
}

std::string monthName(const std::tm& fields) {
  const int month = fields.tm_mon >= 0 && fields.tm_mon < 12 ? fields.tm_mon : 0;
  return kMonths[month];
}

std::string clockOf(const std::tm& fields) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", fields.tm_hour, fields.tm_min);
  return buffer;
}

std::string monthDay(const std::tm& fields) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s %d", monthName(fields).c_str(), fields.tm_mday);
  return buffer;
}

// (now - then) in seconds; computed without overflowing for any pair of points.
double secondsBetween(TimePoint then, TimePoint now) {
  const std::int64_t a = now.time_since_epoch().count();
  const std::int64_t b = then.time_since_epoch().count();
  std::int64_t diff = 0;
  if (__builtin_sub_overflow(a, b, &diff)) {
    // Converting before subtracting loses some precision but can't overflow. The counts are
    // microseconds, hence the divisor.
    return (static_cast<double>(a) - static_cast<double>(b)) / 1'000'000.0;
  }
  return static_cast<double>(diff) / 1'000'000.0;
}

std::int64_t wholeSecondsDown(double seconds) {
  if (std::isnan(seconds) || seconds < 0) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  const double down = std::floor(seconds);
  // Converting a double of 2^63 or more to a 64-bit integer is undefined, so it is capped first.
  // The largest integer itself has no exact double, which is why the limit is 2^63.
  if (down >= kLimit) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(down);
}

}  // namespace

std::optional<TimePoint> parseTimestamp(std::string_view text) {
  // "2024-01-02T03:04:05" has 19 characters; with that many present, the fixed positions below can
  // be read without further length checks.
  if (text.size() < 19) return std::nullopt;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u}) {
    if (!isDigit(text[i])) return std::nullopt;
  }
  if (text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') return std::nullopt;
  if (text[10] != 'T' && text[10] != ' ') return std::nullopt;

  const std::int64_t year = digits(text, 0, 4);
  const std::int64_t month = digits(text, 5, 2);
  const std::int64_t day = digits(text, 8, 2);
  const std::int64_t hours = digits(text, 11, 2);
  const std::int64_t minutes = digits(text, 14, 2);
  const std::int64_t seconds = digits(text, 17, 2);

  std::size_t pos = 19;
  std::int64_t fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    // The first digit is worth 100,000 microseconds, so ".25" gives 200,000 + 50,000. After six
    // digits the worth is 0, and further digits are read but add nothing.
    std::int64_t worth = 100'000;
    while (pos < text.size() && isDigit(text[pos])) {
      fraction += (text[pos] - '0') * worth;
      worth /= 10;
      ++pos;
    }
  }

  std::int64_t offset = 0;
  // Without a sign here, as with "Z" or no suffix, the offset stays 0 and the time is taken as
  // UTC.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const bool plus = text[pos] == '+';
    if (text.size() - pos < 3 || !isDigit(text[pos + 1]) || !isDigit(text[pos + 2])) {
      return std::nullopt;
    }
    const std::int64_t offsetHours = digits(text, pos + 1, 2);
    std::size_t p = pos + 3;
    // The colon and the minutes are optional: "+05:30", "+0530" and "+05" are all accepted.
    if (p < text.size() && text[p] == ':') ++p;
    std::int64_t offsetMinutes = 0;
    if (text.size() - p >= 2 && isDigit(text[p])) {
      offsetMinutes = isDigit(text[p + 1]) ? digits(text, p, 2) : digits(text, p, 1);
    }
    // The sign is turned round because the offset is taken away to reach UTC: 12:00 at +02:00 adds
    // -7,200 seconds and becomes 10:00.
    offset = (offsetHours * 3600 + offsetMinutes * 60) * (plus ? -1 : 1);
  }

  const std::int64_t days = detail::daysFromCivil(year, month, day);
  const std::int64_t total = days * 86'400 + hours * 3'600 + minutes * 60 + seconds + offset;
  return TimePoint{std::chrono::microseconds{total * 1'000'000 + fraction}};
}

std::string playbackTime(double seconds) {
  // Fractions are cut, not rounded, and negative or NaN input becomes 0. 59.9 gives "0:59".
  const std::int64_t whole = wholeSecondsDown(seconds);
  char buffer[64];
  // Hours appear from 3,600 seconds on: 3,599 is "59:59" and 3,600 is "1:00:00".
  if (whole < 3600) {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                  static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
  }
  return buffer;
}

std::string relativeTime(TimePoint then, TimePoint now) {
  const double d = secondsBetween(then, now);
  // The wording is chosen from the distance alone; the direction is added at the end.
  const double magnitude = std::fabs(d);
  std::string words;
  if (magnitude < 30) {
    words = "less than a minute";
  } else {
    // From here on the limits are in minutes: 1,440 is one day, 2,520 is 42 hours, 43,200 is 30
    // days and 86,400 is 60 days. The branches run from small to large, so each needs just its
    // upper limit.
    const std::int64_t m = detail::roundCount(magnitude / 60);
    if (m < 2) {
      words = "1 minute";
    } else if (m < 45) {
      words = detail::plural(m, "minute", "minutes");
    } else if (m < 90) {
      words = "about 1 hour";
    } else if (m < 1'440) {
      words = "about " + detail::plural(detail::roundCount(m / 60.0), "hour", "hours");
    } else if (m < 2'520) {
      words = "1 day";
    } else if (m < 43'200) {
      words = detail::plural(detail::roundCount(m / 1'440.0), "day", "days");
    } else if (m < 86'400) {
      words = "about " + detail::plural(detail::roundCount(m / 43'200.0), "month", "months");
    } else {
      // Counts whole months of 30 days, cut down. 400 days make 13 months, or one year and 1 left
      // over: "about 1 year".
      const std::int64_t months = m / 43'200;
      if (months <= 11) {
        words = detail::plural(months, "month", "months");
      } else {
        const std::int64_t years = months / 12;
        const std::int64_t rest = months % 12;
        if (rest <= 2) {
          words = "about " + detail::plural(years, "year", "years");
        } else if (rest <= 8) {
          words = "over " + detail::plural(years, "year", "years");
        } else {
          // With 9 to 11 months left over the next year is named: 700 days make 23 months, so
          // "almost 2 years".
          words = "almost " + detail::plural(years + 1, "year", "years");
        }
      }
    }
  }
  // Equal points count as past and give "less than a minute ago".
  return d < 0 ? "in " + words : words + " ago";
}

std::string countDigits(std::int64_t count) { return std::to_string(std::max<std::int64_t>(count, 0)); }

std::string speakCount(std::int64_t count, std::string_view noun) {
  count = std::max<std::int64_t>(count, 0);
  std::string out = std::to_string(count);
  out += ' ';
  out += noun;
  // The plural is formed with a plain "s", so the noun must be a singular that takes one. Zero is
  // plural: "0 comments".
  if (count != 1) out += 's';
  return out;
}

std::string peopleCount(std::int64_t count) {
  count = std::max<std::int64_t>(count, 0);
  if (count == 1) return "1 person";
  return std::to_string(count) + " people";
}

std::string messageTime(TimePoint then, TimePoint now) {
  const std::tm thenFields = localFields(then);
  const std::tm nowFields = localFields(now);
  if (sameDay(thenFields, nowFields)) return clockOf(thenFields);
  // Calendar days count here, not 24 hours: a message from 23:50 read at 00:10 is already
  // "Yesterday". Anything else, future days included, shows month and day without the year.
  if (sameDay(thenFields, shiftedDay(nowFields, -1))) return "Yesterday";
  return monthDay(thenFields);
}

std::string clockTime(TimePoint then, TimePoint now) {
  const std::tm thenFields = localFields(then);
  const std::tm nowFields = localFields(now);
  const std::string clock = clockOf(thenFields);
  if (sameDay(thenFields, nowFields)) return clock;
  // The mirror of messageTime for times ahead: the next calendar day is named, and the clock is
  // kept in each form.
  if (sameDay(thenFields, shiftedDay(nowFields, 1))) return "tomorrow at " + clock;
  return monthDay(thenFields) + " at " + clock;
}

std::string isoTimestamp(TimePoint t) {
  std::tm fields{};
  const std::time_t seconds = toTimeT(t);
  if (gmtime_r(&seconds, &fields) == nullptr) fields = std::tm{};
  char buffer[64];
  // tm_year counts from 1900 and tm_mon from 0. Fractions of a second are already gone, rounded
  // towards the past.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", fields.tm_year + 1900,
                fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  return buffer;
}

std::string localDate(TimePoint t) {
  const std::tm fields = localFields(t);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", fields.tm_year + 1900, fields.tm_mon + 1,
                fields.tm_mday);
  return buffer;
}

std::string shortDuration(double seconds) {
  // Rounding to whole seconds comes before the split, so a part can't show as 60: 125 seconds are
  // "2m 5s".
  const std::int64_t s = detail::roundSeconds(seconds);
  if (s < 60) return std::to_string(s) + "s";
  if (s < 3600) return std::to_string(s / 60) + "m " + std::to_string(s % 60) + "s";
  // From an hour on the seconds are left out: 3,725 gives "1h 2m".
  return std::to_string(s / 3600) + "h " + std::to_string(s / 60 % 60) + "m";
}

std::string spokenDuration(double seconds) {
  const std::int64_t s = detail::roundSeconds(seconds);
  std::string minutes;
  // There is no hour unit here, so 3,600 seconds are "60 minutes". Between 60 and 119 seconds the
  // whole part is 1, hence the singular.
  if (s >= 60) minutes = std::to_string(s / 60) + (s < 120 ? " minute" : " minutes");
  const std::int64_t rest = s % 60;
  // Zero seconds are left out after whole minutes but kept when they stand alone, so a length of 0
  // says "0 seconds" and not nothing.
  if (rest == 0 && !minutes.empty()) return minutes;
  std::string out = minutes.empty() ? std::string{} : minutes + " ";
  out += std::to_string(rest) + (rest == 1 ? " second" : " seconds");
  return out;
}

}  // namespace talvoro::format
