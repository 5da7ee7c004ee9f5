/*
 * Checks the decisions behind the conversation list and the message page as plain functions:
 * values go in and the result is compared, with no window opened and no request sent. A few
 * builders fill messages and rows with fixed values, which later expectations rely on, such as the
 * sender and the date. Where a rule has several inputs, a table lists the cases and one loop runs
 * them. The merge functions change the list they are given, so within such a test each step starts
 * from what the one before left behind. In the tests that tell own messages from others', the
 * signed-in user has the id "me".
 */
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <nlohmann/json.hpp>

#include "sdk/request.h"
#include "ui/conversations/conversation_rules.h"

namespace talvoro::ui {
namespace {

using nlohmann::json;
using sdk::models::ConversationDetail;
using sdk::models::ConversationListItem;
using sdk::models::Message;

// The fixed date matters to other tests: the saved file name is expected to hold 2026-12, and a
// time in the middle of the month stays there in every time zone.
Message message(std::int64_t id, std::string sender = "u-ana", std::string text = "hi") {
  Message m;
  m.id = id;
  m.sender.id = std::move(sender);
  m.sender.username = "ana";
  m.sender.full_name = "Ana";
  m.content.type = "text";
  m.content.text = std::move(text);
  m.created_at = "2026-12-17T10:00:00Z";
  return m;
}

// The text is taken out and not left empty, so the message has only its length: 7 seconds, shown
// as 0:07.
Message voice(std::int64_t id, std::string sender = "u-ana") {
  Message m = message(id, std::move(sender));
  m.content.type = "audio";
  m.content.text.reset();
  m.content.duration_seconds = 7;
  return m;
}

// A template, because it is used on the message store as well as on the list of added messages.
template <typename Messages>
std::vector<std::int64_t> ids(Messages const& messages) {
  std::vector<std::int64_t> out;
  for (auto const& m : messages) out.push_back(m.id);
  return out;
}

ConversationListItem row(std::int64_t id, std::string title = "Book club") {
  ConversationListItem item;
  item.id = id;
  item.title = std::move(title);
  return item;
}

TEST(ConversationRules, ConversationPagesReplaceOrAppendTheUnlistedOnes) {
  std::vector<ConversationListItem> rows{row(1), row(2)};
  // Row 2 is already listed, so only row 3 is added and the count returned is 1.
  EXPECT_EQ(mergeConversationPage(rows, {row(2, "changed"), row(3)}, false), 1u);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].title, "Book club") << "a listed row keeps its old data until the next first page";
  EXPECT_EQ(rows[2].id, 3);
  // With true the page counts as the first one and replaces all the rows, so nothing of the three
  // is left.
  mergeConversationPage(rows, {row(9)}, true);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, 9);
}

TEST(ConversationRules, PageRequestsCarryTheCursorOnlyForTheNextPage) {
  // The first page is asked for without a cursor even when an old one is still at hand. Sending it
  // would skip the newest conversations.
  struct Case {
    bool first;
    std::optional<std::string> cursor;
    std::string target;
  } const cases[] = {
      {true, "c", "/conversations?limit=25"},
      {false, "c", "/conversations?cursor=c&limit=25"},
      {false, std::nullopt, "/conversations?limit=25"},  // has_more without next_cursor
  };
  for (auto const& c : cases) {
    auto const request = sdk::endpoints::Conversations::listConversations(conversationPageQuery(c.first, c.cursor));
    EXPECT_EQ(request.target(), c.target);
  }
  // The same cursor is passed for all three kinds of page, and only Older may put it into the
  // request. First and Newest both start from the newest message.
  EXPECT_EQ(sdk::endpoints::Messages::listMessages(sdk::ConversationId{42}, messagePageQuery(MessagePage::First, "c1")).target(),
            "/conversations/42/messages?limit=25&sort=newest");
  EXPECT_EQ(sdk::endpoints::Messages::listMessages(sdk::ConversationId{42}, messagePageQuery(MessagePage::Older, "c1")).target(),
            "/conversations/42/messages?cursor=c1&limit=25&sort=newest");
  EXPECT_EQ(sdk::endpoints::Messages::listMessages(sdk::ConversationId{42}, messagePageQuery(MessagePage::Newest, "c1")).target(),
            "/conversations/42/messages?limit=25&sort=newest");
}

