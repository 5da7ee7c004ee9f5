// A screen reader's view of a list: the probe talks to this program over the
// accessibility bus while the test keeps the GUI running.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include "kit/view_panel.h"
#include "tests/kit/gui_app.h"
#include "tests/kit/list_fixture.h"
#include "tests/support/atspi_probe.h"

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

// Runs the probe and keeps answering the accessibility bus until it ends.
talvoro::testing::ProbeResult probe(std::string const& name, std::size_t rows, std::string const& text) {
  return talvoro::testing::runProbe({name, std::to_string(rows), text}, [] { pump(std::chrono::milliseconds(10)); });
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
