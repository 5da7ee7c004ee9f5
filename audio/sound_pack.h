// The sealed sound pack: every entry and the index are encrypted and
// authenticated (XChaCha20-Poly1305) under one 32-byte key, so the pack reads
// only with the key this build carries. Read once, then entries by name.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvoro::audio {

using SoundPackKey = std::array<unsigned char, 32>;

class SoundPack {
 public:
  struct Entry {
    std::uint64_t offset = 0;  // where the entry record starts in the file
    std::uint32_t size = 0;    // the plain size in bytes
  };

  static constexpr char kMagic[9] = "TVSNDPK1";
  // The longest index text a reader accepts.
  static constexpr std::uint32_t kMaxIndexLength = 16u * 1024u * 1024u;

  // Reads and authenticates the index; a missing or foreign pack is an empty
  // pack (logged), never an exception. `key` is called once per unsealing.
  SoundPack(std::filesystem::path path, std::function<SoundPackKey()> key);

  // The plain bytes of an entry; none when there is no such entry or it
  // fails its check.
  std::optional<std::vector<unsigned char>> read(std::string_view name) const;
  // Every entry name that begins with `prefix`, in byte order.
  std::vector<std::string> names(std::string_view prefix) const;

 private:
  std::filesystem::path path;
  std::function<SoundPackKey()> key;
  std::map<std::string, Entry, std::less<>> index;
};

// Writes a pack of `files` under `key` to `path` (through "<path>.partial"
// and a rename). False for a name that is empty or holds a tab, line feed
// or carriage return (nothing is written then), or when writing fails.
bool writeSoundPack(std::filesystem::path const& path, SoundPackKey const& key,
                    std::map<std::string, std::vector<unsigned char>> const& files);

// The key of the program's own pack, derived on every call from the tables
// the build generates.
SoundPackKey appSoundPackKey();

}  // namespace talvoro::audio
