/*
 * Answers API requests from a small set of people and pondles held in the shared World. The
 * constructor seeds two people and registers the routes; seedPeople can add to them afterwards. A
 * request passes through answer to the router, where the wrapper made by on finds the caller,
 * locks the data set and then the world, and runs the route's lambda. A lambda that yields nothing
 * ends in the same 404 as an unknown path. The setters swap the summary figures, the hooks and the
 * media address while requests are being served.
 */
#include "tools/localservice/data_set.h"

#include <chrono>

#include "tools/localservice/routes_audio.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

// Posted about two weeks before the service started, a day apart.
std::string daysAgo(int days) { return minutesAgo(24 * 60 * days); }

}  // namespace

DataSet::DataSet(World& world) : world(world) {
  // The records are shared, so they are locked even while being built. addRoutes can run under
  // this lock because it just stores lambdas; none of them locks anything until a request arrives.
  std::lock_guard lock(world.mutex);
  auto& profiles = world.profiles;
  profiles.push_back(personRecord("u-ann", "ann", "Ann Lee"));
  profiles.push_back(personRecord("u-bo", "bo", "Bo Park"));
  world.pondles.push_back(pondleBasics("p-1", profiles[0], "Morning by the lake", 42, daysAgo(16)));
  world.pondles.push_back(pondleBasics("p-2", profiles[1], "A song I wrote", 95, daysAgo(15)));
  addRoutes();
}

// Call it once, before anything else adds a profile: profiles[2] below is Cy only while the
// constructor's two records alone stand ahead. The inner block lets go of the first mutex before
// the world's is taken.
void DataSet::seedPeople() {
  {
    std::lock_guard lock(mutex);
    summary = peopleSummary();
  }
  std::lock_guard records(world.mutex);
  // This refers to the vector itself, not to an element, so it stays valid when the push_back
  // below makes the vector reallocate.
  auto const& profiles = world.profiles;
  world.profiles.push_back(personRecord("u-cy", "cy", "Cy Moreno"));
  world.pondles.push_back(pondleBasics("p-3", profiles[2], "Rain on the roof", 61, daysAgo(14)));
  world.pondles.push_back(pondleBasics("p-4", profiles[0], "Hello from the local service", 12, daysAgo(13)));
}

Reply DataSet::answer(RecordedRequest const& request) {
  if (auto reply = routes.answer(request)) return std::move(*reply);
  // Every request that reaches the data set makes its caller known.
  world.caller(request);
  return Reply::error(404, "NOT_FOUND", "Not found");
}

void DataSet::on(char const* method, char const* pattern, Answer answer) {
  routes.add(method, pattern, [this, answer](RecordedRequest const& request, PathParams const& path) {
    // The caller is found before either lock is taken. After that both are held, so a handler and
    // any hook it calls must lock neither again: std::mutex is not recursive.
    auto const caller = world.caller(request);
    std::lock_guard lock(mutex);
    std::lock_guard records(world.mutex);
    return answer(request, path, caller);
  });
}

