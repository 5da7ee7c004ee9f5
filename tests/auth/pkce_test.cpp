#include "auth/pkce.h"

#include <sodium.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvoro::auth {
namespace {

std::span<std::uint8_t const> bytes(std::string const& s) {
  return {reinterpret_cast<std::uint8_t const*>(s.data()), s.size()};
}

std::string hex(std::span<std::uint8_t const> digest) {
  static char const* digits = "0123456789abcdef";
  std::string out;
  for (auto b : digest) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

bool urlSafe(std::string const& s) {
  return s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
}

TEST(Sha256, KnownVectors) {
  struct Case {
    std::string input;
    std::string digest;
  } const cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (auto const& c : cases) EXPECT_EQ(hex(sha256(bytes(c.input))), c.digest) << '"' << c.input << '"';
}

TEST(Sha256, PaddingBoundariesMatchAReferenceImplementation) {
  ASSERT_GE(sodium_init(), 0);
  for (std::size_t length : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
    std::vector<std::uint8_t> input(length);
    for (std::size_t i = 0; i < length; ++i) input[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::uint8_t expected[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(expected, input.data(), input.size());
    EXPECT_EQ(hex(sha256(input)), hex(expected)) << length << " bytes";
  }
}

TEST(Base64Url, LengthsAndAlphabetEnd) {
  struct Case {
    std::vector<std::uint8_t> input;
    std::string text;
  } const cases[] = {
      {{}, ""},
      {{0x66}, "Zg"},
      {{0x66, 0x6f}, "Zm8"},
      {{0x66, 0x6f, 0x6f}, "Zm9v"},
      {{0x66, 0x6f, 0x6f, 0x62}, "Zm9vYg"},
      {{0x66, 0x6f, 0x6f, 0x62, 0x61}, "Zm9vYmE"},
      {{0x66, 0x6f, 0x6f, 0x62, 0x61, 0x72}, "Zm9vYmFy"},
      {{0xfb, 0xff, 0xbf}, "-_-_"},
      {{0xfb, 0xff}, "-_8"},
      {{0xff}, "_w"},
  };
  for (auto const& c : cases) EXPECT_EQ(base64UrlNoPad(c.input), c.text);
}

TEST(Pkce, ChallengeOfAbcIsTheEncodedDigest) {
  // base64url of the digest of "abc" (ba7816bf...), no padding.
  EXPECT_EQ(challengeFor("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

TEST(Pkce, FreshPairsAreWellFormedAndDiffer) {
  auto const a = makePkcePair();
  auto const b = makePkcePair();
  for (auto const& pair : {a, b}) {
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
  EXPECT_EQ(randomToken(24).size(), 32u);
  EXPECT_EQ(randomToken(32).size(), 43u);
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) seen.insert(randomToken(24));
  EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
}  // namespace talvoro::auth
