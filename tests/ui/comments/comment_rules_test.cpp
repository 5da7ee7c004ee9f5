/*
 * Checks the rules behind the comment thread as plain functions on values, with no window and no
 * service. Small builders make comments by one fixed author and time, and most tests then run a
 * table of cases through one function. The tables cover what a row shows, how fetched pages join
 * the listed rows, which events cause a fetch, and what writing, deleting, the menu and playback
 * allow. Where several conditions hold at once, the cases also fix which of them wins.
 */
#include "ui/comments/comment_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talvoro::ui {
namespace {

using sdk::models::Profile;

constexpr std::int64_t kSecond = 1'000'000;
// A fixed clock in microseconds since 1970, so relative times never depend on when the tests run.
// Comments built below are dated 14:25, five minutes earlier.
const format::TimePoint kNow{std::chrono::microseconds{1'741'185'000 * kSecond}};  // 2025-03-05T14:30:00Z

// Without a full name the handle is what gets shown, so leaving `name` out tests that fallback.
Profile person(std::string id, std::string handle, std::optional<std::string> name = std::nullopt) {
  Profile p;
  p.id = std::move(id);
  p.username = std::move(handle);
  p.full_name = std::move(name);
  return p;
}

Comment text(std::string id, std::string body, std::string authorId = "u-sam") {
  Comment c;
  c.public_id = std::move(id);
  c.author = person(authorId, "sam", "Sam");
  c.content.type = "text";
  c.content.text = std::move(body);
  c.created_at = "2025-03-05T14:25:00Z";
  return c;
}

Comment voice(std::string id, std::string authorId = "u-sam") {
  // Starts from a text comment, then removes the text entirely: absent, not empty, which is how a
  // voice comment differs from a blank one.
  Comment c = text(std::move(id), "", std::move(authorId));
  c.content.type = "audio";
  c.content.text.reset();
  c.content.duration_seconds = 12;
  return c;
}

Comment replyTo(Comment c, std::string parentId, Profile parentAuthor) {
  c.parent_comment_public_id = std::move(parentId);
  // parentId was moved from on the line above, so the id is read back from the comment. Swapping
  // the two lines would dereference an empty optional.
  c.replied_to = sdk::models::CommentRepliedTo{std::move(parentAuthor), "preview", *c.parent_comment_public_id};
  return c;
}

std::vector<std::string> ids(std::vector<Comment> const& rows) {
  std::vector<std::string> out;
  for (auto const& r : rows) out.push_back(r.public_id);
  return out;
}

TEST(CommentCells, EachColumnAsTheListShowsIt) {
  // The bytes are U+FFFC, the object replacement character. It is removed along with the
  // surrounding spaces and the line break, leaving "hello".
  Comment plain = text("c1", "  hello\xEF\xBF\xBC \n");
  // The counts are doubles: 2.0 and 1.4 make 3.4, and the cell shows a whole 3.
  plain.reaction_counts = {{"like", 2.0}, {"love", 1.4}};
  Comment reply = replyTo(text("c2", "yes"), "c1", person("u-ada", "ada", "Ada"));
  Comment voiceReply = replyTo(voice("c3"), "c1", person("u-ada", "ada"));
  Comment noText = text("c4", "");
  // Text type with no text at all: the cell must be empty instead of reading a missing value.
  noText.content.text.reset();
  noText.created_at = "yesterday";

  const struct {
    Comment const* comment;
    std::size_t column;
    std::string cell;
  } cases[] = {
      {&plain, 0, "Sam"},
      {&plain, 1, "hello"},
      {&plain, 2, "5 minutes ago"},
      {&plain, 3, "3"},
      {&plain, 4, ""},
      {&reply, 1, "\xE2\x86\xB3 Ada: yes"},
      {&voiceReply, 1, "\xE2\x86\xB3 ada: Audio comment"},  // the voice text also after the reply mark
      {&noText, 1, ""},
      {&noText, 2, ""},  // an unreadable time leaves the cell empty
      {&noText, 3, "0"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(commentCell(*c.comment, c.column, kNow), c.cell) << c.comment->public_id << " column " << c.column;
  }
  EXPECT_EQ(commentText(voice("c5")), "Audio comment");
}

TEST(CommentWords, CountsArrivalsPromptsAndTheClosedLine) {
  EXPECT_EQ(commentCountText(0, false), "No comments yet");
  EXPECT_EQ(commentCountText(0, true), "No comments yet");
  EXPECT_EQ(commentCountText(1, false), "1 comment");
  EXPECT_EQ(commentCountText(50, true), "50 comments, more available");
  EXPECT_EQ(olderCommentsText(1), "1 older comments");

  // With no older pages left, the rows listed are the whole thread and their number is the answer:
  // known 5, one listed, gives 1. Otherwise it is the known count plus the change, but at least
  // the number listed: 120 - 1 gives 119, while 3 with 50 listed gives 50. At INT64_MAX one more
  // must stay there, since signed overflow is undefined.
  const struct {
    std::int64_t known, change;
    std::size_t listed;
    bool hasMore;
    std::int64_t count;
  } counts[] = {
      {5, 0, 1, false, 1},    // a whole thread is what it lists, whatever the pondle said
      {5, 1, 2, false, 2},
      {0, 0, 0, false, 0},
      {120, 0, 50, true, 120},  // older pages left: the service's count
      {120, 1, 51, true, 121},  // a new comment
      {120, -1, 49, true, 119},  // a deleted one
      {3, 0, 50, true, 50},     // never fewer than listed
      {INT64_MAX, 1, 50, true, INT64_MAX},
  };
  for (auto const& c : counts)
    EXPECT_EQ(threadCount(c.known, c.change, c.listed, c.hasMore), c.count) << c.known << " " << c.change;
  EXPECT_EQ(olderCommentsText(50), "50 older comments");

  // In a spoken sentence a voice comment reads "an audio comment", while its cell in the list
  // starts with a capital.
  EXPECT_EQ(commentedText(text("c1", " hi\n")), "Sam commented: hi");
  EXPECT_EQ(commentedText(voice("c2")), "Sam commented: an audio comment");

  // The toolkit's own key names: this program runs where Ctrl is Control.
  EXPECT_EQ(recordingPrompt(false), "Recording. Control Shift r posts it, Escape discards it.");
  EXPECT_EQ(recordingPrompt(true), "Recording a reply. Control Shift r posts it, Escape discards it.");

  // A closed thread outranks a missing sign-in, because signing in would not help. Empty text
  // means that writing is possible.
  EXPECT_EQ(closedText(true, false), "Comments are closed.");
  EXPECT_EQ(closedText(true, true), "Comments are closed.");
  EXPECT_EQ(closedText(false, false), "Sign in to comment.");
  EXPECT_EQ(closedText(false, true), "");
}

TEST(CommentRequests, PagesNewestAndOneComment) {
  // The id is percent-encoded into the path, and a first page ignores a cursor left from earlier
  // loading.
  EXPECT_EQ(commentsPageRequest("p 1", CommentPage::First, "cur").target(), "/pondles/p%201/comments?limit=50");
  EXPECT_EQ(commentsPageRequest("p1", CommentPage::Older, "C").target(), "/pondles/p1/comments?cursor=C&limit=50");
  // Asking for older comments without a cursor falls back to the first page; it does not send an
  // empty cursor.
  EXPECT_EQ(commentsPageRequest("p1", CommentPage::Older, std::nullopt).target(), "/pondles/p1/comments?limit=50");
  EXPECT_EQ(commentsPageRequest("p1", CommentPage::Reload, "C").target(), "/pondles/p1/comments?limit=50");
  // A shorter page than the usual 50, fetched when an event reports a new comment.
  EXPECT_EQ(newestCommentsRequest("p1").target(), "/pondles/p1/comments?limit=20");
}

TEST(CommentRequests, CreateBodiesCarryOnlyWhatIsSet) {
  const struct {
    sdk::models::CreateCommentRequest body;
    std::string json;
  } cases[] = {
      {textCommentBody("hi", std::nullopt), R"({"text_content":"hi"})"},
      {textCommentBody("hi", "c1"), R"({"parent_comment_id":"c1","text_content":"hi"})"},
      {audioCommentBody("f9", std::nullopt), R"({"audio_file_id":"f9"})"},
      {audioCommentBody("f9", "c1"), R"({"audio_file_id":"f9","parent_comment_id":"c1"})"},
  };
  // Compared as text, so a key that is not set must be missing from the body, not present as null.
  for (auto const& c : cases) EXPECT_EQ(nlohmann::json(c.body).dump(), c.json);
}

TEST(CommentRows, PagesAreStoredOldestFirst) {
  // The service answers newest first.
  const struct {
    // First and Reload replace the rows, Older goes in front of them, and the answer is turned
    // round in each case. The number returned is how far the list grew, never below zero:
    // replacing one row by three gives 2, and shrinking from three rows to two gives 0.
    CommentPage page;
    std::vector<std::string> before;
    std::vector<std::string> answer;
    std::vector<std::string> after;
    std::size_t added;
  } cases[] = {
      {CommentPage::First, {"x"}, {"c3", "c2", "c1"}, {"c1", "c2", "c3"}, 2},
      {CommentPage::Reload, {"c1", "c2", "c3"}, {"c3", "c1"}, {"c1", "c3"}, 0},
      {CommentPage::Older, {"c3", "c4"}, {"c2", "c1"}, {"c1", "c2", "c3", "c4"}, 2},
      {CommentPage::Older, {"c3"}, {}, {"c3"}, 0},
      {CommentPage::First, {}, {}, {}, 0},
  };
  for (auto const& c : cases) {
    std::vector<Comment> rows;
    for (auto const& id : c.before) rows.push_back(text(id, id));
    std::vector<Comment> answer;
    for (auto const& id : c.answer) answer.push_back(text(id, id));
    EXPECT_EQ(mergePage(rows, c.page, answer), c.added);
    EXPECT_EQ(ids(rows), c.after);
  }
}

TEST(CommentRows, SelectionAfterAPage) {
  // Older and Reload keep the selection, and fall back to the last row if there is none: 60 rows
  // give 59. The function is not told how many rows were put in front, so the selected index
  // passed in must already count them.
  const struct {
    CommentPage page;
    std::size_t rows;
    std::optional<std::size_t> selected;
    std::optional<std::size_t> expected;
  } cases[] = {
      {CommentPage::First, 3, 0, 2},  // a first page always lands on the newest
      {CommentPage::First, 0, std::nullopt, std::nullopt},
      {CommentPage::Older, 60, 10, 10},
      {CommentPage::Older, 60, std::nullopt, 59},
      {CommentPage::Reload, 5, 1, 1},
      {CommentPage::Reload, 5, std::nullopt, 4},
  };
  for (auto const& c : cases) EXPECT_EQ(selectionAfterPage(c.page, c.rows, c.selected), c.expected);
}

TEST(CommentRows, AppendNewSkipsListedAndRepeatedIds) {
  std::vector<Comment> rows{text("c1", "a"), text("c2", "b")};
  // Ids are checked against the listed rows and against those already added from the same batch,
  // so of c2, c3, c3 and c4 just the first c3 and c4 get in.
  auto const added = appendNew(rows, {text("c2", "again"), text("c3", "c"), text("c3", "twice"), text("c4", "d")});
  EXPECT_EQ(ids(added), (std::vector<std::string>{"c3", "c4"}));
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"c1", "c2", "c3", "c4"}));
  EXPECT_EQ(rows[1].content.text, "b");  // a listed row is not replaced
  EXPECT_EQ(rows[2].content.text, "c");
  EXPECT_TRUE(appendNew(rows, {text("c1", "x")}).empty());
  EXPECT_EQ(rows.size(), 4u);
}

TEST(CommentRows, DeleteKeepsRepliesAndReactionRefreshReplaces) {
  std::vector<Comment> rows{text("c1", "a"), replyTo(text("c2", "b"), "c1", person("u-sam", "sam")), text("c3", "c")};
  // Deleting c1 leaves its reply c2 in the list. A second delete finds nothing and returns false,
  // so hearing twice of one deletion does no harm.
  EXPECT_TRUE(removeComment(rows, "c1"));
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"c2", "c3"}));
  EXPECT_FALSE(removeComment(rows, "c1"));

  Comment fresh = text("c3", "c");
  fresh.reaction_counts = {{"like", 1}};
  fresh.my_reaction_type_name = "like";
  // Finds its row by public id and exchanges the whole comment. After the delete above, c3 sits at
  // index 1.
  replaceComment(rows, fresh);
  EXPECT_EQ(rows[1], fresh);
  EXPECT_EQ(rows[0].public_id, "c2");
}

