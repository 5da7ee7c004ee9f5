// Helpers for table-driven record cases: a JSON text goes in, the text the
// record writes back (or the reading error) comes out.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/models.h"
#include "sdk/parse_error.h"

namespace talvoro::sdk::testing {

// Reads `input` into a fresh record of type R and writes it back. Returns the
// written JSON text, or "ParseError: " and the error's text when reading throws.
template <class R>
std::string readBack(const nlohmann::json& input) {
  R record{};
  try {
    models::from_json(input, record);
  } catch (const ParseError& e) {
    return std::string("ParseError: ") + e.what();
  }
  nlohmann::json out = record;
  return out.dump();
}

using ReadBack = std::function<std::string(const nlohmann::json&)>;

// The records the case tables name, by name.
const std::map<std::string, ReadBack>& readers();

struct ReadCase {
  std::string record;    // record name
  std::string input;     // JSON text read into a fresh record
  std::string expected;  // written JSON text, or "ParseError: <text>"
};

// Runs every case and reports each mismatch with its position in the table.
void runReadCases(const std::vector<ReadCase>& cases);

struct WriteCase {
  nlohmann::json written;  // a record converted to JSON by its writer
  std::string expected;    // exact JSON text
};

void runWriteCases(const std::vector<WriteCase>& cases);

// "<key>: expected <expected>, got <got>"
std::string typeError(const std::string& key, const std::string& expected, const std::string& got);

// `base` with the JSON merge patch `patch` applied (a null in the patch removes
// that key), as JSON text.
std::string merged(const std::string& base, const std::string& patch);

// JSON texts of zero-valued records that the tables nest.
extern const std::string kZeroProfile;
extern const std::string kZeroPondle;

}  // namespace talvoro::sdk::testing
