// Hiding the window: the close box iconizes it, the compose window goes
// and comes back with it, and a dialog over it holds it.
#include "tests/app/main/main_frame_fixture.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using testing::MainFrameTest;

TEST_F(MainFrameTest, ClosingHidesAndSpeaksAndExitWaitsForTheComposeWindowAndDialogs) {
  useFakeCompose();
  open();
  services.signIn("u-ann");
  settle();
  command(command::newPondle);
  settle();  // mapped: a window hidden before it is mapped shows itself when the map arrives
  ASSERT_NE(compose, nullptr);
  EXPECT_EQ(compose->forwarded, 1);
  context.compose("b-9");
  EXPECT_EQ(compose->bubble, "b-9");
  EXPECT_EQ(compose->forwarded, 2);

  // The close box only hides: without a window manager the X server ignores
  // the iconizing itself, so what is checked is the rest of it.
  quiet();
  frame->Close(false);
  settle();
  EXPECT_FALSE(frame->closing().quitting);
  EXPECT_FALSE(compose->frame->IsShown());
  EXPECT_EQ(said(), std::vector<std::string>{"Talvoro is still running. Alt+Tab brings it back."});
  frame->showFromTray();
  EXPECT_TRUE(compose->frame->IsShown());

  // While a modal dialog holds the window, closing and Exit are refused.
  frame->Disable();
  quiet();
  frame->Close(false);
  command(command::exit);
  EXPECT_EQ(said(), (std::vector<std::string>{"Close the dialog first", "Close the dialog first"}));
  EXPECT_FALSE(frame->closing().quitting);
  frame->Enable();

  compose->agree = false;
  command(command::exit);
  settle();
  EXPECT_FALSE(frame->closing().quitting);
  EXPECT_TRUE(frame->IsShown());
}

}  // namespace
}  // namespace talvoro::app