TEST(CommentRows, OnlyOtherPeoplesArrivalsAreSpoken) {
  EXPECT_FALSE(announceArrival(text("c1", "a", "me"), "me"));
  EXPECT_TRUE(announceArrival(text("c1", "a", "u-sam"), "me"));
  // With no user id nobody counts as oneself, so the arrival is spoken.
  EXPECT_TRUE(announceArrival(text("c1", "a", "u-sam"), ""));
}

TEST(CommentEvents, ActionByTypeAndPondle) {
  using nlohmann::json;
  // An event counts when its type is known and its data names the thread being shown. A new
  // comment fetches just the newest ones; a deletion reloads, since the newest page alone could
  // not show that a row has gone.
  const struct {
    std::string type;
    json data;
    std::string pondle;
    ThreadRealtimeAction action;
  } cases[] = {
      {"comment.new", {{"pondle_public_id", "p1"}}, "p1", ThreadRealtimeAction::FetchNewest},
      {"comment.delete", {{"pondle_public_id", "p1"}}, "p1", ThreadRealtimeAction::Reload},
      {"comment.new", {{"pondle_public_id", "p2"}}, "p1", ThreadRealtimeAction::None},
      {"pondle.new", {{"pondle_public_id", "p1"}}, "p1", ThreadRealtimeAction::None},
      {"comment.new", json::object(), "p1", ThreadRealtimeAction::None},
      // Keys of the wrong type read as absent, never as an exception out of the handler.
      {"comment.new", {{"pondle_public_id", 7}}, "p1", ThreadRealtimeAction::None},
      {"comment.new", {{"pondle_public_id", nullptr}}, "p1", ThreadRealtimeAction::None},
      {"comment.new", {{"pondle_public_id", {"p1"}}}, "p1", ThreadRealtimeAction::None},
      {"comment.new", json::array({"p1"}), "p1", ThreadRealtimeAction::None},
      {"comment.new", "p1", "p1", ThreadRealtimeAction::None},
      {"comment.new", json::object(), "", ThreadRealtimeAction::None},  // a thread without an id matches nothing
      {"comment.new", {{"pondle_public_id", ""}}, "", ThreadRealtimeAction::None},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(realtimeAction(c.type, c.data, c.pondle), c.action) << c.type << " " << c.data.dump();
  }
}

