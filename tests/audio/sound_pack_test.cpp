/*
 * Checks that sound packs are written, listed and read back intact, and that damaged or foreign
 * ones are refused with the right warning. The packs come from the program's own writer, from a
 * helper that assembles one byte by byte so its index can hold lines the writer refuses, and from
 * the build folder. Each entry is sealed with its name as associated data, so a read succeeds only
 * if key, index line and name agree. The log capture is set up before the pack object, so warnings
 * given while opening are caught too.
 */
#include "audio/sound_pack.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"

namespace talvoro::audio {
namespace {

using testing::CapturedLog;
using testing::TempDir;

// Keys with different fills stand for different builds: a pack sealed with fill 8 must not open
// with fill 2.
SoundPackKey testKey(unsigned char fill) {
  SoundPackKey key;
  key.fill(fill);
  return key;
}

std::vector<unsigned char> bytesOf(std::string const& text) { return {text.begin(), text.end()}; }

// Appends nonce, tag and sealed bytes, as the pack stores a record.
std::string sealed(SoundPackKey const& key, std::string const& ad, std::string const& plain) {
  unsigned char nonce[24];
  randombytes_buf(nonce, sizeof nonce);
  // This cipher adds no padding, so the ciphertext is as long as the plain text and a record is 40
  // bytes longer than its content, even for empty content.
  std::string cipher(plain.size(), '\0');
  unsigned char tag[16];
  // The associated data goes into the tag but not into the output. A reader has to supply the same
  // name again, or the check fails although the bytes are unchanged.
  crypto_aead_xchacha20poly1305_ietf_encrypt_detached(
      reinterpret_cast<unsigned char*>(cipher.data()), tag, nullptr,
      reinterpret_cast<unsigned char const*>(plain.data()), plain.size(),
      reinterpret_cast<unsigned char const*>(ad.data()), ad.size(), nullptr, nonce, key.data());
  // The lengths are given because nonce and tag may contain zero bytes, which would end a C string
  // early.
  return std::string(reinterpret_cast<char*>(nonce), 24) + std::string(reinterpret_cast<char*>(tag), 16) + cipher;
}

// Writes the low `n` bytes of `v`, lowest first: 300 in 4 bytes becomes 2c 01 00 00.
void appendLe(std::string& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A pack built by hand: entries sealed under their own names at the offsets
// the test lays out, and an index text the test writes as it likes.
struct HandPack {
  // The eight zero bytes hold the place of the index offset, which is known only once all entries
  // are in; finish() fills them. The first record therefore starts at 16.
  std::string bytes = std::string("TVSNDPK1") + std::string(8, '\0');

  // Appends a record for `name`; returns its offset.
  std::size_t add(SoundPackKey const& key, std::string const& name, std::string const& plain) {
    auto const offset = bytes.size();
    bytes += sealed(key, name, plain);
    return offset;
  }

  // Call this last, since the index text needs the offsets that add() returned. The length field
  // stands between the tag and the ciphertext, outside the sealed part, so `lengthField` can make
  // it disagree with the text.
  void finish(SoundPackKey const& key, std::string const& index, std::optional<std::uint32_t> lengthField = {}) {
    auto const indexOffset = bytes.size();
    auto record = sealed(key, "index", index);
    bytes += record.substr(0, 40);
    appendLe(bytes, lengthField.value_or(static_cast<std::uint32_t>(index.size())), 4);
    bytes += record.substr(40);
    // Patches the offset into bytes 8 to 15, lowest first: an index at 101 gives 65 hex in byte 8
    // and zeros after it.
    for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<char>((indexOffset >> (8 * i)) & 0xff);
  }
};

TEST(SoundPackTest, WrittenPackReadsBackByteForByteAndListsByPrefix) {
  TempDir dir;
  auto const key = testKey(7);
  // Covers a large entry and an empty one, which must read back as an empty vector and not as a
  // missing name.
  std::map<std::string, std::vector<unsigned char>> files{
      {"app/new-message.wav", bytesOf("RIFF one")},
      {"hangouts/b.wav", bytesOf("bee")},
      {"hangouts/a.wav", bytesOf(std::string(70000, 'a'))},
      {"games/empty.flac", {}},
  };
  ASSERT_TRUE(writeSoundPack(dir / "sounds.pak", key, files));
  EXPECT_FALSE(std::filesystem::exists(dir / "sounds.pak.partial"));

  CapturedLog log;
  SoundPack pack(dir / "sounds.pak", [key] { return key; });
  for (auto const& [name, bytes] : files) {
    auto got = pack.read(name);
    ASSERT_TRUE(got.has_value()) << name;
    EXPECT_EQ(*got, bytes) << name;
  }
  EXPECT_EQ(pack.names("hangouts/"), (std::vector<std::string>{"hangouts/a.wav", "hangouts/b.wav"}));
  EXPECT_EQ(pack.names("").size(), 4u);
  EXPECT_TRUE(pack.names("zzz").empty());
  EXPECT_FALSE(pack.read("hangouts/c.wav").has_value());
  EXPECT_EQ(log.text(), "");  // a name that is not there is no warning
}

TEST(SoundPackTest, EntriesAreLaidOutAfterTheHeaderInNameOrder) {
  TempDir dir;
  auto const key = testKey(1);
  ASSERT_TRUE(writeSoundPack(dir / "p.pak", key, {{"b", bytesOf("xy")}, {"a", bytesOf("abc")}}));
  auto const bytes = testing::readFile(dir / "p.pak");
  ASSERT_EQ(bytes.substr(0, 8), "TVSNDPK1");
  // a's record (40 + 3 bytes) at 16, b's (40 + 2) at 59, the index at 101.
  std::uint64_t indexOffset = 0;
  // Reads from the highest byte down. The cast keeps a byte of 80 hex or more from being
  // sign-extended over the bits already gathered.
  for (int i = 7; i >= 0; --i) indexOffset = (indexOffset << 8) | static_cast<unsigned char>(bytes[8 + i]);
  EXPECT_EQ(indexOffset, 101u);
  // The size column counts plain bytes, not the record: a has 3 here although its record takes 43,
  // which is why b starts at 16 + 43 = 59.
  std::string const text = "a\t16\t3\nb\t59\t2\n";
  // The 44 bytes are nonce (24), tag (16) and length field (4); nothing may follow the index text.
  EXPECT_EQ(bytes.size(), 101u + 44u + text.size());
}

TEST(SoundPackTest, IndexLinesThatBreakTheRulesAreSkippedAndTheRestLoads) {
  TempDir dir;
  auto const key = testKey(3);
  HandPack hand;
  auto const a = hand.add(key, "a", "abc");
  auto const dup = hand.add(key, "dup", "second");
  auto const empty = hand.add(key, "", "nameless");
  // Most broken lines below reuse this valid offset, 16, so that only the fault under test can get
  // them skipped.
  auto const o = std::to_string(a);
  std::string index;
  index += "a\t" + o + "\t3\n";
  index += "one-tab\t" + o + "\n";              // fewer than two tabs
  index += "cr\t" + o + "\t3\r\n";              // carriage return before the line feed
  index += "space\t " + o + "\t3\n";            // a space in the offset
  index += "sign\t+" + o + "\t3\n";             // a sign
  index += "third\t" + o + "\t3\t\n";           // a third tab
  index += "nodigits\t\t3\n";                   // an empty field
  index += "huge\t" + o + "\t4294967296\n";     // size beyond 32 bits
  index += "far\t18446744073709551616\t3\n";    // offset beyond 64 bits
  // Points at a's record, so if this line won, reading "dup" would fail its check instead of
  // giving "second".
  index += "dup\t" + o + "\t3\n";
  index += "dup\t" + std::to_string(dup) + "\t6\n";  // the later line wins
  // Must parse as decimal 16 and 3, not as octal. The line is accepted and listed; only the read
  // fails.
  index += "zeros\t000" + o + "\t0003\n";       // leading zeros are fine
  index += "\t" + std::to_string(empty) + "\t8";  // an empty name, and no final line feed
  hand.finish(key, index);
  testing::writeFile(dir / "p.pak", hand.bytes);

  CapturedLog log;
  SoundPack pack(dir / "p.pak", [key] { return key; });
  EXPECT_EQ(pack.names(""), (std::vector<std::string>{"", "a", "dup", "zeros"}));
  EXPECT_EQ(pack.read("a"), bytesOf("abc"));
  EXPECT_EQ(pack.read("dup"), bytesOf("second"));
  EXPECT_EQ(pack.read(""), bytesOf("nameless"));
  // "zeros" points at a's record, sealed under another name.
  EXPECT_FALSE(pack.read("zeros").has_value());
  EXPECT_TRUE(log.contains("[warning] sounds: zeros failed its check in the sound pack"));
  // Bad lines cost only themselves; the pack as a whole must not be reported as foreign.
  EXPECT_FALSE(log.contains("isn't this build's"));
}

TEST(SoundPackTest, ChangedEntryBytesFailOnlyThatEntry) {
  TempDir dir;
  auto const key = testKey(9);
  ASSERT_TRUE(writeSoundPack(dir / "p.pak", key, {{"a", bytesOf("first")}, {"b", bytesOf("second")}}));
  auto bytes = testing::readFile(dir / "p.pak");
  // Byte 58: the header is 16 bytes, nonce and tag 40, and a's record comes first because entries
  // are stored in name order.
  bytes[16 + 40 + 2] ^= 0x01;  // one byte of a's ciphertext
  testing::writeFile(dir / "p.pak", bytes);

  CapturedLog log;
  SoundPack pack(dir / "p.pak", [key] { return key; });
  EXPECT_FALSE(pack.read("a").has_value());
  EXPECT_EQ(pack.read("b"), bytesOf("second"));
  EXPECT_EQ(log.count("sounds: a failed its check in the sound pack"), 1);
}

TEST(SoundPackTest, AnEntryRenamedInTheIndexFailsItsCheck) {
  TempDir dir;
  auto const key = testKey(4);
  HandPack hand;
  auto const a = hand.add(key, "a.wav", "abc");
  // The index is sealed properly, so the pack opens and lists b.wav. Only the read can notice that
  // the record was sealed as a.wav.
  hand.finish(key, "b.wav\t" + std::to_string(a) + "\t3\n");
  testing::writeFile(dir / "p.pak", hand.bytes);
  CapturedLog log;
  SoundPack pack(dir / "p.pak", [key] { return key; });
  EXPECT_EQ(pack.names(""), std::vector<std::string>{"b.wav"});
  EXPECT_FALSE(pack.read("b.wav").has_value());
  EXPECT_TRUE(log.contains("sounds: b.wav failed its check in the sound pack"));
}

TEST(SoundPackTest, EntriesBeyondTheFileFailTheirCheck) {
  TempDir dir;
  auto const key = testKey(5);
  HandPack hand;
  auto const a = hand.add(key, "a", "abc");
  // "far" starts past the end of the file; "long" starts at a good offset but claims the largest
  // 32-bit size. Both lines are well formed, so the failure comes at the read and leaves a usable.
  hand.finish(key, "a\t" + std::to_string(a) + "\t3\nfar\t999999\t3\nlong\t" + std::to_string(a) + "\t4294967295\n");
  testing::writeFile(dir / "p.pak", hand.bytes);
  CapturedLog log;
  SoundPack pack(dir / "p.pak", [key] { return key; });
  EXPECT_FALSE(pack.read("far").has_value());
  EXPECT_FALSE(pack.read("long").has_value());
  EXPECT_EQ(pack.read("a"), bytesOf("abc"));
  EXPECT_TRUE(log.contains("sounds: far failed its check"));
  EXPECT_TRUE(log.contains("sounds: long failed its check"));
}

TEST(SoundPackTest, PacksThatDoNotOpenAreEmptyWithTheirWarning) {
  TempDir dir;
  auto const key = testKey(2);
  ASSERT_TRUE(writeSoundPack(dir / "other.pak", testKey(8), {{"a", bytesOf("x")}}));
  testing::writeFile(dir / "short.pak", "TVSNDPK1");
  testing::writeFile(dir / "magic.pak", std::string("TVSNDPK2") + std::string(40, '\0'));
  // Claims an index at offset 255 in a file of 16 bytes. The explicit length is needed because the
  // literal contains zero bytes.
  testing::writeFile(dir / "noindex.pak", std::string("TVSNDPK1") + std::string("\xff\0\0\0\0\0\0\0", 8));
  struct Case {
    char const* file;
    char const* warning;
  };
  for (auto const& c : {Case{"missing.pak", "no sound pack at "}, Case{"short.pak", "no sound pack at "},
                        Case{"magic.pak", "no sound pack at "}, Case{"other.pak", " isn't this build's sound pack"},
                        Case{"noindex.pak", " isn't this build's sound pack"}}) {
    CapturedLog log;
    SoundPack pack(dir / c.file, [key] { return key; });
    EXPECT_TRUE(pack.names("").empty()) << c.file;
    EXPECT_FALSE(pack.read("a").has_value()) << c.file;
    // "no sound pack at " must follow the prefix directly. The other warning has the path in
    // between, so here only the prefix is checked and its own text is checked next.
    EXPECT_TRUE(log.contains(std::string("[warning] sounds: ") + (c.warning[0] == 'n' ? c.warning : "")))
        << c.file << ": " << log.text();
    EXPECT_TRUE(log.contains(c.warning)) << c.file << ": " << log.text();
    EXPECT_TRUE(log.contains((dir / c.file).string())) << c.file;
  }
}

TEST(SoundPackTest, TheIndexMayBeSixteenMebibytesButNoMore) {
  TempDir dir;
  auto const key = testKey(6);
  for (std::uint32_t length : {16u * 1024 * 1024, 16u * 1024 * 1024 + 1}) {
    HandPack hand;
    auto const a = hand.add(key, "a", "abc");
    std::string index = "a\t" + std::to_string(a) + "\t3\n";
    // Pads with blank lines, which have no tabs and are skipped, so the one real entry still loads
    // at exactly 16777216 bytes and only the length decides.
    index.resize(length, '\n');
    hand.finish(key, index);
    testing::writeFile(dir / "p.pak", hand.bytes);
    CapturedLog log;
    SoundPack pack(dir / "p.pak", [key] { return key; });
    bool const accepted = length == SoundPack::kMaxIndexLength;
    EXPECT_EQ(pack.read("a").has_value(), accepted) << length;
    EXPECT_EQ(log.contains("isn't this build's sound pack"), !accepted) << length;
  }
}

TEST(SoundPackTest, AnEmptyIndexIsAnEmptyPackWithoutWarning) {
  TempDir dir;
  auto const key = testKey(6);
  // The index is empty but still sealed, so the pack opens normally; a refused pack also lists
  // nothing but logs a warning.
  ASSERT_TRUE(writeSoundPack(dir / "p.pak", key, {}));
  CapturedLog log;
  SoundPack pack(dir / "p.pak", [key] { return key; });
  EXPECT_TRUE(pack.names("").empty());
  EXPECT_EQ(log.text(), "");
}

TEST(SoundPackTest, BadNamesAndWriteFailuresLeaveNoFileBehind) {
  TempDir dir;
  auto const key = testKey(1);
  // Tab, line feed and carriage return would break the index lines. The writer also refuses an
  // empty name, though the reader accepts one. A single bad name fails the whole write, the good
  // entry included.
  for (std::string bad : {"a\tb", "a\nb", "a\rb", ""}) {
    EXPECT_FALSE(writeSoundPack(dir / "p.pak", key, {{"fine", bytesOf("x")}, {bad, bytesOf("y")}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "p.pak"));
    EXPECT_FALSE(std::filesystem::exists(dir / "p.pak.partial"));
  }
  // The writer does not create missing parent folders.
  EXPECT_FALSE(writeSoundPack(dir / "missing" / "p.pak", key, {{"a", bytesOf("x")}}));
  // A folder in the way of the rename: the partial file is removed again.
  std::filesystem::create_directories(dir / "taken" / "inside");
  EXPECT_FALSE(writeSoundPack(dir / "taken", key, {{"a", bytesOf("x")}}));
  EXPECT_FALSE(std::filesystem::exists(dir / "taken.partial"));
}

// The pack the build seals: this build's key opens it, and it holds every
// sound the program plays.
TEST(SoundPackTest, TheBuiltPackHoldsEverySoundThePartsPlay) {
  auto const* binary = std::getenv("TALVORO_BINARY_DIR");
  // Stops here if the variable is unset, since a path cannot be built from a null pointer.
  ASSERT_NE(binary, nullptr);
  CapturedLog log;
  SoundPack pack(std::filesystem::path(binary) / "Resources" / "sounds.pak", appSoundPackKey);
  EXPECT_EQ(log.text(), "");
  for (char const* name : {"app/new-message.wav", "app/new-notification.wav", "app/new-pondle.wav"}) {
    auto bytes = pack.read(name);
    ASSERT_TRUE(bytes.has_value()) << name;
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "RIFF") << name;
  }
  std::vector<std::string> earcons;
  for (auto const& name : pack.names("hangouts/")) earcons.push_back(name);
  // Compares the complete sorted list, so adding or removing an earcon means changing it here too.
  EXPECT_EQ(earcons, (std::vector<std::string>{"hangouts/chat.wav", "hangouts/join-audience.wav",
                                               "hangouts/join-stage.wav", "hangouts/leave-audience.wav",
                                               "hangouts/leave-stage.wav", "hangouts/mute.wav",
                                               "hangouts/unmute.wav"}));
  auto bankBytes = pack.read("games/bank.json");
  ASSERT_TRUE(bankBytes.has_value());
  auto const bank = nlohmann::json::parse(bankBytes->begin(), bankBytes->end());
  EXPECT_EQ(bank["bank"], 4);
  // Every name of the games engine's built-in sound map.
  for (char const* sound : {"chime-turn", "tap-soft", "swish-soft", "chime-good", "tone-bad", "chime-end", "chair-sit",
                            "chair-leave", "chime-attention", "clock-out", "fanfare-win", "buzz-refused",
                            "clock-tick"}) {
    // Checked before the lookup, because indexing a const JSON object with an absent key is
    // undefined.
    ASSERT_TRUE(bank["sounds"].contains(sound)) << sound;
    auto const& takes = bank["sounds"][sound]["takes"];
    ASSERT_FALSE(takes.empty()) << sound;
    for (auto const& take : takes) {
      // The bank names a take without folder or extension, so a file "x" is read as games/x.flac.
      auto flac = pack.read("games/" + take["file"].get<std::string>() + ".flac");
      ASSERT_TRUE(flac.has_value()) << take;
      EXPECT_EQ(std::string(flac->begin(), flac->begin() + 4), "fLaC") << take;
    }
  }
}

}  // namespace
}  // namespace talvoro::audio
