/*
 * Pins the helpers for links, licence notices and speeds with literal inputs and exact results.
 * The notices test feeds one generated file through the parser and passes the parsed entries on to
 * the row formatter. The speed test runs a table of values through stepping up, stepping down and
 * rounding to the nearest step.
 */
#include "format/links.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talvoro::format {
namespace {

using Links = std::vector<std::string>;

TEST(ExtractLinks, FindsDistinctAddresses) {
  const struct {
    std::string text;
    Links links;
  } cases[] = {
      {"See https://a.example/x, then (http://b.example/y). Again https://a.example/x!",
       {"https://a.example/x", "http://b.example/y"}},
      {"HTTPS://A.Example/Path.", {"HTTPS://A.Example/Path"}},
      {"only https:// here", {}},
      {"https://a.example\xC2\xA0next", {"https://a.example"}},
      {"https://a.example\xE3\x80\x80next", {"https://a.example"}},
      {"wordhttps://a.example/z", {"https://a.example/z"}},
      {"https://a.example/z) .", {"https://a.example/z"}},
      {"https://a.example/q).", {"https://a.example/q"}},
      {"http://x\thttps://x", {"http://x", "https://x"}},
      {"no links", {}},
      {"https://é.example", {"https://é.example"}},
  };
  for (const auto& c : cases) EXPECT_EQ(extractLinks(c.text), c.links) << c.text;
}

TEST(LaunchUrl, EncodesControlsAndQuotes) {
  EXPECT_EQ(launchUrl("https://a.example/a b"), "https://a.example/a b");
  // Newline, quote, DEL and 0x01 become percent escapes, while the space above and the UTF-8 bytes
  // below pass through unchanged.
  EXPECT_EQ(launchUrl("https://a.example/\n\"x\"\x7f\x01"), "https://a.example/%0A%22x%22%7F%01");
  EXPECT_EQ(launchUrl("https://a.example/\xC3\xA9"), "https://a.example/\xC3\xA9");
}

// Five sections of name, summary, heading, dash line and text. The last three must be dropped:
// pkg-bad has a space after its dashes, the next has a blank name, and pkg-short ends before its
// dash line.
std::string file(std::string_view newline) {
  const std::string eq(72, '='), dash(72, '-');
  std::string nl(newline);
  return "  Intro text  " + nl + eq + nl + " pkg-one " + nl + "MIT licence" + nl + "Copyright A" + nl +
         dash + nl + "Permission is granted." + nl + nl + "More." + nl + eq + nl + "pkg-two" + nl + nl +
         nl + dash + nl + "Text two" + nl + eq + nl + "pkg-bad" + nl + "s" + nl + "h" + nl + dash + " " +
         nl + "skipped" + nl + eq + nl + "   " + nl + "s" + nl + "h" + nl + dash + nl + "nameless" + nl +
         eq + nl + "pkg-short" + nl + "s";
}

TEST(Notices, ParsesSectionsAndSkipsMalformedOnes) {
  for (const auto* newline : {"\n", "\r\n"}) {
    SCOPED_TRACE(newline[0] == '\r' ? "CRLF" : "LF");
    const Notices n = parseNotices(file(newline));
    EXPECT_EQ(n.intro, "Intro text");
    ASSERT_EQ(n.entries.size(), 2u);
    EXPECT_EQ(n.entries[0].name, "pkg-one");
    EXPECT_EQ(n.entries[0].summary, "MIT licence");
    EXPECT_EQ(n.entries[0].heading, "Copyright A");
    // Expected with plain LF in the CRLF pass too, so the parser has to bring line endings to one
    // form.
    EXPECT_EQ(n.entries[0].text, "Permission is granted.\n\nMore.");
    EXPECT_EQ(n.entries[1].name, "pkg-two");
    EXPECT_EQ(n.entries[1].text, "Text two");
    EXPECT_EQ(noticeRow(n.entries[0]), "pkg-one, MIT licence");
    EXPECT_EQ(noticeRow(n.entries[1]), "pkg-two");
  }
  const Notices plain = parseNotices(" \t\n ");
  EXPECT_EQ(plain.intro, "");
  EXPECT_TRUE(plain.entries.empty());
  EXPECT_EQ(parseNotices("just text").intro, "just text");
}

TEST(Speeds, LabelsStepsAndNearest) {
  EXPECT_EQ(speedLabel(1.5f), "1.5\xC3\x97");
  EXPECT_EQ(speedLabel(0.75f), "0.75\xC3\x97");
  EXPECT_EQ(speedLabel(1.0f), "1\xC3\x97");
  EXPECT_EQ(speedLabel(2.0f), "2\xC3\x97");
  EXPECT_EQ(speedLabel(1e30f), "100000001504746\xC3\x97");  // cut to the buffer

  const float nan = std::nanf("");
  const struct {
    float speed;
    // The steps run from 0.5 to 2 in quarters. A halfway value rounds down, as 1.125 to 1.0, and
    // 1.2495 counts as already on 1.25, so it steps to 1.5 or 1.0. Values beyond either end land
    // on that end.
    float up, down, nearest;
  } cases[] = {
      {2.0f, 2.0f, 1.75f, 2.0f},   {0.5f, 0.75f, 0.5f, 0.5f},   {1.1f, 1.25f, 1.0f, 1.0f},
      {3.0f, 2.0f, 2.0f, 2.0f},    {1.2495f, 1.5f, 1.0f, 1.25f}, {10.0f, 2.0f, 2.0f, 2.0f},
      {-1.0f, 0.5f, 0.5f, 0.5f},   {1.125f, 1.25f, 1.0f, 1.0f},  {0.625f, 0.75f, 0.5f, 0.5f},
      {0.875f, 1.0f, 0.75f, 0.75f}, {nan, 2.0f, 0.5f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    EXPECT_EQ(stepSpeed(c.speed, true), c.up);
    EXPECT_EQ(stepSpeed(c.speed, false), c.down);
    EXPECT_EQ(nearestSpeed(c.speed), c.nearest);
  }
}

}  // namespace
}  // namespace talvoro::format
