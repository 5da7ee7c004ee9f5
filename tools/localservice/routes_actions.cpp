#include "tools/localservice/routes_actions.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvoro::localservice {

namespace {

using nlohmann::json;

constexpr char kStamp[] = "2026-12-10T09:00:00Z";
constexpr std::size_t kMaxDetails = 1000;  // characters; each takes at most four bytes

constexpr std::array<char const*, 5> kPondleAudiences{"public", "authenticated", "followers", "unlisted", "private"};
constexpr std::array<char const*, 3> kPlaylistAudiences{"public", "unlisted", "private"};
constexpr std::array<char const*, 5> kReportKinds{"pondle", "comment", "message", "profile", "bubble"};

template <std::size_t N>
bool oneOf(std::array<char const*, N> const& words, std::string const& word) {
  return std::any_of(words.begin(), words.end(), [&](char const* each) { return word == each; });
}

// Every reason the service knows: some no longer in use, some for other
// kinds of target, one naming its kind in capitals.
json reasons() {
  auto reason = [](char const* id, char const* key, char const* label, std::optional<char const*> description,
                   bool active, std::vector<std::string> types) {
    json r{{"id", id}, {"key", key}, {"label", label}, {"is_active", active}, {"target_types", types}};
    if (description) r["description"] = *description;
    return r;
  };
  return json::array({
      reason("1", "spam", "Spam", "Advertising or repeated unwanted posts", true,
             {"pondle", "comment", "message", "profile", "bubble"}),
      reason("2", "harassment", "Harassment", "Targeting or bullying someone", true,
             {"pondle", "comment", "message", "profile"}),
      reason("3", "old", "Outdated rule", "No longer used", false, {"pondle", "comment"}),
      reason("4", "impersonation", "Impersonation", std::nullopt, true, {"profile"}),
      reason("5", "case", "Wrong case", "Names a kind in capitals", true, {"Pondle"}),
      reason("6", "copyright", "Copyright", "", true, {"pondle"}),
      reason("7", "abandoned", "Abandoned bubble", "Nobody looks after it", true, {"bubble"}),
  });
}

json bodyOf(RecordedRequest const& request) {
  auto body = json::parse(request.body, nullptr, false);
  return body.is_object() ? body : json::object();
}

bool isString(json const& body, char const* key) { return body.contains(key) && body[key].is_string(); }

bool blank(std::string const& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

Reply invalid(std::string message) { return Reply::error(400, "VALIDATION_ERROR", std::move(message)); }

json playlistJson(PlaylistRecord const& playlist, std::string const& caller) {
  json record{{"public_id", playlist.id},
              {"name", playlist.name},
              {"visibility", playlist.visibility},
              {"item_count", static_cast<std::int64_t>(playlist.items.size())},
              {"is_owner", playlist.owner == caller},
              {"created_at", kStamp},
              {"updated_at", kStamp}};
  if (playlist.description) record["description"] = *playlist.description;
  return record;
}

// Private playlists are their owner's alone; unlisted ones open by id.
bool visibleTo(PlaylistRecord const& playlist, std::string const& caller) {
  return playlist.owner == caller || playlist.visibility == "public" || playlist.visibility == "unlisted";
}

std::string bubbleOf(json const& pondle) {
  auto const bubble = pondle.find("bubble");
  return bubble != pondle.end() && bubble->is_object() ? bubble->value("public_id", bubble->value("id", "")) : "";
}

std::optional<Reply> report(RecordedRequest const& request, std::optional<std::string> const& caller) {
  if (request.method == "GET" && request.path == "/reports/reasons") return okReply(reasons());
  if (request.method != "POST" || request.path != "/reports") return std::nullopt;
  if (!caller) return Reply::error(401, "UNAUTHORIZED", "Sign in first");
  json const body = bodyOf(request);
  if (!body.contains("reason_id") || !body["reason_id"].is_number_integer() || !isString(body, "target_type") ||
      !isString(body, "target_id")) {
    return invalid("A report needs a reason, a target type and a target");
  }
  if (!oneOf(kReportKinds, body["target_type"].get<std::string>())) return invalid("That can't be reported");
  if (body.contains("free_text") &&
      (!body["free_text"].is_string() || body["free_text"].get<std::string>().size() > kMaxDetails * 4)) {
    return invalid("The details are too long");
  }
  std::string const reason = std::to_string(body["reason_id"].get<std::int64_t>());
  for (auto const& known : reasons()) {
    if (known["id"] == reason && known["is_active"] == true) {
      return okReply({{"id", "r-" + reason + "-" + body["target_id"].get<std::string>()},
                      {"status", "open"},
                      {"message", "Thanks, we'll look into it"},
                      {"created_at", kStamp}});
    }
  }
  return Reply::error(400, "UNKNOWN_REASON", "That report reason doesn't exist");
}

}  // namespace

ActionRoutes::ActionRoutes(World& world, std::shared_ptr<PondleRoutes> roles) : world(world), roles(std::move(roles)) {}

std::string ActionRoutes::addPlaylist(std::string owner, std::string name, std::string visibility,
                                      std::vector<std::string> items, std::optional<std::string> description) {
  std::lock_guard lock(world.mutex);
  std::string const id = newId();
  lists.push_back({id, std::move(owner), std::move(name), std::move(description), std::move(visibility),
                   std::move(items)});
  return id;
}

std::optional<PlaylistRecord> ActionRoutes::playlist(std::string const& id) {
  std::lock_guard lock(world.mutex);
  PlaylistRecord const* found = find(id);
  return found ? std::optional<PlaylistRecord>(*found) : std::nullopt;
}

PlaylistRecord* ActionRoutes::find(std::string const& id) {
  for (auto& each : lists)
    if (each.id == id) return &each;
  return nullptr;
}

std::optional<Reply> ActionRoutes::answer(RecordedRequest const& request) {
  auto const seg = pathSegments(request.path);
  if (seg.empty()) return std::nullopt;
  auto const& m = request.method;
  if (seg[0] == "reports") {
    if (seg.size() == 2 && seg[1] == "reasons") return report(request, std::nullopt);
    if (seg.size() == 1) return report(request, world.caller(request));
    return std::nullopt;
  }
  bool const pondleRoute = seg[0] == "pondles" && ((seg.size() == 2 && (m == "PATCH" || m == "DELETE")) ||
                                                   (seg.size() == 3 && seg[2] == "playlists" && m == "GET"));
  bool const playlistRoute =
      seg[0] == "playlists" || (seg[0] == "profiles" && seg.size() == 3 && seg[2] == "playlists" && m == "GET");
  if (!pondleRoute && !playlistRoute) return std::nullopt;
  auto const caller = world.caller(request);
  if (!caller) return Reply::error(401, "UNAUTHORIZED", "Sign in first");
  std::optional<json> event;
  std::optional<Reply> reply =
      pondleRoute ? pondles(request, seg, *caller, event) : [&] {
        std::lock_guard lock(world.mutex);
        return playlists(request, seg, *caller);
      }();
  if (event) {
    for (auto const& user : world.users()) world.publish(user, *event);
  }
  return reply;
}

std::optional<Reply> ActionRoutes::pondles(RecordedRequest const& request, std::vector<std::string> const& seg,
                                           std::string const& caller, std::optional<json>& event) {
  std::string const& id = seg[1];
  std::string author;
  std::string bubble;
  {
    std::lock_guard lock(world.mutex);
    json const* pondle = world.pondle(id);
    if (pondle == nullptr) return Reply::error(404, "NOT_FOUND", "Pondle not found");
    author = pondle->value("author", json::object()).value("id", "");
    bubble = bubbleOf(*pondle);
  }
  // Asked without the world's mutex: the bubble routes take it after their own.
  std::string const role = bubble.empty() || !roles ? std::string() : roles->role(caller, bubble);
  bool const manager = role == "owner" || role == "mod" || role == "admin";

  std::lock_guard lock(world.mutex);
  json* pondle = world.pondle(id);
  if (pondle == nullptr) return Reply::error(404, "NOT_FOUND", "Pondle not found");
  if (seg.size() == 3) {
    json items = json::array();
    for (auto const& each : lists) {
      if (each.owner != caller) continue;
      json item = playlistJson(each, caller);
      item["contains"] = std::find(each.items.begin(), each.items.end(), id) != each.items.end();
      items.push_back(std::move(item));
    }
    return okReply({{"items", std::move(items)}});
  }
  if (request.method == "PATCH") {
    if (author != caller) return Reply::error(403, "FORBIDDEN", "You can only edit your own pondles");
    json const body = bodyOf(request);
    if (body.contains("title") && (!body["title"].is_string() || blank(body["title"].get<std::string>())))
      return invalid("A pondle needs a title");
    if (body.contains("visibility") &&
        (!body["visibility"].is_string() || !oneOf(kPondleAudiences, body["visibility"].get<std::string>())))
      return invalid("That audience doesn't exist");
    for (char const* key : {"title", "visibility"})
      if (body.contains(key)) (*pondle)[key] = body[key];
    for (char const* key : {"is_explicit", "is_ai"})
      if (body.contains(key) && body[key].is_boolean()) (*pondle)[key] = body[key];
    return okReply(*pondle);
  }
  if (author != caller && !manager) return Reply::error(403, "FORBIDDEN", "You can't delete this pondle");
  auto& all = world.pondles;
  all.erase(std::remove_if(all.begin(), all.end(), [&](json const& p) { return p.value("public_id", "") == id; }),
            all.end());
  for (auto& each : lists) std::erase(each.items, id);
  event = json{{"type", "pondle.delete"}, {"pondle_public_id", id}, {"author_id", author}};
  return okReply({{"deleted", true}});
}

std::optional<Reply> ActionRoutes::playlists(RecordedRequest const& request, std::vector<std::string> const& seg,
                                             std::string const& caller) {
  auto const& m = request.method;
  if (seg[0] == "profiles") {
    json items = json::array();
    for (auto const& each : lists) {
      if (each.owner == seg[1] && (each.owner == caller || each.visibility == "public"))
        items.push_back(playlistJson(each, caller));
    }
    return okReply({{"items", std::move(items)}});
  }
  if (seg.size() == 1 && m == "POST") {
    json const body = bodyOf(request);
    if (!isString(body, "name") || blank(body["name"].get<std::string>())) return invalid("A playlist needs a name");
    if (body.contains("visibility") &&
        (!body["visibility"].is_string() || !oneOf(kPlaylistAudiences, body["visibility"].get<std::string>())))
      return invalid("That audience doesn't exist");
    if (body.contains("description") && !body["description"].is_string()) return invalid("Bad description");
    PlaylistRecord made{newId(), caller, body["name"].get<std::string>(), std::nullopt,
                        body.value("visibility", std::string("public")), {}};
    if (body.contains("description")) made.description = body["description"].get<std::string>();
    lists.push_back(made);
    return okReply(playlistJson(made, caller));
  }
  if (seg.size() < 2) return std::nullopt;
  PlaylistRecord* playlist = find(seg[1]);
  if (playlist == nullptr || !visibleTo(*playlist, caller)) return Reply::error(404, "NOT_FOUND", "Playlist not found");
  if (seg.size() == 2 && m == "GET") {
    json items = json::array();
    for (auto const& id : playlist->items)
      if (json const* pondle = world.pondle(id)) items.push_back(*pondle);
    json data{{"playlist", playlistJson(*playlist, caller)},
              {"total", static_cast<std::int64_t>(items.size())},
              {"items", std::move(items)}};
    if (json const* owner = world.profile(playlist->owner)) data["owner"] = *owner;
    return okReply(std::move(data));
  }
  if (playlist->owner != caller) return Reply::error(403, "FORBIDDEN", "Only the owner can change this playlist");
  json const body = bodyOf(request);
  auto count = [&] {
    return okReply({{"item_count", static_cast<std::int64_t>(playlist->items.size())}, {"ok", true}});
  };
  if (seg.size() == 2 && m == "PATCH") {
    if (body.contains("name") && (!body["name"].is_string() || blank(body["name"].get<std::string>())))
      return invalid("A playlist needs a name");
    if (body.contains("visibility") &&
        (!body["visibility"].is_string() || !oneOf(kPlaylistAudiences, body["visibility"].get<std::string>())))
      return invalid("That audience doesn't exist");
    if (body.contains("description") && !body["description"].is_string() && !body["description"].is_null())
      return invalid("Bad description");
    if (body.contains("name")) playlist->name = body["name"].get<std::string>();
    if (body.contains("visibility")) playlist->visibility = body["visibility"].get<std::string>();
    if (body.contains("description")) {
      std::string const text = body["description"].is_string() ? body["description"].get<std::string>() : "";
      playlist->description = text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    return okReply(playlistJson(*playlist, caller));
  }
  if (seg.size() == 2 && m == "DELETE") {
    std::string const id = playlist->id;
    std::erase_if(lists, [&](PlaylistRecord const& each) { return each.id == id; });
    return okReply({{"ok", true}});
  }
  if (seg.size() == 3 && seg[2] == "items" && m == "POST") {
    if (!isString(body, "pondle_public_id")) return invalid("Which pondle?");
    std::string const id = body["pondle_public_id"].get<std::string>();
    if (world.pondle(id) == nullptr) return Reply::error(404, "NOT_FOUND", "Pondle not found");
    if (std::find(playlist->items.begin(), playlist->items.end(), id) == playlist->items.end())
      playlist->items.push_back(id);
    return count();
  }
  if (seg.size() == 4 && seg[2] == "items" && seg[3] == "reorder" && m == "PATCH") {
    // Only a permutation of the playlist's pondles is taken.
    if (!body.contains("pondle_public_ids") || !body["pondle_public_ids"].is_array())
      return invalid("The new order is missing");
    std::vector<std::string> order;
    for (auto const& id : body["pondle_public_ids"]) {
      if (!id.is_string()) return invalid("The new order holds something that isn't an id");
      order.push_back(id.get<std::string>());
    }
    auto sortedOrder = order;
    auto sortedItems = playlist->items;
    std::sort(sortedOrder.begin(), sortedOrder.end());
    std::sort(sortedItems.begin(), sortedItems.end());
    if (sortedOrder != sortedItems) return invalid("The new order must hold each pondle of the playlist once");
    playlist->items = std::move(order);
    return okReply({{"ok", true}});
  }
  if (seg.size() == 4 && seg[2] == "items" && m == "DELETE") {
    auto const before = playlist->items.size();
    std::erase(playlist->items, seg[3]);
    if (playlist->items.size() == before) return Reply::error(404, "NOT_FOUND", "That pondle isn't in the playlist");
    return count();
  }
  return std::nullopt;
}

// A playlist of five pondles, a private one, an empty one and one whose
// audience word is none of the three.
void ActionRoutes::seedUser(std::string const& userId) {
  std::vector<std::string> ids;
  for (auto const& pondle : world.pondles) {
    if (ids.size() >= 5) break;
    std::string const id = pondle.value("public_id", "");
    if (!id.empty()) ids.push_back(id);
  }
  auto first = [&](std::size_t n) {
    return std::vector<std::string>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(std::min(n, ids.size())));
  };
  auto add = [&](std::string name, std::string visibility, std::vector<std::string> items,
                 std::optional<std::string> description) {
    lists.push_back({newId(), userId, std::move(name), std::move(description), std::move(visibility),
                     std::move(items)});
  };
  add("Road trips", "public", first(5), std::string("Stories for the car"));
  add("Night walks", "private", first(1), std::nullopt);
  add("Later", "public", {}, std::nullopt);
  add("Friends only", "friends", first(2), std::nullopt);
}

// Another person's playlists (one public, one private) and their pondle in
// the first bubble, which every new user moderates.
void ActionRoutes::seedBubblePondle() {
  if (world.profiles.empty() || world.pondles.empty()) return;
  json const& person = world.profiles[0];
  std::string const other = person.value("id", "");
  std::vector<std::string> two;
  for (auto const& pondle : world.pondles) {
    if (two.size() >= 2) break;
    two.push_back(pondle.value("public_id", ""));
  }
  lists.push_back({newId(), other, "Favourites", std::string("What I listen to"), "public", two});
  lists.push_back({newId(), other, "Drafts", std::nullopt, "private", {}});

  if (world.bubbles.empty()) return;
  json const& bubble = world.bubbles[0];
  std::string const bubbleId = bubble.value("public_id", bubble.value("id", ""));
  json pondle = world.pondles[0];
  pondle["public_id"] = "p-in-" + bubbleId;
  pondle["title"] = "Selling cheap sunglasses, message me";
  pondle["author"] = person;
  pondle.erase("zone");
  pondle["bubble"] = {{"public_id", bubbleId}, {"name", bubble.value("name", "Bubble")}};
  if (world.pondle(pondle["public_id"]) == nullptr) world.pondles.push_back(std::move(pondle));
}

std::shared_ptr<ActionRoutes> addActionRoutes(ApiServer& api, World& world, std::shared_ptr<PondleRoutes> roles) {
  auto routes = std::make_shared<ActionRoutes>(world, std::move(roles));
  std::weak_ptr<ActionRoutes> weak = routes;
  api.route([weak](RecordedRequest const& request) -> std::optional<Reply> {
    auto const held = weak.lock();
    return held ? held->answer(request) : std::nullopt;
  });
  if (world.people) {
    {
      std::lock_guard lock(world.mutex);
      routes->seedBubblePondle();
    }
    world.onNewUser([weak](std::string const& userId) {
      if (auto const held = weak.lock()) held->seedUser(userId);
    });
  }
  return routes;
}

}  // namespace talvoro::localservice
