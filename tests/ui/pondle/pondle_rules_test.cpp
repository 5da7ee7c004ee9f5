/*
 * Checks the pondle page's wording and arithmetic through plain functions, without a window or a
 * service. Functions that depend on time take the moment as an argument, and the tests pass a
 * fixed one, so results don't change with the day they run. Small builders fill just the fields a
 * case needs, and larger rules are laid out as tables whose case is printed on failure. A
 * notification choice is made in two steps: the menu is built for one moment, and its request is
 * made later for the moment of choosing.
 */
#include <gtest/gtest.h>

#include "ui/pondle/comment_notifications.h"
#include "ui/pondle/pondle_rules.h"
#include "ui/pondle/row_order.h"
#include "ui/pondle/transcript_rules.h"

namespace talvoro::ui {
namespace {

using sdk::models::CommentSubscription;
using sdk::models::TranscriptData;
using sdk::models::TranscriptDataWordsItem;

// Microseconds in a second. The 64-bit type matters: the product below is about 1.7e15, far beyond
// 32 bits.
constexpr std::int64_t kSecond = 1'000'000;
const format::TimePoint kNow{std::chrono::microseconds{1'741'185'000 * kSecond}};  // 2025-03-05T14:30:00Z

// The flag and the time are set independently, so a case can build mixed states, such as a snooze
// on a subscription whose flag says it isn't muted.
CommentSubscription subscription(bool muted, std::optional<std::string> until = std::nullopt) {
  CommentSubscription s;
  s.pondle_public_id = "p1";
  s.muted = muted;
  s.muted_until = std::move(until);
  return s;
}

std::vector<std::string> labels(const std::vector<NotificationChoice>& choices) {
  std::vector<std::string> out;
  for (const auto& c : choices) out.push_back(c.label);
  return out;
}

// No subscription is off. Otherwise a muted_until still ahead decides, whatever the flag says; one
// that is past or doesn't parse is ignored and the flag decides. With the time at 14:30, 16:00 is
// ahead and 10:00 is past.
TEST(CommentNotifications, ItemsFollowTheState) {
  const std::vector<std::string> snoozes = {"Snooze for &1 hour", "Snooze for 1&2 hours", "Snooze for 2&4 hours",
                                            "&Mute indefinitely"};
  const struct {
    const char* name;
    std::optional<CommentSubscription> subscription;
    std::vector<std::string> items;
    std::string menu;
  } cases[] = {
      {"off", std::nullopt, {"&Subscribe"}, "Comment &notifications: off"},
      {"on", subscription(false), snoozes, "Comment &notifications: on"},
      {"muted", subscription(true), {"&Unmute"}, "Comment &notifications: muted"},
      {"snoozed though not muted", subscription(false, "2025-03-05T16:00:00Z"), {"&Unmute"}, ""},
      {"a past snooze counts as on", subscription(false, "2025-03-05T10:00:00Z"), snoozes,
       "Comment &notifications: on"},
      {"a past snooze counts as muted by the flag", subscription(true, "2025-03-05T10:00:00Z"), {"&Unmute"},
       "Comment &notifications: muted"},
      {"a snooze that does not parse counts as on", subscription(false, "soon"), snoozes,
       "Comment &notifications: on"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(labels(notificationChoices(c.subscription, "p1", kNow)), c.items) << c.name;
    // An empty menu text marks the snoozed case, whose label ends in a time; its beginning is
    // checked after the loop.
    if (!c.menu.empty()) {
      EXPECT_EQ(notificationsMenuLabel(c.subscription, kNow), c.menu) << c.name;
    }
  }
  // rfind(prefix, 0) can only match at position 0, so this tests how the label starts and leaves
  // the time after it open.
  EXPECT_EQ(notificationsMenuLabel(subscription(false, "2025-03-05T16:00:00Z"), kNow).rfind(
                "Comment &notifications: snoozed until ", 0),
            0u);
}

TEST(CommentNotifications, RequestsOnTheWire) {
  const std::string id = "a/b c";
  const std::string encoded = "/pondles/a%2Fb%20c/subscription";
  // 14:37:00.4, seven minutes after the menu was built. One hour on gives 15:37:00, which shows
  // that the snooze counts from this moment and not from 14:30, and that the fraction is dropped.
  const auto chosenAt = kNow + std::chrono::minutes(7) + std::chrono::microseconds(400'000);
  // The choices are used by position below: 1, 12 and 24 hours, then indefinitely.
  const auto on = notificationChoices(subscription(false), id, kNow);
  const struct {
    const char* name;
    sdk::Request request;
    std::string path;
    nlohmann::json body;
  } cases[] = {
      {"subscribe", notificationChoices(std::nullopt, id, kNow)[0].request(chosenAt), encoded, nlohmann::json::object()},
      // The snooze runs from the moment of choosing, in whole UTC seconds.
      {"1 hour", on[0].request(chosenAt), encoded + "/mute", {{"until", "2025-03-05T15:37:00Z"}}},
      {"12 hours", on[1].request(chosenAt), encoded + "/mute", {{"until", "2025-03-06T02:37:00Z"}}},
      {"24 hours", on[2].request(chosenAt), encoded + "/mute", {{"until", "2025-03-06T14:37:00Z"}}},
      {"indefinitely", on[3].request(chosenAt), encoded + "/mute", nlohmann::json::object()},
      {"unmute", notificationChoices(subscription(true), id, kNow)[0].request(chosenAt), encoded + "/unmute",
       nlohmann::json::object()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.request.method, "POST") << c.name;
    EXPECT_EQ(c.request.target(), c.path) << c.name;
    // A request without parameters still carries an empty JSON object, not a missing body. The
    // assertion also guards the dereference that follows.
    ASSERT_TRUE(c.request.body) << c.name;
    EXPECT_EQ(*c.request.body, c.body) << c.name;
  }
}

TEST(CommentNotifications, ChangedTextNamesTheNewState) {
  EXPECT_EQ(notificationsChangedText(subscription(false), kNow), "Comment notifications on");
  EXPECT_EQ(notificationsChangedText(subscription(true), kNow), "Comment notifications muted");
  // The flag is set here too, but a time still ahead makes it a snooze in this text as well.
  EXPECT_EQ(notificationsChangedText(subscription(true, "2025-03-05T16:00:00Z"), kNow).rfind(
                "Comment notifications snoozed until ", 0),
            0u);
}

TranscriptData transcript(std::string status) {
  TranscriptData t;
  t.status = std::move(status);
  return t;
}

// Text and playability are decided separately: text comes from the display text or else the plain
// one, and playing needs at least one timed word. Statuses are matched exactly, so "Done" counts
// as unknown.
TEST(Transcript, StatusTable) {
  auto done = transcript("done");
  done.text = "plain words";
  // The bytes are U+FFFD in UTF-8. It is dropped and the ends are trimmed, leaving "Shown words".
  done.text_display = " Shown words\xEF\xBF\xBD ";
  done.words = std::vector<TranscriptDataWordsItem>{{0.4, "Shown"}, {1.0, "words"}};
  auto doneText = transcript("done");
  doneText.text = "plain words";
  // A list that is present but empty must not make the transcript playable.
  doneText.words = std::vector<TranscriptDataWordsItem>{};
  auto blank = transcript("done");
  // Nothing is left after blanks, U+FFFD and U+FFFC are removed, so this reads like a transcript
  // without text.
  blank.text = " \xEF\xBF\xBD\xEF\xBF\xBC ";
  auto lowSpeech = transcript("skipped");
  lowSpeech.skip_reason = "low_speech";
  auto otherSkip = transcript("skipped");
  otherSkip.skip_reason = "music";
  const struct {
    const char* name;
    TranscriptData data;
    TranscriptShown shown;
  } cases[] = {
      {"done prefers the display text", done, {"Shown words", false, true}},
      {"done with an empty word list", doneText, {"plain words", false, false}},
      {"done with neither text", transcript("done"), {"", false, false}},
      {"done with only blanks and replacement characters", blank, {"", false, false}},
      {"pending", transcript("pending"), {"The transcript is being made. Checking every 10 seconds.", true, false}},
      {"processing", transcript("processing"),
       {"The transcript is being made. Checking every 10 seconds.", true, false}},
      {"failed", transcript("failed"), {"The transcript couldn't be made.", false, false}},
      {"low speech", lowSpeech, {"No transcript: this pondle has too little speech.", false, false}},
      {"other skip", otherSkip, {"No transcript for this pondle.", false, false}},
      {"skip without reason", transcript("skipped"), {"No transcript for this pondle.", false, false}},
      {"unknown", transcript("Done"), {"This pondle has no transcript.", false, false}},
  };
  for (const auto& c : cases) {
    // Comparing field by field lets a failure show which of the three is wrong.
    const auto shown = transcriptShown(c.data);
    EXPECT_EQ(shown.text, c.shown.text) << c.name;
    EXPECT_EQ(shown.polling, c.shown.polling) << c.name;
    EXPECT_EQ(shown.playable, c.shown.playable) << c.name;
  }
}

// Speech needs a change from a waiting status, pending or processing, to one that isn't. Of those,
// "done" is good news and anything else, unknown words included, is "unavailable". An empty
// earlier status means there was no earlier answer, hence no wait to end.
TEST(Transcript, SpeaksOnlyWhenWaitingEnds) {
  const struct {
    std::string before, now;
    std::optional<std::string> said;
  } cases[] = {
      {"pending", "done", "Transcript ready"},
      {"processing", "failed", "Transcript unavailable"},
      {"pending", "skipped", "Transcript unavailable"},
      {"pending", "whatever", "Transcript unavailable"},
      {"pending", "processing", std::nullopt},
      {"", "done", std::nullopt},  // final at the first answer
      {"done", "done", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(transcriptAnnouncement(c.before, c.now), c.said) << c.before << c.now;
}

// The caret picks the last word begun before it, and playback starts one second before that word,
// but not below 0. "Hello big " is 10 characters, so caret 10 still means "big": 2.5 - 1 = 1.5.
// "Hello" gives 0.4 - 1, raised to 0.
TEST(Transcript, StartTimeFromTheCaret) {
  const std::vector<TranscriptDataWordsItem> words = {{0.4, "Hello"}, {2.5, "big"}, {4.0, "wide"}};
  const std::string text = "Hello big wide world";
  const struct {
    const char* name;
    std::size_t caret;
    double start;
  } cases[] = {
      {"very start: first word, not below 0", 0, 0.0},
      {"inside the first word", 3, 0.0},
      {"right after the space after a word: that word", 10, 1.5},
      {"inside the third word", 12, 3.0},
      {"past the listed words: the last one", 20, 3.0},
  };
  for (const auto& c : cases) {
    const auto start = transcriptStart(text, c.caret, words);
    ASSERT_TRUE(start) << c.name;
    EXPECT_DOUBLE_EQ(*start, c.start) << c.name;
  }
  // Without timed words there is no start at all. In the check after this one, caret 5 is past the
  // "b" of "big" when counted in characters; counted in bytes it would still be at the end of the
  // first word and give 0.
  EXPECT_FALSE(transcriptStart(text, 3, {}));
  // Characters, not bytes: "é" is two bytes but one character.
  EXPECT_DOUBLE_EQ(*transcriptStart("\xC3\xA9t\xC3\xA9 big", 5, words), 1.5);
}

// The spoken form is short; only the text on the page adds the key for trying again.
TEST(PondlePage, AFailedLoadSaysWhyAndHowToTryAgain) {
  EXPECT_EQ(pondleLoadFailedAnnouncement("Not found"), "Couldn't load this pondle: Not found");
  EXPECT_EQ(pondleLoadFailedText("Not found"), "Couldn't load this pondle: Not found. Press Ctrl+R to try again.");
  // The service's own full stop is not doubled.
  EXPECT_EQ(pondleLoadFailedText("Not found."), "Couldn't load this pondle: Not found. Press Ctrl+R to try again.");
}

TEST(RowOrder, ReversedRowsMapFromTheEnd) {
  // Reversed, the stored index is count - 1 - row: row 0 of 3 gives 2 and row 2 gives 0.
  EXPECT_EQ(storedIndex(0, 3, false), 0u);
  EXPECT_EQ(storedIndex(0, 3, true), 2u);
  EXPECT_EQ(storedIndex(2, 3, true), 0u);
}

// Only arriving at Playing or Paused from a different state is news. A seek is therefore silent
// when it starts, while the return from Loading to Playing says "playing".
TEST(PlayStateNews, OnlyTheWordTheRowGainsIsSaid) {
  using format::PlayState;
  struct Case {
    PlayState before;
    PlayState after;
    std::optional<std::string> news;
  } const cases[] = {
      {PlayState::Idle, PlayState::Loading, std::nullopt},  // the row does not change
      {PlayState::Loading, PlayState::Playing, "playing"},
      {PlayState::Idle, PlayState::Playing, "playing"},
      {PlayState::Playing, PlayState::Paused, "paused"},
      {PlayState::Paused, PlayState::Playing, "playing"},
      {PlayState::Playing, PlayState::Playing, std::nullopt},  // a second signal for the same state
      {PlayState::Playing, PlayState::Idle, std::nullopt},
      {PlayState::Playing, PlayState::Loading, std::nullopt},  // a seek
  };
  for (auto const& c : cases) {
    EXPECT_EQ(playStateNews(c.before, c.after), c.news)
        << static_cast<int>(c.before) << " -> " << static_cast<int>(c.after);
  }
}

}  // namespace
}  // namespace talvoro::ui
