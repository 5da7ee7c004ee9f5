/*
 * Pins down how a Result carries either a value or an error, how TRY passes the first error up to
 * the caller, and how copies of a CancelToken share their state. The TRY tests run small helper
 * functions that can be told to fail, and compare both the outcome and the record of steps
 * completed before it.
 */
#include "base/cancel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace talvoro {
namespace {

TEST(Result, HoldsValueOrError) {
  Result<std::string> good(std::string("hi"));
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), "hi");
  // Asking for the side that is not held throws instead of returning a default, so callers check
  // ok() first.
  EXPECT_THROW((void)good.error(), std::bad_variant_access);

  Result<std::string> bad(Error{401, "signed_out", "You're signed out", ""});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().status, 401);
  EXPECT_EQ(bad.error().code, "signed_out");
  EXPECT_TRUE(bad.error().detail.empty());
  EXPECT_THROW((void)bad.value(), std::bad_variant_access);

  Result<Unit> done(Unit{});
  EXPECT_TRUE(done.ok());
  EXPECT_EQ(done.index(), 0u);
}

TEST(Result, ServerCodeIsKeptUnchanged) {
  Result<int> r(Error{422, "VALIDATION_ERROR", "Title is too long", "title: max 100"});
  EXPECT_EQ(r.error().code, "VALIDATION_ERROR");
  EXPECT_EQ(r.error().detail, "title: max 100");
}

// TRY: each row would catch a fault in the macro: the error not reaching the
// caller, the work after a failure still running, the value copied instead of
// moved (a move-only value would not compile), or a library's own error type
// lost on the way.
struct Steps {
  std::vector<std::string> done;
};

Result<std::unique_ptr<int>> owned(bool fail) {
  if (fail) return Error{500, "owned", "no value", ""};
  return std::make_unique<int>(7);
}

// A step is recorded only when it succeeds, so the list shows exactly how far a chain got. The
// failing path copies the name into the error and returns before the move below.
Result<Unit> step(Steps& steps, std::string name, bool fail) {
  if (fail) return Error{409, name, "failed", ""};
  steps.done.push_back(std::move(name));
  return Unit{};
}

// With failValue set, "first" is recorded, owned() returns its error, and the last step never
// runs, leaving {"first"}. With nothing failing, the result is 7 + 1 = 8.
Result<int> chain(Steps& steps, bool failFirst, bool failValue, bool failLast) {
  TRY(step(steps, "first", failFirst));
  std::unique_ptr<int> value = TRY(owned(failValue));
  TRY(step(steps, "last", failLast));
  return *value + TRY(Result<int>(1));
}

TEST(Result, TryReturnsTheFirstErrorAndStopsThere) {
  struct Case {
    bool failFirst, failValue, failLast;
    char const* code;  // "" for success
    std::vector<std::string> done;
  };
  std::vector<Case> const cases{
      {false, false, false, "", {"first", "last"}},
      {true, false, false, "first", {}},
      {false, true, false, "owned", {"first"}},
      {false, false, true, "last", {"first"}},
  };
  for (Case const& c : cases) {
    Steps steps;
    Result<int> r = chain(steps, c.failFirst, c.failValue, c.failLast);
    EXPECT_EQ(steps.done, c.done) << c.code;
    // An empty code has the terminator as its first character, which marks the success row.
    if (*c.code == 0) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(r.value(), 8);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().code, c.code);
    }
  }
}

struct OwnError {
  int code = 0;
};

// TRY works inside a larger expression: 21 gives 42, while an OwnError leaves the function before
// the multiplication, with its code 3 intact.
Result<int, OwnError> ownTwice(Result<int, OwnError> in) { return TRY(std::move(in)) * 2; }

TEST(Result, TryKeepsALibrarysOwnErrorType) {
  EXPECT_EQ(ownTwice(21).value(), 42);
  EXPECT_EQ(ownTwice(OwnError{3}).error().code, 3);
}

TEST(CancelToken, CopiesShareOneFlagAndRenewalLeavesOldCopiesCancelled) {
  CancelToken member;
  CancelToken copyBefore = member;
  EXPECT_FALSE(copyBefore.cancelled());
  member.cancel();
  member.cancel();  // twice is the same as once
  EXPECT_TRUE(copyBefore.cancelled());
  // Assigning a new token detaches member from the old flag. Copies handed out earlier stay
  // cancelled, so work started under them cannot come back to life.
  member = CancelToken();
  CancelToken copyAfter = member;
  EXPECT_TRUE(copyBefore.cancelled());
  EXPECT_FALSE(member.cancelled());
  EXPECT_FALSE(copyAfter.cancelled());
}

}  // namespace
}  // namespace talvoro
