// The composer under a comment thread: the reply being written, the text box,
// the voice comment (recording, sending, keeping one that did not go,
// discarding it) and the line that says why writing is closed. It posts to
// one pondle's thread and hands each posted comment to the thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/cancel.h"
#include "kit/view_panel.h"
#include "sdk/models/Comment.h"
#include "sdk/models/CreateCommentRequest.h"
#include "sdk/models/Pondle.h"
#include "ui/comments/comment_rules.h"
#include "ui/compose/voice_clip.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class CommentComposer : public kit::ViewPanel {
 public:
  CommentComposer(wxWindow* parent, app::AppContext& ctx, sdk::models::Pondle const& pondle,
                  VoiceClip::Parts clip = {});

  void initUi() override;
  // Takes a newer copy of the pondle: shows the writing controls or the
  // closed line to match; closing drops a recording and the reply.
  void setPondle(sdk::models::Pondle const& pondle);

  // Told of each comment posted, for the thread to list it.
  std::function<void(Comment const&)> onPosted;
  // Told before a recording starts, for the thread to stop its own player.
  std::function<void()> onRecordingStarts;

  // Comments are open and the user is signed in.
  bool canWrite() const;
  bool recording() const { return voiceClip.recording(); }
  // The keyboard focus is on one of the composer's controls.
  bool holdsFocus() const;
  // The keys that work anywhere in the thread: the record key starts and
  // stops a voice comment, Escape discards one. True when the key was used.
  bool threadKey(wxKeyEvent& event);

  void send();
  void toggleRecording();
  // A stopped recording of `seconds`: posted, or dropped when too short.
  void finishRecording(double seconds);
  void discardRecording(bool announce);
  void startReply(Comment const& comment);
  void cancelReply();

 private:
  void postComment(sdk::models::CreateCommentRequest request);
  void sendAudio(double seconds);
  void recordingEnded(std::string const& error);
  // A voice comment that did not go: the recording stays to be sent again.
  void audioNotPosted(std::string const& message);
  void showReply(bool shown);
  void applyClosedState();
  void onTextKeyDown(wxKeyEvent& event);
  void onTextCharHook(wxKeyEvent& event);
  void setLabelIfChanged(std::string const& key, wxString const& label);
  bool signedIn() const;
  void relayout();

  app::AppContext& ctx;
  std::string pondleId;
  bool closed = false;
  bool posting = false;
  std::optional<Comment> replyTo;
  // Every post's answer counts.
  CancelScope posts;
  VoiceClip voiceClip;
};

}  // namespace talvoro::ui
