#include "base/random.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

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

// Game actions and crash reports are told apart by these ids: a repeat is
// dropped as a resend.
TEST(Random, EveryUuidIsARandomVersionFourOne) {
  std::regex const shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    auto const id = randomUuid();
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000u);
}

}  // namespace
}  // namespace talvoro
