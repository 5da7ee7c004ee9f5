/*
 * Loads a transcript, shows it as text and starts playback at the word under the caret. Each
 * answer goes through apply, which replaces the held transcript, updates the box and the button,
 * and starts or stops the poll timer; the timer calls load again. Playback either seeks in the
 * current pondle or starts it from a prepared listening position, with a delayed seek for very
 * early starts.
 */
#include "ui/pondle/transcript_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "audio/playback_controller.h"
#include "format/time.h"
#include "kit/view_stack.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/TranscriptResponse.h"
#include "ui/pondle/transcript_rules.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

namespace {

using State = audio::ContentPlayer::State;

constexpr std::chrono::milliseconds kPollPeriod{10000};

}  // namespace

TranscriptView::TranscriptView(wxWindow* parent, app::AppContext& context, sdk::models::Pondle record)
    : kit::ViewPanel(parent), ctx(context), pondle(std::move(record)), timer(context.time, [this] { load(); }) {
  setTitle("Transcript");
}

void TranscriptView::open(app::AppContext& ctx, sdk::models::Pondle const& pondle) {
  app::pushPage(ctx, "transcript", [&](wxWindow* parent) { return new TranscriptView(parent, ctx, pondle); });
}

bool TranscriptView::openOnKey(app::AppContext& ctx, wxKeyEvent const& event, sdk::models::Pondle const& pondle) {
  // The modifiers must be exactly Ctrl, so Ctrl+Shift+T is left for others.
  if (event.GetKeyCode() != 'T' || event.GetModifiers() != wxMOD_CONTROL) return false;
  open(ctx, pondle);
  return true;
}

wxWindow* TranscriptView::initialFocus() {
  auto found = textboxes.find("text");
  return found != textboxes.end() ? found->second : kit::ViewPanel::initialFocus();
}

void TranscriptView::initUi() {
  kit::TextboxOptions text;
  text.label = "Transcript";
  text.value = wxString::FromUTF8("Loading the transcript\u2026");
  text.multiline = true;
  text.readOnly = true;
  text.placement = {"text", "main", 1};
  addTextbox(text);
  kit::ButtonOptions play;
  play.label = "Play from here";
  play.onClick = [this] { playFromCaret(); };
  play.keyboardFocus = true;
  play.placement = {"play_here", "buttons", 0};
  addButton(play);
  load();
}

void TranscriptView::load() {
  // Every load shares the view's one token: a poll never drops an answer
  // still on its way, and answers apply in the order they arrive.
  ctx.api.call(
      sdk::endpoints::transcript(sdk::PondleId{pondle.public_id}), loading.token(), [this](Result<sdk::models::TranscriptResponse> answer) {
        if (!answer.ok()) {
          // The poll, the button and what was held stay: a later answer mends it.
          textboxes["text"]->ChangeValue(
              wxString::FromUTF8("Couldn't load the transcript: " + answer.error().message));
          return;
        }
        apply(std::move(answer).value().data);
      });
}

void TranscriptView::apply(sdk::models::TranscriptData data) {
  // Read before the new data replaces it. A first answer has no earlier status, so a transcript
  // that is ready at once is not announced; "pending" followed by "done" is.
  std::string const before = transcript ? transcript->status : std::string();
  transcript = std::move(data);
  TranscriptShown const shown = transcriptShown(*transcript);

  wxTextCtrl* box = textboxes["text"];
  wxString const text = wxString::FromUTF8(shown.text);
  // An answer that brings nothing new keeps the reader's caret and selection.
  if (box->GetValue() != text) box->ChangeValue(text);
  buttons["play_here"]->Show(shown.playable);
  // Showing or hiding the button does not rearrange its neighbours by itself.
  layout.relayout();

  if (shown.polling) {
    // Answers can overlap, so a timer that already runs is left alone.
    if (!timer.running()) timer.start(kPollPeriod);
    return;
  }
  timer.stop();
  if (auto said = transcriptAnnouncement(before, transcript->status)) {
    ctx.announcer.announce(*said, a11y::Priority::normal);
  }
}

void TranscriptView::playFromCaret() {
  if (!transcript || !transcript->words || transcript->words->empty()) return;
  wxTextCtrl* box = textboxes["text"];
  auto const start = transcriptStart(box->GetValue().utf8_string(),
                                     static_cast<std::size_t>(std::max(0L, box->GetInsertionPoint())),
                                     *transcript->words);
  if (!start) return;

  auto& playback = ctx.playback;
  if (playback.current() && playback.current()->public_id == pondle.public_id) {
    // A seek still waiting from an earlier short start would otherwise move playback away from the
    // place chosen now.
    pendingSeek.disconnect();
    playback.seekTo(*start);
    // Seeking alone does not say that playback goes on, so a pondle that is not playing is toggled
    // as well.
    if (playback.stateFor(pondle.public_id) != State::Playing) playback.togglePause();
  } else {
    // Only this copy gets the new position; the view's record keeps its own progress. Existing
    // progress is copied first so that its other fields survive.
    sdk::models::Pondle from = pondle;
    sdk::models::PondleListenProgress progress;
    if (from.listen_progress) progress = *from.listen_progress;
    progress.completed = false;
    progress.last_position_seconds = *start;
    from.listen_progress = progress;
    playback.play(from);
    // Connected after play, because the handler gives up as soon as it finds another pondle
    // current.
    seekOnceStarted(*start);
  }
  ctx.announcer.announce("Playing from " + format::playbackTime(*start), a11y::Priority::normal);
}

// The controller resumes from a listening position only above 5 seconds; an
// earlier start would begin at 0 while "Playing from 0:03" is spoken. Such a
// start is reached by one seek as soon as the pondle plays.
void TranscriptView::seekOnceStarted(double start) {
  pendingSeek.disconnect();
  // A start at 0 needs no seek, and one above 5 resumes by itself. So 3.0 and 5.0 wait for the
  // seek, 5.1 does not.
  if (start <= 0.0 || start > 5.0) return;
  std::string const id = pondle.public_id;
  pendingSeek = ctx.playback.changed.connect([this, id, start] {
    auto const& current = ctx.playback.current();
    if (!current || current->public_id != id) {
      pendingSeek.disconnect();
      return;
    }
    // Changes before playback begins, such as loading, leave the connection waiting.
    if (ctx.playback.stateFor(id) != State::Playing) return;
    pendingSeek.disconnect();
    ctx.playback.seekTo(start);
  });
}

}  // namespace talvoro::ui
