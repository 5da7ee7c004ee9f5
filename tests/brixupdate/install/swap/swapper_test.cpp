#include <gtest/gtest.h>

#include <chrono>

#include "brixupdate/src/install/Swap.h"
#include "tests/brixupdate/install/apply/fakes.h"
#include "tests/support/temp_dir.h"

namespace brixupdate {
namespace {

using std::chrono::milliseconds;
using testing::FaultyFileSystem;
using testing::makeTree;
using testing::readTree;
using Tree = std::map<std::string, std::string>;

constexpr char kUpdateId[] = "0123456789abcdef";

struct SwapFixture : ::testing::Test {
  talvoro::testing::TempDir dir;
  Workspace workspace = Workspace::forInstall(dir.path() / "prefix", Layout::folder);
  FaultyFileSystem files;
  std::vector<milliseconds> pauses;
  std::vector<std::string> lines;

  Swapper swapper(RetryPolicy retry = {}) {
    return Swapper(files, workspace, kUpdateId, retry, [this](milliseconds ms) { pauses.push_back(ms); },
                   [this](std::string_view line) { lines.emplace_back(line); });
  }
  std::vector<Move> threeMoves() {
    makeTree(workspace.target, {{"a", "old a"}, {"b", "old b"}});
    makeTree(workspace.stage(kUpdateId), {{"a", "new a"}});
    return {{Root::target, Root::backup, "a"}, {Root::target, Root::backup, "b"}, {Root::stage, Root::target, "a"}};
  }
  std::string progress() { return talvoro::testing::readFile(workspace.progress(kUpdateId)); }
};

TEST_F(SwapFixture, ApplyRunsEveryMoveAndCountsThem) {
  auto const moves = threeMoves();
  ASSERT_TRUE(swapper().apply(moves).ok());
  EXPECT_EQ(readTree(workspace.target, {".brixupdate"}), (Tree{{"a", "new a"}}));
  EXPECT_EQ(readTree(workspace.backup(kUpdateId)), (Tree{{"a", "old a"}, {"b", "old b"}}));
  EXPECT_EQ(progress(), "+++");
}

TEST_F(SwapFixture, EmptyApplyLeavesNoProgressFile) {
  ASSERT_TRUE(swapper().apply({}).ok());
  EXPECT_FALSE(std::filesystem::exists(workspace.progress(kUpdateId)));
}

struct RetryCase {
  RetryPolicy policy;
  std::vector<int> pauses;
};

class RetrySchedule : public SwapFixture, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetrySchedule, PausesGrowUpToTheLongest) {
  auto const& c = GetParam();
  auto const moves = threeMoves();
  files.onMove = [](auto const&, auto const&) -> std::optional<Error> {
    return Error{ErrorCode::inUse, "a is busy"};
  };
  auto applied = swapper(c.policy).apply(moves);
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error().code, ErrorCode::inUse);
  EXPECT_EQ(applied.error().message, "a is in use or locked by another program (a is busy)");
  std::vector<int> got;
  for (auto p : pauses) got.push_back(static_cast<int>(p.count()));
  EXPECT_EQ(got, c.pauses);
  EXPECT_EQ(files.moves, std::max<int>(1, c.policy.retryAttempts));
  ASSERT_EQ(lines.size(), c.pauses.size() + 1);
  for (std::size_t i = 0; i < c.pauses.size(); ++i) EXPECT_EQ(lines[i], "retrying a after: a is busy");
  EXPECT_EQ(lines.back(), "swap stopped: " + applied.error().message);
  EXPECT_FALSE(std::filesystem::exists(workspace.progress(kUpdateId)));
}

INSTANTIATE_TEST_SUITE_P(
    Policies, RetrySchedule,
    ::testing::Values(
        RetryCase{{20, milliseconds(50), milliseconds(1000)},
                  {50, 100, 200, 400, 800, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000,
                   1000, 1000}},
        RetryCase{{3, milliseconds(50), milliseconds(1000)}, {50, 100}},
        RetryCase{{3, milliseconds(700), milliseconds(1000)}, {700, 1000}},
        RetryCase{{3, milliseconds(2000), milliseconds(1000)}, {2000, 1000}},
        RetryCase{{1, milliseconds(50), milliseconds(1000)}, {}},
        RetryCase{{0, milliseconds(50), milliseconds(1000)}, {}}));

TEST_F(SwapFixture, NotWritableIsRetriedToo) {
  auto const moves = threeMoves();
  int calls = 0;
  files.onMove = [&](auto const&, auto const&) -> std::optional<Error> {
    if (++calls < 3) return Error{ErrorCode::notWritable, "denied"};
    return std::nullopt;
  };
  ASSERT_TRUE(swapper().apply(moves).ok());
  EXPECT_EQ(pauses, (std::vector<milliseconds>{milliseconds(50), milliseconds(100)}));
}

TEST_F(SwapFixture, ATakenDestinationFailsAtOnce) {
  auto const moves = threeMoves();
  makeTree(workspace.backup(kUpdateId), {{"a", "in the way"}});
  auto applied = swapper().apply(moves);
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error().code, ErrorCode::io);
  EXPECT_TRUE(applied.error().message.starts_with("a couldn't be moved (")) << applied.error().message;
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(files.moves, 1);
}

