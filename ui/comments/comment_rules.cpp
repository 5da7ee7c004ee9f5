/*
 * Decides what a comment thread and its composer say, offer and request, and keeps the thread's
 * rows in order. The functions hold no state: callers pass in the flags, ids and rows, and get
 * back text, a request, a decision or changed rows. Rows run from oldest to newest, while fetched
 * pages arrive the other way round and are reversed on merging. Where several conditions hold at
 * once, the order of the tests decides which answer wins.
 */
#include "ui/comments/comment_rules.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "format/shortcuts.h"
#include "format/text.h"
#include "realtime/event_types.h"
#include "sdk/endpoints.h"

namespace talvoro::ui {

namespace {
bool isAudio(Comment const& comment) { return comment.content.type == "audio"; }
}  // namespace

std::string commentText(Comment const& comment) {
  if (isAudio(comment)) return "Audio comment";
  return format::cleanDisplayText(comment.content.text.value_or(""));
}

// Gives the text of one cell: author, comment, age or number of reactions. An unknown column or a
// time that cannot be parsed gives an empty cell.
std::string commentCell(Comment const& comment, std::size_t column, format::TimePoint now) {
  switch (column) {
    case 0:
      return format::authorName(comment.author);
    case 1:
      if (comment.replied_to) {
        // The name after the arrow is that of the person replied to; the writer of this comment is
        // in the first column.
        return "\xE2\x86\xB3 " + format::authorName(comment.replied_to->author) + ": " + commentText(comment);
      }
      return commentText(comment);
    case 2:
      if (auto const created = format::parseTimestamp(comment.created_at)) return format::relativeTime(*created, now);
      return {};
    case 3: {
      // The longest 64-bit number takes 19 digits, a sign and the closing null, 21 characters, so
      // 32 are enough.
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(format::reactionTotal(comment.reaction_counts)));
      return buffer;
    }
    default:
      return {};
  }
}

std::string commentCountText(std::size_t rows, bool hasMore) {
  if (rows == 0) return "No comments yet";
  std::string text = format::speakCount(static_cast<std::int64_t>(rows), "comment");
  if (hasMore) text += ", more available";
  return text;
}

// With every page loaded the listed rows are the exact count. Otherwise the known total is moved
// by the change but never falls below what is listed: 80 known, a change of 1 and 50 listed give
// 81, while 10 known, no change and 50 listed give 50.
std::int64_t threadCount(std::int64_t known, std::int64_t change, std::size_t listed, bool hasMore) {
  auto const rows = static_cast<std::int64_t>(listed);
  if (!hasMore) return rows;
  std::int64_t moved = 0;
  // A sum that does not fit is held at the largest value when growing and at zero when shrinking.
  if (__builtin_add_overflow(known, change, &moved)) moved = change > 0 ? INT64_MAX : 0;
  return std::max(moved, rows);
}

std::string olderCommentsText(std::size_t added) { return std::to_string(added) + " older comments"; }

std::string commentedText(Comment const& comment) {
  std::string const what =
      isAudio(comment) ? std::string("an audio comment") : format::cleanDisplayText(comment.content.text.value_or(""));
  return format::authorName(comment.author) + " commented: " + what;
}

// Closed comes before signed out, since signing in would not open a closed thread. The empty text
// means that writing is allowed.
std::string closedText(bool commentsClosed, bool signedIn) {
  if (commentsClosed) return "Comments are closed.";
  if (!signedIn) return "Sign in to comment.";
  return {};
}

std::string recordingPrompt(bool reply) {
  return std::string(reply ? "Recording a reply. " : "Recording. ") +
         format::spokenShortcut("ctrl+shift+r", format::Platform::Other) + " posts it, Escape discards it.";
}

sdk::Call<sdk::models::ListCommentsResponse> commentsPageRequest(std::string const& pondleId, CommentPage page,
                                                                 std::optional<std::string> const& cursor) {
  sdk::endpoints::Comments::ListCommentsQuery query;
  // Only an older page continues from the cursor; a first page ignores one that is passed in and
  // starts at the newest comments.
  if (page == CommentPage::Older) query.cursor = cursor;
  query.limit = 50;
  return sdk::endpoints::Comments::listComments(sdk::PondleId{pondleId}, query);
}

// A smaller request than a full page, for picking up new comments; appendNew can then leave out
// those already listed.
sdk::Call<sdk::models::ListCommentsResponse> newestCommentsRequest(std::string const& pondleId) {
  sdk::endpoints::Comments::ListCommentsQuery query;
  query.limit = 20;
  return sdk::endpoints::Comments::listComments(sdk::PondleId{pondleId}, query);
}

