#include "ui/settings/switch_list.h"

#include <utility>

#include "ui/settings/settings_rules.h"

namespace talvoro::ui {

std::function<bool(wxKeyEvent&)> spaceSwitches(kit::VirtualList& list, std::function<void(std::size_t row)> toggle) {
  return [&list, toggle = std::move(toggle)](wxKeyEvent& event) {
    bool const modifier = event.CmdDown() || event.RawControlDown() || event.AltDown() || event.ShiftDown();
    auto const row = list.selectedRow();
    if (!row || !isPlainSpace(event.GetKeyCode(), modifier)) return false;
    toggle(*row);
    return true;
  };
}

}  // namespace talvoro::ui
