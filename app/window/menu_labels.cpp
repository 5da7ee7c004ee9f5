/*
 * Builds the wxWidgets menu bar from the plain menu table, walking each menu's items and joining
 * label and shortcut into one text. The skip labels are made the same way, for relabelling items
 * already in the bar.
 */
#include "app/window/menu_labels.h"

#include "app/window/window_rules.h"
#include "kit/shortcut.h"

namespace talvoro::app {

wxString withShortcut(wxString const& label, std::string const& shortcut) {
  auto const parsed = kit::parseShortcut(shortcut);
  if (!parsed) return label;
  return label + "\t" + kit::formatShortcut(*parsed);
}

// The new label replaces the whole item text, accelerator included, so the shortcut here must stay
// the same as the skip item's in mainMenus.
wxString skipBackLabel(int seconds) {
  return withShortcut(wxString::FromUTF8(skipLabelText(false, seconds)), "alt+shift+left");
}

wxString skipForwardLabel(int seconds) {
  return withShortcut(wxString::FromUTF8(skipLabelText(true, seconds)), "alt+shift+right");
}

namespace {

wxItemKind kindOf(ItemKind kind) {
  switch (kind) {
    case ItemKind::check:
      return wxITEM_CHECK;
    case ItemKind::radio:
      return wxITEM_RADIO;
    // Separators and the speed submenu never get here, as appendItems handles both first.
    default:
      return wxITEM_NORMAL;
  }
}

void appendItems(wxMenu* menu, std::vector<MenuItemSpec> const& items) {
  for (auto const& item : items) {
    if (item.kind == ItemKind::separator) {
      menu->AppendSeparator();
      continue;
    }
    if (item.kind == ItemKind::speedSubmenu) {
      auto* speeds = new wxMenu();
      // The recursion ends after one level, because speedItems yields only radio items.
      appendItems(speeds, speedItems());
      menu->AppendSubMenu(speeds, wxString::FromUTF8(item.label));
      continue;
    }
    wxString label = wxString::FromUTF8(item.label);
    if (!item.shortcut.empty()) label = withShortcut(label, item.shortcut);
    menu->Append(item.id, label, wxString(), kindOf(item.kind));
  }
}

}  // namespace

wxMenuBar* buildMenuBar(std::vector<MenuSpec> const& menus) {
  auto* bar = new wxMenuBar();
  for (auto const& spec : menus) {
    auto* menu = new wxMenu();
    appendItems(menu, spec.items);
    bar->Append(menu, wxString::FromUTF8(spec.title));
  }
  return bar;
}

}  // namespace talvoro::app
