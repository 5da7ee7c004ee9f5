/*
 * Holds the decisions behind the conversation list and the conversation page as functions without
 * widgets: which page to request, how an answer joins the rows held, what a cell or menu says, and
 * what a key or realtime event leads to. The views pass in their state and carry out the value
 * that comes back. Conversation rows keep the order they arrive in, while messages are requested
 * newest first and stored oldest first, so row 0 is the oldest message and older pages go in
 * front. Message ids serve to spot repeats and to decide how far a conversation has been read.
 */
#include "ui/conversations/conversation_rules.h"

#include <wx/defs.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <nlohmann/json.hpp>

#include "format/conversation.h"
#include "format/shortcuts.h"
#include "format/text.h"
#include "realtime/event_fields.h"
#include "realtime/event_types.h"

namespace talvoro::ui {

using sdk::models::ConversationDetail;
using sdk::models::ConversationListItem;
using sdk::models::Message;

namespace {

template <typename Rows, typename Row, typename Id>
bool holds(Rows const& rows, Id id, Id Row::*field) {
  // A linear search on the field that `field` points to, so the same helper serves conversations
  // and messages.
  return std::any_of(rows.begin(), rows.end(), [&](Row const& r) { return r.*field == id; });
}

// The text without U+FFFC and U+FFFD; blanks stay.
std::string withoutReplacementMarks(std::string text) {
  for (char const* mark : {"\xEF\xBF\xBC", "\xEF\xBF\xBD"}) {
    // Both marks take three bytes in UTF-8. After an erase the search resumes at the same index,
    // where the following text has moved, so two marks in a row both go.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) text.erase(at, 3);
  }
  return text;
}

// The first `limit` characters of UTF-8 text and "…", or the text whole.
std::string cutAt(std::string const& text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and aren't counted, so the cut never splits
    // one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Cuts only when one more character begins. With a limit of 3, "abcd" reaches its fourth
    // character with the count at 3 and becomes "abc…", while "abc" ends first and stays whole.
    if (characters == limit) return text.substr(0, i) + "\xE2\x80\xA6";
    ++characters;
  }
  return text;
}

bool noModifier(int modifiers) { return heldModifiers(modifiers) == 0; }

}  // namespace

int heldModifiers(int modifiers) {
  // Keeps just the modifier bits, so anything else in the value can't make a plain key look
  // modified. On macOS raw Control is the physical Control key and differs from wxMOD_CONTROL,
  // which is Command; elsewhere the two are the same.
  return modifiers & (wxMOD_CONTROL | wxMOD_SHIFT | wxMOD_ALT | wxMOD_META | wxMOD_RAW_CONTROL);
}

sdk::Call<sdk::models::MyGroupInvitationsResponse> invitationsRequest() { return sdk::endpoints::myGroupInvitations(); }

sdk::Call<sdk::models::CreateConversationResponse> directConversationRequest(std::string const& userId) {
  sdk::models::CreateConversationRequest body;
  body.participant_ids = {userId};
  body.type = "direct";
  return sdk::endpoints::createConversation(body);
}

std::size_t mergeConversationPage(std::vector<ConversationListItem>& rows, std::vector<ConversationListItem> page,
                                  bool first) {
  // A first page is the new truth: it replaces the rows, including those loaded from later pages,
  // and its size is the result.
  if (first) {
    rows = std::move(page);
    return rows.size();
  }
  std::size_t added = 0;
  for (auto& item : page) {
    // The list can shift between two requests, so a later page may repeat a row. With rows 1, 2, 3
    // and a page of 3, 4, only 4 is added and the result is 1. The row already held keeps its
    // place and content.
    if (holds(rows, item.id, &ConversationListItem::id)) continue;
    rows.push_back(std::move(item));
    ++added;
  }
  return added;
}

sdk::endpoints::Conversations::ListConversationsQuery conversationPageQuery(bool first,
                                                                            std::optional<std::string> const& cursor) {
  sdk::endpoints::Conversations::ListConversationsQuery query;
  // A cursor left from earlier paging is ignored for the first page; with it, a reload would start
  // in the middle of the list.
  if (!first) query.cursor = cursor;
  query.limit = kConversationPageSize;
  return query;
}

bool wantsNextConversations(std::size_t row, std::size_t rows, bool hasMore, bool loading) {
  // Written as row + 1 because rows - 1 would wrap around for an empty list. With 20 rows, row 19
  // asks for more and row 18 doesn't.
  return row + 1 >= rows && hasMore && !loading;
}

