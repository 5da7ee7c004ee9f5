// The screen on which the user makes a new pondle: audio from a recording, a
// file or a link, uploaded (or imported by the service) while the user types a
// title and picks where it goes and who hears it, then published. Every audio
// step is written into the read-only "Audio" box and spoken.
#pragma once

#include <wx/filedlg.h>
#include <wx/weakref.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/content_player.h"
#include "base/cancel.h"
#include "base/signal.h"
#include "base/timer.h"
#include "format/compose.h"
#include "kit/view_panel.h"
#include "sdk/models/Bubble.h"
#include "sdk/models/Zone.h"
#include "ui/compose/compose_rules.h"
#include "ui/compose/recording_parts.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

class ComposeView : public kit::ViewPanel {
 public:
  // What a test may put in place of the real thing; empty members take the
  // program's own.
  struct Options {
    std::function<std::unique_ptr<RecordingDevice>()> makeRecorder;
    // A new recording's path for a file-name prefix (newRecordingPath).
    std::function<Result<std::filesystem::path>(std::string const& prefix)> recordingPath;
    AudioTransfers transfers;
    audio::ContentPlayer::Options preview;
    // The wall clock in whole seconds since 1970; the context's by default.
    std::function<std::int64_t()> now;
    std::chrono::milliseconds tickPeriod{250};
    std::chrono::milliseconds limitsPeriod{1000};
    // Reads the file the user picked in the file dialog (GTK's chooser only
    // reports a path set by a test once it has loaded its folder).
    std::function<wxString(wxFileDialog&)> chosenPath;
  };

  ComposeView(wxWindow* parent, app::AppContext& ctx);
  ComposeView(wxWindow* parent, app::AppContext& ctx, Options options);
  ~ComposeView() override;

  wxWindow* initialFocus() override;
  void initUi() override;

  // Installed by the host window: closes it without asking again.
  std::function<void()> onClose;
  // Installed by the host window: runs when the last modal run of the view
  // (a file dialog, the discard question) has returned.
  std::function<void()> afterModal;

  bool hasDraft() const;
  // True when nothing would be lost or the user chose to discard.
  bool confirmDiscard();
  void close();
  void focusDraft();
  void postInBubble(std::string const& bubblePublicId);
  // The selected place to post, none while a placeholder is shown.
  format::ComposeTarget const* target() const;

  // A modal dialog of the view is running: the view must not be destroyed.
  bool inModal() const { return modalDepth > 0; }
  // The host is closing the view for good: what follows a modal run stops.
  void abandon() { abandoned = true; }

  // For tests.
  std::optional<std::string> const& audioFile() const { return audioFileId; }
  std::filesystem::path const& recordingFile() const { return recordingPath; }
  bool isPreparing() const { return preparing; }
  bool countingDown() const { return limitsTimer.running(); }

 private:
  // Controls and audio.
  void makeControls();
  void showSource();
  void toggleRecording();
  void startRecording();
  void stopRecording();
  // A recording could not begin: no draft is left, and the reason is said.
  void recordingNotStarted(std::string const& why);
  void togglePause();
  void playBack();
  void discard();
  void tick();
  void chooseFile();
  void importLink();
  void startUpload(std::filesystem::path const& path, std::optional<double> seconds);
  void setAudioStatus(wxString const& text, bool announce);
  void say(std::string const& text, bool interrupt = false);
  void setLabel(std::string const& button, wxString const& label);
  wxWindow* control(std::string const& name) const;
  void focus(std::string const& name);
  bool recorderRunning() const;
  template <typename Run>
  auto runModal(Run run);

  // Targets, limits and publishing.
  void loadTargets();
  void loadBubbles();
  void fillTargets();
  void showTarget();
  void targetChanged();
  void loadDefaultVisibility();
  void visibilityChanged();
  void updateVisibilityDescription();
  void loadLimits();
  void showLimits();
  void publish();

  app::AppContext& ctx;
  Options options;
  std::unique_ptr<RecordingDevice> recorder;
  audio::ContentPlayer preview;
  std::filesystem::path recordingPath;
  std::optional<std::string> audioFileId;
  bool preparing = false;
  // The recorder records for this view (until it stops, fails or loses its microphone).
  bool capturing = false;
  int announcedQuarter = 0;
  bool publishing = false;
  // One scope per kind of load (the newest wins), the publication, and the
  // recording's or link's upload (renewed by each, cancelled by a new recording).
  CancelScope zonesLoad;
  CancelScope bubblesLoad;
  CancelScope settingsLoad;
  CancelScope summaryLoad;
  CancelScope planLoad;
  CancelScope publication;
  CancelScope uploading;
  Timer tickTimer;
  Timer limitsTimer;
  PlanLimits limits;
  wxWeakRef<wxWindow> lastFocus;
  std::vector<sdk::models::Zone> zones;
  std::vector<sdk::models::Bubble> bubbles;
  std::vector<format::ComposeTarget> targets;
  bool zonesLoaded = false;
  bool zonesFailed = false;
  bool bubblesLoaded = false;
  std::string pendingBubble;
  int sourceIndex = 0;
  // The user picked an audience: a late default no longer applies.
  bool visibilityTouched = false;
  int modalDepth = 0;
  bool abandoned = false;
  Connection stopAllConnection;
};

}  // namespace talvoro::ui
