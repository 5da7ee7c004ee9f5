// The reading and writing rules that every record follows, shown on real records.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/models.h"
#include "sdk/parse_error.h"

namespace talvoro::sdk::models {
namespace {

using nlohmann::json;

// Reads into a freshly made record, so whatever the JSON doesn't supply shows the type's defaults.
// Tests about keeping earlier values call from_json on their own record instead.
template <class R>
R readRecord(const json& j) {
  R r;
  from_json(j, r);
  return r;
}

// Turns the outcome into text so that a table can compare failures and successes alike. An
// exception other than ParseError is not caught and fails the calling test.
template <class R>
std::string errorOf(const json& j) {
  try {
    R r;
    from_json(j, r);
  } catch (const ParseError& e) {
    return e.what();
  }
  return "(no error)";
}

// The base class is checked at compile time: code that catches std::runtime_error also catches
// ParseError.
TEST(ParseError, IsARuntimeErrorThatKeepsItsMessage) {
  static_assert(std::is_base_of_v<std::runtime_error, ParseError>);
  const ParseError e("title: broken");
  EXPECT_STREQ(e.what(), "title: broken");
}

// Kinds are not converted into one another: 1 is no boolean and true is no number. The message
// names a wrong boolean by its value, "got true", and other values by their kind.
TEST(RecordRules, WrongKindsAreWordedByTheReader) {
  struct Case {
    json in;
    std::string error;
  };
  // nlohmann reads a braced list of pairs with text first as an object, and one more brace level
  // makes a list. So allowedContentTypes here is a list with one object, which lets the read get
  // as far as label. For a map, the error names the map's key, reaction_counts, not the entry
  // "like".
  const Case cases[] = {
      {{{"title", 5}}, "title: expected text, got a number"},
      {{{"title", true}}, "title: expected text, got true"},
      {{{"is_ai", 1}}, "is_ai: expected true or false, got a number"},
      {{{"duration_seconds", "2"}},
       "duration_seconds: expected a number, got text"},
      {{{"duration_seconds", true}},
       "duration_seconds: expected a number, got true"},
      {{{"reaction_counts", {{"like", "2"}}}},
       "reaction_counts: expected a number, got text"},
      {{{"reaction_counts", json::array()}},
       "reaction_counts: expected an object, got a list"},
      // Two levels down: only the innermost key is named.
      {{{"author", {{"username", 7}}}}, "username: expected text, got a number"},
      {{{"zone", {{"allowedContentTypes", {{{"label", false}}}}}}},
       "label: expected text, got false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.dump());
    EXPECT_EQ(errorOf<Pondle>(c.in), c.error);
  }
}

// Fractions are cut toward zero, so -2.9 gives -2, not -3. Unsigned values above the signed
// maximum wrap, so 2^63 becomes the minimum, while the same amount as a floating-point number
// stops at the maximum. NaN has no nearest integer and reads as 0.
TEST(RecordRules, IntegersFromEveryKindOfNumber) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  struct Case {
    json value;
    std::int64_t held;
  };
  const Case cases[] = {
      {7, 7},
      {-7, -7},
      {2.9, 2},
      {-2.9, -2},
      {json(max), max},
      {json(std::uint64_t{18446744073709551615u}), -1},  // the 64-bit pattern
      {json(std::uint64_t{9223372036854775808u}), min},
      // Beyond the 64-bit range a floating-point number saturates.
      {1e300, max},
      {-1e300, min},
      {9223372036854775808.0, max},
      {-9223372036854775808.0, min},
      {json(std::numeric_limits<double>::infinity()), max},
      {json(std::numeric_limits<double>::quiet_NaN()), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    const auto sub = readRecord<AdminSubscription>({{"id", c.value}});
    EXPECT_EQ(sub.id, c.held);
    json out;
    to_json(out, sub);
    // is_number_integer is also true for unsigned numbers in nlohmann, so the second condition is
    // what proves that the id is written as a signed value.
    EXPECT_TRUE(out.at("id").is_number_integer() && !out.at("id").is_number_unsigned());
    EXPECT_EQ(out.at("id").get<std::int64_t>(), c.held);
  }
}

TEST(RecordRules, DoublesAreWrittenWithAFraction) {
  const auto status = readRecord<AudiofileStatusResponse>(
      {{"duration_seconds", 42}, {"size_bytes", json(std::uint64_t{3})}});
  EXPECT_EQ(status.duration_seconds, 42.0);
  EXPECT_EQ(status.size_bytes, 3.0);
  json out;
  to_json(out, status);
  // Comparing dumped text is deliberate: nlohmann treats 42 and 42.0 as equal, so comparing JSON
  // values would not notice a lost fraction.
  EXPECT_EQ(out.at("duration_seconds").dump(), "42.0");
  EXPECT_EQ(out.at("size_bytes").dump(), "3.0");
}

TEST(RecordRules, NullReadsLikeAMissingKey) {
  Profile p;
  p.username = "kept";
  p.bio = "old bio";
  from_json({{"username", nullptr}, {"bio", nullptr}}, p);
  EXPECT_EQ(p.username, "kept");  // required: keeps its value
  EXPECT_FALSE(p.bio.has_value());  // optional: emptied

  p.bio = "old bio";
  // An empty object clears bio as well, so reading a partial answer into a used record drops every
  // optional that the answer leaves out.
  from_json(json::object(), p);
  EXPECT_FALSE(p.bio.has_value());
}

// The first element "a" is valid and the failure comes at the second, yet the old list survives
// whole, with no half-read mixture. A null element is an error here, unlike a null member, and the
// message gives the list's key without a position.
TEST(RecordRules, FailedListKeepsWhatItHeld) {
  AddGroupMembersRequest r;
  r.user_ids = {"before"};
  EXPECT_THROW(from_json({{"user_ids", {"a", 1}}}, r), ParseError);
  EXPECT_EQ(r.user_ids, std::vector<std::string>{"before"});
  try {
    from_json({{"user_ids", {"a", nullptr}}}, r);
    // Reached when nothing was thrown; without it, a read that wrongly succeeded would skip the
    // message check.
    FAIL();
  } catch (const ParseError& e) {
    EXPECT_EQ(std::string(e.what()), "user_ids: expected text, got null");
  }
  EXPECT_EQ(r.user_ids, std::vector<std::string>{"before"});
}

// An optional nested record is replaced as a whole or not at all, unlike a required one, which is
// read in place and can be left partly changed.
TEST(RecordRules, FailedOptionalKeepsWhatItHeld) {
  Pondle p;
  p.bubble = PondleBubble{"Old", "b1"};
  EXPECT_THROW(from_json({{"bubble", {{"name", 5}}}}, p), ParseError);
  ASSERT_TRUE(p.bubble.has_value());
  EXPECT_EQ(p.bubble->name, "Old");
}

// A failed read is not undone: members read before the failing one keep their new values. A caller
// that needs all or nothing should read into a fresh record and take it over on success.
TEST(RecordRules, ReadingStopsAtTheFirstFailure) {
  Profile p;
  p.username = "old";
  // created_at comes before id, which fails; username comes after.
  EXPECT_THROW(from_json({{"created_at", "2024"}, {"id", 5}, {"username", "new"}}, p), ParseError);
  EXPECT_EQ(p.created_at, "2024");
  EXPECT_EQ(p.username, "old");
}

TEST(RecordRules, RequiredNestedRecordIsReadInPlace) {
  Pondle p;
  p.author.username = "kept";
  from_json({{"author", {{"id", "u1"}}}}, p);
  EXPECT_EQ(p.author.id, "u1");
  EXPECT_EQ(p.author.username, "kept");

  // Not an object: nothing is read, nothing fails.
  for (const json& odd : {json("x"), json::array()}) {
    // A new record for each odd value keeps one round from hiding the other. The optional
    // listen_progress ends up present with defaults, so its presence doesn't prove that the answer
    // held an object.
    Pondle q;
    from_json({{"author", odd}, {"listen_progress", odd}}, q);
    EXPECT_EQ(q.author, Profile{});
    ASSERT_TRUE(q.listen_progress.has_value());
    EXPECT_EQ(*q.listen_progress, PondleListenProgress{});
  }
}

TEST(RecordRules, NonObjectRecordLeavesItAsItWas) {
  Profile p;
  p.id = "u1";
  from_json(json::array({1}), p);
  from_json(json(nullptr), p);
  EXPECT_EQ(p.id, "u1");
}

// Each list element yields one record, even the number 1, so positions and size match the JSON.
// Lists of text are stricter and throw on a wrong element.
TEST(RecordRules, ListOfRecordsTakesNonObjectsAsDefaults) {
  const auto list = readRecord<BlockedUsersList>({{"items", {1, json::object(), {{"id", "x"}}}}});
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0], Profile{});
  EXPECT_EQ(list.items[1], Profile{});
  EXPECT_EQ(list.items[2].id, "x");
}

// Unknown keys are ignored on reading and not stored, so reading an answer and writing it back
// loses them.
TEST(RecordRules, KeysAreMatchedExactly) {
  const json in = {{"Title", "caps"}, {"title", "real"}, {"extra", 1}};
  const auto p = readRecord<Pondle>(in);
  EXPECT_EQ(p.title, "real");
  EXPECT_EQ(readRecord<Pondle>({{"Title", "caps"}}).title, "");
  json out;
  to_json(out, p);
  EXPECT_FALSE(out.contains("Title"));
  EXPECT_FALSE(out.contains("extra"));
}

TEST(RecordRules, WritingTable) {
  struct Case {
    const char* what;
    json written;
    const char* text;
  };
  Profile emptyBio;
  emptyBio.bio = "";
  AdminUserDetail withSettings;
  // Entries inside a map keep an explicit null, here "a", whereas a null JSON value held directly
  // as a member is left out.
  withSettings.settings = {{"a", nullptr}, {"b", json::array({1})}};
  ModerationAction zeroMeta;
  zeroMeta.metadata = {{"n", 0}};
  ErrorResponse error;
  error.error.code = "E";
  AddGroupMembersResult added;
  added.added = {"u1"};
  std::vector<Case> cases;
  // Generic over the record type, so records of different types can share one table once each is
  // turned into JSON.
  auto add = [&](const char* what, const auto& record, const char* text) {
    json j = json::array({1, 2});  // what j held before is discarded
    to_json(j, record);
    cases.push_back({what, j, text});
  };
  add("optional empty string is written, empty optional left out", emptyBio,
      R"({"bio":"","created_at":"","id":"","username":""})");
  add("keys come out in byte order", withSettings,
      R"({"created_at":"","id":"","is_banned":false,"is_deleted":false,"role":"","settings":{"a":null,"b":[1]},"updated_at":"","username":""})");
  add("error envelope", error, R"({"error":{"code":"E","message":""},"success":false})");
  add("empty lists are written", added, R"({"added":["u1"],"invited":[],"not_added":[]})");
  add("map entries hold raw JSON", zeroMeta,
      R"({"action":"","actor":{"created_at":"","id":"","username":""},"created_at":"","id":"","metadata":{"n":0},"report_id":""})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.written.dump(), c.text);
  }
}

// Null stands for "not set" in this member, so an explicit null can't be sent through it, while 0
// can. Unlike an optional, which a missing or null key empties, it keeps its value.
TEST(RecordRules, JsonValueMemberIsLeftOutWhileNull) {
  struct Case {
    json in;
    const char* out;
  };
  const Case cases[] = {
      {json::object(), R"({})"},
      {{{"value", nullptr}}, R"({})"},
      {{{"value", 0}}, R"({"value":0})"},
      {{{"value", {{"x", {1, "y"}}}}}, R"({"value":{"x":[1,"y"]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.dump());
    json out;
    to_json(out, readRecord<UpdateSettingRequest>(c.in));
    EXPECT_EQ(out.dump(), c.out);
  }
  // A held value is kept when the key is missing or null.
  UpdateSettingRequest piece;
  piece.value = 3;
  from_json({{"value", nullptr}}, piece);
  EXPECT_EQ(piece.value, json(3));
}

// A raw JSON member is copied recursively: a value nested 100,000 levels
// deep (a 200 KB answer) once overflowed the stack here.
TEST(RecordRules, JsonValueMemberNestedTooDeepIsAParseError) {
  // Builds that many lists inside each other under value: nested(2) gives {"value":[[]]}. The
  // outer object isn't counted, so 128 lists are accepted and 129 refused.
  auto nested = [](std::size_t levels) {
    return json::parse("{\"value\":" + std::string(levels, '[') + std::string(levels, ']') + "}");
  };
  EXPECT_EQ(errorOf<UpdateSettingRequest>(nested(100000)), "value: nested more than 128 levels deep");
  EXPECT_EQ(errorOf<UpdateSettingRequest>(nested(129)), "value: nested more than 128 levels deep");
  EXPECT_EQ(errorOf<UpdateSettingRequest>(nested(128)), "(no error)");
}

// get<> and assignment find the record functions by argument-dependent lookup, also for each
// element of a vector. They must therefore stay in the records' namespace. ParseError passes
// through the library unchanged.
TEST(RecordRules, LibraryConversionsUseTheRecordFunctions) {
  const json in = {{"items", {{{"title", "A"}}, {{"title", "B"}}}}, {"total", 2}};
  const auto list = in.get<BookmarkedPondlesList>();
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[1].title, "B");
  const auto pondles = in.at("items").get<std::vector<Pondle>>();
  EXPECT_EQ(pondles, list.items);
  const json back = pondles;
  EXPECT_EQ(back.at(0).at("title"), "A");
  EXPECT_EQ(back.at(0).at("is_ai"), false);
  EXPECT_THROW((void)json({{"title", 1}}).get<Pondle>(), ParseError);
}

}  // namespace
}  // namespace talvoro::sdk::models
