/*
 * Finds the frame holding the focus, flattens its menu bar into a list of shortcuts and lets
 * menuCommandFor pick the command. The list is rebuilt on each key press, so relabelled items
 * count at once.
 */
#include "app/window/menu_shortcuts.h"

#include <wx/frame.h>
#include <wx/menu.h>

#include <memory>
#include <vector>

#include "app/window/menu_keys.h"

namespace talvoro::app {
namespace {

// Items are gathered in menu order, which decides the winner if two share a shortcut, since the
// first match is taken.
void collect(wxMenu const& menu, std::vector<MenuKey>& keys) {
  for (wxMenuItem const* item : menu.GetMenuItems()) {
    if (wxMenu const* sub = item->GetSubMenu()) {
      collect(*sub, keys);
      continue;
    }
    // GetAccel returns a new object that the caller must delete, or null for an item without a
    // shortcut.
    std::unique_ptr<wxAcceleratorEntry> const accel(item->GetAccel());
    if (!accel) continue;
    int const flags = accel->GetFlags();
    keys.push_back(MenuKey{accel->GetKeyCode(), (flags & (wxACCEL_CTRL | wxACCEL_RAW_CTRL)) != 0,
                           (flags & wxACCEL_ALT) != 0, (flags & wxACCEL_SHIFT) != 0, item->GetId()});
  }
}

// The item's state as its update handler gives it now: the bar's own state
// is refreshed only when a menu opens.
bool enabledNow(wxFrame& frame, wxMenuItem const& item) {
  wxUpdateUIEvent update(item.GetId());
  update.SetEventObject(&frame);
  if (frame.ProcessWindowEvent(update) && update.GetSetEnabled()) return update.GetEnabled();
  return item.IsEnabled();
}

}  // namespace

bool runMenuShortcut(wxKeyEvent const& key) {
  wxWindow* focus = wxWindow::FindFocus();
  auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(focus));
  wxMenuBar* bar = frame != nullptr ? frame->GetMenuBar() : nullptr;
  // A modal dialog disables the frame, and its commands must not run behind it.
  if (bar == nullptr || !frame->IsEnabled()) return false;

  std::vector<MenuKey> keys;
  for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) collect(*bar->GetMenu(i), keys);
  MenuKeyPress const press{key.GetKeyCode(), static_cast<int>(key.GetUnicodeKey()),
                           key.RawControlDown() || key.ControlDown(), key.AltDown(), key.ShiftDown()};
  auto const command = menuCommandFor(press, keys);
  if (!command) return false;

  wxMenu* menu = nullptr;
  wxMenuItem* item = bar->FindItem(*command, &menu);
  if (item == nullptr || menu == nullptr || !enabledNow(*frame, *item)) return false;
  int checked = -1;
  if (item->IsCheckable()) {
    // SendEvent only delivers the command, so the mark is flipped first and its new state sent
    // along; -1 stands for an item that cannot be checked.
    item->Check(!item->IsChecked());
    checked = item->IsChecked() ? 1 : 0;
  }
  menu->SendEvent(*command, checked);
  return true;
}

}  // namespace talvoro::app
