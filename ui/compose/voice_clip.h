// A short voice recording made in place, in a comment thread or a
// conversation: picks the file, pauses the pondle that plays, records with the
// user's settings, ends itself when the recorder fails, its microphone goes
// away or its view leaves the screen, and uploads the finished file and
// deletes it. It never speaks or
// shows anything; the calling view does.
#pragma once

#include <wx/event.h>
#include <wx/window.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/cancel.h"
#include "base/timer.h"
#include "ui/compose/recording_parts.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

// Ctrl+Shift+R and no other R: starts and stops a clip from the keyboard.
bool isRecordKey(wxKeyEvent const& event);

class VoiceClip {
 public:
  // What a test may put in place of the real thing; empty members take the
  // program's own.
  struct Parts {
    std::function<std::unique_ptr<RecordingDevice>()> makeRecorder;
    AudioTransfers transfers;
    // Whether the calling view is on screen.
    std::function<bool(wxWindow*)> inSight;
    std::chrono::milliseconds watchPeriod{250};
  };

  // `onEnded` hears of a recording that ended by itself: the recorder's error
  // text, or an empty text when the view went out of sight.
  VoiceClip(app::AppContext& ctx, std::string prefix, wxWindow* parent,
            std::function<void(std::string const&)> onEnded);
  VoiceClip(app::AppContext& ctx, std::string prefix, wxWindow* parent,
            std::function<void(std::string const&)> onEnded, Parts parts);
  ~VoiceClip();
  VoiceClip(VoiceClip const&) = delete;
  VoiceClip& operator=(VoiceClip const&) = delete;

  // Nothing when recording began, else the recorder's error text.
  std::optional<std::string> start();
  bool recording() const;
  // Stops and returns the recorded seconds; the file stays for upload().
  double stop();
  // Stops and deletes the file.
  void discard();
  // Uploads the stopped recording; `done` gets the audio file id or the
  // error. The file stays until discard(), so that a clip whose upload or
  // post failed can be sent again.
  void upload(double seconds, std::function<void(Result<std::string>)> done);
  // A stopped recording is waiting to be sent (again), and its length.
  bool kept() const;
  double keptSeconds() const { return seconds; }

  // The current recording's file; empty when there is none.
  std::filesystem::path const& file() const { return path; }

  // Hears of a recording that ended because the microphone went away, with
  // its seconds: the file stays for upload(). Unset, the clip ends as when
  // the recorder fails.
  std::function<void(double seconds)> onMicrophoneLost;

 private:
  void watch();

  app::AppContext& ctx;
  std::string prefix;
  wxWindow* parent;
  std::function<void(std::string const&)> onEnded;
  Parts parts;
  Timer timer;
  std::unique_ptr<RecordingDevice> recorder;
  std::filesystem::path path;
  double seconds = 0;
  CancelScope uploading;
};

// A window is in sight unless it, or a window between it and its top-level
// window, is hidden, lies on a tab that is not chosen or in a view that is
// not on top of its stack; the top-level window's own state does not count.
bool windowInSight(wxWindow* window);

}  // namespace talvoro::ui