void DataSet::addRoutes() {
  on("GET", "/reaction-types", [](RecordedRequest const&, PathParams const&, std::optional<std::string> const&) {
    return okReply({{"reaction_types",
                json::array({{{"name", "like"}, {"emoji", "\U0001F44D"}},
                             {{"name", "love"}, {"emoji", "\u2764\uFE0F"}},
                             {{"name", "laugh"}, {"emoji", "\U0001F602"}}})}});
  });
  on("GET", "/summary", [this](RecordedRequest const&, PathParams const&, std::optional<std::string> const& caller) {
    // A copy, so the hook's changes for one caller stay out of the stored counts. Without a caller
    // that hook is skipped, yet the limits are still looked up, for u-ann.
    SummaryCounts counts = summary;
    if (caller && summaryCounts) summaryCounts(*caller, counts);
    return withLimits(summaryReply(counts), caller.value_or("u-ann"));
  });
  on("GET", "/games", [](RecordedRequest const& request, PathParams const&, std::optional<std::string> const&) {
    return gamesReply(request);
  });
  on("GET", "/zones", [](RecordedRequest const&, PathParams const&, std::optional<std::string> const&) {
    return okReply({{"pagination", {{"limit", 100}, {"offset", 0}, {"total", 2}}},
               {"zones", json::array({{{"slug", "pondles"}, {"name", "Pondles"}, {"can_post", true}},
                                      {{"slug", "music"}, {"name", "Music"}, {"can_post", true}}})}});
  });
  // The four feeds share one answer: the whole list, in the order the pondles were added.
  for (char const* feed : {"/feeds/all", "/feeds/following", "/feeds/popular", "/feeds/bubbles"}) {
    on("GET", feed, [this](RecordedRequest const&, PathParams const&, std::optional<std::string> const&) {
      return okReply({{"has_more", false}, {"items", world.pondles}});
    });
  }
  on("GET", "/follows/counts/{id}", [](RecordedRequest const&, PathParams const& path, std::optional<std::string> const&) {
    return okReply({{"follower_count", path["id"] == "u-ann" ? 2 : 1}, {"following_count", 1}});
  });
  on("GET", "/profiles/{id}/pondles", [this](RecordedRequest const&, PathParams const& path, std::optional<std::string> const&) {
    json items = json::array();
    // No profile is looked up, so an id that nobody has gives an empty list and not a 404.
    for (auto const& item : world.pondles)
      if (item["author"]["id"] == path["id"]) items.push_back(item);
    return okReply({{"has_more", false}, {"items", items}});
  });
  on("GET", "/profiles/{id}",
     [this](RecordedRequest const&, PathParams const& path, std::optional<std::string> const& caller) -> std::optional<Reply> {
       // "me" stands for the caller, or for u-ann when the request has none.
       std::string const& id = path["id"];
       for (auto const& person : world.profiles)
         if (person["id"] == id || (id == "me" && person["id"] == caller.value_or("u-ann")))
           return okReply({{"username", person["username"]},
                      {"full_name", person["full_name"]},
                      {"created_at", demoDate("2026-01-01T00:00:00Z")}});
       return std::nullopt;
     });
  on("GET", "/pondles/{id}/audio", [this](RecordedRequest const&, PathParams const& path, std::optional<std::string> const&) {
    // mediaUrl is read at each request, so it may be set after the routes were registered.
    return answerAudioRoute(path["id"], world.pondles, mediaUrl);
  });
  on("GET", "/pondles/{id}",
     [this](RecordedRequest const&, PathParams const& path, std::optional<std::string> const&) -> std::optional<Reply> {
       for (auto const& item : world.pondles)
         if (item["public_id"] == path["id"]) return okReply(item);
       return std::nullopt;
     });
  on("GET", "/search/profiles", [this](RecordedRequest const& request, PathParams const&, std::optional<std::string> const&) {
    // A missing q becomes empty text, which find locates at position 0 of any username, so
    // everyone is listed. Matching is case-sensitive: "n" finds ann, "N" does not.
    auto const q = request.param("q").value_or("");
    json items = json::array();
    for (auto const& person : world.profiles)
      if (person["username"].get<std::string>().find(q) != std::string::npos) items.push_back(person);
    return okReply({{"items", items}, {"pagination", {{"limit", 20}, {"offset", 0}, {"total", items.size()}}}});
  });
  on("GET", "/notifications", [](RecordedRequest const&, PathParams const&, std::optional<std::string> const&) {
    return okReply({{"items", json::array()}, {"has_more", false}});
  });
  on("GET", "/settings", [](RecordedRequest const&, PathParams const&, std::optional<std::string> const&) {
    return okReply({{"settings", json::array()}});
  });
  on("POST", "/analytics/listen", [](RecordedRequest const&, PathParams const&, std::optional<std::string> const&) {
    return okReply({{"ok", true}});
  });
}

Reply DataSet::withLimits(Reply reply, std::string const& userId) {
  if (!summaryLimits) return reply;
  // The hook returns JSON as text; malformed text makes json::parse throw. No value leaves the
  // reply untouched.
  if (auto const limits = summaryLimits(userId)) {
    auto body = json::parse(reply.body);
    body["data"]["limits"] = json::parse(*limits);
    reply.body = body.dump();
  }
  return reply;
}

void DataSet::setSummaryLimits(std::function<std::optional<std::string>(std::string const& userId)> limits) {
  std::lock_guard lock(mutex);
  // An empty function switches the hook off, since withLimits tests it before calling.
  summaryLimits = std::move(limits);
}

void DataSet::setSummaryCounts(std::function<void(std::string const& userId, SummaryCounts& counts)> adjust) {
  std::lock_guard lock(mutex);
  summaryCounts = std::move(adjust);
}

void DataSet::setSummary(SummaryCounts const& counts) {
  std::lock_guard lock(mutex);
  summary = counts;
}

void DataSet::setMediaUrl(std::string url) {
  std::lock_guard lock(mutex);
  mediaUrl = std::move(url);
}

}  // namespace talvoro::localservice
