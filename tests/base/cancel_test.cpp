#include "base/cancel.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace talvoro {
namespace {

TEST(Result, HoldsValueOrError) {
  Result<std::string> good(std::string("hi"));
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), "hi");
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

TEST(CancelToken, CopiesShareOneFlagAndRenewalLeavesOldCopiesCancelled) {
  CancelToken member;
  CancelToken copyBefore = member;
  EXPECT_FALSE(copyBefore.cancelled());
  member.cancel();
  member.cancel();  // twice is the same as once
  EXPECT_TRUE(copyBefore.cancelled());
  member = CancelToken();
  CancelToken copyAfter = member;
  EXPECT_TRUE(copyBefore.cancelled());
  EXPECT_FALSE(member.cancelled());
  EXPECT_FALSE(copyAfter.cancelled());
}

}  // namespace
}  // namespace talvoro
