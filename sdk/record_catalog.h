#pragma once

// A list of every API record with its members, for tests that check the rules
// on all of them at once. Built into a test-only library.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvoro::sdk::catalog {

struct MemberInfo {
  std::string_view key;
  std::string_view kind;  // as written in the schema: string, list<Profile>, ...
  bool optional = false;
};

struct RecordInfo {
  std::string_view name;
  std::string_view group;
  std::vector<MemberInfo> members;
  bool forgiving = false;  // read by the forgiving rules (sdk/json_rules.h)
  // Reads j into a new record and writes that record back.
  nlohmann::json (*readWrite)(const nlohmann::json& j) = nullptr;
  // Reads j into a new record; true when it still equals a new record.
  bool (*readsAsNew)(const nlohmann::json& j) = nullptr;
  // Reads j, writes the record, reads that again: true when both records are equal.
  bool (*roundTripEqual)(const nlohmann::json& j) = nullptr;
};

template <class R>
RecordInfo makeRecord(std::string_view name, std::string_view group,
                      std::vector<MemberInfo> members, bool forgiving = false) {
  RecordInfo info;
  info.name = name;
  info.group = group;
  info.members = std::move(members);
  info.forgiving = forgiving;
  info.readWrite = [](const nlohmann::json& j) {
    R r;
    from_json(j, r);
    nlohmann::json out;
    to_json(out, r);
    return out;
  };
  info.readsAsNew = [](const nlohmann::json& j) {
    R r;
    from_json(j, r);
    return r == R{};
  };
  info.roundTripEqual = [](const nlohmann::json& j) {
    R first;
    from_json(j, first);
    nlohmann::json written;
    to_json(written, first);
    R second;
    from_json(written, second);
    return first == second;
  };
  return info;
}

const std::vector<RecordInfo>& records();

// The record of that name, or nullptr.
const RecordInfo* find(std::string_view name);

}  // namespace talvoro::sdk::catalog
