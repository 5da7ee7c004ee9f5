/*
 * Checks which version strings parse, which parts they yield, and how versions compare. The helper
 * v turns text into a Version for the field and order tests, while the grammar test calls the
 * parser itself because it expects refusals.
 */
#include "brixupdate/src/core/Version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brixupdate {
namespace {

Version v(std::string const& text) {
  auto parsed = Version::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  // A parse failure is recorded above and the test goes on with version 0. The argument of
  // value_or is evaluated on each call, so "0" itself must parse.
  return parsed.value_or(*Version::parse("0"));
}

TEST(VersionTest, Grammar) {
  // 2 + 18 + 1 + 18 + 1 + 24 = 64 characters, the longest text accepted; one more "a" is refused.
  std::string const longest = "1." + std::string(18, '1') + "." + std::string(18, '2') + "-" + std::string(24, 'a');
  ASSERT_EQ(longest.size(), 64u);
  struct Case {
    std::string text;
    bool valid;
  };
  // Numbers may have up to 18 digits, and so may pre-release parts made of digits alone. 40
  // letters pass there, and so do 19 digits after '+', since build data isn't compared.
  Case const cases[] = {
      {"1", true},
      {"1.2", true},
      {"V1.2.3", true},
      {"v1.2.3", true},
      {"1.2.3.4", true},
      {"2.0.0-rc.1", true},
      {"2.0.0-beta-2", true},
      {"1.0.0+build.7", true},
      {"1.0.0-rc.1+build-7.x", true},
      {"007.01", true},
      {std::string(18, '9'), true},
      {"1.0-" + std::string(18, '1'), true},
      {"1.0-" + std::string(40, 'a'), true},
      {longest, true},
      {longest + "a", false},
      {"", false},
      {"v", false},
      {"vv1", false},
      {"1.", false},
      {".1", false},
      {"1..2", false},
      {"1.2.3.4.5", false},
      {"1.2.3-", false},
      {"1.2.3+", false},
      {"1.2.3-rc..1", false},
      {"1.2.3-rc.", false},
      {"1.2.3-rc_1", false},
      {" 1.2", false},
      {"1.2a", false},
      {"-rc", false},
      {"1.2+a+b", false},
      {std::string(19, '9'), false},
      {"1.0-" + std::string(19, '1'), false},
      {"1.0+" + std::string(19, '1'), true},
  };
  for (auto const& c : cases) EXPECT_EQ(Version::parse(c.text).has_value(), c.valid) << c.text;
}

TEST(VersionTest, Fields) {
  Version const a = v("V2");
  EXPECT_EQ(a.text(), "V2");
  EXPECT_EQ(a.numbers(), (std::array<std::uint64_t, 4>{2, 0, 0, 0}));
  EXPECT_TRUE(a.preRelease().empty());
  EXPECT_EQ(a, v("2.0.0.0"));
  // Missing numbers count as zero and build data is ignored, though text() keeps the input as
  // written.
  EXPECT_EQ(a, v("2.0.0+any"));

  Version const b = v("1.2.3-beta-2.x+b.1");
  EXPECT_EQ(b.text(), "1.2.3-beta-2.x+b.1");
  EXPECT_EQ(b.preRelease(), (std::vector<std::string>{"beta-2", "x"}));
}

TEST(VersionTest, OrderIsAscending) {
  // Each entry orders strictly below the next.
  std::vector<std::string> const ascending = {
      "0.9",
      "1.0.0-RC",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-beta",
      "1.0.0-beta.1",
      "1.0.0-rc.1",
      "1.0.0-rc.2",
      "1.0.0-rc.10",
      "1.0.0-rc.a",
      "1.0.0",
      "1.0.0.1",
      "1.0.1",
      "1.10",
      "2",
  };
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    // Compares every pair, not just neighbours, so an order that isn't transitive is caught.
    for (std::size_t j = i + 1; j < ascending.size(); ++j) {
      EXPECT_TRUE(v(ascending[i]) < v(ascending[j])) << ascending[i] << " < " << ascending[j];
      EXPECT_TRUE(v(ascending[j]) > v(ascending[i])) << ascending[j] << " > " << ascending[i];
    }
  }
  EXPECT_EQ(v("1.0.0-rc.01"), v("1.0.0-rc.1"));
  EXPECT_EQ(v("1.2"), v("1.2.0.0"));
}

}  // namespace
}  // namespace brixupdate
