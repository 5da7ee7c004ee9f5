/*
 * Checks that the ASCII case helpers change and match letters A to Z only, leaving other bytes as
 * they are, even under a Turkish locale.
 */
#include "base/ascii.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace talvoro {
namespace {

TEST(Ascii, OnlyAsciiLettersChangeWhateverTheLocale) {
  // Where a Turkish locale is installed, tolower maps "I" elsewhere; these never do.
  char const* const before = std::setlocale(LC_ALL, nullptr);
  // Copied before the switch, since the next setlocale call may overwrite the text that the
  // returned pointer refers to.
  std::string const kept = before ? before : "C";
  std::setlocale(LC_ALL, "tr_TR.UTF-8");
  EXPECT_EQ(asciiLower("ReadMe.TXT I"), "readme.txt i");
  EXPECT_EQ(asciiLower("\xC3\x84\xC3\x9F@[`{"), "\xC3\x84\xC3\x9F@[`{");
  EXPECT_EQ(asciiUpper('i'), 'I');
  EXPECT_EQ(asciiUpper('\xE9'), '\xE9');
  std::setlocale(LC_ALL, kept.c_str());
}

TEST(Ascii, CaseInsensitiveComparison) {
  struct Case {
    char const* a;
    char const* b;
    bool equal;
  };
  // "[" (0x5B) and "{" (0x7B) differ by 0x20, just as "A" and "a" do, yet must not match.
  for (auto const& c : {Case{"Content-Length", "content-length", true}, Case{"", "", true},
                        Case{"abc", "abcd", false}, Case{"\xC3\x84", "\xC3\xA4", false}, Case{"[", "{", false}}) {
    EXPECT_EQ(asciiEqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_TRUE(asciiStartsWithIgnoreCase("HTTPS://x", "https://"));
  EXPECT_FALSE(asciiStartsWithIgnoreCase("http", "https"));
}

}  // namespace
}  // namespace talvoro
