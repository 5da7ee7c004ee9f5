// A screen reader's view of a list: the probe talks to this program over the
// accessibility bus while the test keeps the GUI running.
#include <gtest/gtest.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/timer.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <string>

#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"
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

// A list whose rows carry pictures is still one column of spoken lines: the
// picture is drawn inside the row's only cell.
class Faces : public ListImages {
 public:
  Faces() : list(32, 32, false, 1) { list.Add(wxBitmap(wxImage(32, 32))); }
  wxImageList* imageList() override { return &list; }
  wxImageList list;
};

class FaceRows : public RowsSource {
 public:
  FaceRows(Faces& faces, int count) : RowsSource(numbered(count)), pictures(faces) {}
  ListImages* images() const override { return &pictures; }
  int rowImage(std::size_t row) const override { return row % 2 == 0 ? 0 : -1; }
  Faces& pictures;
};

TEST(AtspiTest, RowsWithPicturesAreReadAsOneLineInOneColumn) {
  Frame frame("Faces probe");
  Faces faces;
  FaceRows source(faces, 25);
  auto* view = new FeedView(frame.get(), source);
  view->build();
  frame->Layout();
  VirtualList* list = view->lists.at("feed").get();
  for (std::size_t row : {std::size_t{4}, std::size_t{5}}) {
    ASSERT_TRUE(list->selectRow(row));
    pump();
    auto read = probe("Feed", 25, source.rows[row].second);
    EXPECT_EQ(read.status, 0) << "row " << row << ": " << read.output;
    std::cout << "probe: " << read.output;
  }
}

// Pages appended to a long list reach a screen reader as new rows, and the
// selection stays on its row until a row of the new page is chosen.
TEST(AtspiTest, PagesAppendedToALongListAreReadThroughTheSelectedRow) {
  Frame frame("Long feed probe");
  RowsSource source(RowsSource::numbered(100000));
  auto* view = new FeedView(frame.get(), source);
  view->build();
  frame->Layout();
  VirtualList* list = view->lists.at("feed").get();
  ASSERT_TRUE(list->selectRow(99999));
  pump();

  auto const all = RowsSource::numbered(100050);
  for (std::size_t end : {100025u, 100050u}) {
    source.rows.insert(source.rows.end(), all.begin() + static_cast<std::ptrdiff_t>(source.rows.size()),
                       all.begin() + static_cast<std::ptrdiff_t>(end));
    list->appendRows();
  }
  pump();
  EXPECT_EQ(list->selectedId(), "id99999");
  auto kept = probe("Feed", 100050, "Row 99999");
  EXPECT_EQ(kept.status, 0) << kept.output;
  std::cout << "probe: " << kept.output;

  ASSERT_TRUE(list->selectRow(100049));
  pump();
  auto last = probe("Feed", 100050, "Row 100049");
  EXPECT_EQ(last.status, 0) << last.output;
  std::cout << "probe: " << last.output;
}

// A list refreshed many times a second under a screen reader's focus (the
// people in a room): each case changes the rows around the focused row "Row
// 2", refreshes in place, and lists what may be heard. Nothing is rebuilt:
// the focused row is never removed, no other row becomes the focused one,
// and a refresh that changes nothing is not heard at all.
struct InPlaceCase {
  char const* what;
  std::function<void(RowsSource&)> change;
  std::size_t rowsAfter;
  std::string selectedAfter;
  std::vector<std::vector<std::string>> heard;    // lines that must be there
  std::vector<std::vector<std::string>> unheard;  // lines that must not
};

