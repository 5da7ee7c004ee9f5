/*
 * Runs two percent encoders over tables of input and expected output: a strict one for single URL
 * parts, and a mild one that leaves a whole URL readable.
 */
#include "base/percent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvoro {
namespace {

TEST(PercentEncode, KeepsUnreservedBytesAndEncodesEveryOtherByte) {
  struct Case {
    std::string in, out;
  };
  // Encoding goes byte by byte, so a two-byte UTF-8 letter becomes two escapes. The explicit
  // length keeps the zero byte in the string.
  for (auto const& c : std::vector<Case>{{"", ""},
                                         {"AZaz09-_.~", "AZaz09-_.~"},
                                         {"a b/c", "a%20b%2Fc"},
                                         {"?&=+%#", "%3F%26%3D%2B%25%23"},
                                         {"\xC3\xBC", "%C3%BC"},
                                         {std::string("\0\x7f\xff", 3), "%00%7F%FF"}}) {
    EXPECT_EQ(percentEncode(c.in), c.out) << c.in;
  }
}

TEST(PercentEncodeControls, OnlyControlsDeleteAndQuotes) {
  struct Case {
    std::string in, out;
  };
  // Percent signs and bytes above 0x7F stay as they are, so escapes already in a URL are not
  // encoded twice.
  for (auto const& c : std::vector<Case>{{"https://a.example/b?c=d e#f", "https://a.example/b?c=d e#f"},
                                         {"x\ny\rz\tq", "x%0Ay%0Dz%09q"},
                                         {"say \"hi\"", "say %22hi%22"},
                                         {std::string("a\0b\x7f", 4), "a%00b%7F"},
                                         {"\xC3\xBC%", "\xC3\xBC%"}}) {
    EXPECT_EQ(percentEncodeControls(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace talvoro
