/*
 * Checks the hash against fixed digests, against itself when the same data arrives in pieces, and
 * against libsodium at lengths where the padding changes shape.
 */
#include "base/sha256.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/encoding.h"

namespace talvoro {
namespace {

TEST(Sha256Test, KnownDigestsAndPieces) {
  EXPECT_EQ(toHex(Sha256::of(ByteView{})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(toHex(Sha256::of(asBytes("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  std::string data;
  for (int i = 0; i < 10000; ++i) data += static_cast<char>(i * 31);
  Sha256 pieces;
  std::string_view rest = data;
  // Piece sizes run 1, 3, 7, 15 and so on, so the cuts fall at shifting offsets inside the 64-byte
  // blocks.
  for (std::size_t n = 1; !rest.empty(); n = n * 2 + 1) {
    std::size_t const take = std::min(n, rest.size());
    pieces.update(asBytes(rest.substr(0, take)));
    pieces.update({});
    rest.remove_prefix(take);
  }
  // 10000 bytes end 16 past a block edge, so the move must carry unhashed input along.
  Sha256 moved = std::move(pieces);
  EXPECT_EQ(moved.finish(), Sha256::of(asBytes(data)));
}

TEST(Sha256Test, PaddingBoundariesMatchAReferenceImplementation) {
  ASSERT_GE(sodium_init(), 0);
  // Padding needs 9 bytes: 55 still fit one block, 56 spill into a second, and 119 and 120 repeat
  // that a block later.
  for (std::size_t length : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
    Bytes input(length);
    for (std::size_t i = 0; i < length; ++i) input[i] = static_cast<std::uint8_t>(i * 7 + 3);
    Digest expected{};
    crypto_hash_sha256(expected.data(), input.data(), input.size());
    EXPECT_EQ(Sha256::of(input), expected) << length << " bytes";
  }
}

}  // namespace
}  // namespace talvoro