bool isArchiveKey(int keyCode, int modifiers, bool rowSelected) {
  return keyCode == WXK_DELETE && noModifier(modifiers) && rowSelected;
}

std::string conversationCountLine(std::size_t rows, bool hasMore) {
  if (rows == 0) return "No conversations yet. Use Message on someone's profile to start one.";
  // The plural stays for one as well.
  return std::to_string(rows) + " conversations" + (hasMore ? ", more available" : "");
}

std::string conversationCell(ConversationListItem const& item, std::size_t column, format::TimePoint now) {
  switch (column) {
    case 0:
      return format::conversationName(item) + (format::isMuted(item.muted_until, now) ? ", muted" : "");
    case 1:
      return format::conversationPreview(item);
    case 2:
      return format::conversationTime(item, now);
    default:
      return {};
  }
}

ListReaction conversationListReaction(std::string const& type) {
  // These change a row's preview, place or name, so the first page is fetched again. Removal
  // reloads the invitations too, an invitation event reloads nothing else, and an unlisted type
  // causes no reload.
  if (type == realtime::events::messageNew || type == realtime::events::messageRead ||
      type == realtime::events::messageDelete || type == realtime::events::conversationUpdated)
    return {.reloadFirst = true};
  if (type == realtime::events::conversationRemoved) return {.reloadFirst = true, .reloadInvitations = true};
  if (type == realtime::events::conversationInvitations) return {.reloadInvitations = true};
  return {};
}

sdk::endpoints::Messages::ListMessagesQuery messagePageQuery(MessagePage page, std::optional<std::string> const& cursor) {
  sdk::endpoints::Messages::ListMessagesQuery query;
  if (page == MessagePage::Older) query.cursor = cursor;
  query.limit = kMessagePageSize;
  // mergeMessagePage relies on this order when it reverses a page.
  query.sort = "newest";
  return query;
}

