#pragma once
// Rows of conversations, messages and group invitations, and the spoken
// announcement of an arriving message.

#include <optional>
#include <string>

#include "format/notice_merge.h"
#include "format/time.h"
#include "sdk/models/ConversationListItem.h"
#include "sdk/models/Message.h"
#include "sdk/models/MyGroupInvitation.h"
#include "sdk/models/Profile.h"

namespace talvoro::format {

// True for "always" or a readable time after `now`.
bool isMuted(const std::optional<std::string>& mutedUntil, TimePoint now);

// The cleaned display name, else the handle, else "Anonymous User".
std::string senderName(const sdk::models::Profile& profile);

// The cleaned title, or "Conversation".
std::string conversationTitle(const std::string& title);

// "Book club (3 unread)".
std::string conversationName(const sdk::models::ConversationListItem& item);

// "owl42: see you at eight", "No messages yet".
std::string conversationPreview(const sdk::models::ConversationListItem& item);

// Time of the last message, or empty.
std::string conversationTime(const sdk::models::ConversationListItem& item, TimePoint now);

// "Book club (3 unread), owl42: see you at eight, 14:05, muted".
std::string conversationLabel(const sdk::models::ConversationListItem& item, TimePoint now);

bool isSystemLine(const sdk::models::Message& message);

// The message's own text: a system line, "Audio message" or the text.
std::string messageText(const sdk::models::Message& message);

// "owl42, see you at eight, Yesterday"; `revealed` shows a blocked sender's message.
std::string messageLabel(const sdk::models::Message& message, TimePoint now, bool revealed);

// "owl42: see you at eight", announced when the message arrives.
std::string messageArrival(const sdk::models::Message& message);

// The arrival as a notice to merge with others: its text, and its sender
// unless it is a system line or from someone the user blocked.
SpokenNotice messageNotice(const sdk::models::Message& message);

// "Book club, invited by owl42".
std::string invitationLabel(const sdk::models::MyGroupInvitation& invitation);

}  // namespace talvoro::format