TEST(AtspiTest, RefreshingInPlaceKeepsTheFocusedRow) {
  std::vector<std::vector<std::string>> const rebuilt{
      {"children-changed:remove", "Row 2"}, {"row-deleted", "[2]"}, {"model-changed"}, {"active-descendant-changed"},
      {"state-changed:focused"}};
  auto with = [&](std::vector<std::vector<std::string>> lines) {
    lines.insert(lines.end(), rebuilt.begin(), rebuilt.end());
    return lines;
  };
  std::vector<InPlaceCase> const cases{
      {"nothing changed", [](RowsSource&) {}, 5, "Row 2", {},
       with({{"row-inserted"}, {"children-changed"}, {"selection-changed"}, {"accessible-name"}})},
      {"another row's line changed", [](RowsSource& s) { s.rows[4].second = "Row 4, muted"; }, 5, "Row 2", {},
       with({{"row-inserted"}, {"children-changed:add"}, {"selection-changed"}})},
      {"the focused row's line changed", [](RowsSource& s) { s.rows[2].second = "Row 2, speaking"; }, 5,
       "Row 2, speaking", {}, with({{"row-inserted"}, {"children-changed:add"}})},
      {"one joined before the focus", [](RowsSource& s) { s.rows.insert(s.rows.begin(), {"n", "Newcomer"}); }, 6,
       "Row 2", {{"row-inserted"}}, rebuilt},
      {"one left before the focus", [](RowsSource& s) { s.rows.erase(s.rows.begin()); }, 4, "Row 2",
       {{"row-deleted"}}, with({{"children-changed:add"}})},
      {"one moved from behind to the top", [](RowsSource& s) { std::rotate(s.rows.begin(), s.rows.begin() + 4, s.rows.end()); },
       5, "Row 2", {}, rebuilt},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Frame frame("In place probe");
    RowsSource source(RowsSource::numbered(5));
    auto* view = new FeedView(frame.get(), source);
    view->build();
    frame->Layout();
    VirtualList* list = view->lists.at("feed").get();
    list->refreshInPlace();
    ASSERT_TRUE(list->selectById("id2"));
    list->focus();
    pump(std::chrono::milliseconds(200));

    auto const heard = talvoro::testing::hearEvents(
        [&] {
          c.change(source);
          list->refreshInPlace();
        },
        [] { pump(std::chrono::milliseconds(10)); });
    ASSERT_EQ(heard.status, 0) << heard.output;
    for (auto const& line : c.heard) EXPECT_GE(heard.count(line), 1u) << line.front() << "\n" << heard.output;
    for (auto const& line : c.unheard) EXPECT_EQ(heard.count(line), 0u) << line.front() << "\n" << heard.output;
    EXPECT_EQ(list->selectedId(), "id2");
    auto const read = probe("Feed", c.rowsAfter, c.selectedAfter);
    EXPECT_EQ(read.status, 0) << read.output;
  }
}

// A screen reader reading a list's cell asks for its header cells; a list
// has no row headers, and that answer is an empty list, not a missing one
// the accessibility bridge fails on (GLib-CRITICAL g_ptr_array_unref).
TEST(AtspiTest, AListsCellTellsItHasNoRowHeadersWithoutACritical) {
  Frame frame("Cell headers probe");
  RowsSource source(RowsSource::numbered(5));
  auto* view = new FeedView(frame.get(), source);
  view->build();
  frame->Layout();
  ASSERT_TRUE(view->lists.at("feed")->selectRow(0));
  pump();
  static int criticals = 0;
  criticals = 0;
  guint const handler = g_log_set_handler(
      "GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL),
      [](gchar const*, GLogLevelFlags, gchar const* message, gpointer) {
        if (std::string(message).find("g_ptr_array_unref") != std::string::npos) ++criticals;
      },
      nullptr);
  auto const result =
      talvoro::testing::runProbe({"--cell-headers", "Feed"}, [] { pump(std::chrono::milliseconds(10)); });
  g_log_remove_handler("GLib", handler);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("row headers 0"), std::string::npos) << result.output;
  EXPECT_EQ(criticals, 0);
}

