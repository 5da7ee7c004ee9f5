#include <gtest/gtest.h>

#include <chrono>

#include "brixupdate/src/install/Swap.h"
#include "tests/brixupdate/install/apply/fakes.h"
#include "tests/support/temp_dir.h"

namespace brixupdate {
namespace {

using testing::makeTree;
using testing::readTree;
using Tree = std::map<std::string, std::string>;

constexpr char kId[] = "0123456789abcdef";

std::string show(std::vector<Move> const& moves) {
  static char const* const names[] = {"target", "stage", "backup", "replaced"};
  std::string out;
  for (auto const& m : moves) {
    if (!out.empty()) out += ", ";
    out += std::string(names[static_cast<int>(m.from)]) + ">" + names[static_cast<int>(m.to)] + " " + m.path;
  }
  return out;
}

struct FolderCase {
  char const* name;
  Tree install;
  Tree staged;
  std::vector<std::string> preserve;
  char const* executable;
  char const* moves;  // as `show` writes them; empty when the plan fails
  char const* error;  // the failure's message
};

class FolderPlan : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderPlan, PlansTheMoves) {
  auto const& c = GetParam();
  talvoro::testing::TempDir dir;
  auto const workspace = Workspace::forInstall(dir.path() / "prefix", Layout::folder);
  makeTree(workspace.target, c.install);
  makeTree(workspace.stage(kId), c.staged);
  auto const before = readTree(dir.path());
  LocalFileSystem files;

  auto plan = planSwap(files, workspace, kId, c.preserve, c.executable);