TEST(CommentWriting, RefusalsComeInOrder) {
  // Both flags are set here, and the first wins: nothing is said. The second matters once the
  // first is clear.
  EXPECT_EQ(sendCheck(true, true), SendCheck::Silent);
  EXPECT_EQ(sendCheck(false, true), SendCheck::Wait);
  EXPECT_EQ(sendCheck(false, false), SendCheck::Go);

  // The checks run in this order: closed, not signed in, recording, posting, kept clip, and last a
  // fresh start. Closed thus refuses even a running recording. Recording comes before posting so
  // that it can be stopped while an earlier comment is on its way, and posting comes before kept
  // so that a clip being sent is not sent twice.
  const struct {
    bool closed, signedIn, recording, posting, kept;
    RecordStep step;
    std::string text;
  } cases[] = {
      {true, true, true, true, false, RecordStep::Refuse, "Comments are closed"},  // also while recording
      {true, false, false, false, false, RecordStep::Refuse, "Comments are closed"},
      {false, false, true, false, false, RecordStep::Refuse, "Sign in to comment"},
      {false, true, true, true, false, RecordStep::Stop, ""},  // a running recording stops even while posting
      {false, true, false, true, false, RecordStep::Refuse, "Wait for the last comment to post"},
      {false, true, false, true, true, RecordStep::Refuse, "Wait for the last comment to post"},  // kept, on its way
      {false, true, false, false, true, RecordStep::Resend, ""},  // a clip that did not go is sent again
      {false, true, false, false, false, RecordStep::Start, ""},
      {true, true, false, false, true, RecordStep::Refuse, "Comments are closed"},
  };
  for (auto const& c : cases) {
    auto const d = recordDecision(c.closed, c.signedIn, c.recording, c.posting, c.kept);
    EXPECT_EQ(d.step, c.step) << c.closed << c.signedIn << c.recording << c.posting << c.kept;
    EXPECT_EQ(d.text, c.text);
  }

  EXPECT_EQ(audioNotPostedText("Broke", false), "Audio comment not posted: Broke");
  // The hint on sending again appears just when the clip was kept. A full stop is put before it if
  // the message has none, so "Broke" gains one and "The upload stopped." does not get a second.
  EXPECT_EQ(audioNotPostedText("Broke", true),
            "Audio comment not posted: Broke. Control Shift r sends it again, Escape discards it.");
  EXPECT_EQ(audioNotPostedText("The upload stopped.", true),
            "Audio comment not posted: The upload stopped. Control Shift r sends it again, Escape discards it.");

  EXPECT_EQ(replyRefusal(true, false), "Comments are closed");
  EXPECT_EQ(replyRefusal(false, false), "Sign in to reply");
  // No value means that the reply may go ahead.
  EXPECT_EQ(replyRefusal(false, true), std::nullopt);
}