// A slider with a value function is read by its words, also after its value
// moved ("0:25 of 2:31", where the bare value would be "25").
TEST(AtspiTest, ASliderIsReadByItsValueText) {
  Frame frame("Slider probe");
  auto* slider = new wxSlider(frame.get(), wxID_ANY, 25, 0, 151);
  setAccessibleValue(slider, "Position", [slider] {
    int const at = slider->GetValue();
    return wxString::Format("%d:%02d of 2:31", at / 60, at % 60);
  });
  frame->Layout();
  pump();
  auto const before = talvoro::testing::runWindowProbe({"slider: Position = 0:25 of 2:31"},
                                                       [] { pump(std::chrono::milliseconds(10)); });
  EXPECT_EQ(before.status, 0) << before.output;
  slider->SetValue(141);
  auto const after = talvoro::testing::runWindowProbe({"slider: Position = 2:21 of 2:31"},
                                                      [] { pump(std::chrono::milliseconds(10)); });
  EXPECT_EQ(after.status, 0) << after.output;
}

// A confirmation is heard by its question: the message box a screen reader
// finds is named by its title, not by its icon ("Warning"). The box runs for
// real; a timer inside its run reads it, then its owner goes, which ends it.
TEST(AtspiTest, AConfirmationIsNamedByItsQuestion) {
  Frame frame("Confirmation probe");
  auto* owner = new wxPanel(frame.get());
  talvoro::testing::ProbeResult seen;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    seen = talvoro::testing::runProbe({"--windows", "alert: Leave Book club?*"},
                                      [] { pump(std::chrono::milliseconds(10)); });
    owner->Destroy();
  });
  timer.StartOnce(100);
  bool const left = confirm(owner, {"Leave Book club?", "Someone would have to add you again for you to come back.",
                                    "Leave", "Cancel", true});
  EXPECT_FALSE(left);
  EXPECT_EQ(seen.status, 0) << seen.output;
}

// Two groups of controls the way a settings page builds them: a help line
// under a choice, then a check box; a free text before a check box; a group
// after a group.
class GroupsView : public ViewPanel {
 public:
  using ViewPanel::ViewPanel;
  void initUi() override {
    addGroup({"Recording", "recording", "main"});
    auto* microphone = addChoice({"Microphone", {"System default"}, 0, {}, {"microphone", "recording", 0}});
    addDescription({"For voice messages and audio comments.", microphone, {"microphone_about", "recording", 0}});
    addCheckbox({"Convert to mono", false, {}, {"mono", "recording", 0}});
    addSlider({"Recording level", 100, 0, 200, {}, {"level", "recording", 0}});
    addGroup({"Playback", "playback", "main"});
    auto* output = addChoice({"Output", {"System default"}, 0, {}, {"output", "playback", 0}});
    addDescription({"For pondles and the program's sounds.", output, {"output_about", "playback", 0}});
    addText({"Announcements go through the speech service.", {"speaking", "main", 0}});
    auto* notices = addCheckbox({"Show desktop notifications", true, {}, {"notices", "main", 0}});
    addDescription({"A new message while another window is in front.", notices, {"notices_about", "main", 0}});
    addTextbox({"Pondles per && page", "30", false, false, false, {}, {"per_page", "main", 0}});
  }
};

// Each control and group is named by its own label and described by its own
// help line, both tied to it; no help line or caption names its neighbour.
TEST(AtspiTest, EveryControlAndGroupIsNamedByItsOwnLabel) {
  Frame frame("Labels probe");
  auto* view = new GroupsView(frame.get());
  view->build();
  frame->Layout();
  pump();
  auto const read = talvoro::testing::runProbe(
      {"--labels", "Labels probe",
       // Before: the Playback group was labelled by "Recording" and the check
       // box after the help line by that help line.
       "group: Recording; labelled by: Recording",
       "choice: Microphone; labelled by: Microphone; described by: For voice messages and audio comments.",
       "check box: Convert to mono",
       "slider: Recording level; labelled by: Recording level",
       "group: Playback; labelled by: Playback",
       // Before: a help line last in its group was tied to nothing, so it was
       // also read out on entering the group.
       "choice: Output; labelled by: Output; described by: For pondles and the program's sounds.",
       "text: Announcements go through the speech service.",
       "check box: Show desktop notifications; described by: A new message while another window is in front.",
       "text box: Pondles per & page; labelled by: Pondles per & page"},
      [] { pump(std::chrono::milliseconds(10)); });
  EXPECT_EQ(read.status, 0) << read.output;
}

}  // namespace
}  // namespace kit
