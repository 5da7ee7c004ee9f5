/*
 * Writes text and voice comments to one pondle's thread and keeps the controls in step with what
 * is allowed. Text goes from send straight to postComment; a voice comment goes from
 * toggleRecording through finishRecording and sendAudio, is uploaded, and then joins the same
 * postComment. The posting flag is raised before either path starts its request and lowered when
 * the answer comes, and it holds back a second post meanwhile. The chosen reply is read when a
 * post starts and is dropped only if it is still the one that was answered. Controls are looked up
 * by name, so initUi has to run before the methods that show, hide or focus them.
 */
#include "ui/comments/comment_composer.h"

#include <utility>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "kit/rules.h"
#include "kit/utf8.h"
#include "sdk/endpoints.h"
#include "sdk/models/CommentSuccessResponse.h"
#include "ui/compose/compose_rules.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace {

using a11y::Priority;

// The ellipsis is written as UTF-8 bytes, so the label does not depend on the encoding of the
// source. Text and voice posts both put it on the Send button.
wxString const kSending = wxString::FromUTF8("Sending\xE2\x80\xA6");

}  // namespace

CommentComposer::CommentComposer(wxWindow* parent, app::AppContext& context, sdk::models::Pondle const& pondle,
                                 VoiceClip::Parts clip)
    : kit::ViewPanel(parent),
      ctx(context),
      pondleId(pondle.public_id),
      closed(pondle.comments_closed),
      voiceClip(context, "talvoro-comment", this, [this](std::string const& error) { recordingEnded(error); },
                std::move(clip)) {
  // What was recorded before the microphone went away is posted, as Stop would.
  voiceClip.onMicrophoneLost = [this](double seconds) {
    // The loss is spoken first, because finishRecording goes on to announce the outcome: posting,
    // or too short to post.
    ctx.announcer.announce(kMicrophoneLost, Priority::interrupt);
    finishRecording(seconds);
  };
}

void CommentComposer::initUi() {
  addText({.text = "", .placement = {"replying"}});
  wxTextCtrl* box = addTextbox({.label = "Write a comment",
                                .value = "",
                                .multiline = true,
                                .readOnly = false,
                                .password = false,
                                .onEnter = {},
                                .placement = {"composer"}});
  box->SetMinSize(wxSize(-1, 60));
  box->Bind(wxEVT_KEY_DOWN, &CommentComposer::onTextKeyDown, this);
  // The character hook runs before ordinary key handling, so Escape can cancel a reply before a
  // surrounding window acts on it.
  box->Bind(wxEVT_CHAR_HOOK, &CommentComposer::onTextCharHook, this);
  addButton({.label = "Send", .onClick = [this] { send(); }, .placement = {"send", "composer_buttons"}});
  addButton({.label = "Record audio comment",
             .onClick = [this] { toggleRecording(); },
             .placement = {"record", "composer_buttons"}});
  addButton({.label = "Cancel reply", .onClick = [this] { cancelReply(); }, .placement = {"cancel_reply", "composer_buttons"}});
  addText({.text = "", .placement = {"closed"}});
  // These two calls look up the controls by name, so they come after all of them have been added.
  showReply(false);
  applyClosedState();
}

// A post already under way keeps the id it was started with; the new id is used from the next post
// on.
void CommentComposer::setPondle(sdk::models::Pondle const& pondle) {
  pondleId = pondle.public_id;
  closed = pondle.comments_closed;
  applyClosedState();
}

bool CommentComposer::canWrite() const { return !closed && signedIn(); }

bool CommentComposer::signedIn() const { return ctx.auth.state() == auth::AuthState::signedIn; }

bool CommentComposer::holdsFocus() const {
  // The focus rests on a child control, not on the composer panel, so the search climbs from the
  // focused window through its parents. With no focus in the program it ends at once and answers
  // false.
  for (wxWindow* window = wxWindow::FindFocus(); window != nullptr; window = window->GetParent()) {
    if (window == this) return true;
  }
  return false;
}

// A name with no button is ignored, and find does not add an empty entry for it as indexing would.
void CommentComposer::setLabelIfChanged(std::string const& key, wxString const& label) {
  auto const found = buttons.find(key);
  if (found != buttons.end() && found->second->GetLabel() != label) found->second->SetLabel(label);
}

// The thread lays the composer out again when what it shows changes.
void CommentComposer::relayout() {
  // The cached best size is dropped first, or the thread would divide its space by the old one.
  // The thread is laid out before the composer, so the controls are placed within the new size.
  InvalidateBestSize();
  if (wxWindow* thread = GetParent()) thread->Layout();
  Layout();
}

