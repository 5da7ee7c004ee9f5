// The Shortcuts page: the system-wide hotkeys when the system offers them,
// every menu command with a key, read from the main window's menu bar, and
// the keys of the player's position slider.
#include <wx/menu.h>

#include <memory>
#include <span>

#include "a11y/announcer.h"
#include "kit/form_dialog.h"
#include "kit/list_rows.h"
#include "kit/view_panel.h"
#include "ui/player/player_bar_rules.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_rules.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/switch_list.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {
namespace {

MenuRecord::Role roleOf(wxMenuItem const& item) {
  using Role = MenuRecord::Role;
  if (item.IsSeparator()) return Role::Separator;
  switch (item.GetId()) {
    case wxID_EXIT: return Role::Exit;
    case wxID_ABOUT: return Role::About;
    case wxID_PREFERENCES: return Role::Preferences;
    default: return Role::Command;
  }
}

std::vector<MenuRecord::Item> itemsOf(wxMenu const& menu) {
  std::vector<MenuRecord::Item> items;
  for (wxMenuItem const* item : menu.GetMenuItems()) {
    MenuRecord::Item record;
    record.label = item->GetItemLabel().utf8_string();
    record.role = roleOf(*item);
    if (wxMenu const* sub = item->GetSubMenu()) {
      record.hasSubmenu = true;
      record.submenu = itemsOf(*sub);
    }
    items.push_back(std::move(record));
  }
  return items;
}

std::vector<MenuRecord> recordOf(wxMenuBar* bar) {
  std::vector<MenuRecord> menus;
  if (bar == nullptr) return menus;
  for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
    menus.push_back({bar->GetMenuLabel(i).utf8_string(), itemsOf(*bar->GetMenu(i))});
  }
  return menus;
}

constexpr format::Platform kPlatform = format::Platform::Other;

class ShortcutSource : public kit::PlacedRows<ShortcutRow> {
 protected:
  std::string text(ShortcutRow const& row) const override { return shortcutRowText(row); }
  std::string cell(ShortcutRow const& row, std::size_t column) const override {
    return column == 0 ? row.command : column == 1 ? row.shortcut : row.menu;
  }
};

// Each command with the keys that always reach it and its keypad keys.
class PlayerKeySource : public kit::PlacedRows<PlayerKeyRow, std::span<PlayerKeyRow const>> {
 public:
  PlayerKeySource() { items = playerKeyRows(); }

 protected:
  std::string text(PlayerKeyRow const& row) const override { return playerKeyRowText(row); }
  std::string cell(PlayerKeyRow const& row, std::size_t column) const override {
    return column == 0 ? row.command : column == 1 ? row.keys : row.keypad;
  }
};

class HotkeySource : public kit::PlacedRows<HotkeyRow, kit::RowsThrough<HotkeyRow>> {
 public:
  explicit HotkeySource(HotkeyEditor const& hotkeys) {
    items.count = [&hotkeys] { return hotkeys.count(); };
    items.at = [&hotkeys](std::size_t place) { return hotkeys.row(place); };
  }

 protected:
  std::string text(HotkeyRow const& row) const override {
    return hotkeyRowText(row.label, row.keys, row.on, row.refused);
  }
  std::string cell(HotkeyRow const& row, std::size_t column) const override {
    return column == 0 ? row.label : column == 1 ? row.keys : hotkeyStateWord(row.on, row.refused);
  }
};

class HotkeyBody : public kit::ViewPanel {
 public:
  HotkeyBody(wxWindow* parent, HotkeyChoice preset, std::vector<std::string> keys)
      : kit::ViewPanel(parent), preset(preset), keys(std::move(keys)) {}
  void initUi() override {
    addCheckbox({"Ctrl", preset.ctrl, {}, {"ctrl", "modifiers", 0}});
    addCheckbox({"Alt", preset.alt, {}, {"alt", "modifiers", 0}});
    addCheckbox({"Shift", preset.shift, {}, {"shift", "modifiers", 0}});
    addCheckbox({"Windows key", preset.win, {}, {"win", "modifiers", 0}});
    std::vector<wxString> items;
    for (auto const& key : keys) items.push_back(wxString::FromUTF8(key));
    int const key = preset.key >= 0 && preset.key < static_cast<int>(keys.size()) ? preset.key : 0;
    addChoice({"Key", items, key, {}, {"key", "main", 0}});
  }
  HotkeyChoice chosen() const {
    return {checkboxes.at("ctrl")->GetValue(), checkboxes.at("alt")->GetValue(), checkboxes.at("shift")->GetValue(),
            checkboxes.at("win")->GetValue(), choices.at("key")->GetSelection()};
  }
  HotkeyChoice preset;
  std::vector<std::string> keys;
};

class ShortcutsPage : public kit::ViewPanel {
 public:
  ShortcutsPage(wxWindow* parent, app::AppContext& ctx, wxMenuBar* bar) : kit::ViewPanel(parent), ctx(ctx), bar(bar) {}

