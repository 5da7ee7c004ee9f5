// Presses every menu shortcut on a real GTK window (through the X server's
// test extension) and checks that the item's command arrives.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/window/menu_labels.h"
#include "app/window/menu_table.h"
#include "kit/shortcut.h"
#include "tests/kit/gui_app.h"

namespace talvoro::app {
namespace {

int modifiersOf(kit::Shortcut const& shortcut) {
  int flags = 0;
  if (shortcut.modifiers & (kit::kModCtrl | kit::kModRawCtrl)) flags |= wxMOD_CONTROL;
  if (shortcut.modifiers & kit::kModAlt) flags |= wxMOD_ALT;
  if (shortcut.modifiers & kit::kModShift) flags |= wxMOD_SHIFT;
  return flags;
}

TEST(MenuKeys, EveryShortcutFiresItsCommandOnGtk) {
  kit::testing::Frame frame("Menu keys");
  frame->SetMenuBar(buildMenuBar(mainMenus(10)));
  // A focused plain panel child: keys reach the frame's accelerators.
  auto* target = new wxPanel(frame.get(), wxID_ANY);
  target->SetFocus();
  frame->Raise();
  ASSERT_TRUE(kit::testing::pumpUntil([&] { return wxWindow::FindFocus() == target; }));

  int fired = 0;
  frame->Bind(wxEVT_MENU, [&fired](wxCommandEvent& event) { fired = event.GetId(); });

  wxUIActionSimulator keys;
  // Without a window manager the X server gives the keyboard to the window
  // under the pointer.
  keys.MouseMove(frame->GetScreenPosition() + wxPoint(100, 100));
  kit::testing::pump();
  for (auto const& menu : mainMenus(10)) {
    for (auto const& item : menu.items) {
      if (item.shortcut.empty()) continue;
      // Exit and Close window are plain commands here: nothing handles them.
      auto const shortcut = kit::parseShortcut(item.shortcut);
      ASSERT_TRUE(shortcut);
      fired = 0;
      int key = shortcut->keyCode;
      int modifiers = modifiersOf(*shortcut);
      // "?" is typed as Shift and slash on the test server's layout.
      if (key == '?') {
        key = '/';
        modifiers |= wxMOD_SHIFT;
      }
      keys.Char(key, modifiers);
      bool const arrived = kit::testing::pumpUntil([&] { return fired != 0; }, std::chrono::milliseconds(1500));
      EXPECT_TRUE(arrived) << item.shortcut << " fired nothing";
      if (arrived) {
        EXPECT_EQ(fired, item.id) << item.shortcut;
      }
    }
  }
}

}  // namespace
}  // namespace talvoro::app
