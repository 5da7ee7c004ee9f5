#include "format/conversation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace talvoro::format {
namespace {

using sdk::models::ConversationListItem;
using sdk::models::Message;

class Conversations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  // 2025-03-05 16:00 in Berlin.
  const TimePoint now = *parseTimestamp("2025-03-05T15:00:00Z");
};

TEST_F(Conversations, IsMuted) {
  EXPECT_TRUE(isMuted("always", TimePoint{}));
  EXPECT_TRUE(isMuted("always", TimePoint::max()));
  EXPECT_FALSE(isMuted("Always", now));
  EXPECT_FALSE(isMuted("2025-03-05T10:00:00Z", now));
  EXPECT_TRUE(isMuted("2025-03-06T10:00:00Z", now));
  EXPECT_FALSE(isMuted(std::nullopt, now));
}

ConversationListItem item() {
  ConversationListItem c;
  c.title = " Book club ";
  c.unread_count = 3;
  c.last_message.created_at = "2025-03-05T13:05:00Z";  // 14:05 local
  c.last_message.sender_display_name = "owl42";
  c.last_message.kind = "text";
  c.last_message.preview = "see you at eight";
  c.muted_until = "always";
  return c;
}

TEST_F(Conversations, ListRows) {
  struct Case {
    const char* name;
    std::function<void(ConversationListItem&)> change;
    const char* row;
  };
  const Case cases[] = {
      {"whole row", [](ConversationListItem&) {},
       "Book club (3 unread), owl42: see you at eight, 14:05, muted"},
      {"no unread, blank title, not muted",
       [](ConversationListItem& c) {
         c.unread_count = 0;
         c.title = " \xEF\xBF\xBC";
         c.muted_until = "2025-03-01T00:00:00Z";
       },
       "Conversation, owl42: see you at eight, 14:05"},
      {"no messages yet",
       [](ConversationListItem& c) {
         c.last_message.created_at = "";
         c.last_message.system_text = "hello";
       },
       "Book club (3 unread), No messages yet, muted"},
      {"system text", [](ConversationListItem& c) { c.last_message.system_text = " owl42 joined "; },
       "Book club (3 unread), owl42 joined, 14:05, muted"},
      {"blocked",
       [](ConversationListItem& c) {
         c.last_message.system_text = "  ";
         c.last_message.from_blocked = true;
       },
       "Book club (3 unread), Message from someone you blocked, 14:05, muted"},
      {"voice without length", [](ConversationListItem& c) { c.last_message.kind = "audio"; },
       "Book club (3 unread), owl42: voice message, 14:05, muted"},
      {"voice of a minute",
       [](ConversationListItem& c) {
         c.last_message.kind = "audio";
         c.last_message.duration_seconds = 60;
       },
       "Book club (3 unread), owl42: voice message (1 minute), 14:05, muted"},
      {"voice of no length",
       [](ConversationListItem& c) {
         c.last_message.kind = "audio";
         c.last_message.duration_seconds = 0;
       },
       "Book club (3 unread), owl42: voice message (0 seconds), 14:05, muted"},
      {"blank preview, empty sender",
       [](ConversationListItem& c) {
         c.last_message.preview = " ";
         c.last_message.sender_display_name = "";
       },
       "Book club (3 unread), : Message, 14:05, muted"},
      {"unreadable time", [](ConversationListItem& c) { c.last_message.created_at = "later"; },
       "Book club (3 unread), owl42: see you at eight, muted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConversationListItem i = item();
    c.change(i);
    EXPECT_EQ(conversationLabel(i, now), c.row);
  }
}

Message message() {
  Message m;
  m.created_at = "2025-03-05T13:05:00Z";
  m.sender.username = "owl42";
  m.content.type = "text";
  m.content.text = " see you at eight ";
  return m;
}

TEST_F(Conversations, MessageRowsAndArrivals) {
  struct Case {
    const char* name;
    std::function<void(Message&)> change;
    bool revealed;
    const char* row;
    const char* arrival;
  };
  const Case cases[] = {
      {"text", [](Message&) {}, false, "owl42, see you at eight, 14:05", "owl42: see you at eight"},
      {"yesterday", [](Message& m) { m.created_at = "2025-03-04T20:00:00Z"; }, false,
       "owl42, see you at eight, Yesterday", "owl42: see you at eight"},
      {"blocked", [](Message& m) { m.from_blocked = true; }, false,
       "Message from someone you blocked, 14:05", "Message from someone you blocked"},
      {"blocked but revealed", [](Message& m) { m.from_blocked = true; }, true,
       "owl42, see you at eight, 14:05", "Message from someone you blocked"},
      {"system line from a blocked sender",
       [](Message& m) {
         m.from_blocked = true;
         m.system.type = "member_added";
         m.system.text = "Welcome. ";
       },
       false, "Welcome, 14:05", "Welcome."},
      {"system line with stops and blanks", [](Message& m) { m.system.text = "Done. ."; }, false,
       "Done, 14:05", "Done. ."},
      {"voice reply",
       [](Message& m) {
         m.content.type = "audio";
         m.content.duration_seconds = 42;
         m.replied_to = sdk::models::MessageRepliedTo{};
         m.replied_to->author.username = "finch";
       },
       false, "Reply to finch. owl42: Audio message (0:42), 14:05", "owl42 sent a voice message"},
      {"voice of no length",
       [](Message& m) {
         m.content.type = "audio";
         m.content.duration_seconds = 0;
       },
       false, "owl42: Audio message, 14:05", "owl42 sent a voice message"},
      {"empty text, nameless sender",
       [](Message& m) {
         m.content.text.reset();
         m.sender.username = "";
         m.sender.full_name = "  ";
       },
       false, "Anonymous User, Message, 14:05", "Anonymous User: Message"},
      {"unreadable time", [](Message& m) { m.created_at = ""; }, false, "owl42, see you at eight",
       "owl42: see you at eight"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Message m = message();
    c.change(m);
    EXPECT_EQ(messageLabel(m, now, c.revealed), c.row);
    EXPECT_EQ(messageArrival(m), c.arrival);
  }
}

// An arrival names its sender for a merged "5 new messages from …" only
// when it is a person's message the user may hear named.
TEST_F(Conversations, ArrivalNoticesNameTheirSender) {
  struct Case {
    const char* name;
    std::function<void(Message&)> change;
    const char* fromId;
    const char* fromName;
  };
  const Case cases[] = {
      {"a text", [](Message&) {}, "u-owl", "owl42"},
      {"a voice message", [](Message& m) { m.content.type = "audio"; }, "u-owl", "owl42"},
      {"a blocked sender is not named", [](Message& m) { m.from_blocked = true; }, "", ""},
      {"a system line is nobody's", [](Message& m) { m.system.type = "member_added"; }, "", ""},
      {"no sender id", [](Message& m) { m.sender.id.clear(); }, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Message m = message();
    m.sender.id = "u-owl";
    c.change(m);
    const auto notice = messageNotice(m);
    EXPECT_EQ(notice.kind, NoticeKind::message);
    EXPECT_EQ(notice.text, messageArrival(m));
    EXPECT_EQ(notice.fromId, c.fromId);
    EXPECT_EQ(notice.fromName, c.fromName);
  }
}

TEST_F(Conversations, Invitations) {
  sdk::models::MyGroupInvitation invitation;
  EXPECT_EQ(invitationLabel(invitation), "Group chat, invited");
  invitation.name = " Book club ";
  invitation.invited_by = sdk::models::ConversationListPerson{};
  invitation.invited_by->username = "owl42";
  invitation.invited_by->full_name = " ";
  EXPECT_EQ(invitationLabel(invitation), "Book club, invited by owl42");
  invitation.invited_by->full_name = "Olive";
  EXPECT_EQ(invitationLabel(invitation), "Book club, invited by Olive");
}

}  // namespace
}  // namespace talvoro::format
