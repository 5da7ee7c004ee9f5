#include "format/pondle.h"

#include <gtest/gtest.h>

#include "format/text.h"

namespace talvoro::format {
namespace {

using sdk::models::Comment;
using sdk::models::Pondle;
using sdk::models::Profile;
using sdk::models::ReactionType;

constexpr std::int64_t kSecond = 1'000'000;
const TimePoint kNow{std::chrono::microseconds{1'741'185'000 * kSecond}};  // 2025-03-05T14:30:00Z

Profile person(std::string handle, std::optional<std::string> name = std::nullopt) {
  Profile p;
  p.username = std::move(handle);
  p.full_name = std::move(name);
  return p;
}

ReactionType reaction(std::string name, std::optional<std::string> emoji = std::nullopt) {
  ReactionType t;
  t.name = std::move(name);
  t.emoji = std::move(emoji);
  return t;
}

TEST(CleanDisplayText, RemovesReplacementCharactersAndOuterBlanks) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {" \xEF\xBF\xBCword\xEF\xBF\xBD\t", "word"},
      {"  \xEF\xBF\xBD  ", ""},
      {"\r\n line one\nline two \n", "line one\nline two"},
      {"a\xEF\xBF\xBC" "b", "ab"},
      {"\v\f\xC2\xA0x\xC2\xA0", "\v\f\xC2\xA0x\xC2\xA0"},  // only the four blanks are cut
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanDisplayText(c.in), c.out) << c.in;
}

TEST(EndSentence, EndsOnceWhateverTheMessageBrings) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"Not found", "Not found."},
      {"Not found.", "Not found."},  // a service message with its own stop
      {"Not found. \n", "Not found."},
      {"Is it there?", "Is it there?"},
      {"Gone!", "Gone!"},
      {"Wait\xE2\x80\xA6", "Wait\xE2\x80\xA6"},
      {"  ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(endSentence(c.in), c.out) << c.in;
}

TEST(AuthorName, FallsBackToTheHandleWhenTheNameCleansToNothing) {
  EXPECT_EQ(authorName(person("owl42", "  Olive Wren ")), "Olive Wren");
  EXPECT_EQ(authorName(person("owl42", "   ")), "owl42");
  EXPECT_EQ(authorName(person("owl42", "\xEF\xBF\xBD")), "owl42");
  EXPECT_EQ(authorName(person(" owl42 ")), "owl42");
}

TEST(WordIndexAt, CountsWordsBeforeThePosition) {
  const struct {
    std::string text;
    std::size_t position;
    std::size_t index;
  } cases[] = {
      {"hello world", 6, 0},
      {"hello world", 7, 1},
      {"hello world", 0, 0},
      {"hello world", 99, 1},
      {"   hello", 2, 0},
      {"   hello", 4, 0},
      {"", 3, 0},
      {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 there", 6, 0},  // Cyrillic word: 6 characters
      {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 there", 8, 1},
      {"a\tb\nc", 5, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wordIndexAt(c.text, c.position), c.index) << c.text << " @" << c.position;
  }
}

TEST(Reactions, TotalAndBreakdownRoundEachCount) {
  const ReactionCounts counts{{"like", 2.6}, {"love", 0.4}};
  EXPECT_EQ(reactionTotal(counts), 3);
  EXPECT_EQ(reactionBreakdown(counts, {reaction("love"), reaction("like")}), "3 like");
  EXPECT_EQ(reactionBreakdown({{"like", 3}, {"love", 1}, {"wow", 5}},
                              {reaction("like"), reaction("love", "\xE2\x9D\xA4")}),
            "3 like, 1 \xE2\x9D\xA4");
  EXPECT_EQ(reactionBreakdown(counts, {}), "");
  EXPECT_EQ(reactionTotal({}), 0);
}

TEST(Reactions, CountsThatAreNotNumbersOrTooLargeStaySane) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(reactionTotal({{"like", std::nan("")}, {"love", 2}}), 2);
  EXPECT_EQ(reactionTotal({{"like", inf}, {"love", 1e300}}), std::numeric_limits<std::int64_t>::max());
  // Below 0 counts as 0, so a negative count cannot pull a huge one down to
  // a believable-looking 9223372036854775804.
  EXPECT_EQ(reactionTotal({{"like", -inf}, {"love", -1}}), 0);
  EXPECT_EQ(reactionTotal({{"like", 1e19}, {"love", -3}}), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(reactionTotal({{"like", -5}, {"love", 2}}), 2);
  EXPECT_EQ(reactionBreakdown({{"like", std::nan("")}}, {reaction("like")}), "");
}

Pondle basePondle() {
  Pondle p;
  p.author = person("owl42");
  p.title = " Morning walk ";
  p.created_at = "2025-03-05T11:30:00Z";
  return p;
}

TEST(PondleLabel, BuildsTheWholeRow) {
  Pondle p = basePondle();
  p.bubble = sdk::models::PondleBubble{.name = "Night Walks", .public_id = "b1"};
  p.duration_seconds = 83;
  p.is_explicit = true;
  p.comment_count = 2;
  p.reaction_counts = ReactionCounts{{"like", 3}, {"love", 2}};
  p.listen_progress = sdk::models::PondleListenProgress{.completed = true};
  const std::vector<ReactionType> types{reaction("like"), reaction("love")};
  EXPECT_EQ(pondleLabel(p, {kNow, &types, PlayState::Playing, false}),
            "owl42: Morning walk in Night Walks, 1:23, about 3 hours ago, explicit, 2 comments, "
            "5 reactions, 3 like, 2 love, listened, playing");
}

TEST(PondleLabel, OptionalPartsAndStates) {
  const std::vector<ReactionType> types{reaction("like")};
  sdk::models::PondleZone zone;
  zone.name = "Music";
  struct Case {
    const char* name;
    std::function<void(Pondle&, PondleLabelContext&)> change;
    const char* row;
  };
  const Case cases[] = {
      {"bare", [](Pondle&, PondleLabelContext&) {},
       "owl42: Morning walk, about 3 hours ago, 0 comments, 0 reactions"},
      {"zone", [&](Pondle& p, PondleLabelContext&) { p.zone = zone; },
       "owl42: Morning walk in Music, about 3 hours ago, 0 comments, 0 reactions"},
      {"bubble wins over zone",
       [&](Pondle& p, PondleLabelContext&) {
         p.zone = zone;
         p.bubble = sdk::models::PondleBubble{.name = "Owls", .public_id = "x"};
       },
       "owl42: Morning walk in Owls, about 3 hours ago, 0 comments, 0 reactions"},
      {"blank bubble name",
       [](Pondle& p, PondleLabelContext&) {
         p.bubble = sdk::models::PondleBubble{.name = " \xEF\xBF\xBC ", .public_id = "x"};
       },
       "owl42: Morning walk, about 3 hours ago, 0 comments, 0 reactions"},
      {"unreadable time, AI, one reaction, pinned, paused",
       [](Pondle& p, PondleLabelContext& c) {
         p.created_at = "yesterday";
         p.is_ai = true;
         p.reaction_counts = ReactionCounts{{"like", 1}};
         c.pinned = true;
         c.state = PlayState::Paused;
       },
       "owl42: Morning walk, has AI content, 0 comments, 1 reaction, 1 like, pinned, paused"},
      {"zero total has no breakdown",
       [](Pondle& p, PondleLabelContext&) { p.reaction_counts = ReactionCounts{{"like", 0.2}}; },
       "owl42: Morning walk, about 3 hours ago, 0 comments, 0 reactions"},
      {"counts below 0 are 0, a huge one stays digits",
       [](Pondle& p, PondleLabelContext&) {
         p.comment_count = -5;
         p.reaction_counts = ReactionCounts{{"like", 9223372036854775804.0}, {"wow", -3}};
       },
       "owl42: Morning walk, about 3 hours ago, 0 comments, 9223372036854775807 reactions, "
       "9223372036854775807 like"},
      {"listened flag off, loading state",
       [](Pondle& p, PondleLabelContext& c) {
         p.listen_progress = sdk::models::PondleListenProgress{.completed = false};
         c.state = PlayState::Loading;
       },
       "owl42: Morning walk, about 3 hours ago, 0 comments, 0 reactions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pondle p = basePondle();
    PondleLabelContext context{kNow, &types, PlayState::Idle, false};
    c.change(p, context);
    EXPECT_EQ(pondleLabel(p, context), c.row);
  }
}

TEST(PondleLabel, NoBreakdownWithoutReactionTypes) {
  Pondle p = basePondle();
  p.reaction_counts = ReactionCounts{{"like", 2}};
  EXPECT_EQ(pondleLabel(p, {kNow, nullptr, PlayState::Idle, false}),
            "owl42: Morning walk, about 3 hours ago, 0 comments, 2 reactions");
}

Comment baseComment() {
  Comment c;
  c.author = person("owl42");
  c.content.type = "text";
  c.content.text = " Lovely sound ";
  c.created_at = "2025-03-05T14:25:00Z";
  return c;
}

TEST(CommentLabel, TextAudioRepliesAndReactions) {
  const std::vector<ReactionType> types{reaction("like"), reaction("love")};
  struct Case {
    const char* name;
    std::function<void(Comment&)> change;
    const std::vector<ReactionType>* types;
    const char* row;
  };
  const Case cases[] = {
      {"text", [](Comment&) {}, &types, "owl42: Lovely sound, 5 minutes ago, 0 reactions"},
      {"reply with one reaction",
       [](Comment& c) {
         c.replied_to = sdk::models::CommentRepliedTo{};
         c.replied_to->author = person("finch", "");
         c.reaction_counts = {{"love", 1}};
       },
       &types, "Reply to finch. owl42: Lovely sound, 5 minutes ago, 1 reaction, 1 love"},
      {"audio with length",
       [](Comment& c) {
         c.content.type = "audio";
         c.content.duration_seconds = 65;
         c.created_at = "2025-03-05T12:30:00Z";
         c.reaction_counts = {{"like", 2}, {"love", 1}};
       },
       &types, "owl42: Audio comment (1m 5s), about 2 hours ago, 3 reactions, 2 like, 1 love"},
      {"audio without length",
       [](Comment& c) { c.content.type = "audio"; }, &types,
       "owl42: Audio comment (unknown duration), 5 minutes ago, 0 reactions"},
      {"other case is text", [](Comment& c) { c.content.type = "Audio"; }, &types,
       "owl42: Lovely sound, 5 minutes ago, 0 reactions"},
      {"unreadable time keeps its separators",
       [](Comment& c) {
         c.created_at = "";
         c.content.text.reset();
       },
       &types, "owl42: , , 0 reactions"},
      {"no types, no breakdown", [](Comment& c) { c.reaction_counts = {{"like", 2}}; }, nullptr,
       "owl42: Lovely sound, 5 minutes ago, 2 reactions"},
      {"counts of unknown types still add up",
       [](Comment& c) { c.reaction_counts = {{"wow", 2}}; }, &types,
       "owl42: Lovely sound, 5 minutes ago, 2 reactions"},
      {"negative total", [](Comment& c) { c.reaction_counts = {{"like", -2}}; }, &types,
       "owl42: Lovely sound, 5 minutes ago, 0 reactions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Comment comment = baseComment();
    c.change(comment);
    EXPECT_EQ(commentLabel(comment, kNow, c.types), c.row);
  }
}

}  // namespace
}  // namespace talvoro::format