TEST(CommentWriting, ShorterThanASecondIsNotPosted) {
  EXPECT_TRUE(tooShortToPost(0.0));
  EXPECT_TRUE(tooShortToPost(0.9));
  EXPECT_TRUE(tooShortToPost(0.999));
  EXPECT_FALSE(tooShortToPost(1.0));
  EXPECT_FALSE(tooShortToPost(1.2));
  // NaN compares false with everything, so a plain "less than one" would let an unknown length
  // through. It has to count as too short.
  EXPECT_TRUE(tooShortToPost(std::nan("")));
}

TEST(CommentWriting, EscapeAndClosingKeepAClipOnItsWay) {
  // What can be dropped is a running recording, or a kept clip that is not being sent. With kept
  // and posting both set, the service may already have the clip, so dropping it here could hide a
  // comment that still gets posted.
  const struct {
    bool recording, kept, posting, dropped;
  } cases[] = {
      {true, false, false, true},
      {true, false, true, true},   // recording again while the last comment posts
      {false, true, false, true},  // a clip that did not go
      {false, true, true, false},  // the same clip sent again: its answer decides
      {false, false, true, false},
      {false, false, false, false},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(discardable(c.recording, c.kept, c.posting), c.dropped) << c.recording << c.kept << c.posting;
  }
}

