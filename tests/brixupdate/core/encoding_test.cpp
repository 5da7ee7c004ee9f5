/*
 * Checks the form of random ids and UTC stamps, and the rule for valid identifier names.
 */
#include "brixupdate/src/core/Encoding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "brixupdate/src/core/Ids.h"
#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/Random.h"

namespace brixupdate {
namespace {

// 16 hex digits carry 64 bits, so a repeat among 64 draws points to a broken generator, not to bad
// luck.
TEST(RandomIdTest, SixteenLowerHexDigitsAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string const id = randomId();
    ASSERT_EQ(id.size(), 16u);
    for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(UtcStampTest, CompactForm) {
  std::string const s = utcStamp();
  ASSERT_EQ(s.size(), 16u);
  // Offsets 0 to 7 are the date and 9 to 14 the time, as in 20260131T091502Z.
  for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 10u, 11u, 12u, 13u, 14u}) {
    EXPECT_TRUE(s[i] >= '0' && s[i] <= '9') << s;
  }
  EXPECT_EQ(s[8], 'T');
  EXPECT_EQ(s[15], 'Z');
  // Comparing text works because the year has four digits. It fails on a machine whose clock is
  // set before 2024.
  EXPECT_GE(s.substr(0, 4), "2024");
}

// 64 characters is the longest name allowed, and the first must be a lowercase letter or a digit.
TEST(IsValidIdTest, Rule) {
  struct Case {
    std::string text;
    bool valid;
  };
  Case const cases[] = {
      {"a", true},
      {"0", true},
      {"macos-x64", true},
      {"linux-x64", true},
      {"macos-universal", true},
      {"a.b_c-d.9", true},
      {std::string(64, 'a'), true},
      {"", false},
      {std::string(65, 'a'), false},
      {"-a", false},
      {".a", false},
      {"_a", false},
      {"Talvoro", false},
      {"a b", false},
      {"a/b", false},
      {"caf\xc3\xa9", false},
  };
  for (auto const& c : cases) EXPECT_EQ(isValidId(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace brixupdate
