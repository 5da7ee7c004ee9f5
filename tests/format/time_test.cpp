/*
 * Checks how moments, distances, counts and durations become text, mostly through tables of inputs
 * and expected words. Timestamps are built from microsecond or second counts around one base
 * moment, so an expected value can be checked by plain arithmetic. Parsing, distances and
 * durations do not depend on the machine's time zone, while the calendar tests run in a fixture
 * that first sets a zone with daylight saving. Each table loop names its current row in a trace,
 * so a failure tells which input broke.
 */
#include "format/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <string>

namespace talvoro::format {
namespace {

constexpr std::int64_t kSecond = 1'000'000;
// 2025-03-05T14:30:00Z
constexpr std::int64_t kBase = 1'741'185'000 * kSecond;

TimePoint at(std::int64_t micros) { return TimePoint{std::chrono::microseconds{micros}}; }
TimePoint atSeconds(std::int64_t seconds) { return at(seconds * kSecond); }

// Local-time builders are checked in a zone with daylight saving.
class LocalTime : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. The variable belongs to the whole process and is not
  // put back, so tests that run later in this program see Berlin time too.
  static void SetUpTestSuite() {
    setenv("TZ", "Europe/Berlin", 1);
    // The C library reads TZ again here; without the call, local conversions may keep a zone they
    // loaded earlier.
    tzset();
  }
};

TEST(ParseTimestamp, ReadsTheShapesTheServiceSends) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> micros;
  };
  // An offset is subtracted to reach UTC: 16:30 at +02:00 is 14:30Z, and 14:30 at -0130 is 16:00Z,
  // hence 5400 seconds more. Fraction digits past the sixth are cut, not rounded. Month and day
  // overflow rolls forward, while a wrong separator, a missing time or a one-digit offset hour
  // gives no value.
  const Case cases[] = {
      {"2025-03-05T14:30:00Z", kBase},
      {"2025-03-05 14:30:00", kBase},
      {"2025-03-05T14:30:00.000000+00:00", kBase},
      {"2025-03-05T16:30:00+02:00", kBase},
      {"2025-03-05T14:30:00.5Z", kBase + 500'000},
      {"2025-03-05T14:30:00.1234567Z", kBase + 123'456},
      {"2025-03-05T14:30:00.", kBase},
      {"2025-03-05T14:30:00-0130", kBase + 5'400 * kSecond},
      {"2025-03-05T14:30:00+05", kBase - 5 * 3'600 * kSecond},
      {"2025-03-05T14:30:00+05:3", kBase - 5 * 3'600 * kSecond},      // one minute digit left: 0
      {"2025-03-05T14:30:00+053x", kBase - (5 * 3'600 + 180) * kSecond},  // a lone minute digit
      {"2025-03-05T14:30:00+05:30 trailing", kBase - (5 * 3'600 + 1'800) * kSecond},
      {"2025-13-01T00:00:00Z", 1'767'225'600 * kSecond},  // month 13 is January next year
      {"2025-02-31T00:00:00Z", 1'740'960'000 * kSecond},  // 31 February is 3 March
      {"1969-12-31T23:59:59Z", -kSecond},
      {"2025-03-05T14:30:00+5", std::nullopt},
      {"2025-03-05T14:30:00+0a", std::nullopt},
      {"2025-03-05T14:30:00-", std::nullopt},
      {"2025-03-05", std::nullopt},
      {"2025/03/05T14:30:00Z", std::nullopt},
      {"2025-03-05X14:30:00Z", std::nullopt},
      {"2025-03-05T14-30:00Z", std::nullopt},
      {"２025-03-05T14:30:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseTimestamp(c.text);
    // Stops the test on a mismatch. Past this line both sides hold a value or neither does, so
    // reading c.micros below is sound whenever parsed is set.
    ASSERT_EQ(parsed.has_value(), c.micros.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->time_since_epoch().count(), *c.micros);
    }
  }
}

TEST(IsoTimestamp, WritesUtcWholeSeconds) {
  EXPECT_EQ(isoTimestamp(at(kBase + 999'999)), "2025-03-05T14:30:00Z");
  // One microsecond before 1970 must round down to the earlier second; cutting toward zero would
  // give 1970-01-01T00:00:00Z.
  EXPECT_EQ(isoTimestamp(at(-1)), "1969-12-31T23:59:59Z");
  // The round trip is exact because kBase has no fraction of a second to lose.
  EXPECT_EQ(*parseTimestamp(isoTimestamp(at(kBase))), at(kBase));
}

TEST(PlaybackTime, MinutesAndHoursWithColons) {
  const double inf = std::numeric_limits<double>::infinity();
  // Seconds are cut, so 59.9 stays 0:59, and negative or NaN input shows as zero. 43389 is 12 *
  // 3600 + 3 * 60 + 9. The largest 64-bit count, 9223372036854775807 seconds, leaves 1807 seconds
  // after its whole hours, which is 30:07.
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {-3, "0:00"},       {std::nan(""), "0:00"}, {-inf, "0:00"},   {5, "0:05"},
      {59.9, "0:59"},     {754, "12:34"},         {3'599.99, "59:59"}, {3'600, "1:00:00"},
      {43'389, "12:03:09"}, {360'000, "100:00:00"},
      // Far beyond the 64-bit range the whole seconds saturate.
      {1e300, "2562047788015215:30:07"}, {inf, "2562047788015215:30:07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(playbackTime(c.seconds), c.text);
  }
}

TEST(RelativeTime, WordsTheDistanceBothWays) {
  constexpr std::int64_t kDay = 86'400;
  // Seconds round to the nearest minute before the words are chosen: 89 gives 1 minute and 90
  // gives 2. The rows sit on both sides of each change of wording, for example 59 days with
  // "about" and 60 days without. A distance of zero counts as past.
  const struct {
    std::int64_t seconds;  // now - then
    const char* text;
  } cases[] = {
      {0, "less than a minute ago"},
      {29, "less than a minute ago"},
      {-29, "in less than a minute"},
      {30, "1 minute ago"},
      {89, "1 minute ago"},
      {90, "2 minutes ago"},
      {2'640, "44 minutes ago"},
      {2'670, "about 1 hour ago"},  // 44.5 minutes rounds to 45
      {5'370, "about 2 hours ago"},  // 89.5 minutes rounds to 90
      {-7'200, "in about 2 hours"},
      {23 * 3'600, "about 23 hours ago"},
      {kDay, "1 day ago"},
      {2 * kDay, "2 days ago"},
      {29 * kDay, "29 days ago"},
      {30 * kDay, "about 1 month ago"},
      {59 * kDay, "about 2 months ago"},
      {60 * kDay, "2 months ago"},
      {330 * kDay, "11 months ago"},
      {400 * kDay, "about 1 year ago"},
      {600 * kDay, "over 1 year ago"},
      {700 * kDay, "almost 2 years ago"},
      {-700 * kDay, "in almost 2 years"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(relativeTime(at(kBase - c.seconds * kSecond), at(kBase)), c.text);
  }
}

// The two points lie 2^64 - 1 microseconds apart, about twice what a signed 64-bit count can hold,
// so a plain subtraction would overflow. That is some 213503982 days, and the expected 593066 fits
// a year of 360 days.
TEST(RelativeTime, ExtremePointsDoNotOverflow) {
  const auto lo = at(std::numeric_limits<std::int64_t>::min());
  const auto hi = at(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(relativeTime(lo, hi), "over 593066 years ago");
  EXPECT_EQ(relativeTime(hi, lo), "in over 593066 years");
}

TEST(Counts, PluralAndPeople) {
  EXPECT_EQ(speakCount(1, "comment"), "1 comment");
  EXPECT_EQ(speakCount(0, "pondle"), "0 pondles");
  // A count below 0 from the service is shown as 0.
  EXPECT_EQ(speakCount(-1, "comment"), "0 comments");
  EXPECT_EQ(speakCount(12, "comment"), "12 comments");
  EXPECT_EQ(peopleCount(1), "1 person");
  EXPECT_EQ(peopleCount(0), "0 people");
  EXPECT_EQ(peopleCount(-1), "0 people");
  EXPECT_EQ(countDigits(-5), "0");
  EXPECT_EQ(countDigits(9223372036854775807), "9223372036854775807");
  EXPECT_EQ(detail::plural(0, "minute", "minutes"), "0 minutes");
  // The helper keeps the sign it is given; raising a negative count to 0 is the work of
  // speakCount, peopleCount and countDigits.
  EXPECT_EQ(detail::plural(-1, "day", "days"), "-1 days");
}

TEST(Durations, ShortAndSpoken) {
  const double inf = std::numeric_limits<double>::infinity();
  // Both forms round to the nearest second first, so 59.5 becomes 60 and carries into a minute.
  // The short form drops seconds from one hour on: 8130 is 2h 15m 30s and shows 2h 15m. The spoken
  // form has no hours and leaves out zero seconds after whole minutes.
  const struct {
    double seconds;
    const char* shortText;
    const char* spokenText;
  } cases[] = {
      {0, "0s", "0 seconds"},
      {-5, "0s", "0 seconds"},
      {std::nan(""), "0s", "0 seconds"},
      {1, "1s", "1 second"},
      {0.5, "1s", "1 second"},
      {45, "45s", "45 seconds"},
      {59.5, "1m 0s", "1 minute"},
      {61, "1m 1s", "1 minute 1 second"},
      {120, "2m 0s", "2 minutes"},
      {200, "3m 20s", "3 minutes 20 seconds"},
      {725, "12m 5s", "12 minutes 5 seconds"},
      {3'600, "1h 0m", "60 minutes"},
      {8'130, "2h 15m", "135 minutes 30 seconds"},
      {inf, "2562047788015215h 30m", "153722867280912930 minutes 7 seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(shortDuration(c.seconds), c.shortText);
    EXPECT_EQ(spokenDuration(c.seconds), c.spokenText);
  }
}

// A moment `then` seen at `now` (seconds since 1970) and the words it takes.
struct SeenAt {
  const char* name;
  std::int64_t then;
  std::int64_t now;
  const char* text;
};

// Takes the function as a pointer, so both wordings of a moment share one loop. The moment comes
// first and now second; swapping them would turn past into future.
void expectTexts(std::string (*words)(TimePoint, TimePoint), std::initializer_list<SeenAt> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(words(atSeconds(c.then), atSeconds(c.now)), c.text);
  }
}

TEST_F(LocalTime, MessageTimeUsesTheLocalCalendar) {
  expectTexts(messageTime, {
      {"same day", 1'741'161'900, 1'741'172'400, "09:05"},  // 09:05 seen at 12:00
      {"later today", 1'741'192'800, 1'741'172'400, "17:40"},
      // 30 March 00:10 seen at 31 March 00:30: the night in between is an hour
      // short, so 24 hours before now is still 29 March.
      {"yesterday across the clock change", 1'743'289'800, 1'743'373'800, "Yesterday"},
      {"yesterday across the new year", 1'735'671'600, 1'735'714'800, "Yesterday"},
      {"two days ago", 1'741'008'600, 1'741'172'400, "Mar 3"},
      {"same date a year earlier", 1'709'629'200, 1'741'172'400, "Mar 5"},
  });
}

// Unlike messageTime, a day other than today or tomorrow gets its date and time: the moment that
// reads "Yesterday" there reads "Mar 30 at 00:10" here.
TEST_F(LocalTime, ClockTimeForTimesAhead) {
  expectTexts(clockTime, {
      {"later today", 1'741'192'800, 1'741'172'400, "17:40"},
      {"new year's day seen on 31 December", 1'767'250'800, 1'767'214'800, "tomorrow at 08:00"},
      // 29 March 23:30 plus 24 hours is already 31 March; tomorrow is 30 March.
      {"tomorrow across the clock change", 1'743'328'800, 1'743'287'400, "tomorrow at 12:00"},
      {"a past day", 1'741'008'600, 1'741'172'400, "Mar 3 at 14:30"},
      {"yesterday has no word", 1'743'289'800, 1'743'373'800, "Mar 30 at 00:10"},
  });
}

TEST_F(LocalTime, LocalDateIsTheLocalDay) {
  EXPECT_EQ(localDate(atSeconds(1'741'185'000)), "2025-03-05");
  // Berlin is one hour ahead of UTC in early March, so 23:30Z is already 00:30 on the 6th.
  EXPECT_EQ(localDate(*parseTimestamp("2025-03-05T23:30:00Z")), "2025-03-06");
}

}  // namespace
}  // namespace talvoro::format
