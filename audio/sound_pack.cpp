/*
 * Reads and writes one file that holds sealed entries, a sealed index and a short plain header.
 * writeSoundPack appends the entries first, then the index, and fills the index offset into the
 * header last. The SoundPack constructor goes the other way, from header to offset to index, and
 * keeps only a map from name to place and size; read opens the file again and unseals a single
 * entry. An entry is sealed with its name as associated data, so it can't be passed off as an
 * entry of another name.
 */
#include "audio/sound_pack.h"

#include <sodium.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

#include "talvoro/audio/sound_pack_key.h"

namespace talvoro::audio {

namespace {

constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kSealHeader = kNonceSize + kTagSize;  // 40
// 8 bytes of magic, then the index offset as 8 bytes, lowest first.
constexpr std::size_t kHeaderSize = 16;
constexpr std::string_view kIndexAd = "index";

// These sizes are part of the file layout: other values would shift the tag, the ciphertext and
// the offsets that follow.
static_assert(kNonceSize == 24 && kTagSize == 16);

void ensureSodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) spdlog::error("sounds: the crypto library didn't start");
  });
}

// Builds the value from the highest byte down, so the result doesn't depend on the machine's byte
// order: 34 12 followed by six zero bytes gives 0x1234.
std::uint64_t readU64(unsigned char const* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::uint32_t readU32(unsigned char const* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void appendLe(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// None when the range isn't wholly inside the file. The stream's flags are cleared first, so the
// same stream can be used again after a read that failed.
std::optional<std::vector<unsigned char>> readAt(std::ifstream& stream, unsigned long long offset,
                                                  unsigned long count) {
  // The file's length bounds the read before anything is allocated: an index
  // line may claim up to 4 GiB.
  stream.clear();
  stream.seekg(0, std::ios::end);
  auto const end = stream.tellg();
  if (!stream || end < 0) return std::nullopt;
  auto const length = static_cast<unsigned long long>(end);
  // Comparing with length - offset avoids a sum that could wrap, and the first test keeps that
  // difference from wrapping. In a file of 100 bytes, offset 90 allows a count of 10 but not 11.
  if (offset > length || count > length - offset) return std::nullopt;
  stream.seekg(static_cast<std::streamoff>(offset));
  if (!stream) return std::nullopt;
  std::vector<unsigned char> bytes(count);
  // An empty range is a success with no bytes, not a failure; an empty index needs this.
  if (count == 0) return bytes;
  stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  if (!stream || static_cast<unsigned long>(stream.gcount()) != count) return std::nullopt;
  return bytes;
}

// Opens `size` sealed bytes of `cipher` with the nonce and tag at the start
// of `header`. The key copy is wiped whatever happens.
std::optional<std::vector<unsigned char>> unlock(std::function<SoundPackKey()> const& keyProvider, std::string_view ad,
                                                 unsigned char const* header, unsigned char const* cipher,
                                                 std::size_t size) {
  ensureSodium();
  SoundPackKey key = keyProvider();
  std::vector<unsigned char> plain(size);
  // The library wants real pointers even for no bytes.
  static unsigned char const none = 0;
  unsigned char spare = 0;
  // The nonce is at the start of header and the tag right behind it. The tag covers ciphertext and
  // ad, so one changed byte, another name or another key makes this fail.
  int const failed = crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
      size ? plain.data() : &spare, nullptr, size ? cipher : &none, size, header + kNonceSize, reinterpret_cast<unsigned char const*>(ad.data()),
      ad.size(), header, key.data());
  sodium_memzero(key.data(), key.size());
  if (failed != 0) {
    sodium_memzero(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

// Appends nonce, tag and ciphertext of `plain` sealed under `key` with `ad`.
void seal(std::string& out, SoundPackKey const& key, std::string_view ad, unsigned char const* plain,
          std::size_t size) {
  ensureSodium();
  unsigned char header[kSealHeader];
  // A nonce must not repeat under one key. At 24 bytes a random one is long enough for that
  // without keeping a counter, and the same plain bytes seal differently each time.
  randombytes_buf(header, kNonceSize);
  std::string cipher(size, '\0');
  static unsigned char const none = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt_detached(
      reinterpret_cast<unsigned char*>(cipher.data()), header + kNonceSize, nullptr, size ? plain : &none, size,
      reinterpret_cast<unsigned char const*>(ad.data()), ad.size(), nullptr, header, key.data());
  out.append(reinterpret_cast<char const*>(header), kSealHeader);
  out.append(cipher);
}

// Digits only, at least one, fitting T.
template <typename T>
std::optional<T> decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  T value{};
  // from_chars reports a value too large for T as an error: for 32 bits 4294967295 passes and
  // 4294967296 doesn't.
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Tab and line feed separate the fields and lines of the index, so a name holding one would be
// read back as something else.
bool usableName(std::string const& name) {
  return !name.empty() && name.find_first_of("\t\n\r") == std::string::npos;
}

}  // namespace

SoundPack::SoundPack(std::filesystem::path pathIn, std::function<SoundPackKey()> keyIn)
    : path(std::move(pathIn)), key(std::move(keyIn)) {
  // u8string gives char8_t characters, which the log can't take as a std::string, hence the copy.
  auto const shown = path.u8string();
  std::string const where(shown.begin(), shown.end());
  std::ifstream in(path, std::ios::binary);
  auto header = in ? readAt(in, 0, kHeaderSize) : std::nullopt;
  if (!header || std::memcmp(header->data(), kMagic, 8) != 0) {
    spdlog::warn("sounds: no sound pack at {}", where);
    return;
  }
  // The header isn't sealed, so this offset may be anything. readAt bounds it, and a wrong place
  // inside the file ends in a failed tag.
  auto const indexOffset = readU64(header->data() + 8);
  // The index record has its 4-byte length between tag and ciphertext. Once these 44 bytes are
  // read, the sum for the ciphertext's offset below can't wrap.
  auto record = readAt(in, indexOffset, kSealHeader + 4);
  std::optional<std::vector<unsigned char>> text;
  if (record) {
    auto const length = readU32(record->data() + kSealHeader);
    if (length <= kMaxIndexLength) {
      if (auto cipher = readAt(in, indexOffset + kSealHeader + 4, length))
        text = unlock(key, kIndexAd, record->data(), cipher->data(), length);
    }
  }
  if (!text) {
    spdlog::warn("sounds: {} isn't this build's sound pack", where);
    return;
  }
  std::string_view rest(reinterpret_cast<char const*>(text->data()), text->size());
  // One line is name, tab, offset, tab, size: "click", 16 and 300 become Entry{16, 300}. A line
  // that doesn't fit this form is skipped without giving up the rest, and of two lines with the
  // same name the later wins.
  while (!rest.empty()) {
    auto const end = rest.find('\n');
    auto const line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    auto const tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) continue;
    auto const tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    auto const offset = decimal<std::uint64_t>(line.substr(tab1 + 1, tab2 - tab1 - 1));
    auto const size = decimal<std::uint32_t>(line.substr(tab2 + 1));
    if (!offset || !size) continue;
    index.insert_or_assign(std::string(line.substr(0, tab1)), Entry{*offset, *size});
  }
}

std::optional<std::vector<unsigned char>> SoundPack::read(std::string_view name) const {
  auto const it = index.find(name);
  if (it == index.end()) return std::nullopt;
  auto const& entry = it->second;
  std::ifstream in(path, std::ios::binary);
  std::optional<std::vector<unsigned char>> plain;
  if (in && entry.offset <= std::numeric_limits<std::uint64_t>::max() - kSealHeader - entry.size) {
    // The associated data is the name from the index, the same one the writer sealed with.
    if (auto record = readAt(in, entry.offset, entry.size + kSealHeader))
      plain = unlock(key, it->first, record->data(), record->data() + kSealHeader, entry.size);
  }
  if (!plain) spdlog::warn("sounds: {} failed its check in the sound pack", name);
  return plain;
}

std::vector<std::string> SoundPack::names(std::string_view prefix) const {
  std::vector<std::string> out;
  // The map is sorted, so names sharing a prefix stand together: the walk starts at the first name
  // not below it and stops at the first without it. An empty prefix gives every name.
  for (auto it = index.lower_bound(prefix); it != index.end(); ++it) {
    if (!it->first.starts_with(prefix)) break;
    out.push_back(it->first);
  }
  return out;
}

bool writeSoundPack(std::filesystem::path const& path, SoundPackKey const& key,
                    std::map<std::string, std::vector<unsigned char>> const& files) {
  std::string pack(SoundPack::kMagic, 8);
  pack.append(8, '\0');
  std::string text;
  for (auto const& [name, bytes] : files) {
    if (!usableName(name)) return false;
    // Must come before seal, while pack.size() is still where this record starts. The first entry
    // is at 16; if it has 300 bytes, the next is at 16 + 40 + 300 = 356.
    text += name + '\t' + std::to_string(pack.size()) + '\t' + std::to_string(bytes.size()) + '\n';
    seal(pack, key, name, bytes.data(), bytes.size());
  }
  auto const indexOffset = pack.size();
  std::string sealed;
  // Sealed into a string of its own, because the length has to go between its tag and its
  // ciphertext.
  seal(sealed, key, kIndexAd, reinterpret_cast<unsigned char const*>(text.data()), text.size());
  pack.append(sealed, 0, kSealHeader);
  appendLe(pack, text.size(), 4);
  pack.append(sealed, kSealHeader, std::string::npos);
  for (int i = 0; i < 8; ++i) pack[8 + i] = static_cast<char>((static_cast<std::uint64_t>(indexOffset) >> (8 * i)) & 0xff);

  auto partial = path;
  partial += ".partial";
  std::error_code ignored;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (out) out.write(pack.data(), static_cast<std::streamsize>(pack.size()));
    // Closing writes out what is still buffered, so a full disk may show only here; the test below
    // therefore comes after it.
    if (out) out.close();
    if (!out) {
      std::filesystem::remove(partial, ignored);
      return false;
    }
  }
  std::error_code renamed;
  // The finished file replaces the old one by name, so a failed write leaves the previous pack as
  // it was.
  std::filesystem::rename(partial, path, renamed);
  if (renamed) {
    std::filesystem::remove(partial, ignored);
    return false;
  }
  return true;
}

SoundPackKey appSoundPackKey() {
  ensureSodium();
  using namespace generated;
  unsigned char work[32];
  // work holds the salt first and then each piece in turn. The hash takes in its key at init, so
  // the buffer can be overwritten afterwards.
  std::memcpy(work, kSoundSalt.data(), 32);
  crypto_generichash_state state;
  crypto_generichash_init(&state, work, 32, 32);
  // The pieces are hashed one after another, so their order counts as much as their bytes: a pack
  // opens only with the tables its key came from.
  for (std::size_t i = 0; i < 8; ++i) {
    std::memcpy(work, kSoundPieces[kSoundOrder[i] % kSoundPieces.size()].data(), 32);
    crypto_generichash_update(&state, work, 32);
  }
  SoundPackKey out{};
  crypto_generichash_final(&state, out.data(), out.size());
  sodium_memzero(work, sizeof work);
  sodium_memzero(&state, sizeof state);
  return out;
}

}  // namespace talvoro::audio
