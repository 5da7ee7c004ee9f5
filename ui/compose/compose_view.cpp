/*
 * Runs the compose form, in which a recording, a chosen file and an imported link all lead to one
 * audioFileId, the value publishing needs. Starting a transfer sets preparing and drops the old
 * id; its answer clears preparing and, on success, stores the new id. recordingPath stands for a
 * file this view owns: non-empty means a recording is held, and the file is removed before the
 * path is cleared. tickTimer drives tick, which polls the recorder and the preview player. Dialogs
 * go through runModal, since the window can be closed while one is open.
 */
#include "ui/compose/compose_view.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

#include "a11y/announcer.h"
#include "audio/playback_controller.h"
#include "audio/uploader.h"
#include "format/time.h"
#include "kit/form_dialog.h"
#include "ui/shell/preferences.h"
#include "ui/compose/recording_files.h"
#include "ui/shell/visibility_tiers.h"

namespace talvoro::ui {
namespace {

constexpr char kAudioWildcard[] =
    "Audio files (*.mp3;*.m4a;*.wav;*.ogg;*.opus;*.flac;*.aac;*.webm;*.aif;*.aiff)|"
    "*.mp3;*.m4a;*.wav;*.ogg;*.opus;*.flac;*.aac;*.webm;*.aif;*.aiff|All files (*.*)|*.*";

// Fills the gaps in the caller's options, so makeRecorder, recordingPath and now can later be
// called without a check. preview and chosenPath are passed on as given.
ComposeView::Options completed(ComposeView::Options options, app::AppContext& ctx) {
  if (!options.makeRecorder) options.makeRecorder = [] { return microphone(); };
  if (!options.recordingPath) {
    // This lambda and the one for now keep a reference to ctx.time, so the context must outlive
    // the view.
    options.recordingPath = [&time = ctx.time](std::string const& prefix) { return newRecordingPath(prefix, time.now()); };
  }
  // The transfers are replaced as a set when uploadFile is empty, so a caller that brings its own
  // importUrl must bring uploadFile too.
  if (!options.transfers.uploadFile) options.transfers = transfersOf(ctx.uploader);
  // The rules count whole seconds. The division treats the clock's count as microseconds, so
  // 2500000 becomes 2.
  if (!options.now) options.now = [&time = ctx.time] { return time.now().time_since_epoch().count() / 1000000; };
  return options;
}

}  // namespace

ComposeView::ComposeView(wxWindow* parent, app::AppContext& ctx) : ComposeView(parent, ctx, Options{}) {}

// The recorder is made from the completed options, so options must stay declared before recorder
// in the class: members are initialised in order of declaration, not in the order written here.
ComposeView::ComposeView(wxWindow* parent, app::AppContext& ctx, Options given)
    : kit::ViewPanel(parent),
      ctx(ctx),
      options(completed(std::move(given), ctx)),
      recorder(options.makeRecorder()),
      preview(options.preview),
      tickTimer(ctx.time, [this] { tick(); }),
      limitsTimer(ctx.time, [this] { showLimits(); }) {}

ComposeView::~ComposeView() {
  // Recorder and player stop before the file is removed, because Windows can refuse to delete a
  // file that is still open.
  recorder->stop();
  preview.stop();
  removeQuietly(recordingPath);
}

wxWindow* ComposeView::initialFocus() { return choices.at("source"); }

void ComposeView::initUi() {
  // Must come first: the code below finds controls by name with at(), which throws for a name not
  // yet added.
  makeControls();
  stopAllConnection = ctx.playback.stopAllRequested.connect([this](bool& stopped) {
    // When stopPlayer reports nothing stopped, the flag is left as it is rather than set to false,
    // so a true from another handler survives.
    if (!playback::stopPlayer(preview)) return;
    stopped = true;
    setLabel("play_back", "Play back");
  });
  Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
    // Remembered for focusDraft, which puts the user back here when the window is brought forward.
    if (wxWindow* focused = wxWindow::FindFocus(); focused != nullptr && focused != this) lastFocus = focused;
    event.Skip();
  });
  onEscape([this] { close(); });
  for (auto const* name : {"pause", "play_back", "discard"}) buttons.at(name)->Hide();
  showSource();
  loadTargets();
  loadDefaultVisibility();
  loadLimits();
}

