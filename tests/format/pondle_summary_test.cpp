#include "format/pondle_summary.h"

#include <gtest/gtest.h>

#include <functional>

namespace talvoro::format {
namespace {

using sdk::models::Pondle;

constexpr std::int64_t kSecond = 1'000'000;
const TimePoint kNow{std::chrono::microseconds{1'741'185'000 * kSecond}};  // 2025-03-05T14:30:00Z

Pondle full() {
  Pondle p;
  p.public_id = "p1";
  p.title = "Morning walk";
  p.author.username = "owl42";
  p.author.full_name = "Olive Owl";
  p.created_at = "2025-03-05T11:30:00Z";
  p.duration_seconds = 83;
  p.comment_count = 2;
  p.reaction_counts = std::map<std::string, double>{{"like", 2.5}, {"love", 1}};
  return p;
}

TEST(PondleSummary, LinesInOrderAndLeftOut) {
  const struct {
    const char* name;
    std::function<void(Pondle&)> change;
    std::string text;
  } cases[] = {
      {"plain", [](Pondle&) {},
       "Morning walk\nBy Olive Owl (@owl42)\nPosted about 3 hours ago, 1:23 long\n2 comments, 4 reactions"},
      {"every line",
       [](Pondle& p) {
         p.bubble = sdk::models::PondleBubble{};
         p.bubble->name = " Night Walks ";
         p.is_explicit = true;
         p.is_ai = true;
         p.comments_closed = true;
         p.listen_progress = sdk::models::PondleListenProgress{};
         p.listen_progress->completed = true;
         p.description = "Birds \xEF\xBF\xBD at dawn\n";
       },
       "Morning walk\nBy Olive Owl (@owl42)\nIn Night Walks\nPosted about 3 hours ago, 1:23 long\nExplicit, Has AI "
       "content\n2 comments, 4 reactions\nComments are closed\nYou've listened to this\nBirds  at dawn"},
      {"empty title starts with the author; only AI",
       [](Pondle& p) {
         p.title = "\xEF\xBF\xBD ";
         p.is_ai = true;
       },
       "By Olive Owl (@owl42)\nPosted about 3 hours ago, 1:23 long\nHas AI content\n2 comments, 4 reactions"},
      {"a bubble wins over a zone",
       [](Pondle& p) {
         p.zone = sdk::models::PondleZone{};
         p.zone->name = "Music";
         p.bubble = sdk::models::PondleBubble{};
         p.bubble->name = "Night Walks";
       },
       "Morning walk\nBy Olive Owl (@owl42)\nIn Night Walks\nPosted about 3 hours ago, 1:23 long\n2 comments, 4 reactions"},
      {"zone alone",
       [](Pondle& p) {
         p.zone = sdk::models::PondleZone{};
         p.zone->name = "Music";
       },
       "Morning walk\nBy Olive Owl (@owl42)\nIn Music\nPosted about 3 hours ago, 1:23 long\n2 comments, 4 reactions"},
      {"time that does not parse keeps the length alone",
       [](Pondle& p) {
         p.created_at = "yesterday";
         p.duration_seconds = 125;
       },
       "Morning walk\nBy Olive Owl (@owl42)\n2:05 long\n2 comments, 4 reactions"},
      {"time without a length",
       [](Pondle& p) { p.duration_seconds.reset(); },
       "Morning walk\nBy Olive Owl (@owl42)\nPosted about 3 hours ago\n2 comments, 4 reactions"},
      {"no counts read as zero, both plural",
       [](Pondle& p) {
         p.comment_count.reset();
         p.reaction_counts.reset();
       },
       "Morning walk\nBy Olive Owl (@owl42)\nPosted about 3 hours ago, 1:23 long\n0 comments, 0 reactions"},
      {"one comment, no reaction",
       [](Pondle& p) {
         p.comment_count = 1;
         p.reaction_counts = std::map<std::string, double>{};
       },
       "Morning walk\nBy Olive Owl (@owl42)\nPosted about 3 hours ago, 1:23 long\n1 comment, 0 reactions"},
      {"listened but not to the end, description of replacement characters only",
       [](Pondle& p) {
         p.listen_progress = sdk::models::PondleListenProgress{};
         p.description = "\xEF\xBF\xBD\xEF\xBF\xBC";
       },
       "Morning walk\nBy Olive Owl (@owl42)\nPosted about 3 hours ago, 1:23 long\n2 comments, 4 reactions"},
  };
  for (const auto& c : cases) {
    Pondle p = full();
    c.change(p);
    EXPECT_EQ(pondleSummary(p, kNow), c.text) << c.name;
  }
}

TEST(PondleSummary, BareReferenceIsOnlyAnId) {
  Pondle p;
  p.public_id = "p1";
  EXPECT_TRUE(isBareReference(p));
  p.author.username = "owl42";
  EXPECT_FALSE(isBareReference(p));
  p.author.username.clear();
  p.title = "Walk";
  EXPECT_FALSE(isBareReference(p));
}

}  // namespace
}  // namespace talvoro::format
