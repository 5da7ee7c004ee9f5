// Closing the main window under a real window manager: the window is
// iconized, so the task bar and Alt+Tab still reach it, and coming back
// gives the focus to the control that had it. A bare virtual display has no
// window manager and ignores iconizing, so this starts a small one.
#include "tests/app/main/main_frame_fixture.h"
#include "tests/app/main/window_manager.h"
#include "tests/app/main/wm_frame.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using talvoro::testing::WindowManager;
using testing::MainFrameTest;

TEST_F(MainFrameTest, ClosingIconizesUnderAWindowManagerAndComingBackRestoresTheFocus) {
  if (!WindowManager::installed()) GTEST_SKIP() << "no window manager installed (package twm)";
  WindowManager manager(dir.path());
  ASSERT_TRUE(manager.running());
  open();
  ASSERT_TRUE(settleUntil([&] { return talvoro::testing::inWindowManagerFrame(frame->GetHandle()); }, 10s)) << "the window manager never took the window";

  wxWindow* control = frame->tabs();
  control->SetFocus();
  ASSERT_TRUE(settleUntil([&] { return wxWindow::FindFocus() == control; }));
  quiet();

  frame->Close();  // the close box
  ASSERT_TRUE(settleUntil([&] { return frame->IsIconized(); }));
  EXPECT_EQ(said(), std::vector<std::string>{"Talvoro is still running. Alt+Tab brings it back."});
  EXPECT_TRUE(frame->IsShown());

  frame->showFromTray();
  ASSERT_TRUE(settleUntil([&] { return !frame->IsIconized(); }));
  EXPECT_TRUE(settleUntil([&] { return wxWindow::FindFocus() == control; }));
}

}  // namespace
}  // namespace talvoro::app
