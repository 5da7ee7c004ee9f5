/*
 * Starts one wxWidgets application for the whole test program and lets tests run its events by
 * hand. No main loop ever runs: the environment makes an event loop active, and pump() drives it
 * in short rounds. pumpUntil() and Frame build on pump(), so they work only between the
 * environment's SetUp and TearDown.
 */
#include "tests/kit/gui_app.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/thread.h>

#include <thread>

namespace kit::testing {
namespace {

wxAssertHandler_t toolkitAssertHandler = nullptr;

// A toolkit assertion on the GUI thread fails the running test. The
// toolkit's own handler opens a modal dialog there that nobody answers under
// Xvfb, so the test program would wait until the test run's time-out ends it.
// Other threads keep the toolkit's handler.
void failTestOnAssert(wxString const& file, int line, wxString const& func, wxString const& cond,
                      wxString const& msg) {
  if (!wxIsMainThread()) {
    if (toolkitAssertHandler != nullptr) toolkitAssertHandler(file, line, func, cond, msg);
    return;
  }
  ADD_FAILURE_AT(file.utf8_string().c_str(), line)
      << "toolkit assertion \"" << cond.utf8_string() << "\" failed in " << func.utf8_string() << "(): "
      << msg.utf8_string();
}

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "kit_gui_test";
    static char* argv[] = {name, nullptr};
    // Installed before the application is created, so assertions during start-up are caught too.
    toolkitAssertHandler = wxSetAssertHandler(failTestOnAssert);
    wxApp::SetInstance(new wxApp());
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(wxTheApp->CallOnInit());
    loop = new wxEventLoop();
    wxEventLoopBase::SetActive(loop);
  }
  void TearDown() override {
    // Lets deferred deletions happen while the application and loop still exist.
    pump();
    wxEventLoopBase::SetActive(nullptr);
    delete loop;
    wxTheApp->OnExit();
    wxEntryCleanup();
  }

 private:
  wxEventLoop* loop = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment());

}  // namespace

// Does at least one round, even for a zero span.
void pump(std::chrono::milliseconds span) {
  auto const until = std::chrono::steady_clock::now() + span;
  do {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < until);
}

// Tests the condition first, so one that already holds returns true without running any event. The
// limit is checked between 10 ms rounds and can be overrun by about one round.
bool pumpUntil(std::function<bool()> const& done, std::chrono::milliseconds limit) {
  auto const until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    pump(std::chrono::milliseconds(10));
  }
  return true;
}

Frame::Frame(char const* title) : frame(new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(640, 480))) {
  frame->Show();
  frame->Raise();
  pump();
}

Frame::~Frame() {
  // Only schedules the deletion; the pump carries it out before the next test opens its own frame.
  frame->Destroy();
  pump(std::chrono::milliseconds(10));
}

}  // namespace kit::testing