void ComposeView::makeControls() {
  // The name is the key under which the rest of the class finds the control, and the group is the
  // sizer row it sits in. showSource shows and hides the rows record, file, link and link2 by that
  // group name, so the two must agree.
  auto button = [this](wxString const& label, std::function<void()> action, std::string const& name,
                       std::string const& group) {
    // Every button is reached with Tab: the window is used from the keyboard.
    addButton({label, std::move(action), false, true, {name, group, 0}});
  };
  addChoice({"Audio from",
             {"A recording", "A file on this computer", "A link"},
             0,
             [this](int index) {
               // Changing the source only changes what is shown. A running recording carries on in
               // the background, and Publish refuses until it is stopped.
               sourceIndex = index;
               showSource();
             },
             {"source", "main", 0}});
  button("Record", [this] { toggleRecording(); }, "record", "record");
  button("Pause", [this] { togglePause(); }, "pause", "record");
  button("Play back", [this] { playBack(); }, "play_back", "record");
  button("Discard", [this] { discard(); }, "discard", "record");
  addTextbox({"Recording time", "0:00", false, true, false, {}, {"elapsed", "record", 0}});
  button(wxString::FromUTF8("Choose file\u2026"), [this] { chooseFile(); }, "choose", "file");
  addTextbox({"File", "No file chosen", false, true, false, {}, {"file", "file", 1}});
  addTextbox({"Link (YouTube, SoundCloud, TikTok or Vimeo)", "", false, false, false, [this] { importLink(); },
              {"link", "link", 1}});
  addCheckbox({"I have the rights to share this audio", false, {}, {"rights", "link2", 0}});
  button("Import", [this] { importLink(); }, "import", "link2");
  addText({"", {"import_limit", "main", 0}});
  addTextbox({"Audio", "No audio yet", false, true, false, {}, {"audio_status", "main", 0}});
  addTextbox({"Title", "", false, false, false, {}, {"title", "main", 0}})->SetMaxLength(200);
  // The loading row is a placeholder: targets is still empty, so target() gives nullptr until
  // fillTargets replaces the row.
  addChoice({"Post to", {wxString::FromUTF8("Loading\u2026")}, 0, [this](int) { targetChanged(); }, {"target", "main", 0}});
  addText({kBubbleAudience, {"target_description", "main", 0}})->Hide();
  std::vector<wxString> tiers;
  // The rows are added in the order of kVisibilityTiers, so a selection index is also a tier
  // index. visibilityAt and defaultVisibility depend on that.
  for (auto const& tier : kVisibilityTiers) tiers.emplace_back(wxString::FromUTF8(tier.label));
  addChoice({"Who can see it", tiers, 0, [this](int) { visibilityChanged(); }, {"visibility", "main", 0}});
  addText({wxString::FromUTF8(kVisibilityTiers[0].description), {"visibility_description", "main", 0}});
  addCheckbox({"Explicit content", false, {}, {"explicit", "main", 0}});
  addCheckbox({"Contains AI-generated content", false, {}, {"ai", "main", 0}});
  addText({"", {"post_limit", "main", 0}});
  button("Publish", [this] { publish(); }, "publish", "actions");
  button("Cancel", [this] { close(); }, "cancel", "actions");
}

// ---- helpers ----

void ComposeView::say(std::string const& text, bool interrupt) {
  ctx.announcer.announce(text, interrupt ? a11y::Priority::interrupt : a11y::Priority::normal);
}

void ComposeView::setAudioStatus(wxString const& text, bool announce) {
  // ChangeValue, unlike SetValue, sends no text event, so updating the status triggers no handler.
  textboxes.at("audio_status")->ChangeValue(text);
  if (announce) say(text.utf8_string());
}

void ComposeView::setLabel(std::string const& button, wxString const& label) {
  if (buttons.at(button)->GetLabel() != label) buttons.at(button)->SetLabel(label);
}

