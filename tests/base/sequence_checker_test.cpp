// The sequence checker binds to the first thread that checks and fails on
// any other, until detached; in the test build a failure aborts.
#include "base/sequence_checker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace talvoro {
namespace {

struct Failures {
  static inline std::vector<int> lines;
  static void record(char const*, int line) { lines.push_back(line); }
};

class SequenceCheckerTest : public ::testing::Test {
 protected:
  SequenceCheckerTest() {
    Failures::lines.clear();
    previous = SequenceChecker::onFailure(&Failures::record);
  }
  ~SequenceCheckerTest() override { SequenceChecker::onFailure(previous); }

  // Checks `checker` on a thread of its own, as another thread would.
  static void elsewhere(SequenceChecker const& checker, int line) {
    std::thread([&] { checker.check("here", line); }).join();
  }

  SequenceChecker::Failure previous = nullptr;
};

TEST_F(SequenceCheckerTest, BindsToTheFirstThreadAndFailsOnAnyOther) {
  SequenceChecker checker;
  checker.check("here", 1);  // the first check binds, to this thread
  checker.check("here", 2);
  elsewhere(checker, 3);
  EXPECT_EQ(Failures::lines, (std::vector<int>{3}));

  checker.detach();       // handed over: the next check binds again
  elsewhere(checker, 4);  // bound there now
  checker.check("here", 5);
  EXPECT_EQ(Failures::lines, (std::vector<int>{3, 5}));
}

// The macros are what the program uses: in this build a use on another
// thread ends the process.
TEST(SequenceCheckerDeathTest, AUseOnAnotherThreadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Owned {
    void use() { TALVORO_CHECK_SEQUENCE(sequence); }
    TALVORO_SEQUENCE_CHECKER(sequence);
  };
  EXPECT_DEATH(
      {
        Owned owned;
        owned.use();
        std::thread([&] { owned.use(); }).join();
      },
      "used on another thread");
}

}  // namespace
}  // namespace talvoro
