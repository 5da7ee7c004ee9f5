/*
 * Checks the signing code against the published Ed25519 vectors, then the text forms in which keys
 * are stored. The vector table feeds most of the file: its hex strings become bytes through hex
 * and arrayOf, go through key derivation, signing and verification, and its first seed and public
 * key serve again as known good input for the two parsers. The parser tests compare exact
 * messages, so rewording an error in the parser means changing the table here.
 */
#include "brixupdate/src/core/Signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brixupdate/src/core/Encoding.h"

namespace brixupdate {
namespace {

// A malformed string is recorded as a test failure, but the caller goes on with empty bytes
// instead of dereferencing an empty optional.
Bytes hex(std::string_view text) {
  auto bytes = fromHex(text);
  EXPECT_TRUE(bytes.has_value()) << text;
  return bytes.value_or(Bytes{});
}

// Copies no more than the shorter of the two sizes, so a vector of the wrong length fails the size
// check without reading or writing out of bounds; missing bytes stay zero.
template <std::size_t N>
std::array<std::uint8_t, N> arrayOf(std::string_view text) {
  Bytes const b = hex(text);
  std::array<std::uint8_t, N> out{};
  EXPECT_EQ(b.size(), N);
  std::copy_n(b.begin(), std::min(N, b.size()), out.begin());
  return out;
}

struct Rfc8032Vector {
  char const* seed;
  char const* publicKey;
  char const* message;
  char const* signature;
};

// RFC 8032, section 7.1: TEST 1, 2, 3 and SHA(abc).
Rfc8032Vector const kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    {"833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
};

TEST(SignatureTest, Rfc8032Vectors) {
  for (auto const& v : kVectors) {
    auto const seed = arrayOf<32>(v.seed);
    Bytes const message = hex(v.message);
    SecretKey const key = SecretKey::fromSeed(seed);
    EXPECT_EQ(toHex(key.publicKey), v.publicKey);
    // The first 32 bytes of secretKey are the seed itself, which is what lets toFile store just 32
    // bytes and parseFile rebuild the whole key.
    EXPECT_EQ(toHex(std::span(key.secretKey.data(), 32)), v.seed);
    SignatureBytes const signature = key.sign(message);
    // Ed25519 signatures are deterministic, so signing the same message with the same key can be
    // compared byte for byte with the vector.
    EXPECT_EQ(toHex(signature), v.signature);
    EXPECT_TRUE(verifySignature(key.publicKey, message, signature));

    // One flipped bit anywhere makes the check fail.
    Bytes changedMessage = message;
    // TEST 1 signs the empty message, which has no bit to flip, so a zero byte is appended
    // instead.
    if (changedMessage.empty()) {
      changedMessage.push_back(0);
    } else {
      changedMessage[0] ^= 1;
    }
    EXPECT_FALSE(verifySignature(key.publicKey, changedMessage, signature)) << v.seed;
    // The bits are the first, one in the middle and the last of the 256. Bit 100 is in byte 100 /
    // 8 = 12, with mask 1 << 4 = 0x10.
    for (std::size_t bit : {0u, 100u, 255u}) {
      PublicKey changedKey = key.publicKey;
      changedKey[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      EXPECT_FALSE(verifySignature(changedKey, message, signature)) << v.seed << " key bit " << bit;
    }
    // A signature is two 32-byte halves. Bits 0 and 255 are the ends of the first half, 256 and
    // 511 the ends of the second, so both halves are shown to matter.
    for (std::size_t bit : {0u, 255u, 256u, 511u}) {
      SignatureBytes changed = signature;
      changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      EXPECT_FALSE(verifySignature(key.publicKey, message, changed)) << v.seed << " signature bit " << bit;
    }
  }
}

TEST(SecretKeyTest, FileRoundTripAndGenerate) {
  SecretKey const key = SecretKey::generate();
  auto parsed = SecretKey::parseFile(key.toFile());
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().secretKey, key.secretKey);
  EXPECT_EQ(parsed.value().publicKey, key.publicKey);
  // Two generated keys must differ; a generator that returned a fixed seed would pass the round
  // trip above.
  EXPECT_NE(SecretKey::generate().publicKey, key.publicKey);
  std::string const file = key.toFile();
  EXPECT_TRUE(file.starts_with("brixupdate secret key v1\n"));
  // 24 characters of header, a line feed, 44 of base64 and a line feed make 70. 32 bytes take 11
  // groups of 4 characters, the last one padded.
  EXPECT_EQ(file.size(), 24u + 1u + 44u + 1u);
}

TEST(SecretKeyTest, ParseFileRules) {
  std::string const seed = toBase64(hex(kVectors[0].seed));
  std::string const head = "brixupdate secret key v1";
  std::string const urlSafe = [&] {
    // A seed whose base64 uses '+' or '/', written in the URL-safe alphabet.
    Bytes b(32, 0xFB);
    std::string s = toBase64(b);
    for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return s;
  }();
  struct Case {
    std::string text;
    char const* error;  // nullptr: accepted
  };
  // The header is matched exactly, even to a trailing space, then the key line, then the rest,
  // where just empty lines may follow. Keys of 31, 32 and 33 bytes all encode to 44 characters, so
  // the two wrong sizes can be told apart only after decoding.
  Case const cases[] = {
      {head + "\n" + seed + "\n", nullptr},
      {head + "\r\n" + seed + "\r\n", nullptr},
      {head + "\n" + seed, nullptr},
      {head + "\n" + seed + "\n\n\r\n\n", nullptr},
      {"", "not a brixupdate secret key file"},
      {"\n" + seed + "\n", "not a brixupdate secret key file"},
      {head + " \n" + seed + "\n", "not a brixupdate secret key file"},
      {"brixupdate secret key v2\n" + seed + "\n", "not a brixupdate secret key file"},
      {head + "\n", "the secret key file's key line is not 32 bytes of base64"},
      {head + "\n" + toBase64(Bytes(31, 1)) + "\n", "the secret key file's key line is not 32 bytes of base64"},
      {head + "\n" + toBase64(Bytes(33, 1)) + "\n", "the secret key file's key line is not 32 bytes of base64"},
      {head + "\n" + urlSafe + "\n", "the secret key file's key line is not 32 bytes of base64"},
      {head + "\n" + seed + " \n", "the secret key file's key line is not 32 bytes of base64"},
      {head + "\n" + seed + "\nx\n", "unexpected text after the key in the secret key file"},
      {head + "\n" + seed + "\n\n \n", "unexpected text after the key in the secret key file"},
  };
  for (auto const& c : cases) {
    auto result = SecretKey::parseFile(c.text);
    if (c.error == nullptr) {
      ASSERT_TRUE(result.ok()) << c.text << ": " << result.error().message;
      // The file holds no public key, so this shows that parsing derives it from the seed.
      EXPECT_EQ(toHex(result.value().publicKey), kVectors[0].publicKey);
    } else {
      ASSERT_FALSE(result.ok()) << c.text;
      EXPECT_EQ(result.error().code, ErrorCode::invalidArgument);
      EXPECT_EQ(result.error().message, c.error) << c.text;
    }
  }
}

TEST(PublicKeyTest, ParseRules) {
  std::string const good = toBase64(hex(kVectors[0].publicKey));
  ASSERT_EQ(good.size(), 44u);
  auto const key = parsePublicKey(good);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(toHex(*key), kVectors[0].publicKey);
  // Dropping the last character removes the '=' padding; unpadded base64 is refused.
  EXPECT_FALSE(parsePublicKey(good.substr(0, 43)).has_value());
  // 31 and 33 bytes also give 44 characters of base64, so these two reach past a check of the text
  // length and test the decoded size.
  EXPECT_FALSE(parsePublicKey(toBase64(Bytes(31, 7))).has_value());
  EXPECT_FALSE(parsePublicKey(toBase64(Bytes(33, 7))).has_value());
  EXPECT_FALSE(parsePublicKey("").has_value());
}

}  // namespace
}  // namespace brixupdate