TEST_F(SwapFixture, AFailedProgressAppendStopsTheSwap) {
  auto const moves = threeMoves();
  files.onAppend = [](auto const&) -> std::optional<Error> { return Error{ErrorCode::diskFull, "full"}; };
  auto applied = swapper().apply(moves);
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error().message, "full");
  EXPECT_EQ(files.moves, 1);
  // The move happened without being counted; the undo's extra step covers it.
  files.onAppend = nullptr;
  ASSERT_TRUE(swapper().undo(moves).ok());
  EXPECT_EQ(readTree(workspace.target, {".brixupdate"}), (Tree{{"a", "old a"}, {"b", "old b"}}));
}

TEST_F(SwapFixture, UndoAfterAStopAtTheThirdMoveRestoresEverything) {
  auto const moves = threeMoves();
  auto const before = readTree(dir.path());
  files.onMove = [&](auto const&, auto const&) -> std::optional<Error> {
    if (files.moves == 3) return Error{ErrorCode::io, "broken"};
    return std::nullopt;
  };
  ASSERT_FALSE(swapper().apply(moves).ok());
  EXPECT_EQ(progress(), "++");
  files.onMove = nullptr;
  files.moves = 0;
  ASSERT_TRUE(swapper().undo(moves).ok());
  EXPECT_EQ(files.moves, 2) << "only the moves found at their destination go back";
  EXPECT_FALSE(std::filesystem::exists(workspace.progress(kUpdateId)));
  auto after = readTree(dir.path());
  after.erase("prefix/.brixupdate/backup/");
  after.erase("prefix/.brixupdate/backup/" + std::string(kUpdateId) + "/");
  EXPECT_EQ(after, before);
}

TEST_F(SwapFixture, UndoWithoutProgressLooksAtTheFirstMoveOnly) {
  auto const moves = threeMoves();
  // The first move happened but the crash came before it was counted.
  ASSERT_TRUE(files.move(workspace.target / "a", workspace.backup(kUpdateId) / "a").ok());
  files.moves = 0;
  ASSERT_TRUE(swapper().undo(moves).ok());
  EXPECT_EQ(files.moves, 1);
  EXPECT_EQ(readTree(workspace.target, {".brixupdate"}), (Tree{{"a", "old a"}, {"b", "old b"}}));
}

TEST_F(SwapFixture, UndoOfNoMovesRemovesTheProgressFile) {
  makeTree(workspace.attempt(kUpdateId), {{"progress", "++"}});
  ASSERT_TRUE(swapper().undo({}).ok());
  EXPECT_FALSE(std::filesystem::exists(workspace.progress(kUpdateId)));
}

TEST_F(SwapFixture, ProgressLongerThanTheListIsCapped) {
  auto const moves = threeMoves();
  ASSERT_TRUE(swapper().apply(moves).ok());
  makeTree(workspace.attempt(kUpdateId), {{"progress", "++++++++"}});
  ASSERT_TRUE(swapper().undo(moves).ok());
  EXPECT_EQ(readTree(workspace.target, {".brixupdate"}), (Tree{{"a", "old a"}, {"b", "old b"}}));
  EXPECT_EQ(readTree(workspace.stage(kUpdateId)), (Tree{{"a", "new a"}}));
}

TEST_F(SwapFixture, UnreadableProgressMovesNothing) {
  auto const moves = threeMoves();
  ASSERT_TRUE(swapper().apply(moves).ok());
  makeTree(workspace.attempt(kUpdateId), {{"progress", std::string(1048577, '+')}});
  files.moves = 0;
  auto undone = swapper().undo(moves);
  ASSERT_FALSE(undone.ok());
  EXPECT_EQ(undone.error().code, ErrorCode::tooLarge);
  EXPECT_EQ(files.moves, 0);
}

TEST_F(SwapFixture, UndoGoesOnPastAFailureAndReportsTheFirst) {
  auto const moves = threeMoves();
  ASSERT_TRUE(swapper().apply(moves).ok());
  files.onMove = [&](auto const& from, auto const&) -> std::optional<Error> {
    if (from.filename() == "b") return Error{ErrorCode::io, "stuck"};
    return std::nullopt;
  };
  auto undone = swapper().undo(moves);
  ASSERT_FALSE(undone.ok());
  EXPECT_EQ(undone.error().message, "b couldn't be moved (stuck)");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "undo couldn't restore b: b couldn't be moved (stuck)"), lines.end());
  EXPECT_EQ(progress(), "+++") << "a later undo starts from the same count";
  // Running it again once the file is free finishes the job.
  files.onMove = nullptr;
  ASSERT_TRUE(swapper().undo(moves).ok());
  EXPECT_EQ(readTree(workspace.target, {".brixupdate"}), (Tree{{"a", "old a"}, {"b", "old b"}}));
}

TEST_F(SwapFixture, UnsafeJournalPathIsRefused) {
  auto applied = swapper().apply({{Root::target, Root::backup, "../outside"}});
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error().code, ErrorCode::invalidArgument);
}

}  // namespace
}  // namespace brixupdate
