// A small zip writer for tests. Unlike a real archiver it writes whatever it
// is told, so tests can build hostile packages: any name bytes, any Unix
// mode, the encrypted flag, unknown methods, sizes that lie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brixupdate::testing {

struct ZipEntry {
  std::string name;
  std::string data;
  std::uint16_t method = 8;      // 0 stored, 8 deflate; any other number stores the bytes as they are
  std::uint32_t mode = 0100644;  // Unix mode in the high half of the external attributes; 0 for none
  std::uint16_t flags = 0;       // general-purpose bit flag (bit 0: encrypted)
  std::uint16_t dosAttributes = 0;
  std::optional<std::uint32_t> declaredSize;            // default: the data's size
  std::optional<std::uint32_t> declaredCompressedSize;  // default: the stored bytes' size
  std::optional<std::uint32_t> crc;                     // default: CRC-32 of the data
};

// A whole archive.
std::string makeZip(std::vector<ZipEntry> const& entries);

ZipEntry file(std::string name, std::string data, std::uint32_t mode = 0100644);
ZipEntry folder(std::string name);
ZipEntry link(std::string name, std::string target);

}  // namespace brixupdate::testing
