// Closing the main window under a real window manager: the window is
// iconized, so the task bar and Alt+Tab still reach it, and coming back
// gives the focus to the control that had it. A bare virtual display has no
// window manager and ignores iconizing, so this starts a small one.
#include "tests/app/main/main_frame_fixture.h"
#include "tests/app/main/window_manager.h"
#include "tests/app/main/wm_frame.h"
#include "tests/support/atspi_probe.h"

#include <gtk/gtk.h>

#include <functional>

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

  wxWindow* control = frame->navigation().notebook();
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

// A key as the window gets it from the keyboard.
void pressKey(GtkWidget* toplevel, guint keyval) {
  GdkWindow* window = gtk_widget_get_window(toplevel);
  GdkDisplay* display = gdk_window_get_display(window);
  GdkKeymapKey* keys = nullptr;
  gint found = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &found);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.hardware_keycode = found > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

// F10 to the menu bar, Down to its first item, and two Escapes out; after
// the first two keys, `pause` gives the screen reader time to hear them.
void intoTheMenuAndOut(GtkWidget* toplevel, std::function<void()> const& pause) {
  pressKey(toplevel, GDK_KEY_F10);
  pause();
  pressKey(toplevel, GDK_KEY_Down);
  pause();
  pressKey(toplevel, GDK_KEY_Escape);
  pressKey(toplevel, GDK_KEY_Escape);
}

// The first F10 of a session and the Down after it are heard: a screen
// reader meeting a menu item for the first time reads its state afresh and
// drops the focus event when the item does not say it is focused.
TEST_F(MainFrameTest, TheFirstF10AndTheDownAfterItAreHeard) {
  if (!WindowManager::installed()) GTEST_SKIP() << "no window manager installed (package twm)";
  WindowManager manager(dir.path());
  ASSERT_TRUE(manager.running());
  open();
  ASSERT_TRUE(settleUntil([&] { return talvoro::testing::inWindowManagerFrame(frame->GetHandle()); }, 10s));
  auto const heard = talvoro::testing::hearEvents(
      [&] {
        intoTheMenuAndOut(frame->GetHandle(), [&] { settle(300ms); });
      },
      [&] { settle(10ms); }, 800ms);
  ASSERT_EQ(heard.status, 0) << heard.output;
  EXPECT_EQ(heard.count({"state-changed:focused: menu File"}), 1u) << heard.output;
  EXPECT_EQ(heard.count({"state-changed:focused: menu item New pondle"}), 1u) << heard.output;
  EXPECT_EQ(heard.count({"not focused when read"}), 0u) << heard.output;
  EXPECT_EQ(heard.count({"in a window not shown"}), 0u) << heard.output;
}

// A screen reader running when the program starts meets the window before
// it is on the screen and keeps the state it read then, as events change it:
// the window tells it once it is shown, or the reader drops the first F10's
// focus event because the window it knows as active says it is not showing.
TEST_F(MainFrameTest, AScreenReaderThatMetTheWindowAsItOpenedHearsTheFirstF10) {
  if (!WindowManager::installed()) GTEST_SKIP() << "no window manager installed (package twm)";
  WindowManager manager(dir.path());
  ASSERT_TRUE(manager.running());
  auto const heard = talvoro::testing::hearEvents(
      [&] {
        open();
        ASSERT_TRUE(settleUntil([&] { return talvoro::testing::inWindowManagerFrame(frame->GetHandle()); }, 10s));
        ASSERT_TRUE(settleUntil([&] { return frame->IsActive(); }, 10s));
        settle(300ms);
        intoTheMenuAndOut(frame->GetHandle(), [&] { settle(300ms); });
      },
      [&] { settle(10ms); }, 800ms, true);
  ASSERT_EQ(heard.status, 0) << heard.output;
  ASSERT_GE(heard.count({"window:activate: frame Talvoro"}), 1u) << heard.output;
  EXPECT_EQ(heard.count({"shown: frame Talvoro"}), 1u) << heard.output;
  EXPECT_EQ(heard.count({"state-changed:focused: menu File"}), 1u) << heard.output;
  EXPECT_EQ(heard.count({"state-changed:focused: menu item New pondle"}), 1u) << heard.output;
  EXPECT_EQ(heard.count({"in a window not shown"}), 0u) << heard.output;
}

}  // namespace
}  // namespace talvoro::app
