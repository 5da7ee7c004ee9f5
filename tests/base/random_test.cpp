#include "base/random.h"

#include <gtest/gtest.h>

#include <set>

namespace talvoro {
namespace {

TEST(Random, FillsTheWholeBufferWithFreshBytes) {
  std::set<Bytes> seen;
  for (int i = 0; i < 20; ++i) {
    auto const bytes = randomBytes(32);
    ASSERT_EQ(bytes.size(), 32u);
    seen.insert(bytes);
  }
  EXPECT_EQ(seen.size(), 20u);
  // A large request is filled to its end, not only to the first read.
  auto const large = randomBytes(1 << 20);
  std::size_t zeros = 0;
  for (std::size_t i = large.size() - 4096; i < large.size(); ++i) zeros += large[i] == 0;
  EXPECT_LT(zeros, 64u);
  EXPECT_TRUE(randomBytes(0).empty());
}

}  // namespace
}  // namespace talvoro
