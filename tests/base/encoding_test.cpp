#include "base/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace talvoro {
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

TEST(Base64UrlTest, UnpaddedUrlAlphabetBothWays) {
  struct Case {
    Bytes in;
    std::string text;
  };
  Case const cases[] = {
      {{}, ""},
      {bytesOf("f"), "Zg"},
      {bytesOf("fo"), "Zm8"},
      {bytesOf("foo"), "Zm9v"},
      {bytesOf("foob"), "Zm9vYg"},
      {bytesOf("fooba"), "Zm9vYmE"},
      {bytesOf("foobar"), "Zm9vYmFy"},
      {{0xfb, 0xff, 0xbf}, "-_-_"},
      {{0xfb, 0xff}, "-_8"},
      {{0xff}, "_w"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(toBase64Url(c.in), c.text);
    auto const back = fromBase64Url(c.text);
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_EQ(*back, c.in) << c.text;
  }
}

TEST(Base64UrlTest, RefusesPaddingTheStandardAlphabetAndLooseBits) {
  for (char const* text : {"Zg==", "Zm8=", "+/+/", "Z", "Zm9vY", "Zh", "Zm9=", "Zm 9v"}) {
    EXPECT_FALSE(fromBase64Url(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace talvoro
