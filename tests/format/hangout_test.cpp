#include "format/hangout.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace talvoro::format {
namespace {

TEST(Hangouts, RosterRows) {
  struct Case {
    RosterEntry e;
    const char* row;
  };
  const Case cases[] = {
      {{.name = "owl42", .role = "", .handRaised = true}, "owl42, Listener, Hand raised, Unmuted"},
      {{.name = "owl42", .role = "", .muted = true}, "owl42, Listener, Unmuted"},
      {{.name = "finch", .role = "", .onStage = true, .handRaised = true, .speaking = true, .volume = 80, .centred = true},
       "finch, Speaker, Unmuted, Currently speaking, volume 80%, centred"},
      {{.name = "finch", .role = "mod", .host = true, .muted = true}, "finch, Moderator, Muted"},
      {{.name = "wren", .role = "admin", .onStage = true}, "wren, Admin, Unmuted"},
      {{.name = "wren", .role = "owner", .host = true, .handRaised = true, .volume = 0},
       "wren, Host, Unmuted, volume 0%"},
  };
  for (const auto& c : cases) EXPECT_EQ(rosterLabel(c.e), c.row);
}

TEST(Hangouts, ChatMixerAndDevices) {
  EXPECT_EQ(chatLabel("owl42", "hello all", true), "You, hello all");
  EXPECT_EQ(chatLabel("owl42", "hello all", false), "owl42, hello all");
  const struct {
    MixerEntry e;
    const char* row;
  } cases[] = {
      {{.kind = 0, .name = "ignored", .percent = 100, .state = 0, .error = ""}, "Microphone, 100%, on"},
      {{.kind = 2, .name = "Music", .percent = 50, .state = 5, .error = ""}, "Music, app, 50%, opening"},
      {{.kind = 1, .name = "USB", .percent = -3, .state = 2, .error = ""}, "USB, device, -3%, not on stage"},
      {{.kind = 9, .name = "USB", .percent = 70, .state = 7, .error = ""}, "USB, device, 70%, didn't open"},
      {{.kind = 1, .name = "USB", .percent = 70, .state = 7, .error = "Device busy"},
       "USB, device, 70%, Device busy"},
      {{.kind = 0, .name = "", .percent = 10, .state = 6, .error = ""}, "Microphone, 10%, sending"},
  };
  for (const auto& c : cases) EXPECT_EQ(mixerLabel(c.e), c.row);
  EXPECT_EQ(deviceText(""), "system default");
  EXPECT_EQ(deviceText("USB"), "USB");
}

TEST(Hangouts, LevelsAndPercent) {
  const struct {
    float level;
    const char* text;
  } cases[] = {
      {0.5f, "Level -6 decibels"},     {0.01f, "Level -40 decibels"},
      {0.9f, "Level -1 decibels"},     {0.95f, "Very loud, may be clipping"},
      {0.009f, "Very quiet or no input"}, {-1.0f, "Very quiet or no input"},
      {std::nanf(""), "Very quiet or no input"},
  };
  for (const auto& c : cases) EXPECT_EQ(levelDescription(c.level), c.text) << c.level;
  EXPECT_EQ(percentText(0.5f), "50%");
  EXPECT_EQ(percentText(1.234f), "123%");
  EXPECT_EQ(percentText(std::nanf("")), "0%");
}

TEST(Hangouts, Audible) {
  const std::vector<float> quiet(480, 0.005f), loud(480, 0.02f);
  EXPECT_FALSE(audible(quiet.data(), quiet.size()));
  EXPECT_TRUE(audible(loud.data(), loud.size()));
  EXPECT_FALSE(audible(static_cast<const float*>(nullptr), 0));
  const std::vector<std::int16_t> soft(480, 200), strong(480, 400), negative(480, -400);
  EXPECT_FALSE(audible(soft.data(), soft.size()));
  EXPECT_TRUE(audible(strong.data(), strong.size()));
  EXPECT_TRUE(audible(negative.data(), negative.size()));
  EXPECT_FALSE(audible(strong.data(), 0));
}

}  // namespace
}  // namespace talvoro::format
