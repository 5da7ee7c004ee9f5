// GUI test support: a wxWidgets application for the whole test program, a
// top-level frame per test, and event pumping.
#pragma once

#include <wx/frame.h>

#include <chrono>
#include <functional>

namespace kit::testing {

// Runs pending GUI events for a short while.
void pump(std::chrono::milliseconds span = std::chrono::milliseconds(50));
// Runs GUI events until `done` holds or the time is up.
bool pumpUntil(std::function<bool()> const& done,
               std::chrono::milliseconds limit = std::chrono::seconds(5));

// A shown frame destroyed with the fixture.
class Frame {
 public:
  explicit Frame(char const* title = "Test");
  ~Frame();
  wxFrame* operator->() const { return frame; }
  wxFrame* get() const { return frame; }

 private:
  wxFrame* frame;
};

}  // namespace kit::testing
