#pragma once

// Table-driven checks of single records: JSON in, then either the exact JSON
// text the record writes back or the exact ParseError text.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "sdk/parse_error.h"
#include "sdk/record_catalog.h"

namespace talvoro::sdk::testing {

struct RecordCase {
  const char* record;
  const char* in;
  // The written record's JSON text (keys in byte order), or the ParseError's text.
  const char* expected;
};

inline void checkCases(std::initializer_list<RecordCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " " + c.in);
    const catalog::RecordInfo* info = catalog::find(c.record);
    ASSERT_NE(info, nullptr);
    std::string got;
    try {
      got = info->readWrite(nlohmann::json::parse(c.in)).dump();
      EXPECT_TRUE(info->roundTripEqual(nlohmann::json::parse(c.in)));
    } catch (const ParseError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace talvoro::sdk::testing
