// A screen reader's view of the comment thread: the probe finds the list by
// its name "Comments" over the accessibility bus and reads the selected row
// as the list source speaks it.
#include "tests/support/atspi_probe.h"
#include "tests/ui/comments/comments_view_fixture.h"

namespace talvoro::ui::testing {
namespace {

TEST_F(CommentsViewTest, AScreenReaderReadsTheNewestCommentSelected) {
  open(pondleOf(CommentRoutes::kBusyPondle, "u-ada"));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 50; }));
  ASSERT_EQ(view->list->selectedRow(), 49u);
  std::string const line = view->source.rowText(49).ToStdString(wxConvUTF8);
  auto const result = talvoro::testing::runProbe({"Comments", "50", line}, [&] {
    services.queue.drain();
    kit::testing::pump(10ms);
  });
  EXPECT_EQ(result.status, 0) << result.output;
}

}  // namespace
}  // namespace talvoro::ui::testing
