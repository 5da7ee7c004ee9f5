// The level strip and its meter on the test X server.
#include "ui/hangouts/level_strip.h"

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/panel.h>

#include "kit/platform_helpers.h"
#include "tests/kit/gui_app.h"
#include "tests/support/control_events.h"

namespace talvoro::ui {
namespace {

using talvoro::testing::slide;

// Each test gets its own frame with a list box and two strips. `full` is built with every option
// on and with `home` to hand the focus to, `bare` with every option off and no home. Tests call
// show() or send events to the controls, then read the controls back.
class LevelStripTest : public ::testing::Test {
 protected:
  LevelStripTest() {
    panel = new wxPanel(frame.get());
    home = new wxListBox(panel, wxID_ANY);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(home);
    full = std::make_unique<LevelStrip>(panel, LevelStrip::Options{home, "Level", true, true, true});
    bare = std::make_unique<LevelStrip>(panel, LevelStrip::Options{nullptr, "Volume", false, false, false});
    column->Add(full->sizer());
    column->Add(bare->sizer());
    panel->SetSizer(column);
    frame->Layout();
    kit::testing::pump();
  }

  // A slider sends no scroll event when SetValue() is called from code, so this builds one from
  // the slider's current value. ProcessEvent() runs the handlers before it returns, so a test can
  // check the result on its next line.
  static void scrolled(wxSlider* slider, wxEventType type) {
    wxScrollEvent event(type, slider->GetId(), slider->GetValue());
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
  }

