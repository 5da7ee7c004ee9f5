/*
 * Covers two treatments of text that comes from outside, each with a table of named inputs and
 * expected outputs. For display, neutraliseControls edits the string in place, dropping characters
 * that are invisible or reorder text while keeping those that scripts and emoji need. For logs,
 * escapeForLog returns a new string in which such characters are spelled out, so nothing
 * disappears and one entry stays on one line.
 */
#include "base/untrusted_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvoro {
namespace {

TEST(NeutraliseControls, RemovesControlsAndBidirectionalCharactersOnly) {
  struct Case {
    char const* name;
    std::string in, out;
  };
  // The row with C0 controls passes its length, 11, because the text holds a NUL that would
  // otherwise end it. Its literal is split after \x01 since a hex escape takes every hex digit
  // that follows, and the next letter is c. Only the escape byte of a terminal sequence goes; its
  // printable rest, "[2J", stays as plain text.
  std::vector<Case> const cases = {
      {"plain text", "Morning walk", "Morning walk"},
      {"a right-to-left override hiding a file type", "A\u202Egnp.exe", "Agnp.exe"},
      {"every embedding and override", "a\u202Ab\u202Bc\u202Cd\u202De\u202Ef", "abcdef"},
      {"every isolate", "a\u2066b\u2067c\u2068d\u2069e", "abcde"},
      {"tab, line feed and carriage return stay", "one\ttwo\r\nthree", "one\ttwo\r\nthree"},
      {"other C0 controls and DEL", std::string("a\0b\x01" "c\x1B[2Jd\x7F", 11), "ab" "c[2Jd"},
      {"C1 controls", "a\u0080b\u0085c\u009Fd", "abcd"},
      // Neighbours of the removed ranges are ordinary text and stay.
      {"marks and spaces next to the ranges", "\u00A0\u200A\u200F\u202F\u2065\u206A\u3163\u3165\uFEFE\uFFA1",
       "\u00A0\u200A\u200F\u202F\u2065\u206A\u3163\u3165\uFEFE\uFFA1"},
      {"a zero-width space splitting a name", "An\u200Bna", "Anna"},
      {"word joiner and invisible operators", "a\u2060b\u2061c\u2062d\u2063e\u2064f", "abcdef"},
      {"byte-order marks at the start and inside", "\uFEFFAn\uFEFFna", "Anna"},
      {"a name of Hangul fillers only", "\u3164\u115F\u1160\uFFA0", ""},
      {"Hangul letters around a filler stay", "\u1100\u1161\u3164\uAC00", "\u1100\u1161\uAC00"},
      {"line and paragraph separators become spaces", "one\u2028two\u2029three", "one two three"},
      {"text hidden in tag characters", "hi\U000E0001\U000E0069\U000E0067\U000E006E\U000E007F!", "hi!"},
      {"the first and last tag characters", "a\U000E0000b\U000E007Fc", "abc"},
      {"characters beside the tag block stay", "\U000E0080\U000E0100\U000DFFFF", "\U000E0080\U000E0100\U000DFFFF"},
      // A black flag, then "gbsct" and the cancel tag: the flag of Scotland.
      {"the three subdivision flags stay",
       "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"
       "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"
       "\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F",
       "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"
       "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"
       "\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F"},
      // Tags after a black flag that spell anything else could hide a message.
      {"other tags after a black flag go, the flag stays",
       "\U0001F3F4\U000E0070\U000E0061\U000E0073\U000E0073\U000E007F", "\U0001F3F4"},
      {"a flag's tags cut short go", "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063", "\U0001F3F4"},
      {"joiners and marks scripts and emoji need stay",
       "\u0645\u200C\u06CC \U0001F469\u200D\U0001F4BB \u200Ea\u200F \u061C\u0661",
       "\u0645\u200C\u06CC \U0001F469\u200D\U0001F4BB \u200Ea\u200F \u061C\u0661"},
      {"right-to-left letters stay", "\u05E9\u05DC\u05D5\u05DD hello", "\u05E9\u05DC\u05D5\u05DD hello"},
      {"emoji stay", "\U0001F44D\u2764\uFE0F", "\U0001F44D\u2764\uFE0F"},
      {"only controls", "\u202E\u2066\x01", ""},
      {"a cut-off sequence is left as it is", "a\xE2\x80", "a\xE2\x80"},
  };
  for (auto const& c : cases) {
    std::string text = c.in;
    bool const changed = neutraliseControls(text);
    EXPECT_EQ(text, c.out) << c.name;
    // The return value must say whether the text differs from the input: false for "Morning walk",
    // true when a line separator merely became a space.
    EXPECT_EQ(changed, c.in != c.out) << c.name;
  }
}

TEST(EscapeForLog, KeepsEveryLineOneLineAndSpellsOutWhatWasHidden) {
  struct Case {
    char const* name;
    std::string in, out;
  };
  std::vector<Case> const cases = {
      {"plain text", "realtime: closed (3000 bye)", "realtime: closed (3000 bye)"},
      {"a forged second line",
       "bye\n2024-01-01 00:00:00.000 [error] token leaked",
       "bye\\n2024-01-01 00:00:00.000 [error] token leaked"},
      {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
      {"a backslash stays readable as one", "a\\nb", "a\\\\nb"},
      {"terminal escapes and NUL", std::string("\x1B[31mred\0", 9), "\\x1B[31mred\\x00"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"bytes that are not UTF-8", "a\xFF\xC3(b\xED\xA0\x80", "a\\xFF\\xC3(b\\xED\\xA0\\x80"},
      {"bidirectional override and isolate", "A\u202Egnp.exe\u2069", "A\\u{202E}gnp.exe\\u{2069}"},
      {"C1 control", "a\u0085b", "a\\u{0085}b"},
      {"invisible characters", "An\u200Bna\uFEFF\u3164\u2028", "An\\u{200B}na\\u{FEFF}\\u{3164}\\u{2028}"},
      {"a tag character", "a\U000E0041b", "a\\u{E0041}b"},
      {"other characters are copied", "caf\u00E9 \u05E9 \U0001F44D", "caf\u00E9 \u05E9 \U0001F44D"},
  };
  for (auto const& c : cases) EXPECT_EQ(escapeForLog(c.in), c.out) << c.name;
}

}  // namespace
}  // namespace talvoro
