// The compose window the way a screen reader finds it: every labelled control
// by its label, and the text of the "Audio" box, read over the accessibility bus.
#include "tests/support/atspi_probe.h"
#include "tests/ui/compose/compose_fixture.h"

namespace talvoro::ui::testing {
namespace {

TEST_F(ComposeTest, AScreenReaderFindsEveryLabelledControlAndReadsTheAudioBox) {
  open();
  view().textboxes.at("title")->ChangeValue("Morning walk");
  auto const result = talvoro::testing::runWindowProbe(
      {"choice: Audio from", "text: Title = Morning walk", "choice: Post to", "choice: Who can see it",
       "text: Audio = No audio yet", "button: Publish"},
      [this] { settle(10ms); });
  EXPECT_EQ(result.status, 0) << result.output;
}

}  // namespace
}  // namespace talvoro::ui::testing
