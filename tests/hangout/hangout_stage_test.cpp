// The stage's one-off sounds: nothing before the stage starts, each name
// loaded once, failed loads tried again, the gain clamped.
#include "hangout/hangout_stage.h"

#include <gtest/gtest.h>

#include "tests/hangout/test_peer.h"
#include "tests/support/captured_log.h"

namespace talvoro::hangout {
namespace {

TEST(HangoutStageTest, PlaysOnlyWhileStartedAndLoadsEachSoundOnce) {
  testing::CapturedLog log;
  HangoutStage stage;
  int loads = 0;
  auto const loader = [&]() -> std::optional<std::vector<unsigned char>> {
    ++loads;
    return std::vector<unsigned char>{1, 2, 3};
  };
  EXPECT_FALSE(stage.playSound("app/new-message.wav", loader, 0.5f));
  EXPECT_EQ(loads, 0);

  auto record = HangoutStageTestPeer::start(stage);
  EXPECT_TRUE(stage.playSound("app/new-message.wav", loader, 0.5f));
  EXPECT_TRUE(stage.playSound("app/new-message.wav", loader, 3.0f));
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(record->played, (std::vector<std::pair<std::string, float>>{{"app/new-message.wav", 0.5f},
                                                                          {"app/new-message.wav", 1.0f}}));

  int empty = 0;
  auto const nothing = [&]() -> std::optional<std::vector<unsigned char>> {
    ++empty;
    return std::nullopt;
  };
  EXPECT_FALSE(stage.playSound("missing", nothing, 1.0f));
  EXPECT_FALSE(stage.playSound("missing", nothing, 1.0f));  // a failed load is tried again
  EXPECT_EQ(empty, 2);
  EXPECT_EQ(log.count("[warning] stage: couldn't load the sound missing"), 2);

  record->refuseLoads = true;
  EXPECT_FALSE(stage.playSound("refused", loader, 1.0f));
  record->refusePlays = true;
  EXPECT_FALSE(stage.playSound("app/new-message.wav", loader, 1.0f));

  stage.stop();
  EXPECT_FALSE(stage.playSound("app/new-message.wav", loader, 1.0f));
}

}  // namespace
}  // namespace talvoro::hangout