void CommentComposer::applyClosedState() {
  bool const writable = canWrite();
  labels["composer"]->Show(writable);
  textboxes["composer"]->Show(writable);
  buttons["send"]->Show(writable);
  buttons["record"]->Show(writable);
  if (!writable) {
    // A kept recording that is being posted is left alone: its answer is still to come, and on
    // failure the clip is needed for another try.
    if (discardable(voiceClip.recording(), voiceClip.kept(), posting)) discardRecording(false);
    // A reply chosen before the thread closed does not come back with it.
    replyTo.reset();
    showReply(false);
  }
  auto* line = texts["closed"];
  wxString const text = kit::fromUtf8(closedText(closed, signedIn()));
  if (line->GetLabel() != text) line->SetLabel(text);
  line->Show(!writable);
  relayout();
}

// Changes visibility only; the callers lay the composer out afterwards.
void CommentComposer::showReply(bool shown) {
  texts["replying"]->Show(shown);
  buttons["cancel_reply"]->Show(shown);
}

// ---- Keys -----------------------------------------------------------------------

void CommentComposer::onTextKeyDown(wxKeyEvent& event) {
  int const key = event.GetKeyCode();
  bool const enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
  // Control does not matter; Command, Shift and Option make a new line.
  if (enter && !event.ControlDown() && !event.ShiftDown() && !event.AltDown()) {
    // The event is not skipped, so the box never sees the key and no line break is added.
    send();
    return;
  }
  event.Skip();
}

void CommentComposer::onTextCharHook(wxKeyEvent& event) {
  // During a recording Escape is passed on, so that threadKey can discard the recording and the
  // reply survives. With a reply and a kept recording that is not being sent, the first Escape
  // here cancels the reply and the next is left for the recording.
  if (kit::isPlainEscape(event.GetKeyCode(), event.GetModifiers()) && replyTo && !voiceClip.recording()) {
    cancelReply();
    return;
  }
  event.Skip();
}

bool CommentComposer::threadKey(wxKeyEvent& event) {
  if (isRecordKey(event)) {
    toggleRecording();
    return true;
  }
  if (kit::isPlainEscape(event.GetKeyCode(), event.GetModifiers()) &&
      discardable(voiceClip.recording(), voiceClip.kept(), posting)) {
    discardRecording(true);
    return true;
  }
  // Escape with nothing to discard is reported as unused, which leaves it to the caller.
  return false;
}

// ---- Text -------------------------------------------------------------------------

void CommentComposer::send() {
  switch (sendCheck(voiceClip.recording(), posting)) {
    case SendCheck::Silent:
      return;
    case SendCheck::Wait:
      ctx.announcer.announce("Wait for the last comment to post", Priority::normal);
      return;
    case SendCheck::Go:
      break;
  }
  // The text is taken out before the request is made; if the post fails, the answer handler puts
  // it back in the box.
  std::string text = kit::takeText(textboxes["composer"]);
  if (text.empty()) {
    ctx.announcer.announce("Write something first", Priority::normal);
    return;
  }
  posting = true;
  setLabelIfChanged("send", kSending);
  std::optional<std::string> parent;
  if (replyTo) parent = replyTo->public_id;
  postComment(textCommentBody(std::move(text), std::move(parent)));
}

void CommentComposer::postComment(sdk::models::CreateCommentRequest request) {
  bool const audio = request.audio_file_id.has_value();
  // Text and parent are copied for the answer handler, because the user may pick another reply or
  // type on while the request is under way.
  std::string const text = request.text_content.value_or("");
  std::optional<std::string> const parent = request.parent_comment_id;
  ctx.api.call(
      sdk::endpoints::Comments::createComment(sdk::PondleId{pondleId}, request), posts.token(),
      [this, audio, text, parent](Result<sdk::models::CommentSuccessResponse> answer) {
        // Lowered before anything else, so after a failed voice post the record key can send the
        // clip again and Escape can discard it.
        posting = false;
        setLabelIfChanged("send", "Send");
        if (!answer.ok()) {
          if (audio) return audioNotPosted(answer.error().message);
          kit::restoreText(textboxes["composer"], text);
          ctx.announcer.announce("Comment not posted: " + answer.error().message, Priority::interrupt);
          return;
        }
        // The clip is let go only once the comment exists on the server; until then it is what a
        // resend would use.
        if (audio) voiceClip.discard();
        if (onPosted) onPosted(answer.value().data);
        std::optional<std::string> replying;
        if (replyTo) replying = replyTo->public_id;
        // If the user sent a reply to one comment and then began a reply to another, the ids
        // differ and the newer reply stays.
        if (replyEnds(replying, parent)) cancelReply();
        ctx.announcer.announce(audio ? "Audio comment posted" : "Comment posted", Priority::normal);
      });
}