// Looks through the maps in turn and returns the first hit, so a name should be unique across all
// kinds of control. An unknown name gives nullptr, and focus() then does nothing.
wxWindow* ComposeView::control(std::string const& name) const {
  if (auto it = choices.find(name); it != choices.end()) return it->second;
  if (auto it = textboxes.find(name); it != textboxes.end()) return it->second;
  if (auto it = buttons.find(name); it != buttons.end()) return it->second;
  if (auto it = checkboxes.find(name); it != checkboxes.end()) return it->second;
  return nullptr;
}

void ComposeView::focus(std::string const& name) {
  if (wxWindow* window = control(name)) window->SetFocus();
}

bool ComposeView::recorderRunning() const {
  auto const state = recorder->snapshot().state;
  // A paused recording counts as running: the record button stops it instead of starting another,
  // and Publish still refuses.
  return state == audio::Recorder::State::Recording || state == audio::Recorder::State::Paused;
}

template <typename Run>
auto ComposeView::runModal(Run run) {
  // Counts nested runs, so afterModal is called only once the outermost has returned. ComposeFrame
  // relies on both halves: it holds back its destruction while a run is open and carries it out
  // from afterModal. The view must therefore stay alive during run, as its members are used
  // afterwards.
  ++modalDepth;
  auto answer = run();
  --modalDepth;
  if (modalDepth == 0 && afterModal) afterModal();
  return answer;
}

// ---- draft and closing ----

bool ComposeView::hasDraft() const {
  return ui::hasDraft(!recordingPath.empty(), preparing, audioFileId.has_value(),
                      textboxes.at("title")->GetValue().utf8_string());
}

bool ComposeView::confirmDiscard() {
  // With nothing to lose the answer is yes at once, and no dialog opens.
  if (!hasDraft()) return true;
  return runModal([this] {
    return kit::confirm(this, {"Discard pondle", "Discard this pondle? The audio and what you typed will be lost.",
                               "Discard", "Keep editing", true});
  });
}

void ComposeView::close() {
  // The question runs its own event loop, in which the window may be closed. The weak reference
  // turns null if the view was deleted meanwhile, so it has to be tested before abandoned or any
  // other member is read.
  wxWeakRef<ComposeView> self(this);
  bool const agreed = confirmDiscard();
  if (!self || abandoned) return;
  if (agreed && onClose) onClose();
}

void ComposeView::focusDraft() {
  // The limits on show may be out of date by the time the window is brought forward again.
  loadLimits();
  // The remembered control may since have been hidden, for instance by a change of source; the
  // source choice, which is in no hidden row, takes the focus then.
  if (lastFocus && lastFocus->IsShownOnScreen()) {
    lastFocus->SetFocus();
  } else {
    choices.at("source")->SetFocus();
  }
}

// ---- the source rows ----

void ComposeView::showSource() {
  auto row = [this](char const* name, bool shown) { layout.sizer(name, wxHORIZONTAL)->ShowItems(shown); };
  row("record", sourceIndex == 0);
  row("file", sourceIndex == 1);
  row("link", sourceIndex == 2);
  row("link2", sourceIndex == 2);
  showLimits();
  // Showing the record row above made all of its buttons visible, so these three must be set
  // afterwards. While recording, Pause and Discard show; with a finished recording, Play back and
  // Discard; with none, neither of them nor Pause.
  if (sourceIndex == 0) {
    bool const running = recorderRunning();
    bool const held = !recordingPath.empty();
    buttons.at("pause")->Show(running);
    buttons.at("play_back")->Show(held && !running);
    buttons.at("discard")->Show(running || held);
  }
  layout.relayout();
}

// ---- recording ----

void ComposeView::toggleRecording() {
  if (recorderRunning()) {
    stopRecording();
  } else {
    startRecording();
  }
}

