#pragma once
// Rows of the account settings page from the service's setting definitions,
// and the values the user enters turned back into JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/models/SettingDefinition.h"
#include "sdk/models/UpdateProfileRequest.h"
#include "sdk/models/UserSetting.h"

namespace talvoro::format {

// How a row is edited.
enum class SettingKind : std::int32_t {
  Toggle = 0,
  Choice = 1,
  Range = 2,
  Number = 3,
  Text = 4,
  Unsupported = 5,
};

struct SettingRow {
  std::string key;
  std::string group;
  std::string label;
  std::string description;
  SettingKind kind = SettingKind::Unsupported;
  std::vector<std::string> options;
  std::vector<std::string> optionLabels;
  std::optional<double> min;
  std::optional<double> max;
  nlohmann::json value;
  bool profileField = false;  // saved by a profile update, not as an account setting

  bool operator==(const SettingRow&) const = default;
};

struct SettingGroup {
  std::string name;
  std::vector<SettingRow> rows;
};

// "Privacy" for "privacy.who_can_message".
std::string settingGroup(const std::string& key);

// Whether the desktop client shows the setting.
bool showsOnDesktop(const sdk::models::SettingDefinition& definition);

SettingRow settingRow(const sdk::models::SettingDefinition& definition,
                      const std::vector<sdk::models::UserSetting>& userSettings);

// The two privacy rows that are fields of the user's profile.
std::vector<SettingRow> profilePrivacyRows(bool requireApproval,
                                           const std::optional<std::string>& whoCanMessage);

// The account page: `firstRows`, then each new shown definition, grouped by heading.
std::vector<SettingGroup> accountSettings(std::vector<SettingRow> firstRows,
                                          const std::vector<sdk::models::SettingDefinition>& definitions,
                                          const std::vector<sdk::models::UserSetting>& userSettings);

// The profile update for a privacy row. Throws the JSON library's type error
// when the value is not of the row's type.
sdk::models::UpdateProfileRequest profilePatch(const std::string& key, const nlohmann::json& value);

// Position of the value among the row's options, or 0.
std::int32_t choiceIndex(const SettingRow& row, const nlohmann::json& value);

// A number typed as text: an integer when whole and small enough, else a float.
std::optional<nlohmann::json> parseNumber(const std::string& text);

}  // namespace talvoro::format
