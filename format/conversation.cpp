/*
 * Words conversations, messages and invitations as single spoken lines. Each function picks the
 * first case that applies, in much the same order: system lines, then blocked senders, then audio,
 * then text. The blocked check has to come before any sender name or content is added, or the line
 * would give away what it hides. Texts are cleaned before they are tested for emptiness, so a name
 * or message that cleans to nothing gets the fallback.
 */
#include "format/conversation.h"

#include <initializer_list>

#include "format/text.h"

namespace talvoro::format {

namespace {

constexpr const char* kBlocked = "Message from someone you blocked";

std::string trimmed(const std::string& text) { return cleanDisplayText(text); }

std::string joined(std::initializer_list<std::string> parts) {
  return joinNonEmpty({parts.begin(), parts.size()}, ", ");
}

// A time that can't be parsed gives an empty part instead of an error.
std::string timeOf(const std::string& createdAt, TimePoint now) {
  const auto when = parseTimestamp(createdAt);
  return when ? messageTime(*when, now) : std::string{};
}

}  // namespace

// "always" has no end. Otherwise the mute holds while its end lies after `now`; an end equal to
// `now`, or one that can't be parsed, means not muted.
bool isMuted(const std::optional<std::string>& mutedUntil, TimePoint now) {
  if (!mutedUntil) return false;
  if (*mutedUntil == "always") return true;
  const auto until = parseTimestamp(*mutedUntil);
  return until && *until > now;
}

// Falls back from the full name to the username, then to a fixed name, so the result is never
// empty.
std::string senderName(const sdk::models::Profile& profile) {
  if (profile.full_name) {
    std::string name = trimmed(*profile.full_name);
    if (!name.empty()) return name;
  }
  if (!profile.username.empty()) return profile.username;
  return "Anonymous User";
}

std::string conversationTitle(const std::string& title) {
  std::string cleaned = trimmed(title);
  return cleaned.empty() ? "Conversation" : cleaned;
}

std::string conversationName(const sdk::models::ConversationListItem& item) {
  std::string name = conversationTitle(item.title);
  // Three unread in "Night Owls" gives "Night Owls (3 unread)"; 0 adds nothing.
  if (item.unread_count >= 1) name += " (" + std::to_string(item.unread_count) + " unread)";
  return name;
}

std::string conversationPreview(const sdk::models::ConversationListItem& item) {
  const auto& last = item.last_message;
  // An empty creation time marks a conversation without messages, so it's tested before any other
  // field of the last message.
  if (last.created_at.empty()) return "No messages yet";
  if (last.system_text) {
    std::string system = trimmed(*last.system_text);
    // A system text that cleans to nothing doesn't end the search; the later cases still apply.
    if (!system.empty()) return system;
  }
  if (last.from_blocked) return kBlocked;
  const std::string sender = trimmed(last.sender_display_name);
  if (last.kind == "audio") {
    if (!last.duration_seconds) return sender + ": voice message";
    return sender + ": voice message (" +
           spokenDuration(static_cast<double>(*last.duration_seconds)) + ")";
  }
  std::string preview = last.preview ? trimmed(*last.preview) : std::string{};
  if (preview.empty()) preview = "Message";
  return sender + ": " + preview;
}

std::string conversationTime(const sdk::models::ConversationListItem& item, TimePoint now) {
  if (item.last_message.created_at.empty()) return {};
  return timeOf(item.last_message.created_at, now);
}

std::string conversationLabel(const sdk::models::ConversationListItem& item, TimePoint now) {
  return joined({conversationName(item), conversationPreview(item), conversationTime(item, now),
                 isMuted(item.muted_until, now) ? std::string("muted") : std::string{}});
}

// Either field is enough, so a line with a type but no text is still a system line, and
// messageText then returns an empty text for it.
bool isSystemLine(const sdk::models::Message& message) {
  return !message.system.type.empty() || !message.system.text.empty();
}

std::string messageText(const sdk::models::Message& message) {
  if (isSystemLine(message)) return trimmed(message.system.text);
  if (message.content.type == "audio") return "Audio message";
  std::string text = message.content.text ? trimmed(*message.content.text) : std::string{};
  return text.empty() ? "Message" : text;
}

std::string messageLabel(const sdk::models::Message& message, TimePoint now, bool revealed) {
  const std::string time = timeOf(message.created_at, now);
  if (isSystemLine(message)) {
    // Closing dots and blanks are cut because the time follows after a comma: "Ann left." would
    // otherwise read "Ann left., " and the time.
    std::string text = trimmed(message.system.text);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    return joined({text, time});
  }
  // `revealed` lifts the hiding for this label only; messageArrival and conversationPreview take
  // no such flag.
  if (message.from_blocked && !revealed) return joined({kBlocked, time});

  std::string prefix;
  // The reply prefix ends in a full stop and stays outside the joined parts, as in "Reply to Ann.
  // Bob, hello" and the time.
  if (message.replied_to) prefix = "Reply to " + senderName(message.replied_to->author) + ". ";
  const std::string sender = senderName(message.sender);
  if (message.content.type == "audio") {
    std::string audio = "Audio message";
    // A duration of 0 is left out, as if it were unknown.
    if (message.content.duration_seconds && *message.content.duration_seconds > 0) {
      audio += " (" + playbackTime(static_cast<double>(*message.content.duration_seconds)) + ")";
    }
    return prefix + sender + ": " + joined({audio, time});
  }
  return prefix + joined({sender, messageText(message), time});
}

// Carries no time, unlike messageLabel.
std::string messageArrival(const sdk::models::Message& message) {
  if (isSystemLine(message)) return trimmed(message.system.text);
  if (message.from_blocked) return kBlocked;
  if (message.content.type == "audio") return senderName(message.sender) + " sent a voice message";
  return senderName(message.sender) + ": " + messageText(message);
}

SpokenNotice messageNotice(const sdk::models::Message& message) {
  SpokenNotice notice{NoticeKind::message, messageArrival(message), {}, {}};
  // For system lines, blocked senders and messages without a sender id, fromId and fromName stay
  // empty, so the notice names no one to act on.
  if (isSystemLine(message) || message.from_blocked || message.sender.id.empty()) return notice;
  notice.fromId = message.sender.id;
  notice.fromName = senderName(message.sender);
  return notice;
}

std::string invitationLabel(const sdk::models::MyGroupInvitation& invitation) {
  std::string name = invitation.name ? trimmed(*invitation.name) : std::string{};
  if (name.empty()) name = "Group chat";
  if (!invitation.invited_by) return name + ", invited";
  const auto& inviter = *invitation.invited_by;
  // The inviter's full name is preferred, and the username stands in when it is missing or cleans
  // to nothing.
  std::string by = inviter.full_name ? trimmed(*inviter.full_name) : std::string{};
  if (by.empty()) by = inviter.username;
  return name + ", invited by " + by;
}

}  // namespace talvoro::format