void ComposeView::startRecording() {
  // The preview and the main player are silenced first, or the microphone could pick them up.
  // togglePause would start a paused player, hence the test for Playing.
  preview.stop();
  if (ctx.playback.player().snapshot().state == audio::ContentPlayer::State::Playing) ctx.playback.togglePause();
  // An upload of the earlier audio must not answer any more, as it would store an id for a
  // recording that is being replaced. Its callback will not run after the cancel, so preparing is
  // reset here.
  uploading.cancel();
  preparing = false;
  audioFileId.reset();
  // The recording before this one is gone from here on, whatever happens next.
  removeQuietly(recordingPath);
  recordingPath.clear();
  auto path = options.recordingPath("talvoro-recording");
  if (!path) {
    recordingNotStarted(path.error().message);
    return;
  }
  recordingPath = path.value();
  if (!recorder->start(recordingPath, loadRecordingOptions())) {
    // Clearing the path after a failed start matters as much as removing the file: a leftover path
    // would count as a draft and bring up Play back.
    removeQuietly(recordingPath);
    recordingPath.clear();
    recordingNotStarted(recorder->snapshot().error);
    return;
  }
  capturing = true;
  setLabel("record", "Stop");
  setLabel("pause", "Pause");
  setAudioStatus("Recording", false);
  say("Recording");
  tickTimer.start(options.tickPeriod);
  showSource();
}

void ComposeView::recordingNotStarted(std::string const& why) {
  setLabel("record", "Record");
  textboxes.at("elapsed")->ChangeValue("0:00");
  setAudioStatus(wxString::FromUTF8("Couldn't record: " + why), true);
  showSource();
}

void ComposeView::stopRecording() {
  capturing = false;
  tickTimer.stop();
  // The recorder stops before its length is read and before the upload opens the file, so both see
  // the finished recording.
  recorder->stop();
  double const seconds = recorder->snapshot().seconds;
  setLabel("record", "Record again");
  showSource();
  // A recording of 1.9 seconds is refused and one of exactly 2.0 is uploaded. The short one stays
  // on disk and can still be played back or discarded.
  if (seconds >= 2.0) {
    say("Stopped, " + format::playbackTime(seconds));
    startUpload(recordingPath, seconds);
  } else {
    setAudioStatus("That recording is too short. Record at least 2 seconds.", true);
  }
}

void ComposeView::togglePause() {
  auto const state = recorder->snapshot().state;
  if (state == audio::Recorder::State::Paused) {
    recorder->resume();
    setLabel("pause", "Pause");
    say("Recording");
  } else if (state == audio::Recorder::State::Recording) {
    recorder->pause();
    setLabel("pause", "Resume");
    say("Paused");
  }
}

void ComposeView::tick() {
  auto const snapshot = recorder->snapshot();
  if (snapshot.state == audio::Recorder::State::Recording || snapshot.state == audio::Recorder::State::Paused) {
    auto const elapsed = wxString::FromUTF8(format::playbackTime(snapshot.seconds));
    if (textboxes.at("elapsed")->GetValue() != elapsed) textboxes.at("elapsed")->ChangeValue(elapsed);
  }
  // capturing limits this to a recording that nobody has stopped yet. stopRecording clears it, so
  // the loss is spoken once, even if later ticks for playback still find the same recorder state.
  if (capturing && snapshot.state == audio::Recorder::State::Stopped && snapshot.deviceLost) {
    // What was recorded is kept, as after Stop.
    say(kMicrophoneLost, true);
    stopRecording();
  }
  if (snapshot.state == audio::Recorder::State::Failed) {
    capturing = false;
    tickTimer.stop();
    setAudioStatus(wxString::FromUTF8("Recording stopped: " + snapshot.error), true);
    setLabel("record", "Record");
    showSource();
  }
  // The end of playback is found by polling, which is why playBack starts tickTimer too.
  auto const played = preview.snapshot().state;
  if (played == audio::ContentPlayer::State::Finished || played == audio::ContentPlayer::State::Failed) {
    preview.stop();
    setLabel("play_back", "Play back");
  }
}

void ComposeView::playBack() {
  if (recordingPath.empty()) return;
  auto const state = preview.snapshot().state;
  if (state == audio::ContentPlayer::State::Playing) {
    // The press pauses, so the player keeps its place and the next press resumes there instead of
    // starting again at 0.
    preview.pause();
    setLabel("play_back", "Play back");
    return;
  }
  if (state == audio::ContentPlayer::State::Paused) {
    preview.resume();
  } else {
    preview.play(toUtf8(recordingPath), 0);
  }
  setLabel("play_back", "Stop playback");
  tickTimer.start(options.tickPeriod);
}