std::ptrdiff_t mergeMessagePage(MessageStore& messages, std::vector<Message> page, MessagePage kind) {
  // The result is the growth of the store, and it can be negative: a newest page of 30 that
  // replaces 50 held messages gives -20. That is why it is signed.
  auto const before = static_cast<std::ptrdiff_t>(messages.size());
  std::reverse(page.begin(), page.end());
  // A page that isn't Older replaces what is held, so older messages loaded before are dropped and
  // have to be paged in again.
  if (kind != MessagePage::Older) {
    messages.assign(std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    return static_cast<std::ptrdiff_t>(messages.size()) - before;
  }
  // A page holds a few messages: each held id is checked against them, with
  // nothing allocated per held message.
  std::vector<std::int64_t> incoming;
  for (auto const& m : page) incoming.push_back(m.id);
  std::vector<std::int64_t> repeated;
  for (auto const& m : messages)
    if (std::find(incoming.begin(), incoming.end(), m.id) != incoming.end()) repeated.push_back(m.id);
  // Repeats are taken out of the page, not the store. With 5, 6, 7 held, a page of 5, 4, 3 is
  // reversed to 3, 4, 5, loses 5, and goes in front to give 3 to 7; the result is 2, which tells
  // the view how far its rows moved down.
  if (!repeated.empty())
    std::erase_if(page, [&](Message const& m) {
      return std::find(repeated.begin(), repeated.end(), m.id) != repeated.end();
    });
  messages.insert(messages.begin(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
  return static_cast<std::ptrdiff_t>(messages.size()) - before;
}

bool selectionFollowsNewMessages(bool wasOnLastRow, bool listFocused, bool arrivalSpoken) {
  // A reader on the last row follows the conversation. The exception is a focused list whose
  // arrival was already spoken: moving the selection there would make a screen reader read the
  // same message again.
  return wasOnLastRow && !(listFocused && arrivalSpoken);
}

std::vector<Message> appendNewMessages(MessageStore& messages, std::vector<Message> const& incoming) {
  std::vector<Message> added;
  for (auto const& m : incoming) {
    // The same message can come by more than one route, such as an event and a fetch. The held
    // copy stays as it is and the message is left out of the result, so a caller that announces
    // the result won't repeat it.
    if (holds(messages, m.id, &Message::id)) continue;
    messages.push_back(m);
    added.push_back(m);
  }
  return added;
}

bool removeMessage(MessageStore& messages, std::int64_t id) {
  // False means that no message with this id was held.
  return std::erase_if(messages, [id](Message const& m) { return m.id == id; }) > 0;
}

bool wantsOlderMessages(std::size_t row, bool hasMore, bool loading) { return row == 0 && hasMore && !loading; }

std::string messageCountLine(std::size_t messages, bool hasMore) {
  if (messages == 0) return "No messages yet";
  return format::speakCount(static_cast<std::int64_t>(messages), "message") + (hasMore ? ", more available" : "");
}

std::string olderMessagesLine(std::ptrdiff_t grew) {
  return grew > 0 ? std::to_string(grew) + " older messages" : std::string();
}

bool isHidden(Message const& message, std::set<std::int64_t> const& revealed) {
  // Revealing goes by message id, so showing one message leaves the sender's others hidden.
  return message.from_blocked && revealed.count(message.id) == 0;
}

std::string messageCell(Message const& message, std::size_t column, bool hidden, format::TimePoint now) {
  bool const system = format::isSystemLine(message);
  switch (column) {
    case 0:
      return hidden || system ? std::string() : format::senderName(message.sender);
    case 1: {
      // Tested before anything is read from the message, so a hidden row gives away neither its
      // text nor whom it replies to; the sender column is blank as well.
      if (hidden) return "Message from someone you blocked";
      std::string text = format::messageText(message);
      if (system) return text;
      if (message.content.type == "audio" && message.content.duration_seconds)
        text += " (" + format::playbackTime(static_cast<double>(*message.content.duration_seconds)) + ")";
      // Put in front last, so the order is the reply, the text, then the duration of a voice
      // message.
      if (message.replied_to) text = "Reply to " + format::senderName(message.replied_to->author) + ". " + text;
      return text;
    }
    case 2: {
      // A time that can't be read leaves the cell blank.
      auto const when = format::parseTimestamp(message.created_at);
      return when ? format::messageTime(*when, now) : std::string();
    }
    default:
      return {};
  }
}

RowFace messageFace(Message const& message, std::string const& me) {
  // The reader's own messages and system lines have no face. Someone blocked gets a letter, so
  // their photo isn't shown even after the message is revealed.
  if (message.sender.id == me || format::isSystemLine(message)) return RowFace::Blank;
  return message.from_blocked ? RowFace::Letter : RowFace::Photo;
}

// When signed out `me` is empty, and without the first test a message lacking a sender id would
// then count as the reader's own.
bool isOwn(Message const& message, std::string const& me) { return !message.sender.id.empty() && message.sender.id == me; }

ListKey messageActivation(Message const& message, bool hidden) {
  // Comes first, so activating a hidden message reveals it rather than starting a reply to
  // something unread.
  if (hidden) return ListKey::Reveal;
  if (format::isSystemLine(message)) return ListKey::None;
  return ListKey::Reply;
}

ListKey messageListKey(int keyCode, int modifiers, Message const* selected, bool hidden, std::string const& me) {
  if (selected == nullptr || !noModifier(modifiers)) return ListKey::None;
  // Space does nothing on a hidden voice message: it has to be revealed before it can be played.
  if (keyCode == WXK_SPACE && selected->content.type == "audio" && !hidden) return ListKey::ToggleAudio;
  if (keyCode == WXK_DELETE && isOwn(*selected, me)) return ListKey::Delete;
  return ListKey::None;
}

bool composerSends(int keyCode, int modifiers) {
  if (keyCode != WXK_RETURN && keyCode != WXK_NUMPAD_ENTER) return false;
  // Control stands for both Command and Control here: it sends. Shift, Alt
  // and Super (the toolkit's Meta) leave the key to the text box.
  return (modifiers & (wxMOD_SHIFT | wxMOD_ALT | wxMOD_META)) == 0;
}

PageKey pageKey(int keyCode, int modifiers, bool inComposer, bool replying, bool recording) {
  if (keyCode == WXK_ESCAPE && noModifier(modifiers)) {
    // A recording takes precedence over a reply. With both under way in the composer, the first
    // Escape discards the recording and the next one cancels the reply.
    if (inComposer && replying && !recording) return PageKey::CancelReply;
    if (recording) return PageKey::DiscardRecording;
    return PageKey::None;
  }
  // Past Escape, keys typed in the composer belong to the text box.
  if (inComposer) return PageKey::None;
  // The modifiers are compared exactly, so adding Alt to the shortcut makes it a different key.
  if (keyCode == 'R' && modifiers == (wxMOD_CONTROL | wxMOD_SHIFT)) return PageKey::ToggleRecording;
  if (keyCode == 'I' && modifiers == wxMOD_CONTROL) return PageKey::Info;
  return PageKey::None;
}

std::vector<MessageMenuItem> messageMenu(Message const& message, MessageMenuState const& state) {
  // A hidden message offers nothing else, and so its menu doesn't name the sender.
  if (state.hidden) return {{MessageAction::Show, "&Show message", "Enter"}};
  bool const audio = message.content.type == "audio";
  std::vector<MessageMenuItem> items;
  if (audio) items.push_back({MessageAction::PlayPause, state.playing ? "&Pause" : "&Play", "Space"});
  if (audio && state.own) items.push_back({MessageAction::SaveAudio, "&Save audio\xE2\x80\xA6", ""});
  if (state.canSend) items.push_back({MessageAction::Reply, "&Reply", "Enter"});
  if (message.replied_to) items.push_back({MessageAction::Jump, "&Jump to original message", ""});
  // A name such as "A&B" would otherwise turn its ampersand into an access key; the one in
  // "pro&file" is meant as such and stays.
  items.push_back(
      {MessageAction::Profile, "View " + format::escapeAmpersands(format::senderName(message.sender)) + "'s pro&file", ""});
  if (!audio) {
    items.push_back({MessageAction::Copy, "&Copy message", ""});
    items.push_back({MessageAction::Links, "", ""});
  }
  if (!state.own) items.push_back({MessageAction::Report, "Repor&t message\xE2\x80\xA6", ""});
  if (state.own) items.push_back({MessageAction::Delete, "&Delete message\xE2\x80\xA6", "Delete"});
  return items;
}

std::vector<PageMenuItem> pageMenu(bool canSend, bool recording) {
  std::vector<PageMenuItem> items;
  // Recording and games post to the conversation, so they go away when sending isn't possible. The
  // info entry remains.
  if (canSend) {
    items.push_back({PageAction::Record, recording ? "Stop and send the &voice message" : "Record a &voice message",
                     "Ctrl+Shift+R"});
    items.push_back({PageAction::StartGame, "Start a &game\xE2\x80\xA6", ""});
  }
  items.push_back({PageAction::Info, "Conversation &info\xE2\x80\xA6", "Ctrl+I"});
  return items;
}

std::string savedAudioName(Message const& message) {
  auto const when = format::parseTimestamp(message.created_at);
  return when ? "Voice message " + format::localDate(*when) : "Voice message";
}

SendGuard sendGuard(bool recording, bool sending, std::string const& takenText) {
  // Recording is tested first and has no line in sendGuardText, so nothing is said over the
  // microphone. Only then come a running send and an empty text; a text of blanks counts as text
  // here, so trimming is up to the caller.
  if (recording) return SendGuard::Silent;
  if (sending) return SendGuard::Busy;
  if (takenText.empty()) return SendGuard::Empty;
  return SendGuard::Go;
}

std::string sendGuardText(SendGuard guard) {
  switch (guard) {
    case SendGuard::Busy:
      return "Wait for the last message to send";
    case SendGuard::Empty:
      return "Write something first";
    default:
      return {};
  }
}

std::string replyingLine(Message const& message) {
  return "Replying to " + format::senderName(message.sender) + ": " + cutAt(format::messageText(message), 80);
}

bool sendEndsReply(std::optional<std::int64_t> sentParent, std::optional<std::int64_t> pendingReply) {
  // The reader may have chosen another message to answer while the send was under way. Sent with
  // parent 7 and now replying to 9, the new reply stays; a plain message ends no reply.
  return sentParent && pendingReply && *sentParent == *pendingReply;
}

bool canSend(bool signedIn, bool removed, std::optional<ConversationDetail> const& detail) {
  // Before the detail has loaded, sending is allowed; only a loaded detail can say that messaging
  // is blocked.
  return signedIn && !removed && (!detail || !detail->is_messaging_blocked);
}

std::string cannotSendReason(bool signedIn, bool removed, std::optional<ConversationDetail> const& detail) {
  // Asks the same rule first, so a reason is given exactly when sending is refused. Removal is
  // named before blocking, and being signed out is what remains.
  if (canSend(signedIn, removed, detail)) return {};
  if (removed) return "You're no longer in this group.";
  if (detail && detail->is_messaging_blocked)
    return "You can't reply to this conversation. Messaging has been restricted due to blocking.";
  return "Sign in to send messages.";
}

std::string participantName(sdk::models::ConversationParticipant const& participant) {
  if (participant.full_name) {
    std::string name = withoutReplacementMarks(*participant.full_name);
    // A name made of nothing but replacement marks is empty by now and gives way to the username.
    if (!name.empty()) return name;
  }
  return participant.username;
}

std::string detailTitle(ConversationDetail const& detail, std::string const& me) {
  if (detail.type == "group") {
    std::string name = detail.name ? format::cleanDisplayText(*detail.name) : std::string();
    return name.empty() ? "Group chat" : name;
  }
  std::string title;
  for (auto const& p : detail.participants)
    if (p.user_id != me) title = participantName(p);
  return title;
}

std::string directTitle(ConversationDetail const& detail, std::string const& userId) {
  std::string name;
  for (auto const& p : detail.participants)
    if (p.user_id == userId) name = participantName(p);
  return format::conversationTitle(name);
}

std::optional<std::int64_t> readMarkTarget(MessageStore const& messages, std::string const& me,
                                           std::int64_t lastMarked) {
  std::int64_t newest = 0;
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    // The reader's own messages need no read mark, so the search from the newest end passes over
    // them. If nobody else has written, `newest` stays 0.
    if (isOwn(*it, me)) continue;
    newest = it->id;
    break;
  }
  // Marks only move forward: with 40 marked, message 42 is returned, and with 42 marked nothing
  // is. A negative lastMarked means no mark yet and lets even 0 through.
  if (lastMarked >= 0 && newest <= lastMarked) return std::nullopt;
  return newest;
}

VoiceStep voiceStep(bool canSend, bool recording, bool sending, double recordedSeconds) {
  if (!canSend) return VoiceStep::Refuse;
  // Tested before `sending`, so a recording can be ended while another message is on its way. 0.6
  // seconds is too short, while exactly 1.0 is sent.
  if (recording) return recordedSeconds < 1.0 ? VoiceStep::TooShort : VoiceStep::Send;
  if (sending) return VoiceStep::Busy;
  return VoiceStep::Start;
}

std::string recordingStarted() {
  return "Recording. " + format::spokenShortcut("Ctrl+Shift+R", format::Platform::Other) +
         " sends it, Escape discards it.";
}

std::optional<std::string> gameButtonLabel(std::optional<games::TableSummary> const& table, bool yourTurn) {
  if (!table || table->status == "cancelled") return std::nullopt;
  std::string words;
  if (table->status == "lobby")
    words = "not started yet";
  else if (table->status == "finished")
    words = "over";
  else
    words = yourTurn ? "your turn" : "in play";
  // The whole line is escaped because the table's name goes into a button label, where an
  // ampersand would mark an access key.
  return format::escapeAmpersands(table->name + ", " + words + ". Open the table");
}

std::string gameOpenedLine(bool first, std::optional<games::TableSummary> const& table, std::string const& shownId,
                           std::string const& me) {
  // A table found on the first look was there before the reader came, and one already shown is old
  // news; neither is announced. The tests below also leave out ended tables and the reader's own.
  if (first || !table || table->publicId == shownId) return {};
  if (table->status != "lobby" && table->status != "active") return {};
  if (table->createdById == me) return {};
  return table->createdByName + " opened a " + table->name + " table.";
}

GameStart gameStart(std::optional<games::TableSummary> const& table, std::optional<ConversationDetail> const& detail) {
  if (table && (table->status == "lobby" || table->status == "active"))
    return {.openExisting = true, .line = "This conversation already has a " + table->name + " table.", .askPace = false};
  // The pace is a question for groups. While the detail is missing the kind isn't known, and it
  // isn't asked.
  return {.openExisting = false, .line = {}, .askPace = detail && detail->type == "group"};
}

PageEventAction pageEventAction(std::string const& type, nlohmann::json const& data, std::int64_t conversationId) {
  if (!data.is_object()) return {};
  // An event without an id reads as 0 and is ignored on an ordinary conversation's page.
  if (realtime::intMember(data, "conversation_id", 0) != conversationId) return {};
  if (type == realtime::events::messageNew) return {PageEvent::NewMessage};
  if (type == realtime::events::messageDelete) return {PageEvent::Deleted, realtime::intMember(data, "message_id", 0)};
  if (type == realtime::events::conversationUpdated) return {PageEvent::Updated};
  if (type == realtime::events::conversationRemoved) return {PageEvent::Removed};
  return {};
}

std::optional<Message> messageOfEvent(nlohmann::json const& data, std::string* error) {
  if (!data.is_object()) return std::nullopt;
  auto const found = data.find("message");
  if (found == data.end() || !found->is_object()) return std::nullopt;
  try {
    // Conversion throws when a field is missing or has the wrong type. It is caught so that one
    // malformed event costs just its own message, with the reason put in `error`; the two earlier
    // exits leave `error` untouched.
    return found->get<Message>();
  } catch (std::exception const& e) {
    if (error != nullptr) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace talvoro::ui