  if (*c.error) {
    ASSERT_FALSE(plan.ok()) << show(plan.value());
    EXPECT_EQ(plan.error().message, c.error);
  } else {
    ASSERT_TRUE(plan.ok()) << plan.error().message;
    EXPECT_EQ(show(plan.value()), c.moves);
  }
  EXPECT_EQ(readTree(dir.path()), before) << "planning changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FolderPlan,
    ::testing::Values(
        FolderCase{"plain", {{"bin/talvoro", "1"}, {"Resources/a", "1"}, {".brixupdate/", ""}},
                   {{"bin/talvoro", "2"}, {"Resources/a", "2"}, {"lib/x", "2"}}, {}, "bin/talvoro",
                   "target>backup Resources, target>backup bin, stage>target bin, stage>target Resources, "
                   "stage>target lib",
                   ""},
        FolderCase{"nested preserved path inside another",
                   {{"bin/app", "1"}, {"Data/cache/x", "u"}},
                   {{"bin/app", "2"}}, {"data/cache", "Data"}, "bin/app",
                   "target>stage Data, target>backup bin, stage>target bin, stage>target Data", ""},
        FolderCase{"preserved path the install lacks", {{"bin/app", "1"}}, {{"bin/app", "2"}}, {"user.ini"}, "bin/app",
                   "target>backup bin, stage>target bin", ""},
        FolderCase{"preserved name in the install's letter case", {{"bin/app", "1"}, {"settings.ini", "u"}},
                   {{"bin/app", "2"}}, {"Settings.ini"}, "bin/app",
                   "target>stage settings.ini, target>backup bin, stage>target bin, stage>target settings.ini", ""},
        FolderCase{"preserved file the update also ships", {{"bin/app", "1"}, {"user.ini", "u"}},
                   {{"bin/app", "2"}, {"user.ini", "default"}}, {"user.ini"}, "bin/app",
                   "stage>replaced user.ini, target>stage user.ini, target>backup bin, stage>target bin, "
                   "stage>target user.ini",
                   ""},
        FolderCase{"update ships the preserved name in another letter case",
                   {{"bin/app", "1"}, {"settings.ini", "u"}}, {{"bin/app", "2"}, {"Settings.ini", "default"}},
                   {"settings.ini"}, "bin/app",
                   "stage>replaced Settings.ini, target>stage settings.ini, target>backup bin, stage>target bin, "
                   "stage>target settings.ini",
                   ""},
        FolderCase{"update ships a file where a preserved folder is", {{"bin/app", "1"}, {"logs/today.txt", "u"}},
                   {{"bin/app", "2"}, {"logs", "file"}}, {"logs/today.txt"}, "bin/app", "",
                   "the preserved path logs/today.txt conflicts with the update's file logs"},
        FolderCase{"workspace in any letter case stays", {{"bin/app", "1"}, {".BrixUpdate/x", "w"}},
                   {{"bin/app", "2"}}, {}, "bin/app", "target>backup bin, stage>target bin", ""},
        FolderCase{"program folder matched without regard to case", {{"bin/app", "1"}, {"Resources/x", "1"}},
                   {{"Bin/app", "2"}, {"lib/x", "2"}}, {}, "bin/app",
                   "target>backup Resources, target>backup bin, stage>target Bin, stage>target lib", ""},
        FolderCase{"a folder other programs share is refused",
                   {{"bin/app", "1"}, {"bin/other-tool", "x"}, {"share/doc/x", "x"}, {"LIB/y", "x"},
                    {"notes.txt", "x"}, {".brixupdate-probe-0123456789ab-renamed", ""}},
                   {{"bin/app", "2"}, {"lib/x", "2"}}, {}, "bin/app", "",
                   "the install folder holds entries that don't belong to this app (notes.txt, share); it updates "
                   "itself only in a folder of its own"},
        FolderCase{"preserved entries and the update's own are the app's", {{"bin/app", "1"}, {"user.ini", "u"},
                   {"lib/y", "1"}},
                   {{"bin/app", "2"}, {"lib/x", "2"}}, {"user.ini"}, "bin/app",
                   "target>stage user.ini, target>backup lib, target>backup bin, stage>target bin, stage>target lib, "
                   "stage>target user.ini",
                   ""},
        FolderCase{"update without the program", {{"bin/app", "1"}}, {{"lib/x", "2"}}, {}, "bin/app", "",
                   "the update has no bin/app"},
        FolderCase{"unsafe preserved path", {{"bin/app", "1"}}, {{"bin/app", "2"}}, {"../up"}, "bin/app", "",
                   "unsafe path in the update journal: \"../up\""}),
    [](auto const& info) {
      std::string name;
      for (char const ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(FolderPlan, MissingStageIsNotFound) {
  talvoro::testing::TempDir dir;
  auto const workspace = Workspace::forInstall(dir.path() / "prefix", Layout::folder);
  makeTree(workspace.target, {{"bin/app", "1"}});
  LocalFileSystem files;
  auto plan = planSwap(files, workspace, kId, {}, "bin/app");
  ASSERT_FALSE(plan.ok());
  EXPECT_EQ(plan.error().code, ErrorCode::notFound);
  EXPECT_TRUE(plan.error().message.starts_with("the staged update is missing: ")) << plan.error().message;
}

TEST(BundlePlan, FirstInstallMovesOnlyTheNewBundle) {
  talvoro::testing::TempDir dir;
  auto const workspace = Workspace::forInstall(dir.path() / "Apps" / "Talvoro.app", Layout::bundle);
  makeTree(workspace.stage(kId), {{"Talvoro.app/Contents/x", "2"}});
  LocalFileSystem files;
  auto plan = planSwap(files, workspace, kId, {"ignored"}, "Contents/MacOS/Talvoro");
  ASSERT_TRUE(plan.ok()) << plan.error().message;
  EXPECT_EQ(show(plan.value()), "stage>target Talvoro.app");

  makeTree(workspace.target, {{"Talvoro.app/Contents/x", "1"}});
  plan = planSwap(files, workspace, kId, {}, "Contents/MacOS/Talvoro");
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(show(plan.value()), "target>backup Talvoro.app, stage>target Talvoro.app");
}

TEST(BundlePlan, MissingStagedBundleIsNotFound) {
  talvoro::testing::TempDir dir;
  auto const workspace = Workspace::forInstall(dir.path() / "Talvoro.app", Layout::bundle);
  LocalFileSystem files;
  auto plan = planSwap(files, workspace, kId, {}, "x");
  ASSERT_FALSE(plan.ok());
  EXPECT_EQ(plan.error().code, ErrorCode::notFound);
  EXPECT_EQ(plan.error().message, "the staged bundle Talvoro.app is missing");
}

// The user's copy of a preserved path must reach the new install even when
// the update ships the same path in another letter case; on a file system
// that tells cases apart it would otherwise stay behind in the stage.
TEST(FolderPlan, PreservedFilesSurviveUpdatesThatDifferOnlyInCase) {
  talvoro::testing::TempDir dir;
  auto const workspace = Workspace::forInstall(dir.path() / "prefix", Layout::folder);
  makeTree(workspace.target, {{"bin/app", "1"}, {"settings.ini", "mine"}, {"data/cache/x", "my cache"},
                              {"data/old", "1"}});
  makeTree(workspace.stage(kId), {{"bin/app", "2"}, {"Settings.ini", "theirs"}, {"Data/Cache/y", "their cache"},
                                  {"Data/other", "2"}});
  LocalFileSystem files;
  auto plan = planSwap(files, workspace, kId, {"settings.ini", "data/cache"}, "bin/app");
  ASSERT_TRUE(plan.ok()) << plan.error().message;
  Swapper swapper(files, workspace, kId, {}, [](auto) {}, {});
  ASSERT_TRUE(swapper.apply(plan.value()).ok());

  auto const installed = readTree(workspace.target, {".brixupdate"});
  EXPECT_EQ(installed.at("settings.ini"), "mine");
  EXPECT_EQ(installed.at("data/cache/x"), "my cache");
  EXPECT_EQ(installed.at("Data/other"), "2");
  EXPECT_EQ(installed.at("bin/app"), "2");
  EXPECT_EQ(installed.count("Settings.ini"), 0u);
  EXPECT_TRUE(readTree(workspace.stage(kId)).empty()) << "nothing is left behind in the stage";

  ASSERT_TRUE(swapper.undo(plan.value()).ok());
  EXPECT_EQ(readTree(workspace.target, {".brixupdate"}),
            (Tree{{"bin/", ""}, {"bin/app", "1"}, {"settings.ini", "mine"}, {"data/", ""}, {"data/cache/", ""},
                  {"data/cache/x", "my cache"}, {"data/old", "1"}}));
}

}  // namespace
}  // namespace brixupdate
