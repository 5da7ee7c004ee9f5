/*
 * Checks the JSON reader, which is stricter than the library beneath it about duplicate keys and
 * nesting, and the writer, whose output is compared byte for byte. Every refusal must carry
 * invalidArgument, whichever layer found the problem.
 */
#include "brixupdate/src/core/StrictJson.h"

#include <gtest/gtest.h>

#include <string>

namespace brixupdate {
namespace {

TEST(StrictJsonTest, AcceptsAndRefuses) {
  struct Case {
    std::string text;
    int maxDepth;
    bool ok;
    std::string message;  // exact, or a prefix when it ends in '*'
  };
  Case const cases[] = {
      {"[[[[1]]]]", 4, true, ""},
      {"[[[[[1]]]]]", 4, false, "nested deeper than 4 levels"},
      {R"({"a":{"b":{"c":{"d":1}}}})", 4, true, ""},
      {R"({"a":{"b":{"c":{"d":{}}}}})", 4, false, "nested deeper than 4 levels"},
      {"{}", 0, false, "nested deeper than 0 levels"},
      {"[]", 0, false, "nested deeper than 0 levels"},
      {"12", 0, true, ""},
      {R"("x")", 0, true, ""},
      {R"({"a":1,"a":2})", 8, false, "duplicate key \"a\""},
      {R"({"a":1,"\u0061":2})", 8, false, "duplicate key \"a\""},
      {R"({"a":{"a":1},"b":{"a":2}})", 8, true, ""},
      {R"([{"a":1},{"a":1}])", 8, true, ""},
      {R"({"a":1 /* c */})", 8, false, "[json.exception.*"},
      {R"({"a":1,})", 8, false, "[json.exception.*"},
      {"[1,]", 8, false, "[json.exception.*"},
      {"1 2", 8, false, "[json.exception.*"},
      {"", 8, false, "[json.exception.*"},
      {"\"\xff\"", 8, false, "[json.exception.*"},
      {"{'a':1}", 8, false, "[json.exception.*"},
      {" {\"a\" : [1, 2.5, null, true]} \n", 8, true, ""},
  };
  for (auto const& c : cases) {
    auto result = parseStrictJson(c.text, c.maxDepth);
    ASSERT_EQ(result.ok(), c.ok) << c.text;
    if (c.ok) continue;
    EXPECT_EQ(result.error().code, ErrorCode::invalidArgument) << c.text;
    // Syntax errors come from the JSON library, so just the start of its message is compared; the
    // reader's own messages must match whole.
    if (c.message.ends_with('*')) {
      EXPECT_TRUE(result.error().message.starts_with(c.message.substr(0, c.message.size() - 1)))
          << c.text << " -> " << result.error().message;
    } else {
      EXPECT_EQ(result.error().message, c.message) << c.text;
    }
  }
}

TEST(StrictJsonTest, WriterKeepsInsertionOrderIndentAndFinalLineFeed) {
  OrderedJson doc = OrderedJson::object();
  doc["zeta"] = 1;
  doc["alpha"] = "\xc3\xa9";
  doc["list"] = OrderedJson::array();
  doc["obj"] = OrderedJson::object();
  // "zeta" stays ahead of "alpha", the accented letter is written as raw UTF-8, and empty
  // containers stay on one line.
  EXPECT_EQ(writeJsonFile(doc),
            "{\n  \"zeta\": 1,\n  \"alpha\": \"\xc3\xa9\",\n  \"list\": [],\n  \"obj\": {}\n}\n");
}

}  // namespace
}  // namespace brixupdate
