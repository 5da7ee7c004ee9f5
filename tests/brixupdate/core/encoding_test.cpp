#include "brixupdate/src/core/Encoding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "brixupdate/src/core/Ids.h"
#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/Random.h"

namespace brixupdate {
namespace {

Bytes bytesOf(std::string const& s) { return Bytes(s.begin(), s.end()); }

TEST(Base64Test, EncodesWithPadding) {
  struct Case {
    Bytes in;
    std::string out;
  };
  Case const cases[] = {
      {{}, ""},
      {{0x00}, "AA=="},
      {bytesOf("a"), "YQ=="},
      {bytesOf("ab"), "YWI="},
      {bytesOf("abc"), "YWJj"},
      {{0xFB, 0xFF, 0xBF}, "+/+/"},
      {bytesOf("abcd"), "YWJjZA=="},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(toBase64(c.in), c.out);
    auto const back = fromBase64(c.out);
    ASSERT_TRUE(back.has_value()) << c.out;
    EXPECT_EQ(*back, c.in) << c.out;
  }
}

TEST(Base64Test, RefusesEveryNonCanonicalText) {
  char const* const bad[] = {
      "YWJ",        // not a multiple of 4
      "YWJj ",      // trailing blank
      "YW Jj",      // blank inside
      "YWJj\n",     // line break at the end
      "YW\nJj",     // line break inside
      "YR==",       // data-free bits set
      "YWK=",       // data-free bits set
      "Y===",       // one letter and three pads
      "====",       // pads only
      "=YWJ",       // starts with a pad
      "YW=j",       // pad in third place, letter in fourth
      "YQ==YWJj",   // pad in an earlier group
      "-_-_",       // URL-safe alphabet
      "YWJ-",
      "YWJ_",
      "YWJ\xc3\xa9",  // outside ASCII
  };
  for (char const* text : bad) {
    EXPECT_FALSE(fromBase64(text).has_value()) << text;
  }
}

TEST(HexTest, StrictLowerCase) {
  EXPECT_EQ(toHex(Bytes{0x0A, 0xFF, 0x00}), "0aff00");
  EXPECT_EQ(fromHex("0aff"), (Bytes{0x0A, 0xFF}));
  EXPECT_EQ(fromHex(""), Bytes{});
  for (char const* text : {"0AFF", "0aF", "abc", "0g", " 0a", "0x"}) {
    EXPECT_FALSE(fromHex(text).has_value()) << text;
  }
}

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
  for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 10u, 11u, 12u, 13u, 14u}) {
    EXPECT_TRUE(s[i] >= '0' && s[i] <= '9') << s;
  }
  EXPECT_EQ(s[8], 'T');
  EXPECT_EQ(s[15], 'Z');
  EXPECT_GE(s.substr(0, 4), "2024");
}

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
