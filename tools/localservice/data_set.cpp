#include "tools/localservice/data_set.h"


#include "tools/localservice/routes_audio.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

json profile(std::string id, std::string username, std::string fullName) {
  return json{{"id", std::move(id)}, {"username", std::move(username)}, {"full_name", std::move(fullName)}};
}

json pondle(std::string id, json author, std::string title, int seconds, std::string createdAt) {
  return json{{"public_id", std::move(id)},
              {"author", std::move(author)},
              {"title", std::move(title)},
              {"duration_seconds", seconds},
              {"created_at", std::move(createdAt)},
              {"is_explicit", false},
              {"is_ai", false},
              {"comment_count", 0},
              {"reaction_counts", json::object()}};
}

Reply ok(json data) { return okReply(std::move(data)); }

std::string param(std::vector<std::pair<std::string, std::string>> const& query, std::string const& key) {
  for (auto const& [k, v] : query)
    if (k == key) return v;
  return {};
}

}  // namespace

DataSet::DataSet(World& world) : world(world), window(world.people) {
  std::lock_guard lock(world.mutex);
  auto& profiles = world.profiles;
  auto& pondles = world.pondles;
  profiles.push_back(profile("u-ann", "ann", "Ann Lee"));
  profiles.push_back(profile("u-bo", "bo", "Bo Park"));
  pondles.push_back(pondle("p-1", profiles[0], "Morning by the lake", 42, "2026-12-01T08:30:00Z"));
  pondles.push_back(pondle("p-2", profiles[1], "A song I wrote", 95, "2026-12-02T19:05:00Z"));
  if (world.people) {
    profiles.push_back(profile("u-cy", "cy", "Cy Moreno"));
    pondles.push_back(pondle("p-3", profiles[2], "Rain on the roof", 61, "2026-12-03T22:10:00Z"));
    pondles.push_back(pondle("p-4", profiles[0], "Hello from the local service", 12, "2026-12-04T10:00:00Z"));
  }
}

Reply DataSet::answer(RecordedRequest const& request, std::vector<std::pair<std::string, std::string>> const& query) {
  auto const me = world.caller(request).value_or("u-ann");
  std::lock_guard lock(mutex);
  std::lock_guard records(world.mutex);
  auto const& profiles = world.profiles;
  auto const& pondles = world.pondles;
  auto const& m = request.method;
  auto const& p = request.path;
  auto const seg = pathSegments(p);
  if (m == "GET" && p == "/reaction-types")
    return ok({{"reaction_types",
                json::array({{{"name", "like"}, {"emoji", "\U0001F44D"}},
                             {{"name", "love"}, {"emoji", "\u2764\uFE0F"}},
                             {{"name", "laugh"}, {"emoji", "\U0001F602"}}})}});
  if (auto reply = window.answer(request, query)) {
    if (p == "/summary" && summaryLimits) {
      if (auto const limits = summaryLimits(me)) {
        auto body = json::parse(reply->body);
        body["data"]["limits"] = json::parse(*limits);
        reply->body = body.dump();
      }
    }
    return std::move(*reply);
  }
  if (m == "GET" && p == "/zones")
    return ok({{"pagination", {{"limit", 100}, {"offset", 0}, {"total", 2}}},
               {"zones", json::array({{{"slug", "pondles"}, {"name", "Pondles"}, {"can_post", true}},
                                      {{"slug", "music"}, {"name", "Music"}, {"can_post", true}}})}});
  if (m == "GET" && (p == "/feeds/all" || p == "/feeds/following" || p == "/feeds/popular" || p == "/feeds/bubbles"))
    return ok({{"has_more", false}, {"items", pondles}});
  if (m == "GET" && seg.size() == 3 && seg[0] == "follows" && seg[1] == "counts")
    return ok({{"follower_count", seg[2] == "u-ann" ? 2 : 1}, {"following_count", 1}});
  if (m == "GET" && seg.size() == 3 && seg[0] == "profiles" && seg[2] == "pondles") {
    json items = json::array();
    for (auto const& item : pondles)
      if (item["author"]["id"] == seg[1]) items.push_back(item);
    return ok({{"has_more", false}, {"items", items}});
  }
  if (m == "GET" && seg.size() == 2 && seg[0] == "profiles") {
    for (auto const& person : profiles)
      if (person["id"] == seg[1] || (seg[1] == "me" && person["id"] == me))
        return ok({{"username", person["username"]},
                   {"full_name", person["full_name"]},
                   {"created_at", "2026-01-01T00:00:00Z"}});
  }
  if (auto audio = answerAudioRoute(request, seg, pondles, mediaUrl)) return *audio;
  if (m == "GET" && seg.size() == 2 && seg[0] == "pondles") {
    for (auto const& item : pondles)
      if (item["public_id"] == seg[1]) return ok(item);
  }
  if (m == "GET" && p == "/search/profiles") {
    auto const q = param(query, "q");
    json items = json::array();
    for (auto const& person : profiles)
      if (person["username"].get<std::string>().find(q) != std::string::npos) items.push_back(person);
    return ok({{"items", items}, {"pagination", {{"limit", 20}, {"offset", 0}, {"total", items.size()}}}});
  }
  if (m == "GET" && p == "/notifications") return ok({{"items", json::array()}, {"has_more", false}});
  if (m == "GET" && p == "/settings") return ok({{"settings", json::array()}});
  if (m == "POST" && p == "/analytics/listen") return ok({{"ok", true}});
  return Reply::error(404, "NOT_FOUND", "Not found");
}

void DataSet::setSummaryLimits(std::function<std::optional<std::string>(std::string const& userId)> limits) {
  std::lock_guard lock(mutex);
  summaryLimits = std::move(limits);
}

void DataSet::setSummary(SummaryCounts const& counts) {
  std::lock_guard lock(mutex);
  window.summary = counts;
}

void DataSet::setMediaUrl(std::string url) {
  std::lock_guard lock(mutex);
  mediaUrl = std::move(url);
}

}  // namespace talvoro::localservice
