/*
 * Checks the update rules as plain functions, without a window: whether a found version is
 * offered, what a download step shows and speaks, and how the prompt is worded. The download tests
 * pass the last announced quarter in and read the new one back, since the caller keeps that state
 * between steps.
 */
#include "ui/update/update_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace talvoro::app {
namespace {

TEST(UpdateOffer, AutomaticChecksDropDeclinedAndFailedVersionsManualOnesNever) {
  EXPECT_TRUE(offersFoundUpdate(false, "0.5.0", "", ""));
  EXPECT_FALSE(offersFoundUpdate(false, "0.5.0", "0.5.0", ""));
  // Declining 0.5.0 silences only that version, so 0.5.1 is offered again.
  EXPECT_TRUE(offersFoundUpdate(false, "0.5.1", "0.5.0", ""));
  EXPECT_FALSE(offersFoundUpdate(false, "0.5.0", "", "rejected"));
  EXPECT_TRUE(offersFoundUpdate(true, "0.5.0", "0.5.0", "rejected"));
}

TEST(UpdateDownload, EachQuarterIsSpokenOnceAndNeverZeroOrAHundred) {
  std::int32_t announced = 0;
  std::vector<std::string> spoken;
  for (std::uint64_t percent : {0, 10, 30, 52, 60, 80, 99, 100}) {
    auto const step = downloadStep("0.5.0", false, percent * 10, 1000, announced);
    EXPECT_EQ(step.status, "Downloading Talvoro 0.5.0: " + std::to_string(percent) + "%");
    // Carrying the quarter forward prevents repeats: 52 speaks 50%, then 60 stays silent because
    // that quarter is already announced.
    announced = step.announcedQuarter;
    if (step.spoken) spoken.push_back(*step.spoken);
  }
  EXPECT_EQ(spoken, (std::vector<std::string>{"Update 25%", "Update 50%", "Update 75%"}));
}

TEST(UpdateDownload, EdgeReports) {
  // A total of zero must give 0% rather than divide by zero.
  auto const empty = downloadStep("1.0", false, 0, 0, 0);
  EXPECT_EQ(empty.status, "Downloading Talvoro 1.0: 0%");
  EXPECT_FALSE(empty.spoken);

  auto const preparing = downloadStep("1.0", true, 5, 10, 2);
  EXPECT_EQ(preparing.status, "Preparing the update\u2026");
  EXPECT_FALSE(preparing.spoken);
  EXPECT_EQ(preparing.announcedQuarter, 2);

  // Sizes near the top of the range must not wrap into a wrong percentage.
  std::uint64_t const huge = UINT64_MAX / 2;
  // Half of the odd maximum rounds down, so the share is just under 50% and shows as 49%.
  EXPECT_EQ(downloadStep("1.0", false, huge, UINT64_MAX, 0).status, "Downloading Talvoro 1.0: 49%");
}

TEST(UpdatePrompt, MessageAndNotes) {
  // With an empty failure code the reason text is ignored.
  EXPECT_EQ(updatePromptMessage("0.5.0", "0.4.10", "", "unused"),
            "Talvoro 0.5.0 is available. You have 0.4.10. Talvoro restarts to update.");
  EXPECT_EQ(updatePromptMessage("0.5.0", "0.4.10", "rejected", "it failed its checks"),
            "Talvoro 0.5.0 is available. You have 0.4.10. Talvoro restarts to update. It was tried on this "
            "computer before and put back, because it failed its checks.");
  EXPECT_EQ(updatePromptNotes(""), "No notes came with this version.");
  EXPECT_EQ(updatePromptNotes("Faster."), "Faster.");
}

}  // namespace
}  // namespace talvoro::app
