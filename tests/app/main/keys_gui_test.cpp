// Keys as the application object routes them, pressed for real through the X
// server's test extension: every menu shortcut reaches its command from every
// kind of control that can hold the focus, before the native control's own
// key bindings; in a text entry Alt shortcuts do not fire, while the menu
// titles' letters still open their menus, and editing keys stay the box's.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/app.h"
#include "app/window/menu_labels.h"
#include "app/window/menu_table.h"
#include "kit/shortcut.h"
#include "kit/virtual_list.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;

// The application object without its start-up: only its event filter is
// under test here.
class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "option_key_gui_test";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new App());
    ASSERT_TRUE(wxEntryStart(argc, argv));
    loop = new wxEventLoop();
    wxEventLoopBase::SetActive(loop);
  }
  void TearDown() override {
    wxEventLoopBase::SetActive(nullptr);
    delete loop;
    wxEntryCleanup();
  }

 private:
  wxEventLoop* loop = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment());

void pump(std::chrono::milliseconds span = 50ms) {
  auto const until = std::chrono::steady_clock::now() + span;
  do {
    wxTheApp->ProcessPendingEvents();
    wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
    std::this_thread::sleep_for(2ms);
  } while (std::chrono::steady_clock::now() < until);
}

bool pumpUntil(std::function<bool()> const& done, std::chrono::milliseconds limit = 3s) {
  auto const until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    pump(10ms);
  }
  return true;
}

class OptionKeyGuiTest : public ::testing::Test {
 protected:
  OptionKeyGuiTest() {
    frame = new wxFrame(nullptr, wxID_ANY, "Option keys");
    frame->SetMenuBar(buildMenuBar(mainMenus(10)));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    entry = new wxTextCtrl(frame, wxID_ANY);
    plain = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 100), wxWANTS_CHARS);
    sizer->Add(entry, 0, wxEXPAND);
    sizer->Add(plain, 1, wxEXPAND);
    frame->SetSizerAndFit(sizer);
    frame->SetSize(400, 300);
    frame->Show();
    frame->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { fired.push_back(event.GetId()); });
    frame->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
      if (event.GetMenu() != nullptr) ++menusOpened;
      event.Skip();
    });
    // Without a window manager the X server gives the keyboard to the
    // window under the pointer.
    keys.MouseMove(frame->GetScreenPosition() + wxPoint(100, 80));
    pump(100ms);
  }
  ~OptionKeyGuiTest() override {
    frame->Destroy();
    pump();
  }

  void focus(wxWindow* window) {
    window->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == window; }));
  }

  wxUIActionSimulator keys;
  wxFrame* frame = nullptr;
  wxTextCtrl* entry = nullptr;
  wxPanel* plain = nullptr;
  std::vector<int> fired;
  int menusOpened = 0;
};

TEST_F(OptionKeyGuiTest, AltShortcutsDoNotFireFromATextEntry) {
  focus(entry);
  entry->ChangeValue("draft");
  keys.Char(WXK_LEFT, wxMOD_ALT | wxMOD_SHIFT);
  pump(300ms);
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(entry->GetValue(), "draft");

  // The same key outside a text entry is the skip-back command.
  focus(plain);
  keys.Char(WXK_LEFT, wxMOD_ALT | wxMOD_SHIFT);
  ASSERT_TRUE(pumpUntil([&] { return !fired.empty(); }));
  EXPECT_EQ(fired.front(), command::skipBack);
}

TEST_F(OptionKeyGuiTest, AltWithAMenuTitleLetterStillOpensTheMenuFromATextEntry) {
  focus(entry);
  keys.Char('F', wxMOD_ALT);
  bool const opened = pumpUntil([&] { return menusOpened > 0; });
  keys.Char(WXK_ESCAPE);
  pump(100ms);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(fired.empty());
}

// Three plain rows for the lists.
class Rows : public kit::ListSource {
 public:
  std::size_t rowCount() const override { return 3; }
  std::string rowId(std::size_t row) const override { return std::to_string(row); }
  wxString rowText(std::size_t row) const override { return wxString::Format("Row %zu", row + 1); }
  wxString cellText(std::size_t row, std::size_t) const override { return rowText(row); }
};

struct Press {
  int key = 0;
  int modifiers = 0;
};

Press pressOf(kit::Shortcut const& shortcut) {
  Press press{shortcut.keyCode, 0};
  if (shortcut.modifiers & (kit::kModCtrl | kit::kModRawCtrl)) press.modifiers |= wxMOD_CONTROL;
  if (shortcut.modifiers & kit::kModAlt) press.modifiers |= wxMOD_ALT;
  if (shortcut.modifiers & kit::kModShift) press.modifiers |= wxMOD_SHIFT;
  // "?" is typed as Shift and slash on the test server's layout.
  if (press.key == '?') {
    press.key = '/';
    press.modifiers |= wxMOD_SHIFT;
  }
  return press;
}

struct MenuKey {
  std::string text;
  int id;
  bool altOnly;  // Alt without Control: left to a text entry
};

