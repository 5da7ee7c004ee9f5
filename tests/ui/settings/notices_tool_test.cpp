// The notices tool's output, read back the way the licences dialog reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "format/links.h"
#include "tests/support/temp_dir.h"

namespace talvoro::ui {
namespace {

// Binary mode keeps the bytes exactly as the tool wrote them. A file that cannot be opened reads
// as an empty string.
std::string slurp(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// TALVORO_SOURCE_DIR must be set, as its value goes straight into a string. The quotes let paths
// contain spaces, and the tool's error output is discarded, so the status is all a caller learns.
// Compare it only with zero: std::system does not return the plain exit code.
int runTool(std::filesystem::path const& packages, std::filesystem::path const& out) {
  std::string const source = std::getenv("TALVORO_SOURCE_DIR");
  std::string const command = "python3 '" + source + "/scripts/make_notices.py' '" + packages.string() + "' '" +
                              out.string() + "' 2>/dev/null";
  return std::system(command.c_str());
}

TEST(NoticesTool, OneSectionPerSourcePackageThatParseNoticesReads) {
  testing::TempDir dir;
  // zlib1g-dev twice and libmysofa1 (another binary of one source): one section each source.
  std::ofstream(dir.path() / "packages.txt") << "# Build tools\ncmake\n# Libraries\nzlib1g-dev\nlibmysofa-dev\n"
                                             << "libmysofa1\n# Audio\nzlib1g-dev\nsox\n";
  // The temporary stream above is closed at the end of its statement, so the list is fully on disk
  // before the tool reads it.
  ASSERT_EQ(runTool(dir.path() / "packages.txt", dir.path() / "notices.txt"), 0);
  auto const notices = format::parseNotices(slurp(dir.path() / "notices.txt"));
  // Neither cmake nor sox gets a section, and the order is by source name: libmysofa comes first
  // although zlib1g-dev is listed before it.
  ASSERT_EQ(notices.entries.size(), 2u);
  EXPECT_EQ(notices.entries[0].name, "libmysofa");
  EXPECT_EQ(notices.entries[1].name, "zlib");
  EXPECT_EQ(notices.entries[1].summary, "Zlib");
  // rfind from position 0 is a prefix test, which leaves the installed version number open.
  EXPECT_EQ(notices.entries[1].heading.rfind("Debian source package zlib, version ", 0), 0u);
  EXPECT_NE(notices.entries[1].text.find("Jean-loup Gailly"), std::string::npos);
  EXPECT_NE(notices.intro.find("Debian 12"), std::string::npos);
}

TEST(NoticesTool, APackageWithoutACopyrightFileStopsTheBuild) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "packages.txt") << "# Libraries\nlibno-such-package-dev\n";
  EXPECT_NE(runTool(dir.path() / "packages.txt", dir.path() / "notices.txt"), 0);
}

}  // namespace
}  // namespace talvoro::ui
