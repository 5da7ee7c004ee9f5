/*
 * Builds the playback strip and keeps it in step with the controller. Button and slider events go
 * out as controller calls; the controller's changed signal comes back into update(), which reads
 * the player's snapshot and rewrites the controls that differ. update() leaves a slider's value
 * alone while that slider has the keyboard focus, so onSeekKey moves the position slider itself
 * after a seek. The key table and the rounding to whole seconds come from player_bar_rules.
 */
#include "ui/player/player_bar.h"

#include <wx/sizer.h>
#include <wx/statline.h>

#include <algorithm>
#include <cmath>

#include "audio/content_player.h"
#include "audio/playback_controller.h"
#include "format/text.h"
#include "format/time.h"
#include "kit/free_text.h"
#include "kit/platform_helpers.h"
#include "kit/screen.h"
#include "ui/player/player_bar_rules.h"

namespace talvoro::ui {

namespace {

class PositionSlider : public wxSlider {
 public:
  // Value 0 in the range 0 to 1, the same range positionMax gives while the duration is unknown.
  explicit PositionSlider(wxWindow* parent) : wxSlider(parent, wxID_ANY, 0, 0, 1) {}
  ~PositionSlider() override = default;
};

}  // namespace

PlayerBar::PlayerBar(wxWindow* parent, playback::PlaybackController& playbackController)
    : wxPanel(parent), controller(playbackController) {
  button = new wxButton(this, wxID_ANY, "Play");
  // The title and the time are read for what they say, never as the name of
  // the position slider made after them: that is "Position".
  title = new kit::FreeText(this, wxString(), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  title->SetFont(title->GetFont().Bold());
  title->SetMinSize(wxSize(80, title->GetCharHeight()));
  time = new kit::FreeText(this, wxString());
  position = new PositionSlider(this);
  // The slider counts whole seconds, so these steps match the 5 and 30 second seek keys.
  position->SetLineSize(5);
  position->SetPageSize(30);
  // The value is read from the player at the moment it is asked for, not from the slider, so it
  // includes the duration when that is known.
  kit::setAccessibleValue(position, "Position", [this] {
    return timeText(controller.player().snapshot().position);
  });
  auto* volumeLabel = new wxStaticText(this, wxID_ANY, "Volume");
  // The player's volume is a fraction and the slider's a percentage: 0.5 becomes 50. Rounding
  // keeps a float just below a whole percent from losing a step.
  volume = new wxSlider(this, wxID_ANY, static_cast<int>(std::lround(controller.player().volume() * 100.0f)), 0, 100);
  kit::setAccessibleValue(volume, "Volume", {});
  volume->DisableFocusFromKeyboard();
  volume->SetMinSize(wxSize(120, -1));
  auto* line = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(line, 0, wxEXPAND | wxBOTTOM, 4);
  auto* first = new wxBoxSizer(wxHORIZONTAL);
  first->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  first->Add(title, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  first->Add(time, 0, wxALIGN_CENTER_VERTICAL);
  sizer->Add(first, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  auto* second = new wxBoxSizer(wxHORIZONTAL);
  second->Add(position, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  second->Add(volumeLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  second->Add(volume, 0, wxALIGN_CENTER_VERTICAL);
  sizer->Add(second, 0, wxEXPAND | wxALL, 4);
  SetSizer(sizer);

  button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { controller.togglePause(); });
  // The slider's value is already in seconds. SetValue sends no slider event, so the values
  // update() writes do not come back here as seeks.
  position->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { controller.seekTo(position->GetValue()); });
  volume->Bind(wxEVT_SLIDER,
               [this](wxCommandEvent&) { controller.setVolume(static_cast<float>(volume->GetValue()) / 100.0f); });
  position->Bind(wxEVT_KEY_DOWN, &PlayerBar::onSeekKey, this);
  changedConnection = controller.changed.connect([this] { update(); });
  // Starts hidden so that update() shows the bar only if something is already current.
  // onVisibilityChanged cannot be set yet, so this first change is not reported.
  Hide();
  update();
}

wxWindow* PlayerBar::initialFocus() const { return button; }

wxString PlayerBar::timeText(double seconds) const {
  std::string text = format::playbackTime(seconds);
  double const duration = controller.player().snapshot().duration;
  if (duration > 0) text += " of " + format::playbackTime(duration);
  return wxString::FromUTF8(text);
}

void PlayerBar::update() {
  bool const active = controller.current().has_value();
  if (IsShown() != active) {
    // Asked before Show(), because hiding the bar moves the focus out and the answer would be
    // lost. It is false whenever the bar appears.
    bool const focusWasInside = !active && kit::focusInside(this);
    Show(active);
    if (onVisibilityChanged) onVisibilityChanged(focusWasInside);
  }
  // current() is dereferenced below, so nothing may run past this point without a current item.
  if (!active) return;

  auto const snapshot = controller.player().snapshot();
  wxWindow* const focused = wxWindow::FindFocus();
  using State = audio::ContentPlayer::State;

  wxString const buttonLabel = snapshot.state == State::Playing ? "Pause" : "Play";
  if (button->GetLabel() != buttonLabel) button->SetLabel(buttonLabel);

  auto const& pondle = *controller.current();
  std::string heading = format::authorName(pondle.author) + ": " + format::cleanDisplayText(pondle.title);
  if (snapshot.state == State::Loading) heading += ", loading";
  wxString const headingText = wxString::FromUTF8(heading);
  // The LabelText calls treat an ampersand as plain text, not as a mnemonic mark, so a title
  // containing one is shown whole and compares equal to itself next time.
  if (title->GetLabelText() != headingText) {
    title->SetLabelText(headingText);
    title->SetToolTip(headingText);
  }

  wxString const timeLabelText = timeText(snapshot.position);
  if (time->GetLabel() != timeLabelText) {
    time->SetLabel(timeLabelText);
    // A new time text can have another width, and the title takes up what is left of the row.
    Layout();
  }

  int const volumeValue = static_cast<int>(std::lround(controller.player().volume() * 100.0f));
  if (focused != volume && volume->GetValue() != volumeValue) volume->SetValue(volumeValue);

  int const maximum = positionMax(snapshot.duration);
  // The range goes first, since a value beyond the old maximum would not be kept. A duration of
  // 61.3 gives a range up to 62, and a position of 59.9 then shows as 59.
  if (position->GetMax() != maximum) position->SetRange(0, maximum);
  int const value = positionValue(snapshot.position, maximum);
  if (focused != position && position->GetValue() != value) position->SetValue(value);
}

void PlayerBar::onSeekKey(wxKeyEvent& event) {
  // Skipped events go on to the slider and the window, so key combinations and keys such as Tab
  // keep their usual effect.
  if (event.GetModifiers() != wxMOD_NONE) {
    event.Skip();
    return;
  }
  auto const action = playerKeyAction(event.GetKeyCode());
  if (!action) {
    event.Skip();
    return;
  }
  if (action->togglePause) {
    controller.togglePause();
    return;
  }
  // Seeks start from the player's exact position, not the slider's whole seconds: forward 5 from
  // 12.4 goes to 17.4, and the slider shows 17.
  auto const snapshot = controller.player().snapshot();
  auto const found = seekTarget(action->seek, action->digit, snapshot.position, snapshot.duration);
  if (!found) return;  // consumed: the key needs a known duration
  double const target = *found;
  controller.seekTo(target);
  int const value = positionValue(target, position->GetMax());
  // Setting the value it already has would change nothing to report, as with Home at 0, so the
  // notice is sent by hand and the key still gets a response.
  if (position->GetValue() == value) {
    kit::notifyValueChanged(position);
  } else {
    position->SetValue(value);
  }
}

}  // namespace talvoro::ui