TEST(ConversationRules, DirectConversationBodyHoldsExactlyThePersonAndTheType) {
  auto const request = directConversationRequest("u-7");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target(), "/conversations");
  // The JSON library keeps its keys in alphabetical order, so the text can be compared as a whole,
  // and one extra field would show.
  EXPECT_EQ(request.body->dump(), R"({"participant_ids":["u-7"],"type":"direct"})");
  EXPECT_EQ(invitationsRequest().target(), "/conversations/invitations");
}

TEST(ConversationRules, PagingGates) {
  // Rows count from 0, so 24 is the last of 25 and asks for more while 23 does not. An empty list
  // that has more also asks, as there is no row to reach.
  struct Case {
    std::size_t row, rows;
    bool hasMore, loading, next;
  } const cases[] = {
      {24, 25, true, false, true},  {23, 25, true, false, false}, {24, 25, false, false, false},
      {24, 25, true, true, false},  {0, 0, true, false, true},
  };
  for (auto const& c : cases)
    EXPECT_EQ(wantsNextConversations(c.row, c.rows, c.hasMore, c.loading), c.next) << c.row << "/" << c.rows;
  // Older messages stand above, so it is the first row that asks for them and not the last.
  EXPECT_TRUE(wantsOlderMessages(0, true, false));
  EXPECT_FALSE(wantsOlderMessages(1, true, false));
  EXPECT_FALSE(wantsOlderMessages(0, false, false));
  EXPECT_FALSE(wantsOlderMessages(0, true, true)) << "no second older page while one loads";
}

TEST(ConversationRules, MessagePagesMergeOldestFirst) {
  MessageStore messages;
  // The service sends the newest first and the store keeps the oldest first, so the page is turned
  // round. The result is the number of rows gained.
  EXPECT_EQ(mergeMessagePage(messages, {message(30), message(29), message(28)}, MessagePage::First), 3);
  EXPECT_EQ(ids(messages), (std::vector<std::int64_t>{28, 29, 30}));
  // An older page that repeats a message adds only the new ones, in front.
  EXPECT_EQ(mergeMessagePage(messages, {message(28), message(27), message(26)}, MessagePage::Older), 2);
  EXPECT_EQ(ids(messages), (std::vector<std::int64_t>{26, 27, 28, 29, 30}));
  // A page with nothing new gives 0, and the line made from 0 is empty, so there is nothing to
  // announce.
  EXPECT_EQ(mergeMessagePage(messages, {message(28)}, MessagePage::Older), 0);
  EXPECT_EQ(olderMessagesLine(0), "");
  EXPECT_EQ(olderMessagesLine(25), "25 older messages");
  // The newest page replaces older pages.
  EXPECT_EQ(mergeMessagePage(messages, {message(31), message(30)}, MessagePage::Newest), -3);
  // Five rows became two, so the result above is 2 - 5 = -3: the change in the number of rows,
  // which can be negative.
  EXPECT_EQ(ids(messages), (std::vector<std::int64_t>{30, 31}));
}