void ComposeView::discard() {
  // Recorder, preview and upload all let go of the file before it is removed below.
  capturing = false;
  tickTimer.stop();
  recorder->stop();
  preview.stop();
  uploading.cancel();
  preparing = false;
  audioFileId.reset();
  removeQuietly(recordingPath);
  recordingPath.clear();
  setLabel("record", "Record");
  textboxes.at("elapsed")->ChangeValue("0:00");
  setAudioStatus("No audio yet", false);
  say("Recording discarded");
  showSource();
  // showSource has just hidden the Discard button, which may have held the focus; Record stays
  // visible in this row.
  buttons.at("record")->SetFocus();
}

// ---- files, links and uploads ----

void ComposeView::chooseFile() {
  wxWeakRef<ComposeView> self(this);
  wxString chosen;
  bool const picked = runModal([&] {
    wxFileDialog dialog(this, "Choose an audio file", "", "", kAudioWildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return false;
    chosen = options.chosenPath ? options.chosenPath(dialog) : dialog.GetPath();
    return true;
  });
  // A sign-out may have closed the window while the dialog was open.
  if (!self || abandoned || !picked) return;
  textboxes.at("file")->ChangeValue(wxFileName(chosen).GetFullName());
  std::filesystem::path const path(chosen.utf8_string());
  // The dialog also offers all files, so the type is checked again before anything is sent.
  if (upload::mimeForPath(path).empty()) {
    setAudioStatus("That file type isn't supported. Use MP3, M4A, WAV, OGG, Opus, FLAC or AAC.", true);
    return;
  }
  // The length of a chosen file is not known here, unlike that of a recording.
  startUpload(path, std::nullopt);
}

void ComposeView::importLink() {
  std::string const link = textboxes.at("link")->GetValue().Trim(true).Trim(false).utf8_string();
  // A refusal returns before any state changes, so audio that was ready earlier stays publishable.
  if (auto refusal = ui::importRefusal(link, checkboxes.at("rights")->GetValue(), limits, options.now())) {
    say(refusal->text, refusal->interrupt);
    if (!refusal->focus.empty()) focus(refusal->focus);
    return;
  }
  uploading.renew();
  preparing = true;
  audioFileId.reset();
  setAudioStatus(wxString::FromUTF8("Importing\u2026 this can take a minute for longer tracks."), true);
  // Progress reports are ignored, so the status keeps its importing text until the answer arrives.
  options.transfers.importUrl(link, uploading.token(), [](upload::Progress) {}, [this](Result<std::string> answer) {
    preparing = false;
    // Fetched after a failure as well, since the attempt may have changed today's count or started
    // a cool-down.
    loadLimits();
    if (!answer) {
      setAudioStatus(wxString::FromUTF8("Import failed: " + answer.error().message), true);
      return;
    }
    audioFileId = answer.value();
    setAudioStatus("Ready to publish", true);
  });
}

void ComposeView::startUpload(std::filesystem::path const& path, std::optional<double> seconds) {
  uploading.renew();
  preparing = true;
  // Without this reset, quarters already spoken for the previous upload would stay silent in this
  // one.
  announcedQuarter = 0;
  audioFileId.reset();
  setAudioStatus(wxString::FromUTF8("Uploading\u2026"), true);
  // The uploader calls back on the GUI thread and never once the token is
  // cancelled, which the scope does when the view goes.
  options.transfers.uploadFile(
      path, seconds, uploading.token(),
      [this](upload::Progress progress) {
        if (progress.phase == upload::Phase::Processing) {
          setAudioStatus(wxString::FromUTF8("Processing\u2026 this can take a minute for longer recordings."), true);
          return;
        }
        auto const step = uploadStep(progress.fraction, announcedQuarter);
        // uploadStep hands back the old quarter when nothing is to be spoken, so its result can be
        // stored each time.
        announcedQuarter = step.quarter;
        setAudioStatus(step.text, step.announce);
      },
      [this](Result<std::string> answer) {
        preparing = false;
        if (!answer) {
          setAudioStatus(wxString::FromUTF8("Upload failed: " + answer.error().message), true);
          return;
        }
        audioFileId = answer.value();
        setAudioStatus("Ready to publish", true);
      });
}

}  // namespace talvoro::ui
