/*
 * Checks device listing, lookup by name and the chosen output against a manual backend that holds
 * a fixed set of devices. The tests that use a hub build their own, so no device state passes
 * between them. The chosen output is reached through free functions without a hub, so its test
 * puts the empty name back at the end.
 */
#include "audio/devices.h"

#include <gtest/gtest.h>

#include "platform/audio/manual_backend.h"
#include "tests/support/captured_log.h"

namespace talvoro::audio {
namespace {

using Kind = DeviceKind;

// Two headsets share a name but differ in sample rate, and the marked playback default stands
// last, so moving it to the front shows in the listing.
std::shared_ptr<ManualBackend> backend() {
  return std::make_shared<ManualBackend>(std::vector<ManualBackend::Device>{
      {Kind::playback, "Built-in Output", false, {48000, 2}, 256},
      {Kind::playback, "USB Headset", false, {48000, 2}, 256},
      {Kind::playback, "USB Headset", false, {44100, 2}, 256},
      {Kind::playback, "HDMI", true, {48000, 2}, 256},
      {Kind::capture, "Microphone", true, {48000, 1}, 256},
  });
}

TEST(Devices, ListsPutTheMarkedDefaultFirstAndKeepTheRestInOrder) {
  Hub hub(backend());
  EXPECT_EQ(listDevices(hub, Kind::playback),
            (std::vector<std::string>{"HDMI", "Built-in Output", "USB Headset", "USB Headset"}));
  EXPECT_EQ(listDevices(hub, Kind::capture), (std::vector<std::string>{"Microphone"}));
}

TEST(Devices, LookupByExactName) {
  struct Case {
    std::string name;
    bool found;
    int warnings;
  };
  Case const cases[] = {
      {"", false, 0},              // empty: the default, without a lookup or a log line
      {"HDMI", true, 0},
      {"hdmi", false, 1},          // case differs: not the same device
      {"USB Headset", true, 0},    // two of that name: the first (they open alike by name)
      {"Gone Device", false, 1},
  };
  Hub hub(backend());
  for (auto const& c : cases) {
    // A fresh log for each case keeps the counts apart, so the warning for "hdmi" isn't counted
    // again for "USB Headset".
    testing::CapturedLog log;
    auto id = deviceIdFor(hub, Kind::playback, c.name);
    EXPECT_EQ(id.has_value(), c.found) << c.name;
    if (id) {
      EXPECT_EQ(id->name, c.name);
    }
    EXPECT_EQ(log.count("isn't there, using the default"), c.warnings) << c.name;
    if (c.warnings) {
      EXPECT_TRUE(log.contains("audio: \"" + c.name + "\" isn't there, using the default"));
    }
  }
}

TEST(Devices, NoAudioSystemGivesEmptyListsAndAWarningPerLookup) {
  auto b = backend();
  b->setAvailable(false);
  Hub hub(b);
  EXPECT_TRUE(listDevices(hub, Kind::playback).empty());
  EXPECT_TRUE(listDevices(hub, Kind::capture).empty());
  // Capturing starts after the listings, so the count of 2 covers just the two lookups.
  testing::CapturedLog log;
  EXPECT_FALSE(deviceIdFor(hub, Kind::playback, "HDMI").has_value());
  EXPECT_FALSE(deviceIdFor(hub, Kind::capture, "Microphone").has_value());
  EXPECT_EQ(log.count("isn't there, using the default"), 2);
}

TEST(Devices, ChosenOutputStartsEmptyAndKeepsTheLastName) {
  EXPECT_EQ(outputDevice(), "");
  setOutputDevice("HDMI");
  EXPECT_EQ(outputDevice(), "HDMI");
  setOutputDevice("");
  EXPECT_EQ(outputDevice(), "");
}

}  // namespace
}  // namespace talvoro::audio
