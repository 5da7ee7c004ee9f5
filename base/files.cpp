#include "base/files.h"

#include <fstream>

namespace talvoro {

std::optional<std::string> readFileBytes(std::filesystem::path const& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // In blocks: a character at a time costs seconds for a large file in an
  // unoptimised build.
  std::string bytes;
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount() > 0) bytes.append(block, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace talvoro
