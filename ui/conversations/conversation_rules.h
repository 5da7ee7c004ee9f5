// What the Messages tab and a conversation page decide, without widgets:
// merging pages, when to page, what keys do, the cells, count and status
// lines, the message menu, the send and record guards, titles, read marks,
// the voice player's step, the game button and the realtime reactions.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "format/time.h"
#include "games/records.h"
#include "sdk/endpoints.h"
#include "sdk/models/ConversationDetail.h"
#include "sdk/models/ConversationListItem.h"
#include "sdk/models/ConversationParticipant.h"
#include "sdk/models/Message.h"
#include "ui/comments/comment_rules.h"

namespace talvoro::ui {

inline constexpr std::int64_t kConversationPageSize = 25;
inline constexpr std::int64_t kMessagePageSize = 25;

// ---- Requests without a builder of their own ----

// GET /conversations/invitations.
sdk::Call<sdk::models::MyGroupInvitationsResponse> invitationsRequest();
// POST /conversations asking for the direct conversation with one person:
// {"participant_ids":[id],"type":"direct"}.
sdk::Call<sdk::models::CreateConversationResponse> directConversationRequest(std::string const& userId);

// ---- The conversation list ----

// A first page replaces the rows; a next page appends the conversations not
// listed yet (a listed one keeps its old row). Returns how many were added.
std::size_t mergeConversationPage(std::vector<sdk::models::ConversationListItem>& rows,
                                  std::vector<sdk::models::ConversationListItem> page, bool first);
// The query of a first page (no cursor) or a next page (the stored cursor).
sdk::endpoints::Conversations::ListConversationsQuery conversationPageQuery(bool first,
                                                                            std::optional<std::string> const& cursor);
// Moving onto the last row asks for the next page while there is more and
// nothing loads.
bool wantsNextConversations(std::size_t row, std::size_t rows, bool hasMore, bool loading);
// Delete with no modifier on a selected row archives it.
bool isArchiveKey(int keyCode, int modifiers, bool rowSelected);
// "25 conversations, more available"; "No conversations yet. …".
std::string conversationCountLine(std::size_t rows, bool hasMore);
// The list's cells: name (", muted" while muted), last message, time.
std::string conversationCell(sdk::models::ConversationListItem const& item, std::size_t column, format::TimePoint now);

// What a realtime event does to the conversation list.
struct ListReaction {
  bool reloadFirst = false;
  bool reloadInvitations = false;
};
ListReaction conversationListReaction(std::string const& type);

// ---- A conversation's messages ----

enum class MessagePage { First = 0, Older = 1, Newest = 2 };

// The loaded messages, oldest first; older pages go in front without moving
// the messages held.
using MessageStore = std::deque<sdk::models::Message>;

sdk::endpoints::Messages::ListMessagesQuery messagePageQuery(MessagePage page,
                                                             std::optional<std::string> const& cursor);
// Puts a page (newest first, as the service sends it) into `messages`
// (oldest first): First and Newest replace, Older goes in front without the
// messages already held. Returns how many messages the list grew by.
std::ptrdiff_t mergeMessagePage(MessageStore& messages,
                                std::vector<sdk::models::Message> page, MessagePage kind);
// Appends the messages whose id is not held yet, in order; returns them.
std::vector<sdk::models::Message> appendNewMessages(MessageStore& messages,
                                                    std::vector<sdk::models::Message> const& incoming);
// Whether the selection follows new messages to the new last row: only when
// it was on the last row, and not when the list has the focus and the
// arrival is spoken (the screen reader would read the new row too, so the
// message would be heard twice).
bool selectionFollowsNewMessages(bool wasOnLastRow, bool listFocused, bool arrivalSpoken);
// Removes every message with that id; whether any went.
bool removeMessage(MessageStore& messages, std::int64_t id);
// Selecting the top row asks for the page before while there is more and
// nothing loads.
bool wantsOlderMessages(std::size_t row, bool hasMore, bool loading);
// "25 messages, more available"; "No messages yet".
std::string messageCountLine(std::size_t messages, bool hasMore);
// "25 older messages" when the list grew; empty otherwise.
std::string olderMessagesLine(std::ptrdiff_t grew);

bool isHidden(sdk::models::Message const& message, std::set<std::int64_t> const& revealed);
// The three cells: from, message, time.
std::string messageCell(sdk::models::Message const& message, std::size_t column, bool hidden, format::TimePoint now);
// Whose avatar a row shows: none (blank) for the user's own messages and
// system lines; a letter only for a blocked sender.
enum class RowFace { Blank, Letter, Photo };
RowFace messageFace(sdk::models::Message const& message, std::string const& me);

// Whether the message is the user's: a sender id that is not empty and
// equals the signed-in user's.
bool isOwn(sdk::models::Message const& message, std::string const& me);

// ---- Keys ----

enum class ListKey { None, Reveal, Reply, ToggleAudio, Delete };
// Return (activation) on a row.
ListKey messageActivation(sdk::models::Message const& message, bool hidden);
// A key on the message list with the selected message, if any.
ListKey messageListKey(int keyCode, int modifiers, sdk::models::Message const* selected, bool hidden,
                       std::string const& me);
// Return, keypad Enter and Ctrl+Return send; Shift or Alt with them go to the box.
bool composerSends(int keyCode, int modifiers);
enum class PageKey { None, ToggleRecording, DiscardRecording, CancelReply, Info };
// The composer's hook (`inComposer`) sees a key before the page's.
PageKey pageKey(int keyCode, int modifiers, bool inComposer, bool replying, bool recording);

// ---- The message menu ----

enum class MessageAction { Show, PlayPause, SaveAudio, Reply, Jump, Profile, Copy, Links, Report, Delete };
struct MessageMenuItem {
  MessageAction action;
  std::string label;     // with its mnemonic
  std::string shortcut;  // shown after a tab; empty for none
};
struct MessageMenuState {
  bool own = false;
  bool hidden = false;
  bool canSend = false;
  bool playing = false;  // this message's audio plays on the page
};
std::vector<MessageMenuItem> messageMenu(sdk::models::Message const& message, MessageMenuState const& state);
enum class PageAction { Record, StartGame, Info };
struct PageMenuItem {
  PageAction action;
  std::string label;
  std::string shortcut;
};
std::vector<PageMenuItem> pageMenu(bool canSend, bool recording);
// "Voice message 2026-12-17", or "Voice message" for an unreadable time.
std::string savedAudioName(sdk::models::Message const& message);

// ---- Sending ----

enum class SendGuard { Go, Silent, Busy, Empty };
// Recording: nothing at all; sending: "Wait…"; blank text: "Write something first".
SendGuard sendGuard(bool recording, bool sending, std::string const& takenText);
std::string sendGuardText(SendGuard guard);
// "Replying to Ana: see you" with the preview cut at 80 characters.
std::string replyingLine(sdk::models::Message const& message);
// The send answer ends the pending reply only when it answered that message.
bool sendEndsReply(std::optional<std::int64_t> sentParent, std::optional<std::int64_t> pendingReply);

// ---- Who may write, titles ----

bool canSend(bool signedIn, bool removed, std::optional<sdk::models::ConversationDetail> const& detail);
// Empty when the user can send.
std::string cannotSendReason(bool signedIn, bool removed, std::optional<sdk::models::ConversationDetail> const& detail);
std::string participantName(sdk::models::ConversationParticipant const& participant);
// A group's cleaned name or "Group chat"; a direct one's other person (the
// last one listed); empty when nothing names it.
std::string detailTitle(sdk::models::ConversationDetail const& detail, std::string const& me);
// The title of a direct conversation opened with `userId`: that person's
// name, else "Conversation".
std::string directTitle(sdk::models::ConversationDetail const& detail, std::string const& userId);

// ---- Read marks ----

// The id to mark read up to, or none when nothing new from someone else is
// loaded since `lastMarked` (-1 before the first mark).
std::optional<std::int64_t> readMarkTarget(MessageStore const& messages, std::string const& me,
                                           std::int64_t lastMarked);

// ---- Voice messages ----

enum class VoiceStep { Refuse, Busy, Start, TooShort, Send };
VoiceStep voiceStep(bool canSend, bool recording, bool sending, double recordedSeconds);
// "Recording. Control Shift R sends it, Escape discards it."
std::string recordingStarted();
// Space on a voice message takes the step of a voice comment (audioStep).

// ---- The game button ----

// "Snakes && Ladders, not started yet. Open the table" (ampersands doubled);
// none hides the button.
std::optional<std::string> gameButtonLabel(std::optional<games::TableSummary> const& table, bool yourTurn);
// "Ana opened a Chess table." for a table someone else opened since the
// page first showed its game; empty otherwise.
std::string gameOpenedLine(bool first, std::optional<games::TableSummary> const& table, std::string const& shownId,
                           std::string const& me);
// What "Start a game…" does: a table in the lobby or in play is opened (with
// "This conversation already has a Chess table."); otherwise a new game is
// started, asking when to play only in a group whose detail has arrived.
struct GameStart {
  bool openExisting = false;
  std::string line;  // spoken before the existing table opens
  bool askPace = false;
};
GameStart gameStart(std::optional<games::TableSummary> const& table,
                    std::optional<sdk::models::ConversationDetail> const& detail);

// ---- Realtime events on a page ----

enum class PageEvent { Ignore, NewMessage, Deleted, Updated, Removed };
struct PageEventAction {
  PageEvent kind = PageEvent::Ignore;
  std::int64_t messageId = 0;  // of a deletion
};
// Data that is no object, or of another conversation, is ignored; integers
// read 0 when they are no numbers and fractions are cut toward zero.
PageEventAction pageEventAction(std::string const& type, nlohmann::json const& data, std::int64_t conversationId);
// The message a "message.new" event carries; none when absent or unreadable
// (`error` then holds the reader's text, when there was one).
std::optional<sdk::models::Message> messageOfEvent(nlohmann::json const& data, std::string* error = nullptr);

// The modifier keys held in `modifiers` (wxMOD_* bits) that change what a key
// press means: Ctrl, Shift, Alt, Meta and the raw Control key.
int heldModifiers(int modifiers);

}  // namespace talvoro::ui
