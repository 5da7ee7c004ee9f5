// The application context over the program's services: the actions that do
// nothing until a main window installs its own, and the follow and block
// signals reaching only the listeners still alive.
#include "ui/shell/app_context.h"

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "tests/kit/gui_app.h"
#include "tests/support/app_services.h"
#include "ui/pictures/avatars.h"

namespace talvoro::app {
namespace {

class AppContextTest : public ::testing::Test {
 protected:
  testing::AppServices services;
  ui::Avatars avatars{"http://127.0.0.1:9/images"};
  AppContext context = services.lend(avatars);
};

TEST_F(AppContextTest, StartsWithoutWindowStateAndDoNothingActions) {
  EXPECT_EQ(context.updates, nullptr);
  EXPECT_EQ(context.hotkeys, nullptr);
  EXPECT_EQ(context.stack, nullptr);
  EXPECT_TRUE(context.reactionTypes.empty());
  EXPECT_EQ(context.followChanged.size(), 0u);
  EXPECT_EQ(context.blockChanged.size(), 0u);
  // Before any main window exists, views may call the actions freely.
  context.refreshCounts();
  context.compose("b-1");
}

TEST_F(AppContextTest, AWindowsActionsRunWhileInstalledAndNothingAfterwards) {
  int counts = 0;
  std::optional<std::string> composed;
  // What a main window does while it is built, and undoes when it goes.
  auto previousCounts = std::exchange(context.refreshCounts, [&] { ++counts; });
  auto previousCompose = std::exchange(context.compose, [&](std::string const& id) { composed = id; });
  context.refreshCounts();
  context.compose("b-1");
  EXPECT_EQ(counts, 1);
  EXPECT_EQ(composed, "b-1");

  context.refreshCounts = std::move(previousCounts);
  context.compose = std::move(previousCompose);
  context.refreshCounts();
  context.compose("b-2");
  EXPECT_EQ(counts, 1);
  EXPECT_EQ(composed, "b-1");
}

TEST_F(AppContextTest, ABlockReachesListenersInOrderAndADestroyedListenerIsNotCalled) {
  std::vector<std::string> heard;
  auto block = context.blockChanged.connect(
      [&](std::string const& id, bool blocked) { heard.push_back("block " + id + (blocked ? " on" : " off")); });
  auto follow = std::make_unique<Signal<std::string const&, std::string const&>::Connection>(
      context.followChanged.connect(
          [&](std::string const& id, std::string const& status) { heard.push_back("follow " + id + " " + status); }));
  // What the block action emits once the server confirmed it.
  context.blockChanged.emit("u-1", true);
  context.followChanged.emit("u-1", "none");
  EXPECT_EQ(heard, (std::vector<std::string>{"block u-1 on", "follow u-1 none"}));

  follow.reset();  // the profile view closed
  context.followChanged.emit("u-1", "following");
  EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
}  // namespace talvoro::app