  void initUi() override {
    auto const& find = ctx.settings.hotkeys;
    if (HotkeyEditor* editor = find ? find(ctx) : nullptr) {
      addHotkeys(*editor);
    } else {
      addText({kNoHotkeys, {"no_hotkeys", "main", 0}});
    }
    menuRows.items = collectMenuBar(recordOf(bar), kPlatform);
    addText({shortcutsAbout(kPlatform), {"about", "main", 0}});
    auto* list = addList({"Menu shortcuts", &menuRows, {{"Command", 260}, {"Shortcut", 150}, {"Menu", 120}}, false,
                          kit::ListBackendDefault, {"shortcuts", "main", 1}});
    list->selectRow(0);
    addText({kPlayerKeysAbout, {"player_about", "main", 0}});
    auto* player = addList({"Player keys", &playerRows, {{"Command", 260}, {"Keys", 150}, {"Keypad", 200}}, false,
                            kit::ListBackendDefault, {"player_keys", "main", 0}});
    player->window()->SetMinSize(wxSize(-1, 150));
    player->selectRow(0);
  }

  void addHotkeys(HotkeyEditor& editor) {
    hotkeys = &editor;
    hotkeySource = std::make_unique<HotkeySource>(editor);
    addText({"Global hotkeys work while another program is in front. Space turns one on or off, Enter changes its key.",
             {"hotkeys_about", "main", 0}});
    hotkeyList = addList({"Global hotkeys", hotkeySource.get(), {{"Action", 220}, {"Key", 170}, {"State", 200}}, false,
                          kit::ListBackendDefault, {"hotkeys", "main", 0}});
    hotkeyList->window()->SetMinSize(wxSize(-1, 150));
    hotkeyList->onActivate = [this](std::size_t row) { changeKey(row); };
    hotkeyList->onKey = spaceSwitches(*hotkeyList, [this](std::size_t row) { toggle(row); });
    hotkeyList->onContextMenu = [this](std::optional<std::size_t>) { showMenu(); };
    hotkeyList->selectRow(0);
    auto onRow = [this](void (ShortcutsPage::*act)(std::size_t)) {
      return [this, act] {
        if (auto const row = hotkeyList->selectedRow()) (this->*act)(*row);
      };
    };
    addButton({"Turn on or off", onRow(&ShortcutsPage::toggle), false, true, {"toggle", "hotkey_buttons", 0}});
    addButton({wxString::FromUTF8("Change key\u2026"), onRow(&ShortcutsPage::changeKey), false, true,
               {"change", "hotkey_buttons", 0}});
    addButton({"Default key", onRow(&ShortcutsPage::resetKey), false, true, {"default", "hotkey_buttons", 0}});
  }

  void say(std::string const& text, bool interrupt) {
    ctx.announcer.announce(text, interrupt ? a11y::Priority::interrupt : a11y::Priority::normal);
  }

  std::string rowText(std::size_t row) const { return hotkeySource->rowText(row).utf8_string(); }

  void toggle(std::size_t row) {
    auto const state = hotkeys->row(row);
    std::string error;
    if (hotkeys->set(row, !state.on, hotkeys->choice(row), error)) {
      say(switchedText(state.label, !state.on), false);
    } else {
      say(error + " Change its key to turn it on.", true);
    }
    hotkeyList->refresh(true);
  }

  bool heldElsewhere(std::size_t row, HotkeyChoice const& choice) {
    auto const other = hotkeys->holder(row, choice);
    if (!other) return false;
    say(hotkeyHeldText(hotkeys->describe(choice), *other), true);
    return true;
  }

  void changeKey(std::size_t row) {
    auto const state = hotkeys->row(row);
    HotkeyBody* body = nullptr;
    kit::FormDialog dialog(
        this, {wxString::FromUTF8("Key for " + state.label), "Save", "Cancel",
               [this, row, &body](std::function<void(bool)> done) {
                 HotkeyChoice const choice = body->chosen();
                 if (!hotkeys->allowed(choice)) {
                   say(kHotkeyRefused, true);
                   return done(false);
                 }
                 if (heldElsewhere(row, choice)) return done(false);
                 std::string error;
                 if (!hotkeys->set(row, true, choice, error)) {
                   say(error + " Choose another.", true);
                   return done(false);
                 }
                 say(rowText(row), false);
                 done(true);
               },
               wxString::FromUTF8("Working\u2026")});
    body = new HotkeyBody(&dialog, hotkeys->choice(row), hotkeys->keyLabels());
    dialog.body = body;
    dialog.run();
    hotkeyList->refresh(true);
  }

  void resetKey(std::size_t row) {
    auto const preset = hotkeys->defaultChoice(row);
    if (preset && heldElsewhere(row, *preset)) return;
    hotkeys->reset(row);
    say(rowText(row), false);
    hotkeyList->refresh(true);
  }

  void showMenu() {
    auto const row = hotkeyList->selectedRow();
    if (!row) return;
    wxMenu menu;
    kit::appendMenuItem(menu, hotkeys->row(*row).on ? "Turn &off\tSpace" : "Turn &on\tSpace",
                        [this, r = *row] { toggle(r); });
    kit::appendMenuItem(menu, wxString::FromUTF8("&Change key\u2026\tEnter"), [this, r = *row] { changeKey(r); });
    kit::appendMenuItem(menu, "&Default key", [this, r = *row] { resetKey(r); });
    hotkeyList->window()->PopupMenu(&menu);
  }

  app::AppContext& ctx;
  wxMenuBar* bar;
  ShortcutSource menuRows;
  PlayerKeySource playerRows;
  HotkeyEditor* hotkeys = nullptr;
  std::unique_ptr<HotkeySource> hotkeySource;
  kit::VirtualList* hotkeyList = nullptr;
};

}  // namespace

kit::ViewPanel* shortcutsPage(wxWindow* parent, app::AppContext& ctx, wxMenuBar* menuBar) {
  return new ShortcutsPage(parent, ctx, menuBar);
}

}  // namespace talvoro::ui
