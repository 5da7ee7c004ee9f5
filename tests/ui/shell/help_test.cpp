// The help page opens as a file address in the browser; failures are spoken.
#include "ui/shell/help.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

#include "ui/player/player_bar_rules.h"

#include "tests/support/recording_announcer.h"
#include "tests/support/temp_dir.h"

namespace talvoro::ui {
namespace {

TEST(Help, OpensThePageAndSpeaksOnlyWhatWentWrong) {
  talvoro::testing::TempDir resources;
  talvoro::testing::RecordingAnnouncer announcer;
  std::vector<std::string> opened;
  bool browserStarts = true;
  std::vector<std::function<void()>> later;  // called when a start fails after the launch
  auto open = [&](std::string const& url, std::function<void()> failed) {
    opened.push_back(url);
    later.push_back(std::move(failed));
    return browserStarts;
  };

  showHelpIn(announcer, resources.path(), open);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(announcer.spoken.size(), 1u);
  EXPECT_EQ(announcer.spoken[0].first, "The help is missing. Reinstalling Talvoro puts it back.");
  EXPECT_EQ(announcer.spoken[0].second, a11y::Priority::interrupt);

  std::ofstream(resources.path() / "help.html") << "<html></html>";
  announcer.spoken.clear();
  showHelpIn(announcer, resources.path(), open);
  showHelpIn(announcer, resources.path(), open);  // twice opens twice
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "file://" + (resources.path() / "help.html").string());
  EXPECT_TRUE(announcer.spoken.empty());

  browserStarts = false;
  showHelpIn(announcer, resources.path(), open);
  ASSERT_EQ(announcer.spoken.size(), 1u);
  EXPECT_EQ(announcer.spoken[0].first, "Couldn't open the help");
  EXPECT_EQ(announcer.spoken[0].second, a11y::Priority::interrupt);

  // A start that fails after the launch returned is told the same way.
  announcer.spoken.clear();
  ASSERT_EQ(later.size(), 3u);
  later[1]();
  ASSERT_EQ(announcer.spoken.size(), 1u);
  EXPECT_EQ(announcer.spoken[0].first, "Couldn't open the help");
  EXPECT_EQ(announcer.spoken[0].second, a11y::Priority::interrupt);
}

// A screen reader takes the player's keypad keys with Num Lock off: the help
// names the key of every slider command that always reaches the program.
TEST(Help, NamesThePlayerKeysAScreenReaderLeavesAlone) {
  char const* page = std::getenv("TALVORO_HELP_PAGE");
  ASSERT_NE(page, nullptr);
  std::ifstream in(page);
  ASSERT_TRUE(in) << page;
  std::stringstream text;
  text << in.rdbuf();
  std::string const help = text.str();
  for (auto const& row : playerKeyRows()) EXPECT_NE(help.find(row.keys), std::string::npos) << row.command;
  EXPECT_NE(help.find("Num Lock"), std::string::npos);
}

}  // namespace
}  // namespace talvoro::ui
