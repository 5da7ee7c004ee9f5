#include "format/compose.h"

#include <gtest/gtest.h>

namespace talvoro::format {
namespace {

sdk::models::Zone zone(std::string name, std::string slug, std::optional<bool> canPost = std::nullopt) {
  sdk::models::Zone z;
  z.name = std::move(name);
  z.slug = std::move(slug);
  z.can_post = canPost;
  return z;
}

sdk::models::Bubble bubble(std::string name, std::string id, std::optional<std::string> role) {
  sdk::models::Bubble b;
  b.name = std::move(name);
  b.public_id = std::move(id);
  b.my_role = std::move(role);
  return b;
}

TEST(ComposeTargets, OrderAndDefault) {
  const auto targets =
      composeTargets({zone("b", "pondles"), zone("a", "za"), zone("C", "zc", false), zone("B", "zb", true)},
                     {bubble(" X ", "bx", "member"), bubble("Y", "by", std::nullopt)});
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[0].kind, ComposeTarget::ZoneTarget);
  EXPECT_EQ(targets[0].id, "pondles");
  EXPECT_EQ(targets[0].label, "b");
  EXPECT_EQ(targets[1].kind, ComposeTarget::BubbleTarget);
  EXPECT_EQ(targets[1].id, "bx");
  EXPECT_EQ(targets[1].label, "X bubble");
  EXPECT_EQ(targets[2].label, "B");  // upper case sorts first
  EXPECT_EQ(targets[3].label, "a");
  EXPECT_EQ(defaultComposeTarget(targets), 0u);

  const auto bubblesOnly = composeTargets({zone("Z", "z", false)}, {bubble("X", "bx", "owner")});
  EXPECT_EQ(defaultComposeTarget(bubblesOnly), std::nullopt);
  const auto noPondles = composeTargets({zone("m", "zm"), zone("k", "zk")}, {bubble("X", "bx", "mod")});
  EXPECT_EQ(defaultComposeTarget(noPondles), 1u);
  EXPECT_EQ(noPondles[1].id, "zk");
}

TEST(ComposeTargets, ApplyWritesOnlyWhatTheTargetNeeds) {
  sdk::models::CreatePondleRequest request;
  request.zone_slug = "music";
  request.visibility = "followers";
  applyComposeTarget(request, {ComposeTarget::BubbleTarget, "b1", "X bubble"}, "public");
  EXPECT_EQ(request.bubble_id, "b1");
  EXPECT_EQ(request.zone_slug, std::nullopt);
  EXPECT_EQ(request.visibility, std::nullopt);
  applyComposeTarget(request, {ComposeTarget::ZoneTarget, "pondles", "Pondles"}, "public");
  EXPECT_EQ(request.bubble_id, std::nullopt);
  EXPECT_EQ(request.zone_slug, "pondles");
  EXPECT_EQ(request.visibility, "public");
}

}  // namespace
}  // namespace talvoro::format
