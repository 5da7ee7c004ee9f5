/*
 * Turns setting definitions and the user's stored values into rows that can be edited, gathers the
 * rows under headings, and converts entered values back to JSON. accountSettings drives the first
 * half: it filters definitions with showsOnDesktop, builds rows with settingRow, which takes the
 * heading from the key, and then groups them. Rows from profilePrivacyRows go in as its first rows
 * and carry the keys that profilePatch later tells apart.
 */
#include "format/settings.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <locale>
#include <set>
#include <sstream>

namespace talvoro::format {

std::string settingGroup(const std::string& key) {
  // A key without a dot is its own group: find returns npos and substr then takes the whole key.
  std::string group = key.substr(0, key.find('.'));
  if (!group.empty() && group[0] >= 'a' && group[0] <= 'z') group[0] = static_cast<char>(group[0] - 'a' + 'A');
  return group;
}

bool showsOnDesktop(const sdk::models::SettingDefinition& definition) {
  if (definition.min_settings_version > 2) return false;
  // An absent list means no restriction, while a list that is present but empty hides the setting.
  if (!definition.platforms) return true;
  for (const auto& platform : *definition.platforms) {
    if (platform == "web" || platform == "desktop") return true;
  }
  return false;
}

SettingRow settingRow(const sdk::models::SettingDefinition& definition,
                      const std::vector<sdk::models::UserSetting>& userSettings) {
  SettingRow row;
  row.key = definition.key;
  row.group = settingGroup(definition.key);
  row.label = definition.label;
  row.description = definition.description.value_or("");

  const std::string& type = definition.value_type;
  if (type == "bool") {
    row.kind = SettingKind::Toggle;
  } else if (type == "enum" && definition.enum_options && !definition.enum_options->empty()) {
    // An enum without options doesn't get here and ends as Unsupported, so a Choice row has at
    // least one option.
    row.kind = SettingKind::Choice;
    row.options = *definition.enum_options;
    for (std::size_t i = 0; i < row.options.size(); ++i) {
      const auto& labels = definition.enum_labels;
      // Labels may be fewer than options or blank. Falling back to the option itself keeps both
      // lists the same length, so one index serves both.
      const bool labelled = labels && i < labels->size() && !(*labels)[i].empty();
      row.optionLabels.push_back(labelled ? (*labels)[i] : row.options[i]);
    }
  } else if (type == "int") {
    row.min = definition.int_min;
    row.max = definition.int_max;
    // Presence is tested here, not the number, so a minimum of 0 still counts as a bound. With one
    // bound missing the row becomes a plain Number.
    row.kind = row.min && row.max ? SettingKind::Range : SettingKind::Number;
  } else if (type == "float") {
    row.min = definition.float_min;
    row.max = definition.float_max;
    row.kind = SettingKind::Number;
  } else if (type == "string") {
    row.kind = SettingKind::Text;
  } else {
    row.kind = SettingKind::Unsupported;
  }

  for (const auto& setting : userSettings) {
    if (setting.key != definition.key) continue;
    // The first entry with this key decides. A stored null counts as no value and lets the default
    // below apply.
    if (!setting.value.is_null()) row.value = setting.value;
    break;
  }
  if (row.value.is_null()) {
    if (!definition.default_value.is_null()) {
      row.value = definition.default_value;
    } else if (row.kind == SettingKind::Choice) {
      row.value = row.options.front();
    } else {
      row.value = false;
    }
  }
  return row;
}

std::vector<SettingRow> profilePrivacyRows(bool requireApproval,
                                           const std::optional<std::string>& whoCanMessage) {
  SettingRow approval;
  approval.key = "privacy.require_follow_approval";
  approval.group = "Privacy";
  approval.label = "Private account";
  approval.description = "Require approval for new followers.";
  approval.kind = SettingKind::Toggle;
  approval.value = requireApproval;
  approval.profileField = true;

  SettingRow message;
  message.key = "privacy.who_can_message";
  // This heading matches what settingGroup makes of the "privacy." keys, so service settings with
  // that prefix join the same group.
  message.group = "Privacy";
  message.label = "Who can message you";
  message.description = "Choose who can start a new conversation with you.";
  message.kind = SettingKind::Choice;
  message.options = {"everyone", "followers", "people_you_follow", "no_one"};
  message.optionLabels = {"Everyone", "Followers", "People you follow", "No one"};
  message.value = whoCanMessage.value_or("everyone");
  message.profileField = true;
  return {approval, message};
}

std::vector<SettingGroup> accountSettings(std::vector<SettingRow> firstRows,
                                          const std::vector<sdk::models::SettingDefinition>& definitions,
                                          const std::vector<sdk::models::UserSetting>& userSettings) {
  std::set<std::string> seen;
  std::vector<SettingRow> rows;
  for (auto& row : firstRows) {
    // The given rows claim their keys first, so a definition with the same key can't add a second
    // row.
    seen.insert(row.key);
    rows.push_back(std::move(row));
  }
  for (const auto& definition : definitions) {
    if (!showsOnDesktop(definition)) continue;
    // This comes after the desktop test, so a hidden definition doesn't claim its key. An
    // Unsupported one does, and a later definition with that key is skipped too.
    if (!seen.insert(definition.key).second) continue;
    SettingRow row = settingRow(definition, userSettings);
    if (row.kind != SettingKind::Unsupported) rows.push_back(std::move(row));
  }

  std::vector<SettingGroup> groups;
  for (auto& row : rows) {
    // Groups stand in the order their names first appear: rows of A, B, A give A with two rows,
    // then B.
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const SettingGroup& g) { return g.name == row.group; });
    if (group == groups.end()) {
      groups.push_back(SettingGroup{row.group, {}});
      // push_back may move the groups in memory, so the iterator has to be taken again.
      group = std::prev(groups.end());
    }
    group->rows.push_back(std::move(row));
  }
  return groups;
}

sdk::models::UpdateProfileRequest profilePatch(const std::string& key, const nlohmann::json& value) {
  sdk::models::UpdateProfileRequest request;
  if (key == "privacy.require_follow_approval") {
    request.require_follow_approval = value.get<bool>();
  } else {
    // Any key other than the approval one is treated as the message setting, so callers should
    // pass just the keys of the profile rows.
    request.who_can_message = value.get<std::string>();
  }
  return request;
}

std::int32_t choiceIndex(const SettingRow& row, const nlohmann::json& value) {
  // A result of 0 can mean the first option, an unknown text or a value that is no string.
  if (!value.is_string()) return 0;
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < row.options.size(); ++i) {
    if (row.options[i] == text) return static_cast<std::int32_t>(i);
  }
  return 0;
}

std::optional<nlohmann::json> parseNumber(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const std::size_t last = text.find_last_not_of(' ');
  std::istringstream in(text.substr(first, last - first + 1));
  // The classic locale fixes the point as the decimal mark, whatever the user's regional settings
  // are.
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  if (in.fail()) return std::nullopt;
  // Text left after the number refuses the whole input: "12 px" gives none, not 12.
  if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  // Up to this bound, which is below 2^53, a double holds each whole number exactly, so the
  // conversion loses nothing. "3.0" becomes the integer 3, "2.5" stays a float.
  if (std::trunc(value) == value && std::fabs(value) <= 9'000'000'000'000'000.0) {
    return nlohmann::json(static_cast<std::int64_t>(value));
  }
  return nlohmann::json(value);
}

}  // namespace talvoro::format