TEST(CommentWriting, APostedReplyEndsOnlyTheReplyItAnswered) {
  using Id = std::optional<std::string>;
  // The reply line is cleared when both ids are present and equal. Two absent ids are equal as
  // well but must give false: a plain comment was posted and there is no reply to end.
  const struct {
    Id replying, posted;
    bool ends;
  } cases[] = {
      {"c1", "c1", true},
      {"c2", "c1", false},  // another comment chosen while the reply posted
      {"c1", std::nullopt, false},  // a plain comment posted before the reply began
      {std::nullopt, "c1", false},  // the reply was cancelled meanwhile
      {std::nullopt, std::nullopt, false},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(replyEnds(c.replying, c.posted), c.ends) << c.replying.value_or("-") << " " << c.posted.value_or("-");
  }
}

TEST(CommentActions, WhoMayDelete) {
  // The first case has an empty user id and an empty author id. A bare comparison would find them
  // equal and allow the delete, so the sign-in has to be checked first, before the moderator flag
  // too.
  const struct {
    std::string user, author, pondleAuthor;
    bool moderator, allowed;
  } cases[] = {
      {"", "", "", true, false},  // nobody signed in, even with a stale manager flag
      {"me", "me", "p", false, true},
      {"me", "sam", "me", false, true},
      {"me", "sam", "p", true, true},
      {"me", "sam", "p", false, false},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(canDelete(c.user, text("c1", "a", c.author), c.pondleAuthor, c.moderator), c.allowed) << c.user;
  }
}

