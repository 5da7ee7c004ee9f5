// What the settings dialog's tests share: acting on the dialog when it would
// be shown modally (on screen for a screen reader, or not), and one global
// action through the seam that claims hotkeys work here.
#pragma once

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/testing.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/settings/settings_services.h"

namespace talvoro::ui::settings_tests {

// Acts on the settings dialog when it would be shown; its result is
// ShowModal's. `onScreen` shows it first, as the modal run would, so the
// accessibility bus sees its windows.
class WithSettings : public wxExpectModalBase<wxDialog, WithSettings> {
 public:
  explicit WithSettings(std::function<void(wxDialog*, wxNotebook*)> act, bool onScreen = false)
      : act(std::move(act)), onScreen(onScreen) {}

 protected:
  int OnInvoked(wxDialog* dialog) const override {
    auto* notebook = dynamic_cast<wxNotebook*>(wxWindow::FindWindowByName("notebook", dialog));
    EXPECT_NE(notebook, nullptr);
    if (onScreen) dialog->Show();
    if (notebook != nullptr) act(dialog, notebook);
    if (onScreen) dialog->Hide();
    return wxID_CLOSE;
  }

 private:
  std::function<void(wxDialog*, wxNotebook*)> act;
  bool onScreen;
};

// One global action, switched on.
class OneHotkey : public HotkeyEditor {
 public:
  std::size_t count() const override { return 1; }
  HotkeyRow row(std::size_t) const override { return {"Show or hide Talvoro", "Ctrl+Alt+Shift+R", true}; }
  HotkeyChoice choice(std::size_t) const override { return {true, true, true, false, 0}; }
  std::vector<std::string> keyLabels() const override { return {"R"}; }
  bool allowed(HotkeyChoice const&) const override { return true; }
  std::string describe(HotkeyChoice const&) const override { return "Ctrl+Alt+Shift+R"; }
  std::optional<std::string> holder(std::size_t, HotkeyChoice const&) const override { return std::nullopt; }
  std::optional<HotkeyChoice> defaultChoice(std::size_t) const override { return std::nullopt; }
  bool set(std::size_t, bool, HotkeyChoice const&, std::string&) override { return true; }
  void reset(std::size_t) override {}
};

}  // namespace talvoro::ui::settings_tests