std::vector<MenuKey> menuKeys() {
  std::vector<MenuKey> keys;
  for (auto const& menu : mainMenus(10)) {
    for (auto const& item : menu.items) {
      if (item.shortcut.empty()) continue;
      auto const shortcut = kit::parseShortcut(item.shortcut);
      EXPECT_TRUE(shortcut) << item.shortcut;
      if (!shortcut) continue;
      bool const control = (shortcut->modifiers & (kit::kModCtrl | kit::kModRawCtrl)) != 0;
      keys.push_back({item.shortcut, item.id, (shortcut->modifiers & kit::kModAlt) != 0 && !control});
    }
  }
  return keys;
}

// Every kind of control the program puts the focus in, each on the frame.
struct Control {
  char const* name;
  bool textEntry;  // editable: Alt shortcuts stay the box's
  std::function<wxWindow*(wxWindow* parent)> make;
};

// Every command is only noted: "Exit" or "Close window" end nothing here.
class MenuKeysGuiTest : public OptionKeyGuiTest {
 protected:
  // Presses the key and pumps until a command arrives: the command, 0 for
  // none within `limit`, -1 for more than one (the menu's own accelerator
  // running it a second time would come with the same key event).
  int fire(Press press, std::chrono::milliseconds limit = 1500ms) {
    fired.clear();
    keys.Char(press.key, press.modifiers);
    pumpUntil([&] { return !fired.empty(); }, limit);
    if (fired.size() > 1) return -1;
    return fired.empty() ? 0 : fired.front();
  }

  Rows rows;
  std::vector<std::unique_ptr<kit::VirtualList>> lists;
};

TEST_F(MenuKeysGuiTest, EveryShortcutRunsItsCommandFromEveryKindOfFocusedControl) {
  auto list = [this](kit::ListBackend backend) {
    return [this, backend](wxWindow* parent) -> wxWindow* {
      kit::VirtualListOptions options;
      options.label = "Rows";
      options.backend = backend;
      lists.push_back(std::make_unique<kit::VirtualList>(parent, rows, options));
      lists.back()->refresh(false);
      lists.back()->selectRow(1);
      return lists.back()->window();
    };
  };
  Control const controls[] = {
      {"list (data view)", false, list(kit::ListBackendDataView)},
      {"list (report)", false, list(kit::ListBackendReport)},
      {"read-only text", false,
       [](wxWindow* parent) { return new wxTextCtrl(parent, wxID_ANY, "Read me", wxDefaultPosition, wxDefaultSize, wxTE_READONLY); }},
      {"one-line text box", true, [](wxWindow* parent) { return new wxTextCtrl(parent, wxID_ANY, "draft"); }},
      {"multi-line text box", true,
       [](wxWindow* parent) {
         return new wxTextCtrl(parent, wxID_ANY, "draft", wxDefaultPosition, wxSize(200, 60), wxTE_MULTILINE);
       }},
      {"combo box", false,
       [](wxWindow* parent) {
         wxString const choices[] = {"Latest", "Popular"};
         auto* choice = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, choices);
         choice->SetSelection(0);
         return choice;
       }},
      {"button", false, [](wxWindow* parent) { return new wxButton(parent, wxID_ANY, "Play"); }},
      {"slider", false, [](wxWindow* parent) { return new wxSlider(parent, wxID_ANY, 50, 0, 100); }},
  };
  // Next region: a shortcut every control passes on, pressed after a key
  // that must fire nothing, so no fixed wait is needed.
  Press const barrier = pressOf(*kit::parseShortcut("f6"));
  for (auto const& control : controls) {
    SCOPED_TRACE(control.name);
    wxWindow* target = control.make(frame);
    frame->GetSizer()->Add(target, 0, wxEXPAND);
    frame->Layout();
    focus(target);
    auto* text = dynamic_cast<wxTextCtrl*>(target);
    wxString const before = text != nullptr ? text->GetValue() : wxString();
    for (auto const& key : menuKeys()) {
      Press const press = pressOf(*kit::parseShortcut(key.text));
      if (control.textEntry && key.altOnly) {
        EXPECT_EQ(fire(press, 300ms), 0) << key.text << " fired from a text entry";
        EXPECT_EQ(fire(barrier), command::nextRegion) << "after " << key.text;
      } else {
        EXPECT_EQ(fire(press), key.id) << key.text;
      }
      // A command that moved the focus (none here does) would void the rest.
      ASSERT_EQ(wxWindow::FindFocus(), target) << "after " << key.text;
    }
    if (text != nullptr) {
      EXPECT_EQ(text->GetValue(), before) << "a menu key edited the text";
    }
    target->Destroy();
    lists.clear();
    pump();
  }
}

TEST_F(MenuKeysGuiTest, EditingKeysTheMenusDoNotUseStayInTheTextBox) {
  for (long style : {0L, long(wxTE_MULTILINE)}) {
    auto* box = new wxTextCtrl(frame, wxID_ANY, "draft", wxDefaultPosition, wxSize(200, 60), style);
    frame->GetSizer()->Add(box, 0, wxEXPAND);
    frame->Layout();
    focus(box);
    // Select everything and type over it.
    keys.Char('A', wxMOD_CONTROL);
    keys.Char('x');
    EXPECT_TRUE(pumpUntil([&] { return box->GetValue() == "x"; })) << box->GetValue();
    EXPECT_TRUE(fired.empty());
    box->Destroy();
    pump();
  }
}

}  // namespace
}  // namespace talvoro::app
