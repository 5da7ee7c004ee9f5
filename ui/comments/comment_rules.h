// The comment thread's decisions and words, without the toolkit: what each
// cell and announcement says, how a page of the service's answer changes the
// rows, which realtime event does what, when writing is refused, who may
// delete, which actions the menu offers and what Space does to a voice comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/pondle.h"
#include "format/time.h"
#include "sdk/models/Comment.h"
#include "sdk/models/CreateCommentRequest.h"
#include "sdk/models/Pondle.h"
#include "sdk/endpoint_table.h"

namespace talvoro::ui {

using sdk::models::Comment;

// ---- Words ----------------------------------------------------------------

// "Audio comment" for a voice comment, else the cleaned text (empty without one).
std::string commentText(Comment const& comment);

// The list's columns: 0 "Author", 1 "Comment" ("↳ Sam: " before a reply),
// 2 "Posted" (empty when the time does not parse), 3 "Reactions"; empty for
// any other column.
std::string commentCell(Comment const& comment, std::size_t column, format::TimePoint now);

// The status line: "No comments yet", "1 comment", "50 comments, more available".
std::string commentCountText(std::size_t rows, bool hasMore);

// How many comments the thread has as far as the view knows: all it lists
// once no older page is left; else the count it knew moved by `change`
// (comments added less those removed), never below what it lists.
std::int64_t threadCount(std::int64_t known, std::int64_t change, std::size_t listed, bool hasMore);

// Announced after an older page: the digits and " older comments" (also for 1).
std::string olderCommentsText(std::size_t added);

// "Sam commented: hi", or "Sam commented: an audio comment".
std::string commentedText(Comment const& comment);

// What the closed line says: "Comments are closed.", "Sign in to comment." or empty.
std::string closedText(bool commentsClosed, bool signedIn);

// "Recording. Control Shift R posts it, Escape discards it." ("Recording a
// reply. " while replying), with this platform's spoken record key.
std::string recordingPrompt(bool reply);

// ---- Requests ---------------------------------------------------------------

enum class CommentPage { First = 0, Older = 1, Reload = 2 };

// A page of 50: "cursor" only for an older page with a stored cursor, then "limit".
sdk::Call<sdk::models::ListCommentsResponse> commentsPageRequest(std::string const& pondleId, CommentPage page,
                                                                 std::optional<std::string> const& cursor);
// The newest 20, no cursor.
sdk::Call<sdk::models::ListCommentsResponse> newestCommentsRequest(std::string const& pondleId);

// A text comment, or a reply when `parent` is set.
sdk::models::CreateCommentRequest textCommentBody(std::string text, std::optional<std::string> parent);
// A voice comment, or a voice reply when `parent` is set.
sdk::models::CreateCommentRequest audioCommentBody(std::string audioFileId, std::optional<std::string> parent);

// ---- Rows -------------------------------------------------------------------

// Stores a page answered newest first: the items reversed replace the rows,
// or for an older page go in front of them. Returns how many rows were added.
std::size_t mergePage(std::vector<Comment>& rows, CommentPage page, std::vector<Comment> items);

// The row to select after a page: the newest for a first page, the newest
// for the other pages only when nothing is selected; none when there are no rows.
std::optional<std::size_t> selectionAfterPage(CommentPage page, std::size_t rows,
                                              std::optional<std::size_t> selected);

// Appends each comment whose public id is not listed yet (nor earlier in the
// same batch), in order; returns the ones added.
std::vector<Comment> appendNew(std::vector<Comment>& rows, std::vector<Comment> const& comments);

// Removes every row with that public id; true when one went.
bool removeComment(std::vector<Comment>& rows, std::string const& commentId);

// Replaces every row with the comment's public id by it.
void replaceComment(std::vector<Comment>& rows, Comment const& comment);

// Whether a newly arrived comment is announced: not the signed-in user's own.
bool announceArrival(Comment const& comment, std::string const& userId);

// ---- Events -----------------------------------------------------------------

enum class ThreadRealtimeAction { None, FetchNewest, Reload };

// What an event of the realtime service does to the thread of `pondleId`.
// A "pondle_public_id" that is missing or not a string belongs to no thread.
ThreadRealtimeAction realtimeAction(std::string const& type, nlohmann::json const& data, std::string const& pondleId);

// ---- Writing ----------------------------------------------------------------

enum class SendCheck { Go, Silent, Wait };
// Sending does nothing while recording, and waits for an outstanding post.
SendCheck sendCheck(bool recording, bool posting);

enum class RecordStep { Refuse, Stop, Start, Resend };
struct RecordDecision {
  RecordStep step = RecordStep::Refuse;
  std::string text;  // what a refusal says
};
// The record key: closed comments and signing in first, then a running
// recording stops, then an outstanding post makes it wait, then a kept clip
// (one whose upload or post failed) is sent again.
RecordDecision recordDecision(bool commentsClosed, bool signedIn, bool recording, bool posting, bool kept);

// A voice comment that did not go: the failure and how to send the kept
// recording again or drop it.
std::string audioNotPostedText(std::string const& message, bool kept);

// Why a reply cannot start, or none.
std::optional<std::string> replyRefusal(bool commentsClosed, bool signedIn);

// A recording shorter than a second is not posted.
bool tooShortToPost(double seconds);

// Escape, or writing that closes, drops a running recording or a kept one;
// not a clip on its way, whose answer decides whether it is kept.
bool discardable(bool recording, bool kept, bool posting);

// Whether a posted comment ends the reply being written: only a reply to the
// comment still replied to, as another may have been chosen while it posted.
bool replyEnds(std::optional<std::string> const& replyingTo, std::optional<std::string> const& postedParent);

// ---- Actions ----------------------------------------------------------------

// The signed-in user deletes their own comments, every comment on their own
// pondles, and every comment when they manage the pondle's bubble.
bool canDelete(std::string const& userId, Comment const& comment, std::string const& pondleAuthorId, bool moderator);

enum class CommentAction {
  Reply,
  StopAndPost,
  AudioReply,
  PlayPause,
  SaveAudio,
  React,
  ViewProfile,
  CopyText,
  Links,
  GoToParent,
  Delete,
  Report,
};

struct CommentMenuState {
  bool signedIn = false;
  std::string userId;
  bool writable = false;    // comments open and signed in
  bool recording = false;   // a voice comment is being recorded
  bool playingThis = false; // this comment's audio is playing in the thread's player
  bool reactionTypes = false;
  bool deletable = false;
};

struct CommentMenuItem {
  CommentAction action;
  std::string label;     // with its mnemonic; empty for the link items, which bring their own
  std::string shortcut;  // shown after a tab; empty for none
  friend bool operator==(CommentMenuItem const&, CommentMenuItem const&) = default;
};

// The actions menu of one comment, in order.
std::vector<CommentMenuItem> commentMenu(Comment const& comment, CommentMenuState const& state);

enum class AudioStep { Pause, Resume, Fetch };
// Space on a voice comment: pause it while it plays, resume it when paused
// or finished, otherwise fetch its address and play it.
AudioStep audioStep(bool holdsThisComment, format::PlayState state);

// "Sam: audio comment", the label of a voice comment in the player bar.
std::string audioClipLabel(Comment const& comment);

}  // namespace talvoro::ui