TEST(CommentActions, MenuFollowsTheState) {
  using A = CommentAction;
  // The address in the text is what brings the Links entry into the menu, and being a reply brings
  // GoToParent.
  Comment othersReply = replyTo(text("c2", "see https://example.org", "u-sam"), "c1", person("u-ada", "ada"));
  Comment ownVoice = voice("c3", "me");
  Comment othersVoice = voice("c4", "u-sam");

  CommentMenuState signedOut;
  // Filled by position, so a member added or moved in CommentMenuState changes what these values
  // mean. The states below are copies with one field changed, or two for playingDeletable, so a
  // different menu can be traced to that field.
  CommentMenuState open{true, "me", true, false, false, true, false};
  CommentMenuState closed = open;
  closed.writable = false;
  CommentMenuState recording = open;
  recording.recording = true;
  CommentMenuState playingDeletable = open;
  playingDeletable.playingThis = true;
  playingDeletable.deletable = true;
  CommentMenuState deletable = open;
  deletable.deletable = true;
  CommentMenuState noTypes = open;
  noTypes.reactionTypes = false;

  // Holds the expected label and key for each action, so the cases below can list actions alone.
  // The comparison still covers labels and shortcuts.
  auto const item = [](A a) -> CommentMenuItem {
    switch (a) {
      case A::Reply: return {a, "&Reply", "Enter"};
      case A::StopAndPost: return {a, "Stop and post the a&udio comment", "Ctrl+Shift+R"};
      case A::AudioReply: return {a, "A&udio reply", ""};
      case A::PlayPause: return {a, "&Play", "Space"};
      case A::SaveAudio: return {a, "&Save audio\xE2\x80\xA6", ""};
      case A::React: return {a, "Re&act", ""};
      case A::ViewProfile: return {a, "&View profile", ""};
      case A::CopyText: return {a, "&Copy text", ""};
      case A::Links: return {a, "", ""};
      case A::GoToParent: return {a, "&Go to the comment it replies to", ""};
      case A::Delete: return {a, "&Delete", ""};
      case A::Report: return {a, "Repor&t\xE2\x80\xA6", ""};
    }
    // Reached by none of the listed actions; it gives the lambda a value on the path past the
    // switch, which has no default.
    return {a, "", ""};
  };
  // The same action as Play with another label, expected when this very comment is playing.
  CommentMenuItem const pause{A::PlayPause, "&Pause", "Space"};

  // The order of entries is compared too. Reply stays in the menu when signed out or closed, and
  // replyRefusal() says why it cannot be done, while the audio reply disappears. During a
  // recording, StopAndPost takes the audio reply's place. Saving is offered on one's own voice
  // comment and reporting on other people's.
  const struct {
    char const* name;
    Comment const* comment;
    CommentMenuState const* state;
    std::vector<CommentMenuItem> menu;
  } cases[] = {
      {"signed out, text reply", &othersReply, &signedOut,
       {item(A::Reply), item(A::ViewProfile), item(A::CopyText), item(A::Links), item(A::GoToParent)}},
      {"signed out, voice", &othersVoice, &signedOut, {item(A::Reply), item(A::PlayPause), item(A::ViewProfile)}},
      {"others' reply, open", &othersReply, &open,
       {item(A::Reply), item(A::AudioReply), item(A::React), item(A::ViewProfile), item(A::CopyText), item(A::Links),
        item(A::GoToParent), item(A::Report)}},
      {"closed", &othersReply, &closed,
       {item(A::Reply), item(A::React), item(A::ViewProfile), item(A::CopyText), item(A::Links), item(A::GoToParent),
        item(A::Report)}},
      {"recording", &othersVoice, &recording,
       {item(A::Reply), item(A::StopAndPost), item(A::PlayPause), item(A::React), item(A::ViewProfile),
        item(A::Report)}},
      {"own voice, playing, deletable", &ownVoice, &playingDeletable,
       {item(A::Reply), item(A::AudioReply), pause, item(A::SaveAudio), item(A::React), item(A::ViewProfile),
        item(A::Delete)}},
      {"others' voice, deletable", &othersVoice, &deletable,
       {item(A::Reply), item(A::AudioReply), item(A::PlayPause), item(A::React), item(A::ViewProfile),
        item(A::Delete), item(A::Report)}},
      {"reaction types not loaded", &othersVoice, &noTypes,
       {item(A::Reply), item(A::AudioReply), item(A::PlayPause), item(A::ViewProfile), item(A::Report)}},
  };
  for (auto const& c : cases) EXPECT_EQ(commentMenu(*c.comment, *c.state), c.menu) << c.name;
}

TEST(CommentActions, SpaceOnAVoiceComment) {
  using S = format::PlayState;
  // Pause and Resume apply only if the player holds this comment's clip. A finished clip is still
  // loaded, so it resumes without a new fetch; idle, loading and failed have nothing to resume. If
  // the player holds another clip, its state says nothing about this one and the answer is Fetch.
  const struct {
    bool holds;
    S state;
    AudioStep step;
  } cases[] = {
      {true, S::Playing, AudioStep::Pause},   {true, S::Paused, AudioStep::Resume},
      {true, S::Finished, AudioStep::Resume}, {true, S::Idle, AudioStep::Fetch},
      {true, S::Loading, AudioStep::Fetch},   {true, S::Failed, AudioStep::Fetch},
      {false, S::Playing, AudioStep::Fetch},  {false, S::Paused, AudioStep::Fetch},
  };
  for (auto const& c : cases) EXPECT_EQ(audioStep(c.holds, c.state), c.step);
  EXPECT_EQ(audioClipLabel(voice("c1")), "Sam: audio comment");
}

}  // namespace
}  // namespace talvoro::ui
