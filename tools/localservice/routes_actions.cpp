/*
 * Answers the requests for report reasons, reports, pondle edits and deletes, and playlists out of
 * data held in memory. addTo ties each address to a method of one shared ActionRoutes, and the
 * signed-in ones are handed the caller's id. Playlists sit in `lists` under the world's mutex,
 * because most answers combine them with the world's pondles or profiles. Methods that receive a
 * PlaylistRecord& run inside changePlaylist, which holds that mutex and has checked the owner, so
 * they take no lock themselves. A pondle delete also cleans the playlists, and its event goes out
 * once the mutex is free.
 */
#include "tools/localservice/routes_actions.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "realtime/event_types.h"
#include "tools/localservice/answers.h"

namespace talvoro::localservice {

namespace {

using nlohmann::json;

// Reports and playlists all take their times from this one stamp, so editing a playlist doesn't
// move its updated_at.
constexpr char kStamp[] = "2026-12-10T09:00:00Z";
constexpr std::size_t kMaxDetails = 1000;  // characters; each takes at most four bytes

// The words a request may use. The seeding code stores its words without this check.
constexpr std::array<char const*, 3> kPlaylistAudiences{"public", "unlisted", "private"};
constexpr std::array<char const*, 5> kReportKinds{"pondle", "comment", "message", "profile", "bubble"};

template <std::size_t N>
bool oneOf(std::array<char const*, N> const& words, std::string const& word) {
  // Compares the text, not the pointers, and minds capitals: "Pondle" doesn't match "pondle".
  return std::any_of(words.begin(), words.end(), [&](char const* each) { return word == each; });
}

// Every reason the service knows: some no longer in use, some for other
// kinds of target, one naming its kind in capitals.
json reasons() {
  // Without a description the key is left out altogether, as for reason 4, so readers must treat
  // it as optional.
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

// A body that can't be read becomes an empty object: required fields then count as missing, and an
// edit changes nothing.
json bodyOf(RecordedRequest const& request) { return jsonBody(request).value_or(json::object()); }

bool isString(json const& body, char const* key) { return textField(body, key).has_value(); }

// The result depends on who asks, through is_owner. item_count counts the stored ids, while
// showPlaylist's total counts only the pondles it found.
json playlistJson(PlaylistRecord const& playlist, std::string const& caller) {
  json record{{"public_id", playlist.id},
              {"name", playlist.name},
              {"visibility", playlist.visibility},
              {"item_count", static_cast<std::int64_t>(playlist.items.size())},
              {"is_owner", playlist.owner == caller},
              {"created_at", demoDate(kStamp)},
              {"updated_at", demoDate(kStamp)}};
  if (playlist.description) record["description"] = *playlist.description;
  return record;
}

// Private playlists are their owner's alone; unlisted ones open by id.
bool visibleTo(PlaylistRecord const& playlist, std::string const& caller) {
  // Any other audience word falls back to the owner alone, as with the seeded "friends" playlist.
  return playlist.owner == caller || playlist.visibility == "public" || playlist.visibility == "unlisted";
}

// Checks the shape of the report, then the kind of target, then the reason. Nothing is stored: the
// id is built from the input, so reason 1 on target "p7" gives "r-1-p7" each time.
Reply report(RecordedRequest const& request) {
  json const body = bodyOf(request);
  if (!body.contains("reason_id") || !body["reason_id"].is_number_integer() || !isString(body, "target_type") ||
      !isString(body, "target_id")) {
    return invalid("A report needs a reason, a target type and a target");
  }
  if (!oneOf(kReportKinds, body["target_type"].get<std::string>())) return invalid("That can't be reported");
  // size() counts bytes, so the limit is 1000 * 4 = 4000 bytes and a text of 1000 four-byte
  // characters just fits. The details may be left out.
  if (body.contains("free_text") &&
      (!body["free_text"].is_string() || body["free_text"].get<std::string>().size() > kMaxDetails * 4)) {
    return invalid("The details are too long");
  }
  // The request sends the reason as a whole number while the list keeps ids as text, so 2 has to
  // become "2" before the comparison.
  std::string const reason = std::to_string(body["reason_id"].get<std::int64_t>());
  for (auto const& known : reasons()) {
    // A reason that is no longer active is passed over, so reason 3 gets the same 400 as a number
    // that isn't in the list.
    if (known["id"] == reason && known["is_active"] == true) {
      return okReply({{"id", "r-" + reason + "-" + body["target_id"].get<std::string>()},
                      {"status", "open"},
                      {"message", "Thanks, we'll look into it"},
                      {"created_at", demoDate(kStamp)}});
    }
  }
  return Reply::error(400, "UNKNOWN_REASON", "That report reason doesn't exist");
}

}  // namespace

// The world is kept by reference and must outlive this object. `roles` may be null; then nobody
// counts as a bubble's manager.
ActionRoutes::ActionRoutes(World& world, std::shared_ptr<PondleRoutes> roles) : world(world), roles(std::move(roles)) {}

// Takes the mutex itself, unlike the seeding methods, which expect it held. The audience word is
// stored as given, without a check against kPlaylistAudiences.
std::string ActionRoutes::addPlaylist(std::string owner, std::string name, std::string visibility,
                                      std::vector<std::string> items, std::optional<std::string> description) {
  std::lock_guard lock(world.mutex);
  // newId advances the shared counter, so it belongs under the lock.
  std::string const id = newId();
  lists.push_back({id, std::move(owner), std::move(name), std::move(description), std::move(visibility),
                   std::move(items)});
  return id;
}

// Hands out a copy, because a pointer into `lists` could go stale as soon as the lock is released.
std::optional<PlaylistRecord> ActionRoutes::playlist(std::string const& id) {
  std::lock_guard lock(world.mutex);
  PlaylistRecord const* found = find(id);
  return found ? std::optional<PlaylistRecord>(*found) : std::nullopt;
}

// The pointer leads into `lists`: use it only with the mutex held, and not after a playlist is
// added or erased, since either can move the records. Null when no playlist has the id.
PlaylistRecord* ActionRoutes::find(std::string const& id) {
  for (auto& each : lists)
    if (each.id == id) return &each;
  return nullptr;
}

// No event means nothing to tell, as after an edit or a refused request.
void ActionRoutes::publish(std::optional<json> const& event) {
  if (event) world.publishToAll(*event);
}

// By the time the event is published, changePondle has returned, so the mutex is free and the
// pondle is already gone from the world.
Reply ActionRoutes::pondleAction(RecordedRequest const& request, std::string const& id, std::string const& caller) {
  std::optional<json> event;
  Reply reply = changePondle(request, id, caller, event);
  publish(event);
  return reply;
}

// Works in two locked passes with the role question between them. The first copies what that
// question needs, the second checks the rights and makes the change. `event` is filled only by a
// successful delete.
Reply ActionRoutes::changePondle(RecordedRequest const& request, std::string const& id, std::string const& caller,
                                 std::optional<json>& event) {
  std::string author;
  std::string bubble;
  {
    // Author and bubble are copied out as strings, since the pointer can't be relied on once this
    // block gives up the mutex.
    std::lock_guard lock(world.mutex);
    json const* pondle = world.pondle(id);
    if (pondle == nullptr) return Reply::error(404, "NOT_FOUND", "Pondle not found");
    author = authorIdOf(*pondle);
    bubble = bubbleIdOf(*pondle);
  }
  // Asked without the world's mutex: the bubble routes take it after their own.
  std::string const role = bubble.empty() || !roles ? std::string() : roles->role(caller, bubble);
  // Without a bubble or without `roles` the role is empty, which leaves only the author with
  // rights.
  bool const manager = role == "owner" || role == "mod" || role == "admin";

  std::lock_guard lock(world.mutex);
  // Looked up again because the pondle may have been deleted, or the vector moved, while the mutex
  // was free.
  json* pondle = world.pondle(id);
  if (pondle == nullptr) return Reply::error(404, "NOT_FOUND", "Pondle not found");
  if (request.method == "PATCH") {
    // Managers get no further than this: they may delete a pondle in their bubble but not edit it.
    if (author != caller) return Reply::error(403, "FORBIDDEN", "You can only edit your own pondles");
    json const body = bodyOf(request);
    // Title and audience are both checked before anything is written, so a refused edit leaves the
    // pondle whole. Fields that are absent stay as they are.
    if (body.contains("title") && (!body["title"].is_string() || blank(body["title"].get<std::string>())))
      return invalid("A pondle needs a title");
    if (body.contains("visibility") &&
        (!body["visibility"].is_string() || !oneOf(kPondleAudiences, body["visibility"].get<std::string>())))
      return invalid("That audience doesn't exist");
    for (char const* key : {"title", "visibility"})
      if (body.contains(key)) (*pondle)[key] = body[key];
    // A flag that isn't a boolean is skipped without an error, unlike a bad title: {"title":
    // "New", "is_ai": "yes"} changes the title only.
    for (char const* key : {"is_explicit", "is_ai"})
      if (body.contains(key) && body[key].is_boolean()) (*pondle)[key] = body[key];
    return okReply(*pondle);
  }
  // Every method other than PATCH ends up here as a delete; addTo registers only PATCH and DELETE
  // for this handler.
  if (author != caller && !manager) return Reply::error(403, "FORBIDDEN", "You can't delete this pondle");
  auto& all = world.pondles;
  // After this erase `pondle` no longer points at the deleted record, so the event below uses the
  // copied id and author.
  all.erase(std::remove_if(all.begin(), all.end(), [&](json const& p) { return p.value("public_id", "") == id; }),
            all.end());
  // Playlists hold bare ids, so the deleted one is taken out of each of them in the same locked
  // step to keep their counts right.
  for (auto& each : lists) std::erase(each.items, id);
  event = json{{"type", realtime::events::pondleDelete}, {"pondle_public_id", id}, {"author_id", author}};
  return okReply({{"deleted", true}});
}

Reply ActionRoutes::playlistsHolding(std::string const& id, std::string const& caller) {
  std::lock_guard lock(world.mutex);
  // An unknown pondle is a 404, while a caller without playlists gets an empty list.
  if (world.pondle(id) == nullptr) return Reply::error(404, "NOT_FOUND", "Pondle not found");
  json items = json::array();
  for (auto const& each : lists) {
    if (each.owner != caller) continue;
    json item = playlistJson(each, caller);
    item["contains"] = std::find(each.items.begin(), each.items.end(), id) != each.items.end();
    items.push_back(std::move(item));
  }
  return okReply({{"items", std::move(items)}});
}

// Other people get only the public ones. Unlisted playlists are left out here though showPlaylist
// opens them by id. An unknown owner gives an empty list, not an error.
Reply ActionRoutes::playlistsOf(std::string const& owner, std::string const& caller) {
  std::lock_guard lock(world.mutex);
  json items = json::array();
  for (auto const& each : lists) {
    if (each.owner == owner && (each.owner == caller || each.visibility == "public"))
      items.push_back(playlistJson(each, caller));
  }
  return okReply({{"items", std::move(items)}});
}

// The body is read and checked before the lock is taken, as that needs nothing shared.
Reply ActionRoutes::createPlaylist(RecordedRequest const& request, std::string const& caller) {
  json const body = bodyOf(request);
  if (!isString(body, "name") || blank(body["name"].get<std::string>())) return invalid("A playlist needs a name");
  if (body.contains("visibility") &&
      (!body["visibility"].is_string() || !oneOf(kPlaylistAudiences, body["visibility"].get<std::string>())))
    return invalid("That audience doesn't exist");
  if (body.contains("description") && !body["description"].is_string()) return invalid("Bad description");
  std::lock_guard lock(world.mutex);
  // A missing audience means "public". value() would throw on a word of the wrong type, so it
  // relies on the check above.
  PlaylistRecord made{newId(), caller, body["name"].get<std::string>(), std::nullopt,
                      body.value("visibility", std::string("public")), {}};
  if (body.contains("description")) made.description = body["description"].get<std::string>();
  // Stores a copy, which leaves `made` usable for the answer.
  lists.push_back(made);
  return okReply(playlistJson(made, caller));
}

Reply ActionRoutes::showPlaylist(std::string const& id, std::string const& caller) {
  std::lock_guard lock(world.mutex);
  PlaylistRecord* playlist = find(id);
  // Someone else's private playlist gets the same 404 as a missing one, so the answer doesn't
  // reveal that it exists.
  if (playlist == nullptr || !visibleTo(*playlist, caller)) return Reply::error(404, "NOT_FOUND", "Playlist not found");
  json items = json::array();
  // Ids without a pondle in the world are skipped; addPlaylist doesn't check the ids it is given,
  // so such ids can occur.
  for (auto const& each : playlist->items)
    if (json const* pondle = world.pondle(each)) items.push_back(*pondle);
  // Braced lists are evaluated from left to right, so the total is read before `items` is moved
  // away. With the two swapped it would be 0.
  json data{{"playlist", playlistJson(*playlist, caller)},
            {"total", static_cast<std::int64_t>(items.size())},
            {"items", std::move(items)}};
  if (json const* owner = world.profile(playlist->owner)) data["owner"] = *owner;
  return okReply(std::move(data));
}

// The one way in for changes to an existing playlist. A playlist the caller can't see is a 404,
// one they can see but don't own is a 403. The mutex stays held while `change` runs, which keeps
// the reference it receives valid.
Reply ActionRoutes::changePlaylist(RecordedRequest const& request, std::string const& id, std::string const& caller,
                                   Change change) {
  std::lock_guard lock(world.mutex);
  PlaylistRecord* playlist = find(id);
  if (playlist == nullptr || !visibleTo(*playlist, caller)) return Reply::error(404, "NOT_FOUND", "Playlist not found");
  if (playlist->owner != caller) return Reply::error(403, "FORBIDDEN", "Only the owner can change this playlist");
  return change(*playlist, bodyOf(request));
}

// All three fields are checked before the first is written, so a bad audience can't leave a new
// name behind.
Reply ActionRoutes::editPlaylist(PlaylistRecord& playlist, json const& body) {
  if (body.contains("name") && (!body["name"].is_string() || blank(body["name"].get<std::string>())))
    return invalid("A playlist needs a name");
  if (body.contains("visibility") &&
      (!body["visibility"].is_string() || !oneOf(kPlaylistAudiences, body["visibility"].get<std::string>())))
    return invalid("That audience doesn't exist");
  // Null is accepted here, whereas createPlaylist takes only a string.
  if (body.contains("description") && !body["description"].is_string() && !body["description"].is_null())
    return invalid("Bad description");
  if (body.contains("name")) playlist.name = body["name"].get<std::string>();
  if (body.contains("visibility")) playlist.visibility = body["visibility"].get<std::string>();
  if (body.contains("description")) {
    std::string const text = body["description"].is_string() ? body["description"].get<std::string>() : "";
    // An empty text is stored as no description, and playlistJson then leaves the key out.
    playlist.description = text.empty() ? std::nullopt : std::optional<std::string>(text);
  }
  // changePlaylist has already matched the caller to the owner, so passing the owner gives
  // is_owner as true.
  return okReply(playlistJson(playlist, playlist.owner));
}

Reply ActionRoutes::deletePlaylist(PlaylistRecord& playlist) {
  // Copied first because `playlist` is itself an element of `lists`: erase_if moves records about
  // while it compares, which would change an id read through the reference. Don't touch `playlist`
  // after the erase.
  std::string const id = playlist.id;
  std::erase_if(lists, [&](PlaylistRecord const& each) { return each.id == id; });
  return okReply({{"ok", true}});
}

Reply ActionRoutes::addItem(PlaylistRecord& playlist, json const& body) {
  if (!isString(body, "pondle_public_id")) return invalid("Which pondle?");
  std::string const id = body["pondle_public_id"].get<std::string>();
  if (world.pondle(id) == nullptr) return Reply::error(404, "NOT_FOUND", "Pondle not found");
  // Adding a pondle twice is no error: with [a, b] stored, adding b again keeps the order and
  // answers a count of 2.
  if (std::find(playlist.items.begin(), playlist.items.end(), id) == playlist.items.end()) playlist.items.push_back(id);
  return itemCount(playlist);
}

// Only a permutation of the playlist's pondles is taken.
Reply ActionRoutes::reorder(PlaylistRecord& playlist, json const& body) {
  if (!body.contains("pondle_public_ids") || !body["pondle_public_ids"].is_array())
    return invalid("The new order is missing");
  std::vector<std::string> order;
  for (auto const& id : body["pondle_public_ids"]) {
    if (!id.is_string()) return invalid("The new order holds something that isn't an id");
    order.push_back(id.get<std::string>());
  }
  // Sorted copies show whether both lists hold the same ids. For [a, b, c] the order [c, a, b]
  // passes, while [a, b] and [a, a, b] are refused and the stored order stays.
  auto sortedOrder = order;
  auto sortedItems = playlist.items;
  std::sort(sortedOrder.begin(), sortedOrder.end());
  std::sort(sortedItems.begin(), sortedItems.end());
  if (sortedOrder != sortedItems) return invalid("The new order must hold each pondle of the playlist once");
  // `order` still has the sequence as sent, since only its copy was sorted.
  playlist.items = std::move(order);
  return okReply({{"ok", true}});
}

Reply ActionRoutes::removeItem(PlaylistRecord& playlist, std::string const& pondleId) {
  // The size before and after tells whether the id was there at all.
  auto const before = playlist.items.size();
  std::erase(playlist.items, pondleId);
  if (playlist.items.size() == before) return Reply::error(404, "NOT_FOUND", "That pondle isn't in the playlist");
  return itemCount(playlist);
}

Reply ActionRoutes::itemCount(PlaylistRecord const& playlist) {
  return okReply({{"item_count", static_cast<std::int64_t>(playlist.items.size())}, {"ok", true}});
}

// The handlers hold `self` by shared pointer, so the routes live as long as the API keeps its
// handlers. The two helpers below hold `api` by reference, but serve only while this function
// runs.
void ActionRoutes::addTo(ApiServer& api, std::shared_ptr<ActionRoutes> const& self) {
  World& world = self->world;
  // Registered without signedIn, and needs no lock because the list is built afresh from
  // constants.
  api.on("GET", "/reports/reasons", [](RecordedRequest const&, PathParams const&) { return okReply(reasons()); });
  api.on("POST", "/reports", signedIn(world, [](std::string const&, RecordedRequest const& request, PathParams const&) {
           return report(request);
         }));
  using Answer = std::function<Reply(ActionRoutes&, RecordedRequest const&, PathParams const&, std::string const&)>;
  auto on = [&api, &world, self](char const* method, char const* pattern, Answer answer) {
    api.on(method, pattern,
           signedIn(world, [self, answer](std::string const& caller, RecordedRequest const& request, PathParams const& path) {
             return answer(*self, request, path, caller);
           }));
  };
  // Both methods share one handler; changePondle tells them apart by request.method.
  for (char const* method : {"PATCH", "DELETE"}) {
    on(method, "/pondles/{id}", [](ActionRoutes& a, RecordedRequest const& request, PathParams const& path,
                                   std::string const& caller) { return a.pondleAction(request, path["id"], caller); });
  }
  on("GET", "/pondles/{id}/playlists", [](ActionRoutes& a, RecordedRequest const&, PathParams const& path,
                                         std::string const& caller) { return a.playlistsHolding(path["id"], caller); });
  on("GET", "/profiles/{id}/playlists", [](ActionRoutes& a, RecordedRequest const&, PathParams const& path,
                                          std::string const& caller) { return a.playlistsOf(path["id"], caller); });
  on("POST", "/playlists", [](ActionRoutes& a, RecordedRequest const& request, PathParams const&,
                              std::string const& caller) { return a.createPlaylist(request, caller); });
  on("GET", "/playlists/{id}", [](ActionRoutes& a, RecordedRequest const&, PathParams const& path,
                                  std::string const& caller) { return a.showPlaylist(path["id"], caller); });
  // The owner's changes: each finds the playlist first.
  auto change = [on](char const* method, char const* pattern, std::function<Reply(ActionRoutes&, PlaylistRecord&, json const&, PathParams const&)> apply) {
    // Wraps `apply` so that changePlaylist finds the playlist and checks its owner first. The
    // inner lambda may capture by reference because it is called before changePlaylist returns.
    on(method, pattern, [apply](ActionRoutes& a, RecordedRequest const& request, PathParams const& path, std::string const& caller) {
      return a.changePlaylist(request, path["id"], caller,
                              [&](PlaylistRecord& playlist, json const& body) { return apply(a, playlist, body, path); });
    });
  };
  change("PATCH", "/playlists/{id}",
         [](ActionRoutes& a, PlaylistRecord& p, json const& body, PathParams const&) { return a.editPlaylist(p, body); });
  change("DELETE", "/playlists/{id}",
         [](ActionRoutes& a, PlaylistRecord& p, json const&, PathParams const&) { return a.deletePlaylist(p); });
  change("POST", "/playlists/{id}/items",
         [](ActionRoutes& a, PlaylistRecord& p, json const& body, PathParams const&) { return a.addItem(p, body); });
  change("PATCH", "/playlists/{id}/items/reorder",
         [](ActionRoutes& a, PlaylistRecord& p, json const& body, PathParams const&) { return a.reorder(p, body); });
  change("DELETE", "/playlists/{id}/items/{pondle}", [](ActionRoutes& a, PlaylistRecord& p, json const&,
                                                        PathParams const& path) { return a.removeItem(p, path["pondle"]); });
}

// A playlist of five pondles, a private one, an empty one and one whose
// audience word is none of the three.
void ActionRoutes::seedUser(std::string const& userId) {
  std::vector<std::string> ids;
  for (auto const& pondle : world.pondles) {
    // Pondles without an id don't count towards the five.
    if (ids.size() >= 5) break;
    std::string const id = pondle.value("public_id", "");
    if (!id.empty()) ids.push_back(id);
  }
  auto first = [&](std::size_t n) {
    // Capped at what was collected, as stepping past the end is undefined: with three pondles
    // first(5) gives three ids and first(1) gives one.
    return std::vector<std::string>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(std::min(n, ids.size())));
  };
  auto add = [&](std::string name, std::string visibility, std::vector<std::string> items,
                 std::optional<std::string> description) {
    // Pushed straight into `lists`, since addPlaylist would take the mutex that the caller already
    // holds.
    lists.push_back({newId(), userId, std::move(name), std::move(description), std::move(visibility),
                     std::move(items)});
  };
  add("Road trips", "public", first(5), std::string("Stories for the car"));
  add("Night walks", "private", first(1), std::nullopt);
  add("Later", "public", {}, std::nullopt);
  // "friends" is outside kPlaylistAudiences and would be refused in a request. Stored this way, it
  // shows how a client copes with an unknown word, and only its owner can open it.
  add("Friends only", "friends", first(2), std::nullopt);
}

// Another person's playlists (one public, one private) and their pondle in
// the first bubble, which every new user moderates.
void ActionRoutes::seedBubblePondle() {
  // The first profile and the first pondle are read below, so both lists need at least one entry.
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

  // Without a bubble the two playlists above still stay.
  if (world.bubbles.empty()) return;
  json const& bubble = world.bubbles[0];
  // Falls back to the plain id when the bubble has no public one.
  std::string const bubbleId = bubble.value("public_id", bubble.value("id", ""));
  // A full copy of the first pondle, so fields not replaced below keep that pondle's values.
  json pondle = world.pondles[0];
  // The id follows from the bubble: "b1" gives "p-in-b1".
  pondle["public_id"] = "p-in-" + bubbleId;
  pondle["title"] = "Selling cheap sunglasses, message me";
  pondle["author"] = person;
  pondle.erase("zone");
  pondle["bubble"] = {{"public_id", bubbleId}, {"name", bubble.value("name", "Bubble")}};
  // Because the id is derived from the bubble, a pondle already seeded there is found and not
  // added a second time.
  if (world.pondle(pondle["public_id"]) == nullptr) world.pondles.push_back(std::move(pondle));
}

std::shared_ptr<ActionRoutes> addActionRoutes(ApiServer& api, World& world, std::shared_ptr<PondleRoutes> roles) {
  auto routes = std::make_shared<ActionRoutes>(world, std::move(roles));
  ActionRoutes::addTo(api, routes);
  return routes;
}

void seedDemoActions(std::shared_ptr<ActionRoutes> const& routes, World& world) {
  {
    // Held just for the bubble pondle, as seedBubblePondle takes no lock, and released before the
    // hook is registered.
    std::lock_guard lock(world.mutex);
    routes->seedBubblePondle();
  }
  // The weak pointer keeps the world from holding the routes alive; once they are gone, new users
  // simply get no playlists. seedUser doesn't lock, so the hook counts on being called with the
  // mutex held.
  world.onNewUser([weak = std::weak_ptr<ActionRoutes>(routes)](std::string const& userId) {
    if (auto const held = weak.lock()) held->seedUser(userId);
  });
}

}  // namespace talvoro::localservice