// ---- Voice ------------------------------------------------------------------------

void CommentComposer::toggleRecording() {
  auto const decision = recordDecision(closed, signedIn(), voiceClip.recording(), posting, voiceClip.kept());
  switch (decision.step) {
    case RecordStep::Refuse:
      ctx.announcer.announce(decision.text, Priority::normal);
      return;
    case RecordStep::Resend:
      // A clip that failed to post is sent again with its saved length, without a new recording.
      sendAudio(voiceClip.keptSeconds());
      return;
    case RecordStep::Stop:
      finishRecording(voiceClip.stop());
      return;
    case RecordStep::Start:
      break;
  }
  // Called before the microphone opens, so the thread's own player can be silent by then. It is
  // also called when the start then fails.
  if (onRecordingStarts) onRecordingStarts();
  if (auto const failure = voiceClip.start()) {
    ctx.announcer.announce("Couldn't record: " + *failure, Priority::interrupt);
    return;
  }
  setLabelIfChanged("record", "Stop and post");
  ctx.announcer.announce(recordingPrompt(replyTo.has_value()), Priority::normal);
}

void CommentComposer::finishRecording(double seconds) {
  // A clip of 0.9 seconds is dropped and one of 1.0 seconds is posted. The drop is silent, so only
  // the reason is spoken.
  if (tooShortToPost(seconds)) {
    discardRecording(false);
    ctx.announcer.announce("Too short to post", Priority::normal);
    return;
  }
  sendAudio(seconds);
}

void CommentComposer::sendAudio(double seconds) {
  setLabelIfChanged("record", "Record audio comment");
  posting = true;
  setLabelIfChanged("send", kSending);
  ctx.announcer.announce("Posting audio comment", Priority::normal);
  // The parent is read at sending, not at recording, so a reply chosen or cancelled before a
  // resend decides where the clip goes.
  std::optional<std::string> parent;
  if (replyTo) parent = replyTo->public_id;
  // The clip's own token ends the upload with the composer.
  voiceClip.upload(seconds, [this, parent](Result<std::string> uploaded) {
    if (!uploaded.ok()) {
      posting = false;
      setLabelIfChanged("send", "Send");
      audioNotPosted(uploaded.error().message);
      return;
    }
    // Posting stays raised here, since the upload is only the first half; the answer to the
    // comment request lowers it.
    postComment(audioCommentBody(std::move(uploaded).value(), parent));
  });
}

void CommentComposer::audioNotPosted(std::string const& message) {
  // With no clip kept, the button keeps the plain record label that sendAudio gave it, and the
  // spoken text offers no resend.
  bool const kept = voiceClip.kept();
  if (kept) setLabelIfChanged("record", "Send audio comment again");
  ctx.announcer.announce(audioNotPostedText(message, kept), Priority::interrupt);
}

// One label covers both ways in, replacing the stop label of a running recording and the resend
// label of a kept one.
void CommentComposer::discardRecording(bool announce) {
  voiceClip.discard();
  setLabelIfChanged("record", "Record audio comment");
  if (announce) ctx.announcer.announce("Audio comment discarded", Priority::normal);
}

void CommentComposer::recordingEnded(std::string const& error) {
  // Just one message is spoken: an end without an error is announced as a discard, while an error
  // silences that and is announced itself.
  discardRecording(error.empty());
  if (!error.empty()) ctx.announcer.announce("Recording failed: " + error, Priority::interrupt);
}

// ---- Replies ------------------------------------------------------------------------

void CommentComposer::startReply(Comment const& comment) {
  if (auto const refusal = replyRefusal(closed, signedIn())) {
    ctx.announcer.announce(*refusal, Priority::normal);
    return;
  }
  // The whole comment is copied, so the reply does not depend on the thread's rows. An earlier
  // choice is replaced.
  replyTo = comment;
  std::string const name = format::authorName(comment.author);
  wxString const line = kit::fromUtf8("Replying to " + name + ". Escape cancels.");
  if (texts["replying"]->GetLabel() != line) texts["replying"]->SetLabel(line);
  showReply(true);
  relayout();
  textboxes["composer"]->SetFocus();
  ctx.announcer.announce("Replying to " + name, Priority::normal);
}

void CommentComposer::cancelReply() {
  if (!replyTo) return;
  replyTo.reset();
  // Noted before the button is hidden, because afterwards the focus would no longer be on it and
  // could not be handed to the text box.
  bool const hadFocus = wxWindow::FindFocus() == buttons["cancel_reply"];
  showReply(false);
  relayout();
  if (hadFocus) textboxes["composer"]->SetFocus();
}

}  // namespace talvoro::ui
