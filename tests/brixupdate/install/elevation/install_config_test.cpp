/*
 * Exercises reading and writing of the JSON install description, the rule for relative paths, and
 * the typed field reader. The failure table starts from one valid description, edits it, dumps it
 * to text and parses that text, so an expected message can be traced to the edit. Most messages
 * are compared in full, which means that rewording an error or reordering the parser's checks
 * fails a case here. The writer is checked by parsing its own output back into an equal value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/install/Elevation.h"

namespace brixupdate {
namespace {

// 32 bytes is the one accepted key length, so this text passes the key check, while the 31 byte
// key in the failure table does not.
std::string const kKey = toBase64(Bytes(32, 0x42));

// The valid baseline with required and optional fields all filled in. A new object is built on
// each call, so an edit made for one case can't leak into the next.
OrderedJson description() {
  OrderedJson d = OrderedJson::object();
  d["brixupdate_install"] = 1;
  d["app"] = "talvoro";
  d["version"] = "0.4.10";
  d["publicKeys"] = OrderedJson::array({kKey});
  d["executable"] = "bin/talvoro";
  d["platforms"] = OrderedJson::array({"linux-x64"});
  d["preserve"] = OrderedJson::array({"Resources/local.conf"});
  return d;
}

TEST(InstallConfigTest, ReadsAllFields) {
  auto result = parseInstallConfig(description().dump());
  ASSERT_TRUE(result.ok()) << result.error().message;
  InstallConfig const& c = result.value();
  EXPECT_EQ(c.app, "talvoro");
  EXPECT_EQ(c.version, "0.4.10");
  ASSERT_EQ(c.publicKeys.size(), 1u);
  // Keys are compared after decoding: the base64 text in the description must come back as the 32
  // raw bytes of 0x42.
  PublicKey expected;
  expected.fill(0x42);
  EXPECT_EQ(c.publicKeys[0], expected);
  EXPECT_EQ(c.executable, "bin/talvoro");
  EXPECT_EQ(c.platforms, std::vector<std::string>{"linux-x64"});
  EXPECT_EQ(c.preserve, std::vector<std::string>{"Resources/local.conf"});

  OrderedJson minimal = description();
  // Platforms and preserve are optional, and leaving them out gives empty lists, not an error.
  minimal.erase("platforms");
  minimal.erase("preserve");
  // The marker is compared as a number, so 1.0 counts as version 1. The failure table shows that
  // the string "1" and the value true do not.
  minimal["brixupdate_install"] = 1.0;
  minimal["unknown"] = "ignored";
  auto small = parseInstallConfig(minimal.dump());
  ASSERT_TRUE(small.ok()) << small.error().message;
  EXPECT_TRUE(small.value().platforms.empty());
  EXPECT_TRUE(small.value().preserve.empty());
}

TEST(InstallConfigTest, Failures) {
  // The returned edits run after set and erase have returned, so key and value are captured by
  // copy. Only the key's pointer is copied, so pass string literals.
  auto set = [](char const* key, OrderedJson value) { return [key, value](OrderedJson& d) { d[key] = value; }; };
  auto erase = [](char const* key) { return [key](OrderedJson& d) { d.erase(key); }; };
  std::string const notV1 = "brixupdate.json: not a version 1 install description";
  struct Case {
    std::string name;
    std::function<void(OrderedJson&)> edit;
    std::string message;
  };
  // An edit may change a member, drop it or replace the whole document. In "too deep" the root
  // object is level 1 and the four nested arrays are levels 2 to 5, one more than allowed. A
  // missing key list and an empty one give the same message.
  std::vector<Case> const cases = {
      {"marker 2", set("brixupdate_install", 2), notV1},
      {"marker missing", erase("brixupdate_install"), notV1},
      {"marker string", set("brixupdate_install", "1"), notV1},
      {"marker true", set("brixupdate_install", true), notV1},
      {"array", [](OrderedJson& d) { d = OrderedJson::array({1}); }, notV1},
      {"too deep", set("x", OrderedJson::array({OrderedJson::array({OrderedJson::array({OrderedJson::array()})})})),
       "brixupdate.json: nested deeper than 4 levels"},
      {"app missing", erase("app"), "brixupdate.json: app must be a string"},
      {"version number", set("version", 4), "brixupdate.json: version must be a string"},
      {"executable missing", erase("executable"), "brixupdate.json: executable must be a string"},
      {"platforms string", set("platforms", "linux-x64"), "brixupdate.json: platforms must be an array of strings"},
      {"preserve mixed", set("preserve", OrderedJson::array({"a", 1})),
       "brixupdate.json: preserve must be an array of strings"},
      {"keys missing", erase("publicKeys"), "brixupdate.json: publicKeys is empty"},
      {"keys empty", set("publicKeys", OrderedJson::array()), "brixupdate.json: publicKeys is empty"},
      {"short key", set("publicKeys", OrderedJson::array({kKey, toBase64(Bytes(31, 1))})),
       "brixupdate.json: public key \"" + toBase64(Bytes(31, 1)) + "\" is not 32 bytes of base64"},
      // Field problems win over later checks, whatever their order.
      {"field problem first",
       [](OrderedJson& d) {
         // This string has the right type but is no valid id, while preserve has the wrong type.
         // The type error is reported although app comes earlier in the document, so types are
         // settled before values are judged.
         d["app"] = "Bad App";
         d["preserve"] = 3;
       },
       "brixupdate.json: preserve must be an array of strings"},
      {"app invalid", set("app", "Talvoro"), "brixupdate.json: app is not a valid id"},
      {"version invalid", set("version", "1..0"), "brixupdate.json: version is not a valid version"},
      {"executable climbs", set("executable", "../bin/talvoro"),
       "brixupdate.json: executable must be a relative path inside the install folder"},
      {"executable absolute", set("executable", "/usr/bin/talvoro"),
       "brixupdate.json: executable must be a relative path inside the install folder"},
      {"platform invalid", set("platforms", OrderedJson::array({"linux-x64", "Linux"})),
       "brixupdate.json: platform \"Linux\" is not a valid name"},
      {"preserve unsafe", set("preserve", OrderedJson::array({"ok", "a/../../etc"})),
       "brixupdate.json: preserve path \"a/../../etc\" must be relative and inside the install folder"},
  };
  for (auto const& c : cases) {
    OrderedJson d = description();
    c.edit(d);
    auto result = parseInstallConfig(d.dump());
    // An assertion ends the whole test, so error() is read only from a failed result and the cases
    // after a wrongly accepted one don't run.
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().code, ErrorCode::invalidArgument) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
  }
  // The text after the prefix comes from the JSON library, so only its start is compared.
  auto syntax = parseInstallConfig("{");
  ASSERT_FALSE(syntax.ok());
  EXPECT_TRUE(syntax.error().message.starts_with("brixupdate.json: [json.exception.")) << syntax.error().message;
  // The text also lacks version, executable and keys, yet the duplicate is what gets reported: it
  // is found before any field is looked at.
  auto dup = parseInstallConfig(R"({"brixupdate_install":1,"app":"a","app":"b"})");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().message, "brixupdate.json: duplicate key \"app\"");
}

TEST(InstallConfigTest, WriterRoundTripsInOrder) {
  InstallConfig c;
  c.app = "talvoro";
  c.version = "v1.2.3-rc.1";
  PublicKey a;
  a.fill(1);
  // The two keys differ, so the final comparison would notice if their order changed.
  PublicKey b;
  b.fill(2);
  c.publicKeys = {a, b};
  c.executable = "bin/talvoro";
  c.preserve = {"Resources/\xc3\xa9t\xc3\xa9.txt"};
  std::string const text = toJson(c);
  // Pins the two space indent and the member order, with the marker first.
  EXPECT_TRUE(text.starts_with("{\n  \"brixupdate_install\": 1,\n  \"app\": \"talvoro\",\n  \"version\""));
  EXPECT_NE(text.find("\"executable\": \"bin/talvoro\",\n  \"platforms\": [],\n  \"preserve\": [\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\xc3\xa9t\xc3\xa9"), std::string::npos);
  // Exactly one newline ends the text.
  EXPECT_TRUE(text.ends_with("}\n") && !text.ends_with("}\n\n"));
  auto back = parseInstallConfig(text);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back.value(), c);
}

TEST(SafeRelativeTest, Rule) {
  struct Case {
    std::string path;
    bool safe;
  };
  // Dots are refused only when they make up a whole component, so "c..d" and ".e" pass while
  // "a/./b" fails. Colons and backslashes are refused anywhere, on this system too. The last path
  // is built with an explicit length of 3, as otherwise the string would end at the zero byte and
  // become the acceptable "a".
  Case const cases[] = {
      {"a", true},
      {"bin/talvoro", true},
      {"a.b/c..d/.e", true},
      {"", false},
      {"/a", false},
      {"a/", false},
      {"a//b", false},
      {".", false},
      {"a/./b", false},
      {"..", false},
      {"a/../b", false},
      {"C:/x", false},
      {"a:b", false},
      {"a\\b", false},
      {std::string("a\0b", 3), false},
  };
  // PrintToString keeps the zero byte visible in a failure message.
  for (auto const& c : cases) EXPECT_EQ(safeRelative(c.path), c.safe) << testing::PrintToString(c.path);
}

TEST(FieldsTest, IntegerAndFirstProblemWins) {
  // The value of max sits exactly on the limit used below and over is one above it, which shows
  // that the upper bound is inclusive.
  json const object = json::parse(R"({"max":3600000,"over":3600001,"neg":-1,"frac":5.5,"text":"x","n":7})");
  Fields f(object, "request.json");
  EXPECT_EQ(f.integer("max", 60000, 3600000), 3600000u);
  // A missing member yields the default and is not a problem, as the next check confirms.
  EXPECT_EQ(f.integer("missing", 60000, 3600000), 60000u);
  EXPECT_FALSE(f.failed());
  for (char const* key : {"over", "neg", "frac", "text"}) {
    // Each key needs its own reader, because a reader keeps its first problem and would go on
    // reporting "over" for the keys after it.
    Fields g(object, "request.json");
    EXPECT_EQ(g.integer(key, 60000, 3600000), 60000u) << key;
    EXPECT_EQ(g.firstProblem(), std::string(key) + " must be an integer from 0 to 3600000");
  }
  f.problem("first");
  f.problem("second");
  EXPECT_EQ(f.firstProblem(), "first");
  // The member n holds a number, so reading it as text gives an empty string, and the problem
  // recorded earlier still stands.
  EXPECT_EQ(f.string("n", false), "");
  EXPECT_EQ(f.firstProblem(), "first");
  EXPECT_EQ(bad("request.json", "x is wrong"), (Error{ErrorCode::invalidArgument, "request.json: x is wrong"}));
}

}  // namespace
}  // namespace brixupdate
