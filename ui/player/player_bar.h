// The strip of playback controls under the tabs: play/pause, what is playing,
// the time, a position slider with seek keys and a volume slider. It keeps
// no playback state: every control follows the controller, every action goes
// to it, and the bar hides while nothing is current.
#pragma once

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <functional>

#include "base/signal.h"

namespace talvoro::playback {
class PlaybackController;
}

namespace talvoro::ui {

class PlayerBar : public wxPanel {
 public:
  PlayerBar(wxWindow* parent, playback::PlaybackController& controller);

  void update();
  wxWindow* initialFocus() const;
  wxString timeText(double seconds) const;

  // Called with true when the bar hid while the keyboard focus was in it.
  std::function<void(bool focusWasInside)> onVisibilityChanged;

  // Read by tests.
  wxButton* playButton() const { return button; }
  wxStaticText* titleText() const { return title; }
  wxStaticText* timeLabel() const { return time; }
  wxSlider* positionSlider() const { return position; }
  wxSlider* volumeSlider() const { return volume; }

 private:
  void onSeekKey(wxKeyEvent& event);

  playback::PlaybackController& controller;
  wxButton* button = nullptr;
  wxStaticText* title = nullptr;
  wxStaticText* time = nullptr;
  wxSlider* position = nullptr;
  wxSlider* volume = nullptr;
  Connection changedConnection;
};

}  // namespace talvoro::ui
