#include "app/quit_rules.h"

#include <gtest/gtest.h>

namespace talvoro::app {
namespace {

TEST(QuitRules, ASignalEndsTheProgramWhateverIsOpenAndTheOthersWaitForADialog) {
  using enum QuitSource;
  using enum QuitStep;
  struct Case {
    QuitSource source;
    bool dialogOpen;
    bool underway;
    QuitStep expected;
  } const cases[] = {
      {signal, false, false, quit},
      // Log-out or Ctrl+C over the sign-in dialog once stayed for good.
      {signal, true, false, closeDialogs},
      // A second signal while quitting starts nothing again.
      {signal, true, true, ignore},
      {signal, false, true, ignore},
      {sessionQuery, false, false, quit},
      // The desktop may be told no: the dialog comes first.
      {sessionQuery, true, false, refuse},
      {sessionQuery, true, true, ignore},
      {sessionQuery, false, true, ignore},
      {command, false, false, quit},
      {command, true, false, refuse},
      {command, true, true, ignore},
      {command, false, true, ignore},
  };
  for (auto const& c : cases)
    EXPECT_EQ(quitStep(c.source, c.dialogOpen, c.underway), c.expected)
        << static_cast<int>(c.source) << " dialog " << c.dialogOpen << " underway " << c.underway;
}

TEST(QuitRules, ExitAsksOnlyWhenItWouldLeaveAHangout) {
  EXPECT_FALSE(exitQuestion(false, "Jazz").has_value());
  auto const question = exitQuestion(true, "Jazz");
  ASSERT_TRUE(question.has_value());
  EXPECT_EQ(question->title, "Exit Talvoro?");
  EXPECT_EQ(question->message, "You're in Jazz. Exiting Talvoro will leave it.");
  EXPECT_EQ(question->confirm, "Exit");
  EXPECT_EQ(question->cancel, "Cancel");
}

}  // namespace
}  // namespace talvoro::app
