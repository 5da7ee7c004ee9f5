// Checks the reading and writing rules on every API record, driven by the
// catalog of records and their members.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sdk/parse_error.h"
#include "sdk/record_catalog.h"

namespace talvoro::sdk {
namespace {

using nlohmann::json;
using catalog::RecordInfo;

const RecordInfo& recordNamed(std::string_view name) {
  const RecordInfo* info = catalog::find(name);
  if (info == nullptr) throw std::runtime_error("no record " + std::string(name));
  return *info;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string_view innerKind(std::string_view kind) {
  auto open = kind.find('<');
  return kind.substr(open + 1, kind.size() - open - 2);
}

json writtenFromEmpty(const RecordInfo& info);

// What a required member in its default state is written as; null when it is
// left out.
json defaultForm(std::string_view kind) {
  if (kind == "string") return "";
  if (kind == "bool") return false;
  if (kind == "int") return 0;
  if (kind == "double") return 0.0;
  if (kind == "json") return nullptr;
  if (startsWith(kind, "list<")) return json::array();
  if (startsWith(kind, "map<")) return json::object();
  return writtenFromEmpty(recordNamed(kind));
}

// Every required member other than a JSON value, with its default.
json writtenFromEmpty(const RecordInfo& info) {
  json out = json::object();
  for (const auto& m : info.members) {
    if (m.optional || m.kind == "json") continue;
    out[std::string(m.key)] = defaultForm(m.kind);
  }
  return out;
}

json sampleRecord(const RecordInfo& info);

// A value of the kind in the form the writer gives it back, distinct per member.
json sample(std::string_view kind, std::string_view key, int index) {
  if (kind == "string") return "v-" + std::string(key);
  if (kind == "bool") return true;
  if (kind == "int") return 1000 + index;
  if (kind == "double") return index + 0.5;
  if (kind == "json") return json{{"any", json::array({index, nullptr, "x"})}};
  if (startsWith(kind, "list<")) {
    return json::array({sample(innerKind(kind), key, index), sample(innerKind(kind), key, index + 1)});
  }
  if (startsWith(kind, "map<")) {
    return json{{"B", sample(innerKind(kind), key, index)}, {"a_", sample(innerKind(kind), key, index + 1)}};
  }
  return sampleRecord(recordNamed(kind));
}

json sampleRecord(const RecordInfo& info) {
  json out = json::object();
  int index = 0;
  for (const auto& m : info.members) out[std::string(m.key)] = sample(m.kind, m.key, ++index);
  return out;
}

TEST(AllRecords, CatalogIsComplete) {
  // Every record of the API appears once.
  EXPECT_GE(catalog::records().size(), 182u);
  for (const auto& info : catalog::records()) EXPECT_EQ(catalog::find(info.name), &info);
}

TEST(AllRecords, EmptyObjectReadsDefaultsAndWritesRequiredKeys) {
  for (const auto& info : catalog::records()) {
    SCOPED_TRACE(std::string(info.name));
    EXPECT_TRUE(info.readsAsNew(json::object()));
    EXPECT_EQ(info.readWrite(json::object()), writtenFromEmpty(info));
    // Not an object at all: nothing is read and nothing fails.
    EXPECT_TRUE(info.readsAsNew(json::array({1, 2})));
    EXPECT_TRUE(info.readsAsNew(json("text")));
  }
}

TEST(AllRecords, NullReadsLikeAMissingKey) {
  for (const auto& info : catalog::records()) {
    SCOPED_TRACE(std::string(info.name));
    json allNull = json::object();
    for (const auto& m : info.members) allNull[std::string(m.key)] = nullptr;
    EXPECT_TRUE(info.readsAsNew(allNull));
    EXPECT_EQ(info.readWrite(allNull), writtenFromEmpty(info));
  }
}

struct WrongKind {
  const char* kindPrefix;
  json value;
  const char* words;  // the reader's words after the key
};

TEST(AllRecords, WrongKindFailsUnderTheMembersOwnKey) {
  const WrongKind table[] = {
      {"string", 5, "expected text, got a number"},
      {"string", true, "expected text, got true"},
      {"bool", 1, "expected true or false, got a number"},
      {"bool", "true", "expected true or false, got text"},
      {"int", "7", "expected a number, got text"},
      {"int", true, "expected a number, got true"},
      {"double", true, "expected a number, got true"},
      {"double", json::array(), "expected a number, got a list"},
      {"list<", json::object(), "expected a list, got an object"},
      {"list<", "x", "expected a list, got text"},
      {"map<", json::array(), "expected an object, got a list"},
      {"map<", 3.5, "expected an object, got a number"},
  };
  int checked = 0;
  for (const auto& info : catalog::records()) {
    for (const auto& m : info.members) {
      for (const auto& row : table) {
        const std::string_view prefix = row.kindPrefix;
        const bool matches = prefix.back() == '<' ? startsWith(m.kind, prefix) : m.kind == prefix;
        if (!matches) continue;
        SCOPED_TRACE(std::string(info.name) + "." + std::string(m.key) + " given " + row.value.dump());
        const json in = {{std::string(m.key), row.value}};
        if (info.forgiving) {
          // The member keeps its default: nothing is read and nothing fails.
          EXPECT_TRUE(info.readsAsNew(in));
          ++checked;
          continue;
        }
        try {
          info.readWrite(in);
          ADD_FAILURE() << "no ParseError";
        } catch (const ParseError& e) {
          EXPECT_EQ(std::string(e.what()),
                    std::string(m.key) + ": " + row.words);
        }
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 500);
}

TEST(AllRecords, WrongElementKindFailsUnderTheListsKey) {
  const WrongKind table[] = {
      {"list<string>", 1, "expected text, got a number"},
      {"list<string>", nullptr, "expected text, got null"},
      {"list<int>", "1", "expected a number, got text"},
      {"map<string>", 1, "expected text, got a number"},
      {"map<double>", nullptr, "expected a number, got null"},
  };
  for (const auto& info : catalog::records()) {
    for (const auto& m : info.members) {
      for (const auto& row : table) {
        if (m.kind != row.kindPrefix) continue;
        SCOPED_TRACE(std::string(info.name) + "." + std::string(m.key));
        json bad = startsWith(m.kind, "list<") ? json::array({sample(innerKind(m.kind), m.key, 1), row.value})
                                              : json{{"a", sample(innerKind(m.kind), m.key, 1)}, {"b", row.value}};
        if (info.forgiving) {
          // The odd item is skipped and the good one kept.
          json good = bad;
          if (good.is_array()) {
            good.erase(1);
          } else {
            good.erase("b");
          }
          EXPECT_EQ(info.readWrite({{std::string(m.key), bad}}).at(std::string(m.key)), good);
          continue;
        }
        try {
          info.readWrite({{std::string(m.key), bad}});
          ADD_FAILURE() << "no ParseError";
        } catch (const ParseError& e) {
          EXPECT_EQ(std::string(e.what()),
                    std::string(m.key) + ": " + row.words);
        }
      }
    }
  }
}

TEST(AllRecords, NonObjectWhereARecordIsExpectedReadsDefaults) {
  for (const auto& info : catalog::records()) {
    for (const auto& m : info.members) {
      const bool isRecord = m.kind != "json" && !m.kind.empty() && m.kind[0] >= 'A' && m.kind[0] <= 'Z';
      const bool isRecordList = startsWith(m.kind, "list<") && innerKind(m.kind)[0] >= 'A' &&
                                innerKind(m.kind)[0] <= 'Z';
      if (!isRecord && !isRecordList) continue;
      SCOPED_TRACE(std::string(info.name) + "." + std::string(m.key));
      const std::string key(m.key);
      if (isRecord && info.forgiving) {
        // Not an object is of another kind: a required record keeps its
        // defaults, an optional one stays empty and is not written.
        for (const json& odd : {json("x"), json::array(), json(5)}) {
          json out = info.readWrite({{key, odd}});
          if (m.optional) {
            EXPECT_FALSE(out.contains(key));
          } else {
            EXPECT_EQ(out.at(key), writtenFromEmpty(recordNamed(m.kind)));
          }
        }
      } else if (isRecord) {
        for (const json& odd : {json("x"), json::array(), json(5)}) {
          json out = info.readWrite({{key, odd}});
          // A required record stays in its default state; an optional one holds
          // a default record. Either way the key is written with defaults.
          EXPECT_EQ(out.at(key), writtenFromEmpty(recordNamed(m.kind)));
        }
      } else {
        const RecordInfo& element = recordNamed(innerKind(m.kind));
        json out = info.readWrite({{key, json::array({1, json::object()})}});
        if (info.forgiving) {
          EXPECT_EQ(out.at(key), json::array({writtenFromEmpty(element)}));  // the number is skipped
        } else {
          EXPECT_EQ(out.at(key), json::array({writtenFromEmpty(element), writtenFromEmpty(element)}));
        }
      }
    }
  }
}

TEST(AllRecords, FullRecordRoundTripsExactly) {
  for (const auto& info : catalog::records()) {
    SCOPED_TRACE(std::string(info.name));
    const json full = sampleRecord(info);
    EXPECT_EQ(info.readWrite(full), full);
    EXPECT_TRUE(info.roundTripEqual(full));
    if (!info.members.empty()) {
      EXPECT_FALSE(info.readsAsNew(full));
    }
    // Keys that no member names are dropped on the way.
    json extra = full;
    extra["no such key"] = 1;
    EXPECT_EQ(info.readWrite(extra), full);
  }
}

TEST(AllRecords, EachMemberAloneIsReadAndWrittenUnderItsKey) {
  // One member at a time, so a member read from or written to another member's
  // key shows up.
  for (const auto& info : catalog::records()) {
    int index = 0;
    for (const auto& m : info.members) {
      SCOPED_TRACE(std::string(info.name) + "." + std::string(m.key));
      const std::string key(m.key);
      json in = {{key, sample(m.kind, m.key, ++index)}};
      json expected = writtenFromEmpty(info);
      expected[key] = in[key];
      EXPECT_EQ(info.readWrite(in), expected);
    }
  }
}

}  // namespace
}  // namespace talvoro::sdk
