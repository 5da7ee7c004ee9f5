// A sequence at the exit: every thread that ended is joined, closed
// sequences get the exit's wait to finish, and only a thread still inside a
// call after it is left behind; the rest of a sequence's life is in
// sequence_bound_test.cpp.
#include "base/sequence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace talvoro {
namespace {

using namespace std::chrono_literals;
using Parting = Sequence::Parting;

class SequenceExit : public ::testing::Test {
 protected:
  // What earlier tests closed is parted with first, so that each step here
  // sees only its own sequences.
  void SetUp() override {
    (void)Sequence::exitForTests(10s);
    (void)Sequence::resumeForTests();
  }
  void TearDown() override { (void)Sequence::resumeForTests(); }
};

// The thread of a sequence closed while its last task ran ends after the
// last start or close that could have joined it: only the exit joins it
// (unjoined, the thread sanitizer reports it as leaked).
TEST_F(SequenceExit, JoinsTheThreadOfASequenceClosedJustBefore) {
  std::promise<void> go;
  std::promise<void> returned;
  {
    Sequence sequence("exit-test");
    sequence.post([held = go.get_future().share(), &returned] {
      held.wait();
      returned.set_value();
    });
  }
  go.set_value();
  returned.get_future().wait();
  EXPECT_EQ(Sequence::exitForTests(10s), (Parting{1, 0}));
  EXPECT_EQ(Sequence::exitForTests(10s), (Parting{0, 0})) << "a thread is joined once";
}

// A call that outlasts the exit's wait (a daemon that hangs) does not hold
// the exit: its thread is left behind, and still finishes the call.
TEST_F(SequenceExit, LeavesBehindOnlyAThreadStillInsideACall) {
  std::promise<void> release;
  std::promise<void> entered;
  std::promise<void> finished;
  auto stuck = std::make_unique<Sequence>("exit-stuck");
  stuck->post([held = release.get_future().share(), &entered, &finished] {
    entered.set_value();
    held.wait();
    finished.set_value();
  });
  entered.get_future().wait();
  stuck.reset();
  EXPECT_EQ(Sequence::exitForTests(0ms), (Parting{0, 1}));
  release.set_value();
  EXPECT_EQ(finished.get_future().wait_for(10s), std::future_status::ready);
}

// A sequence still open at the exit's step is not waited for; closed later
// in the exit (a static's destructor), it gets the wait at its close, which
// runs its last task and joins it.
TEST_F(SequenceExit, ASequenceClosedAfterTheStepIsJoinedAtItsClose) {
  auto open = std::make_unique<Sequence>("exit-open");
  EXPECT_EQ(Sequence::exitForTests(10s), (Parting{0, 0}));
  bool ran = false;
  open->post([&ran] { ran = true; });
  open.reset();
  EXPECT_TRUE(ran);
  EXPECT_EQ(Sequence::resumeForTests(), (Parting{1, 0}));
}

// A thread that lets itself go (no thread joins itself) is joined once it
// has ended, on a sequence the exit parts with like any other.
TEST_F(SequenceExit, AThreadHandedOverByItselfIsJoinedOnceEnded) {
  std::promise<std::thread> own;
  std::promise<void> handed;
  std::thread thread([mine = own.get_future(), &handed]() mutable {
    joinOnceEnded(mine.get());
    handed.set_value();
  });
  own.set_value(std::move(thread));
  handed.get_future().wait();
  EXPECT_EQ(Sequence::exitForTests(10s), (Parting{1, 0}));
}

// The real exit, in a process of its own: under the thread sanitizer a
// thread left unjoined makes it end with status 66 in place of 0.
TEST(SequenceExitDeathTest, AProcessEndingRightAfterACloseLeavesNoThreadUnjoined) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::promise<void> returned;
        {
          Sequence sequence("exit-child");
          sequence.post([&returned] { returned.set_value(); });
        }
        returned.get_future().wait();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace talvoro