  kit::testing::Frame frame;
  wxPanel* panel;
  wxListBox* home;
  // The strips are declared after `frame`, so they are destroyed before it, while the windows they
  // work with still exist. `panel` and `home` are raw pointers because the frame destroys its
  // child windows.
  std::unique_ptr<LevelStrip> full;
  std::unique_ptr<LevelStrip> bare;
};

TEST_F(LevelStripTest, AScreenReaderNamesEachSliderByItsCaption) {
  EXPECT_EQ(kit::accessibleName(full->slider()), "Level");
  EXPECT_EQ(kit::accessibleName(bare->slider()), "Volume");
}

TEST_F(LevelStripTest, WithoutARowEverythingIsOffAtHundred) {
  // A filled row goes first, so that the empty one has a name, a tick and a percentage of 40 to
  // clear. An already blank strip would prove little.
  full->show(LevelStrip::Row{"Radio", 40, true, true, true, true});
  full->show(std::nullopt);
  EXPECT_EQ(full->nameText()->GetLabel(), "");
  EXPECT_FALSE(full->toggle()->GetValue());
  EXPECT_FALSE(full->toggle()->IsEnabled());
  EXPECT_EQ(full->slider()->GetValue(), 100);
  EXPECT_FALSE(full->slider()->IsEnabled());
  EXPECT_EQ(full->percentText()->GetLabel(), "100%");
  EXPECT_FALSE(full->meter()->IsEnabled());
  EXPECT_FALSE(full->removeButton()->IsEnabled());
}

TEST_F(LevelStripTest, PercentIsClampedToTheSlidersRange) {
  // 250 comes out as 200 and -5 as 0, on the slider and in the text alike. Clamping touches
  // nothing else: the name stays and the row can still be removed.
  full->show(LevelStrip::Row{"Radio", 250, true, true, true, true});
  EXPECT_EQ(full->slider()->GetValue(), 200);
  EXPECT_EQ(full->percentText()->GetLabel(), "200%");
  full->show(LevelStrip::Row{"Radio", -5, true, true, true, true});
  EXPECT_EQ(full->slider()->GetValue(), 0);
  EXPECT_EQ(full->percentText()->GetLabel(), "0%");
  EXPECT_EQ(full->nameText()->GetLabel(), "Radio");
  EXPECT_TRUE(full->removeButton()->IsEnabled());
}

TEST_F(LevelStripTest, AShowDuringADragLeavesSliderAndPercentAlone) {
  full->show(LevelStrip::Row{"Radio", 100, true, true, true, true});
  std::vector<int> reported;
  full->onPercent = [&](int p) { reported.push_back(p); };
  full->slider()->SetValue(150);
  // The thumb-track event marks the start of a drag. Until the release, show() with 100 must not
  // pull the slider back from 150 under the user's hand; after it, the same call sets 100.
  scrolled(full->slider(), wxEVT_SCROLL_THUMBTRACK);
  slide(full->slider(), 150);
  full->show(LevelStrip::Row{"Radio", 100, true, true, true, true});
  EXPECT_EQ(full->slider()->GetValue(), 150);
  EXPECT_EQ(full->percentText()->GetLabel(), "150%");
  scrolled(full->slider(), wxEVT_SCROLL_THUMBRELEASE);
  full->show(LevelStrip::Row{"Radio", 100, true, true, true, true});
  EXPECT_EQ(full->slider()->GetValue(), 100);
  // One report in total: neither the show() calls nor the release may send a percentage of their
  // own.
  EXPECT_EQ(reported, (std::vector<int>{150}));
}

TEST_F(LevelStripTest, DisablingTheFocusedSliderMovesTheFocusHome) {
  full->show(LevelStrip::Row{"Radio", 100, true, true, true, true});
  full->slider()->SetFocus();
  kit::testing::pump();
  // Asserted, because the check after show() means something only if the slider really had the
  // focus before it was disabled.
  ASSERT_EQ(wxWindow::FindFocus(), full->slider());
  full->show(std::nullopt);
  EXPECT_EQ(wxWindow::FindFocus(), home);
}

TEST_F(LevelStripTest, CallbacksOfSwitchAndRemove) {
  full->show(LevelStrip::Row{"Radio", 100, false, true, true, true});
  std::vector<bool> toggled;
  int removed = 0;
  full->onToggle = [&](bool on) { toggled.push_back(on); };
  full->onRemove = [&] { ++removed; };
  // SetValue() on a check box sends no event either, so the tick is made by hand. SetInt(1) is the
  // state a handler reads from the event.
  full->toggle()->SetValue(true);
  wxCommandEvent tick(wxEVT_CHECKBOX, full->toggle()->GetId());
  tick.SetEventObject(full->toggle());
  tick.SetInt(1);
  full->toggle()->GetEventHandler()->ProcessEvent(tick);
  wxCommandEvent press(wxEVT_BUTTON, full->removeButton()->GetId());
  press.SetEventObject(full->removeButton());
  full->removeButton()->GetEventHandler()->ProcessEvent(press);
  EXPECT_EQ(toggled, (std::vector<bool>{true}));
  EXPECT_EQ(removed, 1);
}

TEST_F(LevelStripTest, StripsWithAndWithoutTheSwitchLineUpAndOnlyOneHasAMeter) {
  full->show(LevelStrip::Row{"Radio", 100, true, true, true, true});
  bare->show(LevelStrip::Row{"finch", 100, true, true, true, false});
  frame->Layout();
  EXPECT_EQ(full->slider()->GetPosition().x, bare->slider()->GetPosition().x);
  bare->setLevel(1.0f);  // no meter: nothing happens
  EXPECT_EQ(bare->meter(), nullptr);
  full->setLevel(1.0f);
  EXPECT_TRUE(full->meter()->clipping());
  // The first full level has already been shown, so a second equal one must leave the paint count
  // where it was.
  int const paints = full->meter()->paints();
  full->setLevel(1.0f);
  EXPECT_EQ(full->meter()->paints(), paints) << "a steady level repaints nothing";
  EXPECT_FALSE(full->meter()->AcceptsFocusFromKeyboard());
}

TEST_F(LevelStripTest, HasKnowsItsOwnControls) {
  EXPECT_FALSE(full->has(nullptr));
  EXPECT_TRUE(full->has(full->slider()));
  EXPECT_TRUE(full->has(full->removeButton()));
  EXPECT_FALSE(full->has(home));
  // This slider sits in the same panel but belongs to the other strip, so has() must tell strips
  // apart, not just look for the shared parent.
  EXPECT_FALSE(full->has(bare->slider()));
}

}  // namespace
}  // namespace talvoro::ui
