// Reading and writing the two answers a user meets most: a feed page of 50
// pondles (with authors, reactions, bubbles and zones) and a page of 25
// messages of a conversation. Reports the JSON text handled per second.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "sdk/models.h"

namespace {

using nlohmann::json;
namespace m = talvoro::sdk::models;

// Builds two JSON answers from loop indices, so their text is the same on every run, and times
// them in three ways: text to record, parsed tree to record, and record back to text. The page
// builders share this profile for their authors and senders. Three templates hold the timed loops
// and take the record type as a parameter; the small functions at the end pair each template with
// a page. Whatever a template does before its loop, such as parsing the tree or making the record
// to write, is left out of the time.
json profile(int i) {
  return {{"avatar_url", "https://images.example.net/avatars/" + std::to_string(1000 + i) + ".jpg"},
          {"bio", "Field recordist and morning walker. Posts about birds, rain and city sounds."},
          {"created_at", "2025-03-14T09:26:53Z"},
          {"full_name", "Person Number " + std::to_string(i)},
          {"id", "5f1c2a9e-1b7d-4c1e-9a3b-" + std::to_string(100000000000 + i)},
          {"pronouns", "they/them"},
          {"require_follow_approval", i % 3 == 0},
          {"username", "walker" + std::to_string(i)},
          {"who_can_message", "followers"}};
}

// The index varies the values: authors repeat after 17 profiles, so pondles 0, 17 and 34 share
// one, and the flags and counts follow remainders of i.
std::string feedPageText() {
  json items = json::array();
  for (int i = 0; i < 50; ++i) {
    json pondle = {
        {"author", profile(i % 17)},
        {"comment_count", i * 3},
        {"comments_closed", false},
        {"created_at", "2026-12-16T08:15:00Z"},
        {"description", "A short walk along the canal before the shops open, with the gulls arguing overhead."},
        {"duration_seconds", 30 + i},
        {"has_commented", i % 5 == 0},
        {"is_ai", false},
        {"is_bookmarked", i % 7 == 0},
        {"is_explicit", false},
        {"is_saved", false},
        {"listen_progress", {{"completed", i % 2 == 0}, {"last_position_seconds", 12.5 + i}}},
        {"my_reaction_type_name", "like"},
        {"public_id", "pd_" + std::to_string(800000 + i)},
        {"reaction_counts", {{"like", 10 + i}, {"love", i % 4}, {"laugh", 2}, {"wow", 1}}},
        {"slug", "morning-walk-" + std::to_string(i)},
        {"status", "published"},
        {"title", "Morning walk number " + std::to_string(i)},
        {"updated_at", "2026-12-16T08:16:00Z"},
        {"visibility", "public"},
        {"content_type", {{"key", "talk"}, {"label", "Talk"}, {"description", "Spoken word"}}},
        {"zone", {{"allowedContentTypes", json::array({{{"key", "talk"}, {"label", "Talk"}},
                                                       {{"key", "music"}, {"label", "Music"}}})},
                  {"can_post", true},
                  {"name", "Outdoors"},
                  {"slug", "outdoors"}}}};
    // Even indices only, so 25 of the 50 pondles have a bubble and the rest lack the key
    // altogether, which makes the reader meet both cases.
    if (i % 2 == 0) pondle["bubble"] = {{"name", "Birdwatchers"}, {"public_id", "bb_" + std::to_string(i)}};
    items.push_back(std::move(pondle));
  }
  json page = {{"data", {{"has_more", true}, {"items", items}, {"next_cursor", "eyJpZCI6ODAwMDUwfQ"}}},
               {"success", true}};
  // Written without indentation, so the byte counts below hold no padding.
  return page.dump();
}

// Mixes the shapes a message can take: of 25, the seven whose index divides by 4 are audio and the
// other 18 are text, with replies and one system entry added on top.
std::string conversationPageText() {
  json items = json::array();
  for (int i = 0; i < 25; ++i) {
    json message = {
        {"content", i % 4 == 0 ? json{{"type", "audio"}, {"duration_seconds", 14}}
                               : json{{"type", "text"}, {"text", "See you at the station at half past, bring the recorder."}}},
        {"conversation_id", 4242},
        {"created_at", "2026-12-16T10:00:00Z"},
        {"from_blocked", false},
        {"id", 90000 + i},
        {"is_edited", i % 6 == 0},
        {"reply_count", 0},
        {"sender", profile(i % 3)},
        {"updated_at", "2026-12-16T10:00:05Z"}};
    // Picks 1, 6, 11, 16 and 21. As the first is 1, the parent id is that of the message just
    // before in the same page: message 90006 answers 90005.
    if (i % 5 == 1) {
      message["parent_message_id"] = 90000 + i - 1;
      message["replied_to"] = {{"author", profile(1)}, {"content_preview", "See you at the station"}, {"id", 90000 + i - 1}};
    }
    if (i == 0) {
      // The inner braces hold two plain strings rather than key and value pairs, so target_ids
      // becomes an array.
      message["system"] = {{"actor_id", "a1"}, {"target_ids", {"b2", "c3"}}, {"text", "Ann added Bo and Cy"}, {"type", "members_added"}};
    }
    items.push_back(std::move(message));
  }
  json page = {{"data", {{"has_more", true}, {"items", items}, {"next_cursor", "eyJpZCI6OTAwMjV9"}}},
               {"success", true}};
  return page.dump();
}

// Each pass parses the whole text and converts the tree, so this time less that of readTree is
// roughly the cost of parsing.
template <class Envelope>
void readText(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto record = json::parse(text).get<Envelope>();
    benchmark::DoNotOptimize(record);
  }
  // Every pass reads the same text, so the total is passes times length: 1,000 passes over 60,000
  // bytes count as 60,000,000.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// Each pass builds a new JSON tree from the record and then prints it, so the time covers both
// steps.
template <class Envelope>
void writeText(benchmark::State& state, const std::string& text) {
  const auto record = json::parse(text).get<Envelope>();
  // Counted from the output, since the record's text need not be as long as the text it was read
  // from.
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = json(record).dump();
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The tree is const and get leaves it unchanged, so one parse serves every pass and each does the
// same work.
template <class Envelope>
void readTree(benchmark::State& state, const std::string& text) {
  const auto tree = json::parse(text);
  for (auto _ : state) {
    auto record = tree.get<Envelope>();
    benchmark::DoNotOptimize(record);
  }
  // No text is read in the loop; the text's length is used so that the rate compares directly with
  // that of readText.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// The page is built as an argument, before the timed loop starts, and the temporary string lives
// until the call returns.
void BM_FeedPageReadText(benchmark::State& state) { readText<m::GetFollowingFeedResponse>(state, feedPageText()); }
void BM_FeedPageReadTree(benchmark::State& state) { readTree<m::GetFollowingFeedResponse>(state, feedPageText()); }
void BM_FeedPageWriteText(benchmark::State& state) { writeText<m::GetFollowingFeedResponse>(state, feedPageText()); }
void BM_ConversationPageReadText(benchmark::State& state) {
  readText<m::ListMessagesResponse>(state, conversationPageText());
}
void BM_ConversationPageReadTree(benchmark::State& state) {
  readTree<m::ListMessagesResponse>(state, conversationPageText());
}
void BM_ConversationPageWriteText(benchmark::State& state) {
  writeText<m::ListMessagesResponse>(state, conversationPageText());
}

BENCHMARK(BM_FeedPageReadText);
BENCHMARK(BM_FeedPageReadTree);
BENCHMARK(BM_FeedPageWriteText);
BENCHMARK(BM_ConversationPageReadText);
BENCHMARK(BM_ConversationPageReadTree);
BENCHMARK(BM_ConversationPageWriteText);

}  // namespace