// The audio id stays unset, which is how postComment tells a text comment from a voice one.
// Without a parent the comment is not a reply.
sdk::models::CreateCommentRequest textCommentBody(std::string text, std::optional<std::string> parent) {
  sdk::models::CreateCommentRequest body;
  body.parent_comment_id = std::move(parent);
  body.text_content = std::move(text);
  return body;
}

sdk::models::CreateCommentRequest audioCommentBody(std::string audioFileId, std::optional<std::string> parent) {
  sdk::models::CreateCommentRequest body;
  body.audio_file_id = std::move(audioFileId);
  body.parent_comment_id = std::move(parent);
  return body;
}

// Pages come newest first. With rows 4, 5 and an older page 3, 2, 1, the page is reversed and put
// in front, giving 1, 2, 3, 4, 5 and the answer 3. A first page replaces the rows. Ids are not
// compared here.
std::size_t mergePage(std::vector<Comment>& rows, CommentPage page, std::vector<Comment> items) {
  std::reverse(items.begin(), items.end());
  std::size_t const before = rows.size();
  if (page == CommentPage::Older) {
    rows.insert(rows.begin(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  } else {
    rows = std::move(items);
  }
  // A first page can be shorter than the rows it replaces, and the unsigned subtraction would then
  // wrap to a huge number.
  return rows.size() > before ? rows.size() - before : 0;
}

std::optional<std::size_t> selectionAfterPage(CommentPage page, std::size_t rows,
                                              std::optional<std::size_t> selected) {
  if (rows == 0) return std::nullopt;
  // The last row is the newest comment, so 50 rows select index 49. A selection kept after an
  // older page is returned as given, without a shift for inserted rows, so it must already fit the
  // merged list.
  if (page == CommentPage::First || !selected) return rows - 1;
  return selected;
}

std::vector<Comment> appendNew(std::vector<Comment>& rows, std::vector<Comment> const& comments) {
  std::unordered_set<std::string> listed;
  for (auto const& row : rows) listed.insert(row.public_id);
  std::vector<Comment> added;
  for (auto const& comment : comments) {
    // Inserting and testing in one step also catches repeats within the new comments: rows a, b
    // and comments b, c, c add c once. Comments are appended in the order given.
    if (!listed.insert(comment.public_id).second) continue;
    rows.push_back(comment);
    added.push_back(comment);
  }
  return added;
}

// Tells whether a row was removed, so an id that is not listed gives false and changes nothing.
bool removeComment(std::vector<Comment>& rows, std::string const& commentId) {
  return std::erase_if(rows, [&](Comment const& row) { return row.public_id == commentId; }) > 0;
}

void replaceComment(std::vector<Comment>& rows, Comment const& comment) {
  for (auto& row : rows) {
    if (row.public_id == comment.public_id) row = comment;
  }
}

bool announceArrival(Comment const& comment, std::string const& userId) {
  // The user's own comment is not announced on arrival. With no user id there is no own comment to
  // recognise, so all are announced.
  return userId.empty() || comment.author.id != userId;
}

ThreadRealtimeAction realtimeAction(std::string const& type, nlohmann::json const& data, std::string const& pondleId) {
  if (pondleId.empty() || !data.is_object()) return ThreadRealtimeAction::None;
  auto const key = data.find("pondle_public_id");
  // The type is tested before the value is read, because get_ref throws when the value is not a
  // string. Events without a matching pondle id are ignored.
  if (key == data.end() || !key->is_string() || key->get_ref<std::string const&>() != pondleId) {
    return ThreadRealtimeAction::None;
  }
  if (type == realtime::events::commentNew) return ThreadRealtimeAction::FetchNewest;
  if (type == realtime::events::commentDelete) return ThreadRealtimeAction::Reload;
  return ThreadRealtimeAction::None;
}

SendCheck sendCheck(bool recording, bool posting) {
  // Recording is tested first, so sending during a recording gives no message even if a post were
  // also under way.
  if (recording) return SendCheck::Silent;
  if (posting) return SendCheck::Wait;
  return SendCheck::Go;
}

// Stopping comes before the posting test, so a running recording can be ended. Posting comes
// before the kept test, so a clip that is still being sent is not sent a second time.
RecordDecision recordDecision(bool commentsClosed, bool signedIn, bool recording, bool posting, bool kept) {
  if (commentsClosed) return {RecordStep::Refuse, "Comments are closed"};
  if (!signedIn) return {RecordStep::Refuse, "Sign in to comment"};
  if (recording) return {RecordStep::Stop, {}};
  if (posting) return {RecordStep::Refuse, "Wait for the last comment to post"};
  if (kept) return {RecordStep::Resend, {}};
  return {RecordStep::Start, {}};
}

std::string audioNotPostedText(std::string const& message, bool kept) {
  std::string const text = "Audio comment not posted: " + message;
  if (!kept) return text;
  // The server's message may lack closing punctuation, so the sentence is ended before the key
  // hint follows.
  return format::endSentence(text) + " " + format::spokenShortcut("ctrl+shift+r", format::Platform::Other) +
         " sends it again, Escape discards it.";
}

std::optional<std::string> replyRefusal(bool commentsClosed, bool signedIn) {
  if (commentsClosed) return "Comments are closed";
  if (!signedIn) return "Sign in to reply";
  return std::nullopt;
}

// Written as a negated comparison so that a length that is not a number also counts as too short.
bool tooShortToPost(double seconds) { return !(seconds >= 1.0); }

// A running recording can be dropped at any time, a kept one only while it is not being posted.
bool discardable(bool recording, bool kept, bool posting) { return recording || (kept && !posting); }

// Both ids must be present: with no reply chosen and a comment posted without a parent there is
// nothing to end, and the answer is false.
bool replyEnds(std::optional<std::string> const& replyingTo, std::optional<std::string> const& postedParent) {
  return replyingTo && postedParent && *replyingTo == *postedParent;
}

bool canDelete(std::string const& userId, Comment const& comment, std::string const& pondleAuthorId, bool moderator) {
  // Tested first, because an empty user id would otherwise match a comment or pondle whose author
  // id is empty.
  if (userId.empty()) return false;
  if (comment.author.id == userId) return true;
  if (pondleAuthorId == userId) return true;
  return moderator;
}

// Items are added in the order they are shown. The letters after the ampersands are access keys
// and have to differ within one menu; the two audio reply items share one because they are never
// listed together.
std::vector<CommentMenuItem> commentMenu(Comment const& comment, CommentMenuState const& state) {
  bool const audio = isAudio(comment);
  bool const own = !state.userId.empty() && comment.author.id == state.userId;
  std::vector<CommentMenuItem> items;
  // Reply is listed even when writing is closed; startReply then refuses with the reason.
  items.push_back({CommentAction::Reply, "&Reply", "Enter"});
  if (state.writable && state.recording) {
    items.push_back({CommentAction::StopAndPost, "Stop and post the a&udio comment", "Ctrl+Shift+R"});
  }
  if (state.writable && !state.recording) items.push_back({CommentAction::AudioReply, "A&udio reply", ""});
  if (audio) items.push_back({CommentAction::PlayPause, state.playingThis ? "&Pause" : "&Play", "Space"});
  if (audio && own) items.push_back({CommentAction::SaveAudio, "&Save audio\xE2\x80\xA6", ""});
  if (state.signedIn && state.reactionTypes) items.push_back({CommentAction::React, "Re&act", ""});
  items.push_back({CommentAction::ViewProfile, "&View profile", ""});
  if (!audio) {
    items.push_back({CommentAction::CopyText, "&Copy text", ""});
    // This item carries no label of its own, only the action that marks its place.
    items.push_back({CommentAction::Links, "", ""});
  }
  if (comment.parent_comment_public_id) {
    items.push_back({CommentAction::GoToParent, "&Go to the comment it replies to", ""});
  }
  if (state.deletable) items.push_back({CommentAction::Delete, "&Delete", ""});
  if (state.signedIn && !own) items.push_back({CommentAction::Report, "Repor&t\xE2\x80\xA6", ""});
  return items;
}

AudioStep audioStep(bool holdsThisComment, format::PlayState state) {
  if (holdsThisComment && state == format::PlayState::Playing) return AudioStep::Pause;
  // A finished clip is resumed like a paused one, without fetching it again. Another comment's
  // clip, or any other state, leads to a fetch.
  if (holdsThisComment && (state == format::PlayState::Paused || state == format::PlayState::Finished)) {
    return AudioStep::Resume;
  }
  return AudioStep::Fetch;
}

std::string audioClipLabel(Comment const& comment) { return format::authorName(comment.author) + ": audio comment"; }

}  // namespace talvoro::ui
