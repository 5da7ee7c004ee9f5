#include "tools/localservice/data_set.h"

#include <chrono>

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
  // Posted about two weeks before the service started, a day apart.
  auto const daysAgo = [now = std::chrono::system_clock::now()](int days) {
    return isoTime(now - std::chrono::hours(24 * days));
  };
  profiles.push_back(profile("u-ann", "ann", "Ann Lee"));
  profiles.push_back(profile("u-bo", "bo", "Bo Park"));
  pondles.push_back(pondle("p-1", profiles[0], "Morning by the lake", 42, daysAgo(16)));
  pondles.push_back(pondle("p-2", profiles[1], "A song I wrote", 95, daysAgo(15)));
  if (world.people) {
    profiles.push_back(profile("u-cy", "cy", "Cy Moreno"));
    pondles.push_back(pondle("p-3", profiles[2], "Rain on the roof", 61, daysAgo(14)));
    pondles.push_back(pondle("p-4", profiles[0], "Hello from the local service", 12, daysAgo(13)));
  }
}

Reply DataSet::answer(RecordedRequest const& request, std::vector<std::pair<std::string, std::string>> const& query) {
  auto const caller = world.caller(request);
  auto const me = caller.value_or("u-ann");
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
  if (p == "/summary" && caller && summaryCounts) {
    WindowRoutes mine = window;
    summaryCounts(*caller, mine.summary);
    if (auto reply = mine.answer(request, query)) return withLimits(std::move(*reply), me);
  }
  if (auto reply = window.answer(request, query)) return p == "/summary" ? withLimits(std::move(*reply), me) : *reply;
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

Reply DataSet::withLimits(Reply reply, std::string const& userId) {
  if (!summaryLimits) return reply;
  if (auto const limits = summaryLimits(userId)) {
    auto body = json::parse(reply.body);
    body["data"]["limits"] = json::parse(*limits);
    reply.body = body.dump();
  }
  return reply;
}

void DataSet::setSummaryLimits(std::function<std::optional<std::string>(std::string const& userId)> limits) {
  std::lock_guard lock(mutex);
  summaryLimits = std::move(limits);
}

void DataSet::setSummaryCounts(std::function<void(std::string const& userId, SummaryCounts& counts)> adjust) {
  std::lock_guard lock(mutex);
  summaryCounts = std::move(adjust);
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
