/*
 * Tests a file lock against other holders, both in a child process and in this one. The child
 * takes the lock, reports through one pipe and keeps holding until the parent closes another,
 * which lets a test decide when the lock is dropped. The remaining cases cover waiting with a
 * deadline, a missing folder, and how release and moves hand the lock over.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "brixupdate/src/install/FileLock.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brixupdate::ErrorCode;
using brixupdate::FileLock;
using talvoro::testing::TempDir;

namespace {

// The acquired lock is a temporary that dies at the end of the expression, so probing a free path
// leaves it free.
bool isFree(fs::path const& path) { return FileLock::acquire(path, 0ms).ok(); }

// A child process that holds the lock until the returned descriptor is
// closed, then exits.
struct Holder {
  // In both fields -1 means that there is nothing left to wait for or to close, which makes end()
  // harmless to repeat.
  pid_t pid = -1;
  int release = -1;

  explicit Holder(fs::path const& path) {
    // The ready pipe carries one status byte from the child. The done pipe carries no data:
    // closing its write end is the signal to exit.
    int ready[2];
    int done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      ::close(done[1]);
      // Acquired after the fork, so the lock belongs to the child alone.
      auto lock = FileLock::acquire(path, 0ms);
      char const status = lock.ok() ? 'y' : 'n';
      (void)!::write(ready[1], &status, 1);
      // Blocks until the parent closes its end and the read reports end of file. That works only
      // because the child closed its own copy of the write end above.
      char byte;
      (void)!::read(done[0], &byte, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    // Starts as a failure, so a child that dies before writing is reported too.
    char status = 'n';
    (void)!::read(ready[0], &status, 1);
    ::close(ready[0]);
    release = done[1];
    if (status != 'y') ADD_FAILURE() << "the child could not take the lock";
  }
  // Ends the child, which drops its lock by dying.
  void end() {
    // The pipe must be closed before the wait, or the child would never exit and waitpid would
    // hang.
    if (release >= 0) ::close(release);
    release = -1;
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  // Also ends the child when an assertion leaves the test early.
  ~Holder() { end(); }
};

TEST(FileLock, AFreeLockIsTakenAtOnceAndTheFileStaysEmpty) {
  TempDir dir;
  auto const path = dir / "lock";
  auto lock = FileLock::acquire(path, 0ms);
  ASSERT_TRUE(lock.ok()) << lock.error().message;
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(FileLock, ALockHeldElsewhereIsBusyUntilTheDeadline) {
  TempDir dir;
  auto const path = dir / "lock";
  Holder holder(path);
  struct Case {
    std::chrono::milliseconds timeout;
  } const cases[] = {{0ms}, {100ms}};
  for (auto const& c : cases) {
    auto const start = std::chrono::steady_clock::now();
    auto const lock = FileLock::acquire(path, c.timeout);
    auto const took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(lock.ok());
    EXPECT_EQ(lock.error().code, ErrorCode::busy);
    EXPECT_EQ(lock.error().message, "another update is in progress (" + path.string() + " is locked)");
    // A failed acquire must have used up its whole timeout, not given up early.
    EXPECT_GE(took, c.timeout);
    // One attempt, not a wait (the bound only leaves room for a busy machine).
    if (c.timeout == 0ms) {
      EXPECT_LT(took, 1000ms);
    }
  }
  // The holder dies: the lock is free at once.
  holder.end();
  EXPECT_TRUE(isFree(path));
}

// Locks are exclusive even within one process. A lock owned by the process as a whole, as fcntl
// record locks are, would let the second acquire succeed.
TEST(FileLock, ASecondAcquireInTheSameProcessIsBusy) {
  TempDir dir;
  auto const path = dir / "lock";
  auto first = FileLock::acquire(path, 0ms);
  ASSERT_TRUE(first.ok());
  auto const second = FileLock::acquire(path, 30ms);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code, ErrorCode::busy);
}

TEST(FileLock, AWaitingAcquireGetsTheLockSoonAfterRelease) {
  TempDir dir;
  auto const path = dir / "lock";
  auto held = FileLock::acquire(path, 0ms);
  ASSERT_TRUE(held.ok());
  // Written by the thread and read here only after join, so the two accesses can't race.
  std::chrono::steady_clock::time_point released;
  std::thread releaser([&] {
    std::this_thread::sleep_for(60ms);
    // The time is taken just before the release, so the measured delay includes the release
    // itself.
    released = std::chrono::steady_clock::now();
    held.value().release();
  });
  auto const waited = FileLock::acquire(path, 5000ms);
  auto const got = std::chrono::steady_clock::now();
  releaser.join();
  ASSERT_TRUE(waited.ok());
  // Well before the deadline: the waiter noticed the release.
  EXPECT_LT(got - released, 2500ms);
}

TEST(FileLock, AMissingFolderIsNotFound) {
  TempDir dir;
  auto const path = dir / "missing" / "lock";
  auto const lock = FileLock::acquire(path, 0ms);
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().code, ErrorCode::notFound);
  EXPECT_TRUE(lock.error().message.starts_with("can't open the lock " + path.string() + ": "));
  // The failed acquire did not create the missing folder.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(FileLock, ReleaseAndMovesKeepExactlyTheRightLocks) {
  TempDir dir;
  auto const a = dir / "a";
  auto const b = dir / "b";
  {
    auto lock = FileLock::acquire(a, 0ms);
    ASSERT_TRUE(lock.ok());
    lock.value().release();
    // A second release does nothing.
    lock.value().release();
    EXPECT_TRUE(isFree(a));
  }
  EXPECT_TRUE(isFree(a));

  auto lockA = FileLock::acquire(a, 0ms);
  auto lockB = FileLock::acquire(b, 0ms);
  ASSERT_TRUE(lockA.ok() && lockB.ok());
  FileLock moved = std::move(lockA.value());
  EXPECT_FALSE(isFree(a));
  lockA.value().release();  // the moved-from value holds nothing
  EXPECT_FALSE(isFree(a));

  // Assigning over a lock must first let go of the one it held, or b would stay locked with no
  // owner.
  lockB.value() = std::move(moved);  // drops b, keeps a
  EXPECT_TRUE(isFree(b));
  EXPECT_FALSE(isFree(a));
  // Moving a lock onto itself must not drop it.
  lockB.value() = std::move(lockB.value());
  EXPECT_FALSE(isFree(a));
}

}  // namespace