TEST(ConversationRules, AppendNewSkipsHeldMessages) {
  MessageStore messages{message(1), message(2)};
  EXPECT_TRUE(appendNewMessages(messages, {message(2)}).empty());
  // Message 2 is held already and is left out, although it stands between two new ones. The result
  // lists only what was really added.
  auto const added = appendNewMessages(messages, {message(3), message(2), message(4)});
  EXPECT_EQ(ids(added), (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(ids(messages), (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_TRUE(removeMessage(messages, 3));
  // The second removal finds nothing and says so, which lets a caller tell a repeated event from a
  // first one.
  EXPECT_FALSE(removeMessage(messages, 3));
  EXPECT_EQ(ids(messages), (std::vector<std::int64_t>{1, 2, 4}));
}

TEST(ConversationRules, CountLines) {
  EXPECT_EQ(conversationCountLine(1, false), "1 conversations");  // kept as the service's wording has it
  EXPECT_EQ(conversationCountLine(25, true), "25 conversations, more available");
  EXPECT_EQ(conversationCountLine(0, false), "No conversations yet. Use Message on someone's profile to start one.");
  // One message has its own singular here, unlike the line for conversations.
  EXPECT_EQ(messageCountLine(1, false), "1 message");
  EXPECT_EQ(messageCountLine(25, true), "25 messages, more available");
  // With no messages the line does not mention more, even when the flag is set.
  EXPECT_EQ(messageCountLine(0, true), "No messages yet");
}

TEST(ConversationRules, Keys) {
  // The user's own message is a text and the other person's is a voice message, so between them
  // they cover both what can be deleted and what can be played.
  Message const own = message(5, "me");
  Message const theirs = voice(6);
  // Keys count only with exactly the modifiers they are meant for: Shift+Space and Control+Delete
  // do nothing. Delete also needs a selected message, and one of the user's own.
  struct Case {
    int key, modifiers;
    Message const* selected;
    bool hidden;
    ListKey want;
  } const cases[] = {
      {WXK_SPACE, 0, &theirs, false, ListKey::ToggleAudio},
      {WXK_SPACE, 0, &theirs, true, ListKey::None},  // a hidden voice message does not play
      {WXK_SPACE, 0, &own, false, ListKey::None},    // text
      {WXK_SPACE, wxMOD_SHIFT, &theirs, false, ListKey::None},
      {WXK_DELETE, 0, &own, false, ListKey::Delete},
      {WXK_DELETE, 0, &theirs, false, ListKey::None},
      {WXK_DELETE, wxMOD_CONTROL, &own, false, ListKey::None},
      {WXK_DELETE, 0, nullptr, false, ListKey::None},
      {WXK_BACK, 0, &own, false, ListKey::None},
  };
  for (auto const& c : cases)
    EXPECT_EQ(messageListKey(c.key, c.modifiers, c.selected, c.hidden, "me"), c.want) << c.key << " " << c.modifiers;
  // An empty sender is never own, also for a signed-out user.
  EXPECT_EQ(messageListKey(WXK_DELETE, 0, &own, false, ""), ListKey::None);
  // The sender and the user are both empty here and so are equal. Comparing the ids alone would
  // make this message the user's own.
  Message anonymous = message(7, "");
  EXPECT_FALSE(isOwn(anonymous, ""));

  // Return sends alone or with Control. Shift and Alt leave it to the text box, and Control does
  // not help once Super is held too.
  struct Send {
    int key, modifiers;
    bool sends;
  } const sends[] = {
      {WXK_RETURN, 0, true},          {WXK_NUMPAD_ENTER, 0, true},  {WXK_RETURN, wxMOD_CONTROL, true},
      {WXK_RETURN, wxMOD_SHIFT, false}, {WXK_RETURN, wxMOD_ALT, false}, {'a', 0, false},
      // Super (Meta) is no key of the composer's: Super+Return stays with the text box.
      {WXK_RETURN, wxMOD_META, false},  {WXK_NUMPAD_ENTER, wxMOD_META, false},
      {WXK_RETURN, wxMOD_CONTROL | wxMOD_META, false},
  };
  for (auto const& c : sends) EXPECT_EQ(composerSends(c.key, c.modifiers), c.sends) << c.key << " " << c.modifiers;

  EXPECT_EQ(pageKey('R', wxMOD_CONTROL | wxMOD_SHIFT, false, false, false), PageKey::ToggleRecording);
  // An extra modifier makes it another key: Alt added to Control+Shift+R does nothing.
  EXPECT_EQ(pageKey('R', wxMOD_CONTROL | wxMOD_SHIFT | wxMOD_ALT, false, false, false), PageKey::None);
  EXPECT_EQ(pageKey('I', wxMOD_CONTROL, false, false, false), PageKey::Info);
  // Escape cancels a reply only when the first two flags are both set; with the first one off it
  // does nothing, as the case further down shows. A running recording, the third flag, comes
  // before the reply.
  EXPECT_EQ(pageKey(WXK_ESCAPE, 0, true, true, false), PageKey::CancelReply);
  EXPECT_EQ(pageKey(WXK_ESCAPE, 0, true, true, true), PageKey::DiscardRecording) << "the reply stays";
  EXPECT_EQ(pageKey(WXK_ESCAPE, 0, false, true, false), PageKey::None);
  // Even a running recording is not discarded when Shift is held with Escape.
  EXPECT_EQ(pageKey(WXK_ESCAPE, wxMOD_SHIFT, false, false, true), PageKey::None);
  EXPECT_TRUE(isArchiveKey(WXK_DELETE, 0, true));
  EXPECT_FALSE(isArchiveKey(WXK_DELETE, wxMOD_SHIFT, true));
  EXPECT_FALSE(isArchiveKey(WXK_DELETE, 0, false));
}

TEST(ConversationRules, CellsAndActivation) {
  // Two hours after the date that the builders give each message.
  auto const now = *format::parseTimestamp("2026-12-17T12:00:00Z");
  Message reply = voice(3);
  // An empty reply target is enough to make the message a reply; its author is filled in next,
  // because the cell names them.
  reply.replied_to = sdk::models::MessageRepliedTo{};
  reply.replied_to->author.username = "ben";
  EXPECT_EQ(messageCell(reply, 0, false, now), "Ana");
  EXPECT_EQ(messageCell(reply, 1, false, now), "Reply to ben. Audio message (0:07)");
  // A hidden message gives away nothing: neither the text, nor that it is a reply, nor who sent
  // it.
  EXPECT_EQ(messageCell(reply, 1, true, now), "Message from someone you blocked");
  EXPECT_EQ(messageCell(reply, 0, true, now), "");
  // There are three columns, 0 to 2. One beyond them gives an empty text and not an error.
  EXPECT_EQ(messageCell(reply, 3, false, now), "");
  Message zero = voice(4);
  // A length of zero is still a length and is shown, not treated as missing.
  zero.content.duration_seconds = 0;
  EXPECT_EQ(messageCell(zero, 1, false, now), "Audio message (0:00)");
  Message bad = message(5);
  // A date that cannot be read leaves the cell empty, so the raw text never reaches the user.
  bad.created_at = "yesterday-ish";
  EXPECT_EQ(messageCell(bad, 2, false, now), "");
  Message system = message(6);
  // The message still has the sender Ana and the text "hi" from the builder. Once it has a system
  // text, that is shown in their place and the sender's cell stays empty.
  system.system.text = "Cleo added you.";
  system.system.type = "members_added";
  EXPECT_EQ(messageCell(system, 0, false, now), "");
  EXPECT_EQ(messageCell(system, 1, false, now), "Cleo added you.");
  EXPECT_EQ(messageActivation(system, false), ListKey::None);
  // Hidden comes first: activating the row reveals the message, and only a visible one can be
  // replied to.
  EXPECT_EQ(messageActivation(reply, true), ListKey::Reveal);
  EXPECT_EQ(messageActivation(reply, false), ListKey::Reply);
  EXPECT_EQ(messageFace(system, "me"), RowFace::Blank);
  EXPECT_EQ(messageFace(message(7, "me"), "me"), RowFace::Blank);
  Message blocked = message(8);
  blocked.from_blocked = true;
  // A blocked sender gets a letter in place of a picture, while a system line and the user's own
  // messages get nothing.
  EXPECT_EQ(messageFace(blocked, "me"), RowFace::Letter);
  EXPECT_TRUE(isHidden(blocked, {}));
  // The second argument holds the ids the user has chosen to show. With 8 among them, message 8 is
  // no longer hidden although its sender is still blocked.
  EXPECT_FALSE(isHidden(blocked, {8}));
}

// Keeps only the actions, so that a table can compare content and order in one step. The labels
// are checked separately.
std::vector<MessageAction> actionsOf(std::vector<MessageMenuItem> const& items) {
  std::vector<MessageAction> out;
  for (auto const& i : items) out.push_back(i.action);
  return out;
}

TEST(ConversationRules, MessageMenu) {
  using A = MessageAction;
  // One message that brings out several entries at once: a link, a reply to jump from, and an
  // ampersand in the name for the label.
  Message withLink = message(1, "u-ana", "see https://example.com");
  withLink.sender.full_name = "Tom & Jerry";
  withLink.replied_to = sdk::models::MessageRepliedTo{};
  // Flags not named in a case keep their defaults. Reply needs canSend; Delete and saving the
  // audio are for own messages, and Report for those of others. A voice message has no text, so
  // Copy and Links are left out.
  struct Case {
    char const* what;
    Message m;
    MessageMenuState state;
    std::vector<A> want;
  } const cases[] = {
      {"hidden: only show", message(2), {.hidden = true, .canSend = true}, {A::Show}},
      {"another's voice", voice(3), {.canSend = true}, {A::PlayPause, A::Reply, A::Profile, A::Report}},
      {"own voice", voice(4, "me"), {.own = true, .canSend = true},
       {A::PlayPause, A::SaveAudio, A::Reply, A::Profile, A::Delete}},
      {"another's reply, cannot send", withLink, {}, {A::Jump, A::Profile, A::Copy, A::Links, A::Report}},
      {"own text", message(5, "me"), {.own = true, .canSend = true},
       {A::Reply, A::Profile, A::Copy, A::Links, A::Delete}},
  };
  for (auto const& c : cases) EXPECT_EQ(actionsOf(messageMenu(c.m, c.state)), c.want) << c.what;
  auto const items = messageMenu(withLink, {});
  // A single ampersand in a menu label marks the next letter as its access key, so the one in the
  // name is doubled to be shown. The one in "pro&file" is meant as a mark. Jump stands first, so
  // the profile is entry 1.
  EXPECT_EQ(items[1].label, "View Tom && Jerry's pro&file");
  EXPECT_EQ(messageMenu(voice(3), {.playing = true})[0].label, "&Pause");
  EXPECT_EQ(messageMenu(voice(3), {.playing = false})[0].label, "&Play");

  auto const page = pageMenu(false, false);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].shortcut, "Ctrl+I");
  // While recording, the entry for the voice message stands first and says what choosing it will
  // do.
  EXPECT_EQ(pageMenu(true, true)[0].label, "Stop and send the &voice message");
  // Only the part up to the month is checked. The rest of the name is left open here.
  EXPECT_EQ(savedAudioName(message(1)).rfind("Voice message 2026-12-", 0), 0u);
  Message undated = message(1);
  undated.created_at = "";
  EXPECT_EQ(savedAudioName(undated), "Voice message");
}

TEST(ConversationRules, SendGuardsAndReplies) {
  // The order of the checks shows in these lines: Silent wins over Busy, and Busy wins over the
  // look at the text.
  EXPECT_EQ(sendGuard(true, true, ""), SendGuard::Silent);
  EXPECT_EQ(sendGuard(false, true, "hi"), SendGuard::Busy);
  EXPECT_EQ(sendGuard(false, false, ""), SendGuard::Empty);
  EXPECT_EQ(sendGuard(false, false, "hi"), SendGuard::Go);
  EXPECT_EQ(sendGuardText(SendGuard::Busy), "Wait for the last message to send");
  EXPECT_EQ(sendGuardText(SendGuard::Empty), "Write something first");

  std::string const eighty(80, 'x');
  EXPECT_EQ(replyingLine(message(1, "u", eighty)), "Replying to Ana: " + eighty);
  // Exactly 80 characters are quoted whole. The 81st is cut and an ellipsis, three bytes in UTF-8,
  // takes its place.
  EXPECT_EQ(replyingLine(message(1, "u", eighty + "y")), "Replying to Ana: " + eighty + "\xE2\x80\xA6");
  // Characters, not bytes: 81 two-byte letters keep 80 of them.
  std::string wide;
  for (int i = 0; i < 81; ++i) wide += "\xC3\xA9";
  // The text is 81 * 2 = 162 bytes long, and its first 160 bytes are the 80 letters that stay. A
  // cut after 80 bytes would keep only 40.
  EXPECT_EQ(replyingLine(message(1, "u", wide)), "Replying to Ana: " + wide.substr(0, 160) + "\xE2\x80\xA6");

  // The first id is the reply that was sent and the second the one chosen now. Only when they are
  // the same is the reply over; a message sent without a reply ends none.
  EXPECT_TRUE(sendEndsReply(7, 7));
  EXPECT_FALSE(sendEndsReply(7, 8)) << "a reply chosen while sending stays";
  EXPECT_FALSE(sendEndsReply(std::nullopt, 7));
}

TEST(ConversationRules, CanSendReasonsAndTitles) {
  ConversationDetail blocked;
  blocked.is_messaging_blocked = true;
  // The order of the reasons matters when several hold: in the third case the conversation is also
  // blocked, and being out of the group is what is said. Without a detail yet, sending is not held
  // back.
  struct Case {
    bool signedIn, removed;
    std::optional<ConversationDetail> detail;
    std::string reason;
  } const cases[] = {
      {true, false, std::nullopt, ""},
      {false, false, std::nullopt, "Sign in to send messages."},
      {true, true, blocked, "You're no longer in this group."},
      {true, false, blocked, "You can't reply to this conversation. Messaging has been restricted due to blocking."},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(cannotSendReason(c.signedIn, c.removed, c.detail), c.reason);
    // The two functions have to agree: sending is possible exactly when there is no reason against
    // it.
    EXPECT_EQ(canSend(c.signedIn, c.removed, c.detail), c.reason.empty());
  }

  auto person = [](std::string id, std::optional<std::string> full, std::string user) {
    sdk::models::ConversationParticipant p;
    p.user_id = std::move(id);
    p.full_name = std::move(full);
    p.username = std::move(user);
    return p;
  };
  ConversationDetail direct;
  direct.type = "direct";
  // The name is the replacement character, U+FFFD, alone. Cleaning takes it out, and the title
  // falls back to the username.
  direct.participants = {person("me", "Me", "me"), person("u2", "\xEF\xBF\xBD", "bo")};
  EXPECT_EQ(detailTitle(direct, "me"), "bo") << "a name that cleans to nothing gives the handle";
  // With only the user left there is nobody to name the conversation after, so the title comes
  // back empty.
  direct.participants = {person("me", "Me", "me")};
  EXPECT_EQ(detailTitle(direct, "me"), "") << "the title from open stays";
  ConversationDetail group;
  group.type = "group";
  EXPECT_EQ(detailTitle(group, "me"), "Group chat");
  // U+FFFC, which stands for an embedded object, is cleaned away as well, and the group then
  // counts as having no name.
  group.name = "\xEF\xBF\xBC";
  EXPECT_EQ(detailTitle(group, "me"), "Group chat");
  group.name = "Book club";
  EXPECT_EQ(detailTitle(group, "me"), "Book club");

  direct.participants = {person("u2", "  Ana  ", "ana")};
  EXPECT_EQ(directTitle(direct, "u2"), "Ana");
  direct.participants = {person("u2", "   ", "ana")};
  EXPECT_EQ(directTitle(direct, "u2"), "Conversation") << "blanks are a name, trimmed to nothing";
  // The id is not among the participants, so there is no name to use.
  EXPECT_EQ(directTitle(direct, "u3"), "Conversation");
}

TEST(ConversationRules, ReadMarks) {
  MessageStore messages{message(10), message(11), message(12)};
  // The last argument is the id marked so far, and -1 means none yet. The newest id, 12, is above
  // it and becomes the mark.
  auto mark = readMarkTarget(messages, "me", -1);
  ASSERT_TRUE(mark);
  EXPECT_EQ(*mark, 12);
  EXPECT_FALSE(readMarkTarget(messages, "me", 12)) << "the timer's next pass sends nothing";
  messages.push_back(message(13));
  EXPECT_EQ(readMarkTarget(messages, "me", 12), 13);
  messages.push_back(message(14, "me"));
  // The newest message decides. It is the user's own, so there is no mark, although 14 is above
  // 13.
  EXPECT_FALSE(readMarkTarget(messages, "me", 13)) << "the user's own message marks nothing";
  MessageStore empty;
  // An empty conversation counts as id 0. That is above -1, so it is marked, and after that 0 is
  // not above 0.
  EXPECT_EQ(readMarkTarget(empty, "me", -1), 0) << "an empty conversation is marked once";
  EXPECT_FALSE(readMarkTarget(empty, "me", 0));
}

TEST(ConversationRules, RecordingAndAudioSteps) {
  // Refusing comes before all else, even with five seconds already recorded.
  EXPECT_EQ(voiceStep(false, true, false, 5), VoiceStep::Refuse);
  EXPECT_EQ(voiceStep(true, false, true, 0), VoiceStep::Busy);
  EXPECT_EQ(voiceStep(true, false, false, 0), VoiceStep::Start);
  // The limit is one second and belongs to the sending side: 0.9 is too short and 1.0 is sent.
  EXPECT_EQ(voiceStep(true, true, false, 0.9), VoiceStep::TooShort);
  EXPECT_EQ(voiceStep(true, true, false, 1.0), VoiceStep::Send);
  EXPECT_EQ(recordingStarted(), "Recording. Control Shift R sends it, Escape discards it.");

  using format::PlayState;
  EXPECT_EQ(audioStep(true, PlayState::Playing), AudioStep::Pause);
  EXPECT_EQ(audioStep(true, PlayState::Paused), AudioStep::Resume);
  EXPECT_EQ(audioStep(true, PlayState::Finished), AudioStep::Resume);  // from the start
  EXPECT_EQ(audioStep(true, PlayState::Failed), AudioStep::Fetch);     // ask again
  // The first argument says whether the player holds this message. If not, its state is about
  // another one, so even Playing leads to a fetch.
  EXPECT_EQ(audioStep(false, PlayState::Playing), AudioStep::Fetch);
}

TEST(ConversationRules, GameButton) {
  games::TableSummary table;
  table.publicId = "t1";
  table.name = "Snakes & Ladders";
  table.status = "lobby";
  table.createdById = "u-ana";
  table.createdByName = "Ana";
  // The ampersand is doubled, because a button would take a single one as the mark for its access
  // key.
  EXPECT_EQ(gameButtonLabel(table, false), "Snakes && Ladders, not started yet. Open the table");
  table.status = "active";
  EXPECT_EQ(gameButtonLabel(table, true), "Snakes && Ladders, your turn. Open the table");
  EXPECT_EQ(gameButtonLabel(table, false), "Snakes && Ladders, in play. Open the table");
  table.status = "finished";
  EXPECT_EQ(gameButtonLabel(table, false), "Snakes && Ladders, over. Open the table");
  table.status = "cancelled";
  // A cancelled table gets no label at all, just as when there is no table, while a finished one
  // still has its button.
  EXPECT_FALSE(gameButtonLabel(table, false));
  EXPECT_FALSE(gameButtonLabel(std::nullopt, false));

  table.name = "Chess";
  table.status = "lobby";
  EXPECT_EQ(gameOpenedLine(false, table, "", "me"), "Ana opened a Chess table.");
  EXPECT_EQ(gameOpenedLine(true, table, "", "me"), "") << "a table there when the page opened";
  // The third argument is the id of the table already announced. The same id again gives no line.
  EXPECT_EQ(gameOpenedLine(false, table, "t1", "me"), "") << "once";
  EXPECT_EQ(gameOpenedLine(false, table, "", "u-ana"), "") << "the user's own table";
  table.status = "finished";
  // Only a table that can still be joined or played is news; a finished one opens without a word.
  EXPECT_EQ(gameOpenedLine(false, table, "", "me"), "");
}

TEST(ConversationRules, StartingAGameOpensATableInTheLobbyOrInPlay) {
  ConversationDetail direct;
  direct.type = "direct";
  ConversationDetail group;
  group.type = "group";
  // A table in the lobby or in play is opened again whatever the conversation's type. Otherwise a
  // new game can start, and only a group is asked for the pace. Without the detail the type is
  // unknown, so nothing is asked.
  struct Case {
    std::optional<std::string> status;  // none: no table here
    std::optional<ConversationDetail> detail;
    bool openExisting;
    bool askPace;
  };
  for (auto const& c : std::vector<Case>{
           {"lobby", group, true, false},
           {"active", direct, true, false},
           {"finished", group, false, true},  // an ended table makes way for a new one
           {"cancelled", direct, false, false},
           {std::nullopt, group, false, true},
           {std::nullopt, direct, false, false},
           {std::nullopt, std::nullopt, false, false},  // before the detail arrives
       }) {
    std::optional<games::TableSummary> table;
    // Without a status the table stays absent, which is a different case from a table that has
    // ended.
    if (c.status) {
      table.emplace();
      table->publicId = "t1";
      table->name = "Snakes & Ladders";
      table->status = *c.status;
    }
    auto const start = gameStart(table, c.detail);
    std::string const where = c.status.value_or("none") + " " + (c.detail ? c.detail->type : "no detail");
    EXPECT_EQ(start.openExisting, c.openExisting) << where;
    EXPECT_EQ(start.askPace, c.askPace) << where;
    // The game's name keeps its single ampersand in this line, unlike on the button. When no table
    // is opened the line has to be empty.
    EXPECT_EQ(start.line, c.openExisting ? "This conversation already has a Snakes & Ladders table." : "") << where;
  }
}

TEST(ConversationRules, ListAndPageEventActions) {
  EXPECT_TRUE(conversationListReaction("message.new").reloadFirst);
  EXPECT_FALSE(conversationListReaction("message.new").reloadInvitations);
  EXPECT_TRUE(conversationListReaction("conversation.removed").reloadInvitations);
  EXPECT_TRUE(conversationListReaction("conversation.invitations").reloadInvitations);
  EXPECT_FALSE(conversationListReaction("conversation.invitations").reloadFirst);
  // Types are compared whole and with their case, so a longer name, a capital letter or an empty
  // type reloads nothing.
  for (auto const* other : {"message.newer", "Message.new", "", "notification.new"}) {
    auto const r = conversationListReaction(other);
    EXPECT_FALSE(r.reloadFirst || r.reloadInvitations) << other;
  }

  // The page shows conversation 42, and events for another one are ignored. A number such as 42.9
  // is cut to 42 and matches, while a text does not. Data that is no object is ignored without an
  // error. A deletion whose message id is a text is still a deletion, with id 0.
  struct Case {
    std::string type;
    json data;
    PageEvent kind;
    std::int64_t messageId;
  } const cases[] = {
      {"message.new", {{"conversation_id", 42}}, PageEvent::NewMessage, 0},
      {"message.new", {{"conversation_id", "42"}}, PageEvent::Ignore, 0},  // a text reads 0, not this one
      {"message.new", {{"conversation_id", 42.9}}, PageEvent::NewMessage, 0},
      {"message.new", json::array({42}), PageEvent::Ignore, 0},
      {"message.new", nullptr, PageEvent::Ignore, 0},
      {"message.delete", {{"conversation_id", 42}, {"message_id", 7}}, PageEvent::Deleted, 7},
      {"message.delete", {{"conversation_id", 42}, {"message_id", "x"}}, PageEvent::Deleted, 0},
      {"conversation.updated", {{"conversation_id", 42}}, PageEvent::Updated, 0},
      {"conversation.removed", {{"conversation_id", 42}}, PageEvent::Removed, 0},
      {"message.read", {{"conversation_id", 42}}, PageEvent::Ignore, 0},
      {"conversation.removed", {{"conversation_id", 43}}, PageEvent::Ignore, 0},
  };
  for (auto const& c : cases) {
    auto const action = pageEventAction(c.type, c.data, 42);
    EXPECT_EQ(action.kind, c.kind) << c.type << " " << c.data.dump();
    EXPECT_EQ(action.messageId, c.messageId) << c.type << " " << c.data.dump();
  }

  // The event is built from the model's own conversion, so it has the fields that reading it back
  // expects.
  json m;
  to_json(m, message(5));
  EXPECT_EQ(messageOfEvent({{"message", m}})->id, 5);
  EXPECT_FALSE(messageOfEvent({{"message", "text"}}));
  EXPECT_FALSE(messageOfEvent(json::array()));
  std::string error;
  // The message is an object this time, but its id is a text. Reading it fails, which has to show
  // as no message plus a text in error, and not as an exception.
  EXPECT_FALSE(messageOfEvent({{"message", {{"id", "x"}}}}, &error));
  EXPECT_FALSE(error.empty());
}

TEST(ConversationRules, TheSelectionFollowsNewMessagesUnlessTheyWouldBeHeardTwice) {
  // The selection moves only from the last row, so that someone reading further up is not pulled
  // away. On the last row it stays just when the list has the focus and the message is spoken too:
  // both at once would say it twice.
  struct Case {
    bool onLastRow, focused, spoken, follows;
  } const cases[] = {
      {true, false, true, true},    // the focus elsewhere: nothing reads the row
      {true, true, false, true},    // not spoken: the row read is the only news
      {true, true, true, false},    // spoken, and the screen reader would read the row too
      {false, false, false, false}, // reading older messages: left where it is
      {false, true, true, false},
  };
  for (auto const& c : cases)
    EXPECT_EQ(selectionFollowsNewMessages(c.onLastRow, c.focused, c.spoken), c.follows)
        << c.onLastRow << c.focused << c.spoken;
}

}  // namespace
}  // namespace talvoro::ui
