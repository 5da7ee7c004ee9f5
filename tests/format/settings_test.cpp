#include "format/settings.h"

#include <gtest/gtest.h>

namespace talvoro::format {
namespace {

using nlohmann::json;
using sdk::models::SettingDefinition;
using sdk::models::UserSetting;

SettingDefinition definition(std::string key, std::string type) {
  SettingDefinition d;
  d.key = std::move(key);
  d.label = "Label";
  d.value_type = std::move(type);
  d.min_settings_version = 1;
  return d;
}

UserSetting userValue(std::string key, json value) {
  UserSetting s;
  s.key = std::move(key);
  s.value = std::move(value);
  return s;
}

TEST(Settings, GroupsAndVisibility) {
  EXPECT_EQ(settingGroup("privacy.who_can_message"), "Privacy");
  EXPECT_EQ(settingGroup("theme"), "Theme");
  EXPECT_EQ(settingGroup(".hidden"), "");
  EXPECT_EQ(settingGroup(""), "");
  EXPECT_EQ(settingGroup("9lives.x"), "9lives");

  const struct {
    const char* name;
    std::int64_t version;
    std::optional<std::vector<std::string>> platforms;
    bool shown;
  } cases[] = {
      {"version 3", 3, std::nullopt, false},
      {"version 2", 2, std::nullopt, true},
      {"ios only", 1, std::vector<std::string>{"ios"}, false},
      {"web", 1, std::vector<std::string>{"ios", "web"}, true},
      {"desktop", 1, std::vector<std::string>{"desktop"}, true},
      {"Desktop", 1, std::vector<std::string>{"Desktop"}, false},
      {"empty list", 1, std::vector<std::string>{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SettingDefinition d = definition("a.b", "bool");
    d.min_settings_version = c.version;
    d.platforms = c.platforms;
    EXPECT_EQ(showsOnDesktop(d), c.shown);
  }
}

TEST(Settings, RowKindsBoundsLabelsAndValues) {
  SettingDefinition intMin = definition("feed.size", "int");
  intMin.int_min = 5;
  SettingRow row = settingRow(intMin, {});
  EXPECT_EQ(row.kind, SettingKind::Number);
  EXPECT_EQ(row.min, 5.0);
  EXPECT_EQ(row.max, std::nullopt);
  EXPECT_EQ(row.value, json(false));
  EXPECT_EQ(row.group, "Feed");

  intMin.int_max = 50;
  EXPECT_EQ(settingRow(intMin, {}).kind, SettingKind::Range);

  SettingDefinition choice = definition("mail.digest", "enum");
  choice.enum_options = std::vector<std::string>{"daily", "weekly", "never"};
  choice.enum_labels = std::vector<std::string>{"Daily", ""};
  row = settingRow(choice, {userValue("mail.digest", nullptr)});
  EXPECT_EQ(row.kind, SettingKind::Choice);
  EXPECT_EQ(row.optionLabels, (std::vector<std::string>{"Daily", "weekly", "never"}));
  EXPECT_EQ(row.value, json("daily"));

  choice.default_value = "weekly";
  EXPECT_EQ(settingRow(choice, {userValue("mail.digest", nullptr)}).value, json("weekly"));
  EXPECT_EQ(settingRow(choice, {userValue("other", "x"), userValue("mail.digest", "never")}).value,
            json("never"));

  const struct {
    const char* type;
    SettingKind kind;
  } kinds[] = {{"bool", SettingKind::Toggle}, {"float", SettingKind::Number},
               {"string", SettingKind::Text},  {"enum", SettingKind::Unsupported},
               {"color", SettingKind::Unsupported}, {"Bool", SettingKind::Unsupported}};
  for (const auto& k : kinds) EXPECT_EQ(settingRow(definition("a.b", k.type), {}).kind, k.kind) << k.type;
}

TEST(Settings, AccountPageGroupsAndDropsDuplicates) {
  SettingDefinition who = definition("privacy.who_can_message", "string");
  SettingDefinition theme = definition("display.theme", "string");
  SettingDefinition again = definition("display.theme", "bool");
  SettingDefinition odd = definition("display.odd", "matrix");
  SettingDefinition oddAgain = definition("display.odd", "bool");
  SettingDefinition hidden = definition("privacy.read_receipts", "bool");
  hidden.platforms = std::vector<std::string>{"ios"};
  SettingDefinition receipts = definition("privacy.typing", "bool");

  const auto groups = accountSettings(profilePrivacyRows(true, std::nullopt),
                                      {who, theme, again, odd, oddAgain, hidden, receipts}, {});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "Privacy");
  ASSERT_EQ(groups[0].rows.size(), 3u);
  EXPECT_EQ(groups[0].rows[0].key, "privacy.require_follow_approval");
  EXPECT_EQ(groups[0].rows[0].value, json(true));
  EXPECT_EQ(groups[0].rows[1].key, "privacy.who_can_message");
  EXPECT_EQ(groups[0].rows[1].kind, SettingKind::Choice);
  EXPECT_EQ(groups[0].rows[1].value, json("everyone"));
  EXPECT_TRUE(groups[0].rows[1].profileField);
  EXPECT_EQ(groups[0].rows[2].key, "privacy.typing");
  EXPECT_EQ(groups[1].name, "Display");
  ASSERT_EQ(groups[1].rows.size(), 1u);
  EXPECT_EQ(groups[1].rows[0].kind, SettingKind::Text);
}

TEST(Settings, PatchesChoicesAndNumbers) {
  const auto approval = profilePatch("privacy.require_follow_approval", true);
  EXPECT_EQ(approval.require_follow_approval, true);
  EXPECT_FALSE(approval.who_can_message.has_value());
  const auto who = profilePatch("privacy.who_can_message", "followers");
  EXPECT_EQ(who.who_can_message, "followers");
  EXPECT_FALSE(who.require_follow_approval.has_value());
  EXPECT_THROW(profilePatch("privacy.who_can_message", 3), nlohmann::json::type_error);

  SettingRow row;
  row.options = {"a", "b"};
  EXPECT_EQ(choiceIndex(row, "b"), 1);
  EXPECT_EQ(choiceIndex(row, 7), 0);
  EXPECT_EQ(choiceIndex(row, "c"), 0);

  const struct {
    const char* text;
    std::optional<json> value;
  } cases[] = {
      {" 42 ", json(42)},        {"2.50", json(2.5)},       {"1e3", json(1000)},
      {"3,5", std::nullopt},     {"12abc", std::nullopt},   {"1e20", json(1e20)},
      {"", std::nullopt},        {"   ", std::nullopt},     {"-7", json(-7)},
      {"9000000000000000", json(9'000'000'000'000'000)},   {"9000000000000002", json(9000000000000002.0)},
      {"1e400", std::nullopt},   {"nan", std::nullopt},     {"42 x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseNumber(c.text);
    ASSERT_EQ(parsed.has_value(), c.value.has_value());
    if (parsed) {
      EXPECT_EQ(*parsed, *c.value);
      EXPECT_EQ(parsed->is_number_integer(), c.value->is_number_integer());
    }
  }
}

}  // namespace
}  // namespace talvoro::format
