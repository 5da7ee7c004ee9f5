// The Alt-key rule as the application object applies it to real key presses
// (through the X server's test extension): in a text entry, Alt shortcuts do
// not fire, while the menu titles' letters still open their menus.
#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/window/menu_labels.h"
#include "app/window/menu_table.h"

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

}  // namespace
}  // namespace talvoro::app
