// The main window the way a screen reader finds it: the page tabs with their
// counts, the status line and the player bar's controls, read over the
// accessibility bus.
#include <functional>
#include <string>
#include <vector>

#include "tests/app/main/main_frame_fixture.h"
#include "tests/support/atspi_probe.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using testing::MainFrameTest;

// Runs the probe on this process and keeps the window answering the bus until it ends.
talvoro::testing::ProbeResult probeWindow(std::vector<std::string> const& expected,
                                          std::function<void()> const& pumpAll) {
  std::vector<std::string> arguments{"--window"};
  arguments.insert(arguments.end(), expected.begin(), expected.end());
  return talvoro::testing::runProbe(arguments, pumpAll);
}

TEST_F(MainFrameTest, AScreenReaderReadsTheTabsWithTheirCountsAndTheStatusLine) {
  api.setSummary({.activeHangouts = 1, .unreadNotifications = 2, .unreadMessages = 1});
  open();
  services.signIn("u-ann");
  settle();
  advance(40ms);
  ASSERT_TRUE(settleUntil([&] { return tabText(MainFrame::Tab::Notifications) == "Notifications (2)"; }));
  auto const result = probeWindow({"tab: Home", "tab: Messages (1)", "tab: Hangouts (1)", "tab: Notifications (2)",
                                   "status: Signed in as a@b.c"},
                                  [this] { settle(10ms); });
  EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(MainFrameTest, AScreenReaderFindsThePlayerBarsControlsByName) {
  open();
  services.playback->play(annsPondle("p-1", "Morning by the lake"));
  ui::PlayerBar* bar = frame->player();
  ASSERT_TRUE(settleUntil([&] { return bar->IsShown(); }));
  std::string const button = "button: " + bar->initialFocus()->GetLabel().utf8_string();
  // The position is read as a time, not as its number of seconds.
  std::string const position = "slider: Position = " + bar->timeLabel()->GetLabel().utf8_string();
  auto const result = probeWindow({button, "slider: Position", position, "slider: Volume"}, [this] { settle(10ms); });
  EXPECT_EQ(result.status, 0) << result.output;
  // A screen reader says a control's label (the text it is labelled by) in
  // place of its name: nothing labels the sliders but their names.
  auto const naming = talvoro::testing::runProbe({"--naming", "slider: Position", "slider: Volume"},
                                                 [this] { settle(10ms); });
  EXPECT_EQ(naming.status, 0) << naming.output;
}

}  // namespace
}  // namespace talvoro::app
