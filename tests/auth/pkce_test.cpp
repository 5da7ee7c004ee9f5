/*
 * Checks that a challenge is the unpadded base64url digest of its verifier, and that fresh pairs
 * and random tokens have the right length and differ.
 */
#include "auth/pkce.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvoro::auth {
namespace {

bool urlSafe(std::string const& s) {
  return s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
}

TEST(Pkce, ChallengeOfAbcIsTheEncodedDigest) {
  // base64url of the digest of "abc" (ba7816bf...), no padding.
  EXPECT_EQ(challengeFor("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

TEST(Pkce, FreshPairsAreWellFormedAndDiffer) {
  auto const a = makePkcePair();
  auto const b = makePkcePair();
  for (auto const& pair : {a, b}) {
    // Unpadded base64url needs 43 characters for 32 bytes, the size of the digest behind the
    // challenge.
    EXPECT_EQ(pair.verifier.size(), 43u);
    EXPECT_EQ(pair.challenge.size(), 43u);
    EXPECT_TRUE(urlSafe(pair.verifier));
    EXPECT_TRUE(urlSafe(pair.challenge));
    EXPECT_EQ(challengeFor(pair.verifier), pair.challenge);
  }
  EXPECT_NE(a.verifier, b.verifier);
}

TEST(RandomToken, LengthFollowsByteCount) {
  EXPECT_EQ(randomToken(0), "");
  // Three bytes make four characters: 24 bytes give 32, while 32 bytes give 40 and three more for
  // the last two.
  EXPECT_EQ(randomToken(24).size(), 32u);
  EXPECT_EQ(randomToken(32).size(), 43u);
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) seen.insert(randomToken(24));
  EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
}  // namespace talvoro::auth
