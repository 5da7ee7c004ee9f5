/*
 * Checks the text helpers at the edges of their ranges: UTF-8 validation, length in UTF-16 units,
 * ASCII case folding and conversion between UTF-8 and paths.
 */
#include "brixupdate/src/core/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace brixupdate {
namespace {

TEST(Utf8Test, WellFormedness) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // Several refusals turn on the second byte: after E0 it must be at least A0, after ED at most
  // 9F, after F0 at least 90 and after F4 at most 8F. The string with a NUL needs its explicit
  // length, or it would end at "a".
  Case const cases[] = {
      {"", true},
      {std::string("a\0b", 3), true},
      {"\xc3\xa9", true},              // é
      {"\xe2\x82\xac", true},          // €
      {"\xf0\x9f\x98\x80", true},      // emoji
      {"\xef\xbf\xbf", true},          // U+FFFF
      {"\xf4\x8f\xbf\xbf", true},      // U+10FFFF
      {"\xc0\x80", false},             // overlong NUL
      {"\xc1\xbf", false},
      {"\xe0\x80\x80", false},         // overlong 3-byte
      {"\xe0\x9f\xbf", false},
      {"\xed\xa0\x80", false},         // surrogate
      {"\xed\xbf\xbf", false},
      {"\xf0\x8f\xbf\xbf", false},     // overlong 4-byte
      {"\xf4\x90\x80\x80", false},     // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xff", false},
      {"\x80", false},                 // lone continuation
      {"a\xc3", false},                // ends inside a sequence
      {"\xe2\x82", false},
      {"\xc3\x28", false},             // bad continuation
  };
  for (auto const& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf16LengthTest, CodeUnits) {
  EXPECT_EQ(utf16Length("a"), 1u);
  EXPECT_EQ(utf16Length("\xc3\xa9"), 1u);
  EXPECT_EQ(utf16Length("\xe2\x82\xac"), 1u);
  EXPECT_EQ(utf16Length("\xf0\x9f\x98\x80"), 2u);
  // A code point above U+FFFF takes a surrogate pair, so the sum is 1 + 2 + 1 = 4.
  EXPECT_EQ(utf16Length("a\xf0\x9f\x98\x80\xc3\xa9"), 4u);
}

TEST(FoldCaseTest, OnlyAsciiLetters) {
  EXPECT_EQ(foldCase("ReadMe.TXT"), "readme.txt");
  EXPECT_EQ(foldCase("\xc3\x84\xc3\x9f"), "\xc3\x84\xc3\x9f");  // Ä and ß keep their bytes
  // These characters sit directly before 'A', after 'Z', before 'a' and after 'z', so a range that
  // is off by one would show here.
  EXPECT_EQ(foldCase("@[`{"), "@[`{");
}

TEST(PathTextTest, BytesUnchanged) {
  std::string const text = "dir/\xc3\xa9t\xc3\xa9/f";
  auto const p = pathFromUtf8(text);
  EXPECT_EQ(toUtf8(p), text);
  EXPECT_EQ(toGenericUtf8(p), text);
}

}  // namespace
}  // namespace brixupdate
