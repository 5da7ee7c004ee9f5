/*
 * Answers text searches over the pondles, people and bubbles in the shared World, and fills that
 * World with demo records to find. One handler serves the three routes: it checks the paging
 * numbers, lowers the query, then walks the chosen list in stored order under the world's mutex,
 * copying out one page while counting every hit. Seeding holds the same mutex throughout, so a
 * search sees the demo records whole or not at all.
 */
#include "tools/localservice/routes_search.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "base/ascii.h"
#include "tools/localservice/answers.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

constexpr std::int64_t kDefaultSearchLimit = 20;
// The 400 text in answer() spells out this bound, so change both together.
constexpr std::int64_t kMaxSearchLimit = 50;

constexpr char const* kFirstNames[] = {"Ada",  "Alba", "Ana",   "Bea",  "Cara",  "Dana", "Ella", "Fara",
                                       "Gala", "Hana", "Iva",   "Jana", "Kara",  "Lara", "Mara", "Nala",
                                       "Opal", "Pia",  "Rana",  "Sara", "Tara",  "Uma",  "Vera", "Wanda",
                                       "Yara", "Zara", "Alma",  "Anya", "Bella", "Clara"};
constexpr char const* kSubjects[] = {"Harbour walk", "Garden diary", "Late night piano", "Train station sounds",
                                     "Cafe chatter", "Market morning"};

// A missing key or a value that is not a string reads as empty, which no non-empty query matches,
// so such records drop out instead of throwing.
std::string text(json const& record, char const* key) {
  auto const found = record.find(key);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The caller lowers the needle once for the whole walk; a capital left in it would not match.
bool holds(std::string const& haystack, std::string const& lowerNeedle) {
  return asciiLower(haystack).find(lowerNeedle) != std::string::npos;
}

// Posted `day` days before now.
json searchPondle(std::string id, json author, std::string title, int day) {
  return unmarked(pondleRecord(std::move(id), std::move(author), std::move(title), 30 + day, minutesAgo(24 * 60 * day)));
}

json bubbleRecord(std::string id, std::string name, json owner, int members) {
  return {{"id", id},
          {"public_id", id},
          {"name", std::move(name)},
          {"slug", id},
          {"created_at", demoDate("2026-09-01T09:00:00Z")},
          {"updated_at", demoDate("2026-12-01T09:00:00Z")},
          {"is_owner", false},
          {"member_count", members},
          {"visibility", "public"},
          {"owner", std::move(owner)}};
}

// Pondles match by title, description or author; people by handle or name;
// bubbles by name or description, the private ones never.
bool matches(char const* kind, json const& record, std::string const& q) {
  if (std::string(kind) == "pondles") {
    auto const& author = record.contains("author") ? record["author"] : json::object();
    return holds(text(record, "title"), q) || holds(text(record, "description"), q) ||
           holds(text(author, "username"), q) || holds(text(author, "full_name"), q);
  }
  if (std::string(kind) == "profiles") return holds(text(record, "username"), q) || holds(text(record, "full_name"), q);
  if (text(record, "visibility") == "private") return false;
  return holds(text(record, "name"), q) || holds(text(record, "description"), q);
}

Reply answer(World& world, RecordedRequest const& request, std::string const& kind) {

  auto const limit = numberParam(request, "limit", kDefaultSearchLimit);
  auto const offset = numberParam(request, "offset", 0);
  if (!limit || !offset || *limit < 1 || *limit > kMaxSearchLimit || *offset < 0)
    return Reply::error(400, "VALIDATION_ERROR", "limit must be 1 to 50 and offset 0 or more");
  std::string const q = asciiLower(request.param("q").value_or(""));

  json items = json::array();
  std::int64_t hits = 0;
  // An empty query gives no items and zero hits; find() would otherwise match it in every text.
  if (!q.empty()) {
    std::lock_guard lock(world.mutex);
    json const& records = kind == "pondles" ? world.pondles : kind == "profiles" ? world.profiles : world.bubbles;
    for (auto const& record : records) {
      if (!record.is_object() || !matches(kind.c_str(), record, q)) continue;
      // Counting goes on past the page so that total_hits covers all matches: with 30 hits, offset
      // 20 and limit 20, the items are hits 20 to 29, counted from zero, and the total is 30.
      if (hits >= *offset && hits < *offset + *limit) items.push_back(record);
      ++hits;
    }
  }
  return okReply({{"items", std::move(items)},
                  {"pagination", {{"limit", *limit}, {"offset", *offset}, {"total_hits", hits}}}});
}

}  // namespace

void seedSearchRecords(World& world) {
  std::lock_guard lock(world.mutex);
  int i = 0;
  for (char const* first : kFirstNames) {
    ++i;
    std::string const id = "s-person-" + std::to_string(i);
    // The person stands for its pondle and bubble too, so a second seeding adds no duplicates.
    if (world.profile(id) != nullptr) continue;
    json const person =
        personRecord(id, asciiLower(first) + "_" + std::to_string(i), std::string(first) + " Search", demoDate("2026-10-01T09:00:00Z"));
    world.profiles.push_back(person);
    std::string const subject = kSubjects[(i - 1) % std::size(kSubjects)];
    // Six people share a part number: person 7 gets "Harbour walk, part 2", posted 8 days ago. The
    // modulo keeps the days within 1 to 28, so person 28 is back at 1.
    world.pondles.push_back(
        searchPondle("s-pondle-" + std::to_string(i), person, subject + ", part " + std::to_string((i - 1) / 6 + 1), i % 28 + 1));
    world.bubbles.push_back(bubbleRecord("s-bubble-" + std::to_string(i), subject + " club " + std::to_string(i), person, i));
  }
}

void addSearchRoutes(ApiServer& api, World& world) {
  for (std::string kind : {"pondles", "profiles", "bubbles"}) {
    // The handler copies kind, since the loop variable is gone when a request comes, but holds
    // world by reference, so world must outlive the routes.
    api.on("GET", "/search/" + kind,
           [&world, kind](RecordedRequest const& request, PathParams const&) { return answer(world, request, kind); });
  }
}

}  // namespace talvoro::localservice
