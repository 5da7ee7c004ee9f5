/*
 * Pins the rules for names inside a package: checkPackagePath for entries, isDeviceName for the
 * names Windows reserves, and LinkResolver for symbolic links. The tests are mostly tables worked
 * through row by row, with size limits tried on both sides. Refusals are compared by error code
 * and complete message, so a changed wording, or a changed order of rules where a name breaks two
 * of them, fails here.
 */
#include "brixupdate/src/package/PackagePath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brixupdate/src/package/LinkResolver.h"

namespace brixupdate {
namespace {

// Repeats a whole string, where std::string's fill constructor repeats a single char; the
// multi-byte UTF-8 characters below need this.
std::string repeat(std::string const& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string nested(int n) {
  std::string out;
  // The slash goes before each component but the first, because a trailing one would mark a
  // directory: nested(3) is "d/d/d".
  for (int i = 0; i < n; ++i) out += (i ? "/d" : "d");
  return out;
}

// Several rows sit close to refused ones: .brixupdate is fine below the top level, and com10 or
// nul_ merely resemble device names. The row of 255 two-byte characters is 510 bytes long and
// passes, so the component limit does not count bytes.
TEST(PackagePathTest, AcceptedNames) {
  struct Case {
    std::string name;
    std::vector<std::string> components;
    // True for a trailing slash, which adds no component of its own.
    bool directory;
  };
  std::vector<Case> const cases = {
      {"a", {"a"}, false},
      {"a\\b", {"a", "b"}, false},
      {"a/", {"a"}, true},
      {"App.app/Contents/MacOS/talvoro", {"App.app", "Contents", "MacOS", "talvoro"}, false},
      {"a.b", {"a.b"}, false},
      {".hidden", {".hidden"}, false},
      {"x/.brixupdate", {"x", ".brixupdate"}, false},
      {"console/com10/lpt/nul_", {"console", "com10", "lpt", "nul_"}, false},
      {"caf\xc3\xa9", {"caf\xc3\xa9"}, false},
      {repeat("\xc3\xa9", 255), {repeat("\xc3\xa9", 255)}, false},
  };
  for (auto const& c : cases) {
    auto result = checkPackagePath(c.name);
    // ASSERT ends the test here, so value() is not called on a failed result.
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
    EXPECT_EQ(result.value().components(), c.components) << c.name;
    EXPECT_EQ(result.value().directory(), c.directory) << c.name;
  }
  // text() turns backslashes into slashes and drops the trailing one, which directory() reports
  // instead.
  EXPECT_EQ(checkPackagePath("a\\b/").value().text(), "a/b");
  EXPECT_EQ(checkPackagePath("a/b/c").value().under("/dest"), std::filesystem::path("/dest/a/b/c"));

  // 20 * 201 + 76 = 4096 bytes, exactly the limit, built from components of at most 200 characters
  // so that the component limit does not interfere.
  std::string longest;
  for (int i = 0; i < 20; ++i) longest += std::string(200, 'a') + "/";
  longest += std::string(76, 'b');
  ASSERT_EQ(longest.size(), 4096u);
  EXPECT_TRUE(checkPackagePath(longest).ok());
  // 128 levels is the deepest nesting accepted; RefusedNames tries 129.
  EXPECT_TRUE(checkPackagePath(nested(128)).ok());
}

TEST(PackagePathTest, RefusedNames) {
  // 200 + 1 + 3896 = 4097 bytes, one over the limit. The second component is too long as well, but
  // the row expects the total length to be reported, so that rule has to apply first.
  std::string const tooLong = std::string(200, 'b') + "/" + std::string(3896, 'c');
  ASSERT_EQ(tooLong.size(), 4097u);
  struct Case {
    std::string name;
    std::string message;
  };
  // The name over 4096 bytes is quoted by its first 64 bytes, here all 'b'; the other rows quote
  // the name in full. The 128 four-byte characters are refused as longer than 255 because each
  // takes two UTF-16 units, 256 in all. The NUL row gives its length explicitly, or the string
  // would end after "a". Device name messages quote the component as written, with its extension,
  // and the reserved name is also refused as .BrixUpdate.
  std::vector<Case> const cases = {
      {"", "package entry \"\" is empty"},
      {tooLong, "package entry \"" + std::string(64, 'b') + "\" is longer than 4096 bytes"},
      {"a\xc3", "package entry \"a\xc3\" is not valid UTF-8"},
      {"/etc/passwd", "package entry \"/etc/passwd\" is an absolute path"},
      {"\\a", "package entry \"\\a\" is an absolute path"},
      {"C:/x", "package entry \"C:/x\" contains ':' (a drive letter or an alternate data stream)"},
      {"a:b", "package entry \"a:b\" contains ':' (a drive letter or an alternate data stream)"},
      {"file.txt:stream", "package entry \"file.txt:stream\" contains ':' (a drive letter or an alternate data stream)"},
      {"a//", "package entry \"a//\" has an empty path component"},
      {"a//b", "package entry \"a//b\" has an empty path component"},
      {"../x", "package entry \"../x\" climbs with \"..\""},
      {"a/../../x", "package entry \"a/../../x\" climbs with \"..\""},
      {"a\\..\\x", "package entry \"a\\..\\x\" climbs with \"..\""},
      {"./a", "package entry \"./a\" climbs with \".\""},
      {"a\tb", "package entry \"a\tb\" contains a control character"},
      {"a\x7f", "package entry \"a\x7f\" contains a control character"},
      {std::string("a\0b", 3), std::string("package entry \"a") + '\0' + "b\" contains a control character"},
      {"a*b", "package entry \"a*b\" contains '*', which Windows forbids"},
      {"a?b", "package entry \"a?b\" contains '?', which Windows forbids"},
      {"a\"b", "package entry \"a\"b\" contains '\"', which Windows forbids"},
      {"a<b", "package entry \"a<b\" contains '<', which Windows forbids"},
      {"a|b", "package entry \"a|b\" contains '|', which Windows forbids"},
      {"dir./x", "package entry \"dir./x\" has a component ending in '.' or a space, which Windows strips"},
      {"name ", "package entry \"name \" has a component ending in '.' or a space, which Windows strips"},
      {"...", "package entry \"...\" has a component ending in '.' or a space, which Windows strips"},
      {repeat("\xf0\x9f\x98\x80", 128),
       "package entry \"" + repeat("\xf0\x9f\x98\x80", 128) + "\" has a component longer than 255 characters"},
      {std::string(256, 'x'), "package entry \"" + std::string(256, 'x') + "\" has a component longer than 255 characters"},
      {"a/CON", "package entry \"a/CON\" uses the Windows device name \"CON\""},
      {"con.txt", "package entry \"con.txt\" uses the Windows device name \"con.txt\""},
      {"Con .log", "package entry \"Con .log\" uses the Windows device name \"Con .log\""},
      {"aux.tar.gz", "package entry \"aux.tar.gz\" uses the Windows device name \"aux.tar.gz\""},
      {"COM1", "package entry \"COM1\" uses the Windows device name \"COM1\""},
      {"lpt0", "package entry \"lpt0\" uses the Windows device name \"lpt0\""},
      {"COM\xc2\xb9", "package entry \"COM\xc2\xb9\" uses the Windows device name \"COM\xc2\xb9\""},
      {"conin$", "package entry \"conin$\" uses the Windows device name \"conin$\""},
      {nested(129), "package entry \"" + nested(129) + "\" is nested more than 128 levels deep"},
      {".BrixUpdate/x", "package entry \".BrixUpdate/x\" uses the reserved name .brixupdate"},
      {".brixupdate", "package entry \".brixupdate\" uses the reserved name .brixupdate"},
      {".brixupdate/", "package entry \".brixupdate/\" uses the reserved name .brixupdate"},
  };
  for (auto const& c : cases) {
    auto result = checkPackagePath(c.name);
    // PrintToString escapes the control characters and stray bytes that some of these names
    // contain.
    ASSERT_FALSE(result.ok()) << testing::PrintToString(c.name);
    EXPECT_EQ(result.error().code, ErrorCode::unsafePackage);
    EXPECT_EQ(result.error().message, c.message) << testing::PrintToString(c.name);
  }
}

TEST(PackagePathTest, DeviceNames) {
  // The part before the first dot decides, without its trailing spaces and regardless of letter
  // case: "aux.tar.gz" counts as aux and "Con .log" as con. COM and LPT take one digit, 0
  // included, or a superscript 1, 2 or 3.
  for (char const* yes : {"CON", "con.txt", "Con .log", "aux.tar.gz", "COM1", "lpt0", "LPT9", "COM\xc2\xb2",
                          "lpt\xc2\xb3.x", "PRN", "nul", "CONOUT$"}) {
    EXPECT_TRUE(isDeviceName(yes)) << yes;
  }
  // com10 has a digit too many and lpt has none, while the row with \xb4 ends in a character that
  // is no superscript digit. In "a.con" the device name stands after the dot, where it does not
  // count.
  for (char const* no : {"console", "com10", "lpt", "nul_", "co", "", "comx", "com\xc2\xb4", "a.con"}) {
    EXPECT_FALSE(isDeviceName(no)) << no;
  }
}

struct LinkCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::string> entries;
  std::string message;  // empty: accepted
};

// Adds links before entries and checks once per row. A refusal must match the row's message in
// full, not just its beginning.
void runLinkCases(std::vector<LinkCase> const& cases) {
  for (auto const& c : cases) {
    LinkResolver resolver;
    for (auto const& [name, target] : c.links) resolver.addLink(name, target);
    for (auto const& entry : c.entries) resolver.addEntry(entry);
    auto result = resolver.check();
    if (c.message.empty()) {
      EXPECT_TRUE(result.ok()) << c.name << ": " << result.error().message;
    } else {
      // ASSERT leaves this function, so a row that wrongly passes also skips the rows after it.
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error().code, ErrorCode::unsafePackage) << c.name;
      EXPECT_EQ(result.error().message, c.message) << c.name;
    }
  }
}

// A chain a.app/l0 -> l1 -> ... -> l<n> -> plain.
std::vector<std::pair<std::string, std::string>> chain(int further) {
  std::vector<std::pair<std::string, std::string>> links;
  // The bound is inclusive because `further` counts the links after l0: chain(40) makes 41 links,
  // l0 to l40, and chain(41) is the shortest chain refused.
  for (int i = 0; i <= further; ++i) {
    links.emplace_back("a.app/l" + std::to_string(i), i == further ? "plain" : "l" + std::to_string(i + 1));
  }
  return links;
}

// A link must lie below a top-level folder and lead to a place within it. Links met on the way are
// followed: a.app/x/up with "../.." leaves the bundle, and a.app/l, which goes through it, is the
// one reported although it was added second.
TEST(LinkResolverTest, Rules) {
  // Default-constructed and therefore empty, which runLinkCases takes as accepted.
  std::string const ok;
  // Targets are read from the link's own folder: ".." in App.app/a/l gives App.app, which is
  // allowed, while in App.app/l it leaves. Targets are looser than entry names, as "./b//c/."
  // passes. The 1024-byte target meets the length limit and then fails on its single long
  // component; with 1025 bytes the length is reported. l1 and l2 point at each other without end,
  // so the limit of 40 is what stops them.
  runLinkCases({
      {"sibling", {{"App.app/Contents/Current", "A"}}, {"App.app/Contents/A/x"}, ok},
      {"up within", {{"App.app/Contents/Frameworks/lib", "../Versions/A/lib"}}, {}, ok},
      {"dots skipped", {{"App.app/a/l", "./b//c/."}}, {}, ok},
      {"to top folder", {{"App.app/a/l", ".."}}, {}, ok},
      {"outside", {{"App.app/Contents/Current", "../../.."}}, {}, "link \"App.app/Contents/Current\" points outside the bundle"},
      {"outside just", {{"App.app/l", ".."}}, {}, "link \"App.app/l\" points outside the bundle"},
      {"absolute", {{"App.app/l", "/usr"}}, {}, "link \"App.app/l\" points to an absolute path"},
      {"colon", {{"App.app/l", "C:x"}}, {}, "link \"App.app/l\" has a target with ':', '\\' or NUL"},
      {"backslash", {{"App.app/l", "a\\b"}}, {}, "link \"App.app/l\" has a target with ':', '\\' or NUL"},
      {"nul", {{"App.app/l", std::string("a\0b", 3)}}, {}, "link \"App.app/l\" has a target with ':', '\\' or NUL"},
      {"empty", {{"App.app/l", ""}}, {}, "link \"App.app/l\" has an empty target"},
      {"1024-byte target", {{"App.app/l", std::string(1024, 'a')}}, {},
       "link \"App.app/l\" has a target that has a component longer than 255 characters"},
      {"long target", {{"App.app/l", std::string(1025, 'a')}}, {}, "link \"App.app/l\" has a target longer than 1024 bytes"},
      {"not utf8", {{"App.app/l", "\xff"}}, {}, "link \"App.app/l\" has a target that is not UTF-8"},
      {"device in target", {{"App.app/l", "x/NUL"}}, {}, "link \"App.app/l\" has a target that uses the Windows device name \"NUL\""},
      {"top level", {{"l", "x"}}, {}, "link \"l\" is not inside the bundle"},
      {"loop", {{"a.app/l1", "l2"}, {"a.app/l2", "l1"}}, {}, "link \"a.app/l1\" resolves through more than 40 links (a loop)"},
      {"self", {{"a.app/l", "l"}}, {}, "link \"a.app/l\" resolves through more than 40 links (a loop)"},
      {"40 further links", chain(40), {}, ok},
      {"41 further links", chain(41), {}, "link \"a.app/l0\" resolves through more than 40 links (a loop)"},
      {"entry under link", {{"a.app/lib", "real"}}, {"a.app/lib/x.so"}, "package entry \"a.app/lib/x.so\" lies under a symbolic link"},
      {"entry under link by case", {{"a.app/Lib", "real"}}, {"a.app/lib/x.so"},
       "package entry \"a.app/lib/x.so\" lies under a symbolic link"},
      {"link under link", {{"a.app/d", "real"}, {"a.app/d/l", "x"}}, {}, "link \"a.app/d/l\" lies under another symbolic link"},
      // A found link's target reads from the found link's folder, and its
      // problem is reported under the link being checked.
      {"through link outside", {{"a.app/x/up", "../.."}, {"a.app/l", "x/up"}}, {},
       "link \"a.app/l\" points outside the bundle"},
      {"through link bad target", {{"a.app/x/abs", "/etc"}, {"a.app/l", "x/abs/y"}}, {},
       "link \"a.app/l\" points to an absolute path"},
      {"through link fine", {{"a.app/x/up", ".."}, {"a.app/l", "x/up/y"}}, {}, ok},
  });
}

}  // namespace
}  // namespace brixupdate
