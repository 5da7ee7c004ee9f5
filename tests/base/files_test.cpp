/*
 * Writes files of zero, one and 150001 bytes and expects readFileBytes to return them unchanged,
 * but no value for a missing file.
 */
#include "base/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace talvoro {
namespace {

TEST(ReadFileBytes, ReadsEveryByteAcrossBlocksAndNothingFromAMissingFile) {
  auto const folder = std::filesystem::temp_directory_path() / ("talvoro-files-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Longer than one read block, with zero bytes and a partial last block.
  std::string bytes;
  // The pattern repeats every 251 bytes, which divides no power of two, so a block of such a size
  // read twice or left out would show.
  for (int i = 0; i < 150001; ++i) bytes.push_back(static_cast<char>(i % 251));
  struct Case {
    std::string name, bytes;
  };
  for (auto const& c : {Case{"empty", ""}, Case{"one", "x"}, Case{"long", bytes}}) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // they are read.
    std::ofstream(folder / c.name, std::ios::binary).write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    auto const read = readFileBytes(folder / c.name);
    ASSERT_TRUE(read.has_value()) << c.name;
    EXPECT_EQ(*read, c.bytes) << c.name;
  }
  EXPECT_FALSE(readFileBytes(folder / "missing").has_value());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace talvoro
