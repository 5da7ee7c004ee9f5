// A screen reader's view of a list: the probe talks to this program over the
// accessibility bus while the test keeps the GUI running.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "kit/view_panel.h"
#include "tests/kit/gui_app.h"
#include "tests/kit/list_fixture.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace kit {
namespace {

using kit::testing::Frame;
using kit::testing::pump;
using kit::testing::RowsSource;

class FeedView : public ViewPanel {
 public:
  FeedView(wxWindow* parent, ListSource& rows) : ViewPanel(parent), source(rows) {}
  void initUi() override {
    addTextbox({"Query", "", false, false, false, {}, {}});
    addList({"Feed", &source, {}, false, ListBackendDefault, {}});
  }
  ListSource& source;
};

struct ProbeResult {
  int status = -1;
  std::string output;
};

// Runs the probe and keeps answering the accessibility bus until it ends.
ProbeResult probe(std::string const& name, std::size_t rows, std::string const& text) {
  char const* script = std::getenv("TALVORO_ATSPI_PROBE");
  EXPECT_NE(script, nullptr);
  talvoro::testing::TempDir dir;
  std::string const outPath = (dir.path() / "probe.txt").string();
  std::string const pid = std::to_string(getpid());
  std::string const count = std::to_string(rows);
  char const* argv[] = {"/usr/bin/python3", script, pid.c_str(), name.c_str(), count.c_str(), text.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  ProbeResult result;
  int const spawned =
      posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.output = "could not start the probe";
    return result;
  }
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      result.output = "probe timed out. ";
      break;
    }
    pump(std::chrono::milliseconds(10));
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(outPath);
  std::stringstream all;
  all << in.rdbuf();
  result.output += all.str();
  return result;
}

TEST(AtspiTest, ScreenReaderFindsTheListAndReadsTheSelectedRow) {
  Frame frame("Feed probe");
  RowsSource source(RowsSource::numbered(1000));
  source.rows[42].second = "Ren\xc3\xa9" "e, Morning walk, 2 minutes, 3 reactions";
  auto* view = new FeedView(frame.get(), source);
  view->build();
  frame->Layout();
  VirtualList* list = view->lists.at("feed").get();
  ASSERT_TRUE(list->selectRow(42));
  pump();

  auto first = probe("Feed", 1000, source.rows[42].second);
  EXPECT_EQ(first.status, 0) << first.output;
  std::cout << "probe: " << first.output;

  // New rows arrive on top: after the reload the same item is still the
  // selected row a screen reader reads.
  source.rows.insert(source.rows.begin(), {{"n1", "New one"}, {"n2", "New two"}});
  list->refresh(true);
  pump();
  EXPECT_EQ(list->selectedRow(), std::optional<std::size_t>(44));
  auto second = probe("Feed", 1002, source.rows[44].second);
  EXPECT_EQ(second.status, 0) << second.output;
  std::cout << "probe: " << second.output;
}

}  // namespace
}  // namespace kit
