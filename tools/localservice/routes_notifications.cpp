/*
 * Keeps each user's notifications in memory, newest first, and serves listing, reading and
 * removing them. New users can be seeded with demo notifications, whose people, pondle and bubble
 * are taken from the world or added to it. The routes, the seeding hook and the public methods
 * share one State guarded by its own mutex, and where World::mutex is also needed it is taken
 * first. A notification is unread exactly while it has no "read_at", and the counts and read calls
 * all rest on that.
 */
#include "tools/localservice/routes_notifications.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "realtime/event_types.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/people.h"

namespace talvoro::localservice {

using nlohmann::json;

// Held by shared pointer, so route handlers can go on using it after the Notifications object is
// gone. The world is only referred to and must outlive it.
struct Notifications::State {
  World& world;
  mutable std::mutex mutex;  // taken after World::mutex when both are held
  // By user id, each list newest first: add puts new ones in front, and seeding appends a list
  // already in that order.
  std::map<std::string, std::vector<json>> lists;
  // One counter for all users, so generated ids don't repeat between lists.
  int nextId = 1;
  // May be empty. It is copied out under the mutex and called without it.
  Notifications::DemoComment fileComment;

  explicit State(World& w) : world(w) {}
};

namespace {

constexpr std::int64_t kDefaultNotificationLimit = 20;
constexpr std::int64_t kMaxNotificationLimit = 50;

Reply acknowledged() { return okReply({{"success", true}}); }

// Builds a notification without an id, which is given when it is stored.
json notice(std::string type, std::vector<json> actors, std::string targetType, std::string targetId,
            json entities, std::string when, bool read) {
  json n{{"type", std::move(type)},
         {"actors", std::move(actors)},
         {"target", {{"type", std::move(targetType)}, {"id", std::move(targetId)}}},
         {"target_entities", std::move(entities)},
         {"updated_at", std::move(when)}};
  // The time is left out altogether when unread, since the other code tests whether the key
  // exists, not its value.
  if (read) n["read_at"] = isoTime();
  return n;
}

// The people, pondle and bubble the demo notifications are about; made when
// the world lacks them. Called with World::mutex held.
struct DemoCast {
  // These are copies, so a later change to the world's record doesn't show in them unless it is
  // copied again.
  json sam, kim, pondle, bubble;
};

// Changes the world where something is missing, so that what the notifications point to exists
// there. What one user's seeding adds, the next one's can find.
DemoCast castOf(World& world, std::string const& userId) {
  DemoCast cast;
  for (auto [who, id, name, full] : {std::tuple{&cast.sam, kDemoFollowerId, "sam", "Sam Rivera"},
                                     std::tuple{&cast.kim, "n-kim", "kim", "Kim Osei"}}) {
    if (json* found = world.profile(id)) {
      *who = *found;
    } else {
      *who = personRecord(id, name, full, demoDate("2026-10-01T09:00:00Z"));
      world.profiles.push_back(*who);
    }
  }
  // The user's own pondle, which comments and reactions are told about;
  // without one, another's.
  for (bool own : {true, false}) {
    // Two passes over the same list, the user's own first. With pondles A by someone else and B by
    // the user, B is picked although A comes first; without B, the second pass picks A.
    for (auto const& p : world.pondles) {
      if (!p.is_object() || !p.contains("public_id")) continue;
      bool const mine = p.contains("author") && p["author"].is_object() && p["author"].value("id", "") == userId;
      if (mine == own) {
        cast.pondle = p;
        break;
      }
    }
    // The inner break leaves only the search of one pass; this one keeps the second pass from
    // replacing the user's own pondle.
    if (!cast.pondle.is_null()) break;
  }
  // Reached only when the world has no usable pondle at all.
  if (cast.pondle.is_null()) {
    cast.pondle = unmarked(pondleRecord("n-pondle", cast.sam, "Evening birdsong", 48, isoTime()));
    world.pondles.push_back(cast.pondle);
  }
  for (auto const& b : world.bubbles) {
    // The first bubble with both fields will do, whoever owns it.
    if (b.is_object() && b.contains("public_id") && b.contains("member_count")) {
      cast.bubble = b;
      break;
    }
  }
  if (cast.bubble.is_null()) {
    std::string const now = isoTime();
    cast.bubble = {{"id", "n-bubble"},         {"public_id", "n-bubble"}, {"name", "Night Owls"},
                   {"slug", "night-owls"},     {"created_at", now},       {"updated_at", now},
                   {"is_owner", true},         {"member_count", 3},       {"visibility", "approval"},
                   {"owner", json::object()}};
    // Sam stands in as owner when the user has no profile in the world.
    cast.bubble["owner"] = world.profile(userId) ? *world.profile(userId) : cast.sam;
    world.bubbles.push_back(cast.bubble);
  }
  return cast;
}

// Every reaction the notifications tell of is counted on the pondle: each
// reactor adds one unless the pondle counts as many already.
void countReactors(json& pondle, std::size_t reactors) {
  double const total = reactionTotal(pondle);
  // Indexing creates the key as null when it is absent, which the next line turns into an object
  // that can be counted in.
  json& counts = pondle["reaction_counts"];
  if (!counts.is_object()) counts = json::object();
  if (total < static_cast<double>(reactors)) counts["like"] = counts.value("like", 0.0) + (reactors - total);
}

// Call with World::mutex held and the State's mutex free: it reads and changes the world and may
// call the comment callback.
std::vector<json> demoNotifications(World& world, std::string const& userId, bool fuller,
                                    Notifications::DemoComment const& fileComment) {
  DemoCast cast = castOf(world, userId);
  std::string const pondleId = cast.pondle.value("public_id", "");
  std::string const bubbleId = cast.bubble.value("public_id", "");
  // The user's id is part of the comment's id in the fuller mode, where the comment is really
  // filed, so two users' comments stay distinct.
  json comment{{"public_id", fuller ? "n-comment-" + userId : std::string("n-comment-1")},
               {"pondle_public_id", pondleId},
               {"author", cast.kim},
               {"content", {{"type", "text"}, {"text", "Lovely, thank you"}}},
               {"created_at", minutesAgo(20)},
               {"is_edited", false},
               {"reaction_counts", json::object()},
               {"reply_count", 0}};
  // In people mode the pondle holds what its notifications tell: Kim's
  // comment in its thread, Sam's and Kim's reactions in its counts.
  if (fuller) {
    if (json* shown = world.pondle(pondleId)) {
      countReactors(*shown, 2);
      if (fileComment) fileComment(pondleId, comment);
      // Copied again after the counts and the comment are in, so the notifications below carry the
      // pondle as the world now shows it.
      cast.pondle = *shown;
    }
  }
  // In people mode the profiles area seeds follow requests from these fans.
  json asker = cast.kim;
  // Kim remains the asker in the plain mode, and also when that fan isn't in the world.
  if (json const* fan = fuller ? world.profile("u-fan-60") : nullptr) asker = *fan;
  // Ordered newest first, from 2 to 400 minutes ago, because the list is stored in this order and
  // never sorted. Five of the eight are unread.
  std::vector<json> list{
      notice("follow_request_received", {asker}, "profile", asker["id"], json::object(), minutesAgo(2), false),
      notice("pondle_comment", {cast.kim}, "comment", comment["public_id"],
             {{"comment", comment}, {"pondle", cast.pondle}}, minutesAgo(20), false),
      // The comment itself was deleted since: only its pondle is known.
      notice("comment_reply", {cast.sam}, "comment", "n-comment-gone", {{"pondle", cast.pondle}}, minutesAgo(45),
             false),
      notice("pondle_reaction", {cast.sam, cast.kim}, "pondle", pondleId, {{"pondle", cast.pondle}}, minutesAgo(90),
             false),
      notice("new_follower", {cast.sam}, "profile", cast.sam["id"], json::object(), minutesAgo(180), true),
      notice("bubble_join_request", {cast.sam}, "bubble", bubbleId, {{"bubble", cast.bubble}}, minutesAgo(240),
             false),
      notice("bubble_invite", {cast.kim}, "bubble", bubbleId, {{"bubble", cast.bubble}}, minutesAgo(300), true),
      notice("hangout_started", {cast.sam}, "hangout", "h-1", json::object(), minutesAgo(400), true),
  };
  if (fuller) {
    // Adds 34 older ones for 42 in all, so the default limit of 20 gives pages of 20, 20 and 2.
    // Ages run from 600 minutes to 600 + 33 * 97 = 3801, and all are read, so the unread count
    // stays at five.
    for (int i = 0; i < 34; ++i) {
      // The actors alternate between the same two people, so the pondle's two counted reactors
      // still cover them.
      json const& actor = i % 2 == 0 ? cast.sam : cast.kim;
      list.push_back(notice("pondle_reaction", {actor}, "pondle", pondleId, {{"pondle", cast.pondle}},
                            minutesAgo(600 + i * 97), true));
    }
  }
  return list;
}

// The pointer goes into the list, so use it only under the mutex and before the list changes; null
// means the id isn't there.
json* findIn(std::vector<json>& list, std::string const& id) {
  for (auto& n : list)
    if (n.value("id", "") == id) return &n;
  return nullptr;
}

// Gives one page together with the total and the unread count of the whole list, so a client can
// show its badge from any page.
Reply listOf(Notifications::State& state, RecordedRequest const& request, std::string const& user) {
  auto const limit = numberParam(request, "limit", kDefaultNotificationLimit);
  auto const offset = numberParam(request, "offset", 0);
  // A limit over 50 is refused, not cut down to 50.
  if (!limit || !offset || *limit < 1 || *limit > kMaxNotificationLimit || *offset < 0)
    return Reply::error(400, "VALIDATION_ERROR", "limit must be 1 to 50 and offset 0 or more");
  std::lock_guard lock(state.mutex);
  // A user seen for the first time gets an empty list here, and so an empty page and not an error.
  auto const& list = state.lists[user];
  json items = json::array();
  std::int64_t unread = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Counted before the page test, so items outside the page count too.
    if (!list[i].contains("read_at")) ++unread;
    auto const at = static_cast<std::int64_t>(i);
    // With offset 20 and limit 20 this takes indexes 20 to 39. An offset past the end gives no
    // items but still the true total.
    if (at >= *offset && at < *offset + *limit) items.push_back(list[i]);
  }
  return okReply({{"items", std::move(items)},
                  {"limit", *limit},
                  {"offset", *offset},
                  {"total", static_cast<std::int64_t>(list.size())},
                  {"unread_count", unread}});
}

Reply readAll(Notifications::State& state, std::string const& user) {
  std::lock_guard lock(state.mutex);
  // Those already read keep their first reading time.
  for (auto& n : state.lists[user])
    if (!n.contains("read_at")) n["read_at"] = isoTime();
  return acknowledged();
}

// Looks only in the caller's own list, so another user's notification gives 404. Reading one twice
// succeeds and keeps the first time.
Reply read(Notifications::State& state, std::string const& user, std::string const& id) {
  std::lock_guard lock(state.mutex);
  json* n = findIn(state.lists[user], id);
  if (n == nullptr) return Reply::error(404, "NOT_FOUND", "Notification not found");
  if (!n->contains("read_at")) (*n)["read_at"] = isoTime();
  return acknowledged();
}

Reply remove(Notifications::State& state, std::string const& user, std::string const& id) {
  std::lock_guard lock(state.mutex);
  auto& list = state.lists[user];
  auto const before = list.size();
  std::erase_if(list, [&](json const& n) { return n.value("id", "") == id; });
  // An unchanged size means nothing matched, so removing the same notification a second time gives
  // 404.
  if (list.size() == before) return Reply::error(404, "NOT_FOUND", "Notification not found");
  return acknowledged();
}

}  // namespace

// Each handler captures the shared state and not this object, which may therefore be destroyed
// while the routes stay registered.
Notifications::Notifications(ApiServer& api, World& world) : state(std::make_shared<State>(world)) {
  api.on("GET", "/notifications",
         signedIn(world, [s = state](std::string const& user, RecordedRequest const& request, PathParams const&) {
           return listOf(*s, request, user);
         }));
  api.on("POST", "/notifications/read-all",
         signedIn(world, [s = state](std::string const& user, RecordedRequest const&, PathParams const&) {
           return readAll(*s, user);
         }));
  api.on("POST", "/notifications/{id}/read",
         signedIn(world, [s = state](std::string const& user, RecordedRequest const&, PathParams const& path) {
           return read(*s, user, path["id"]);
         }));
  api.on("DELETE", "/notifications/{id}",
         signedIn(world, [s = state](std::string const& user, RecordedRequest const&, PathParams const& path) {
           return remove(*s, user, path["id"]);
         }));
}

// Affects users made after this call. Calling it twice would register two hooks and seed each new
// user twice.
void Notifications::seedNewUsers(bool fuller) {
  // The weak pointer keeps the hook from holding the state alive; once the state is gone the hook
  // does nothing.
  state->world.onNewUser([weak = std::weak_ptr<State>(state), fuller](std::string const& userId) {
    auto const s = weak.lock();
    if (!s) return;
    // Runs with World::mutex held, which is taken before ours.
    DemoComment fileComment;
    {
      std::lock_guard lock(s->mutex);
      fileComment = s->fileComment;
    }
    // Built before our mutex is taken again, so the comment callback inside runs without it.
    auto demo = demoNotifications(s->world, userId, fuller, fileComment);
    std::lock_guard lock(s->mutex);
    auto& list = s->lists[userId];
    for (auto& n : demo) {
      // Numbered in list order, so within one seeding the newest has the lowest number. Ids are
      // therefore no guide to age.
      n["id"] = "n-" + std::to_string(s->nextId++);
      list.push_back(std::move(n));
    }
  });
}

// Replaces any earlier callback and is read at each seeding, so it may be set after seedNewUsers
// but must be there before the user is made.
void Notifications::onDemoComment(DemoComment file) {
  std::lock_guard lock(state->mutex);
  state->fileComment = std::move(file);
}

// Stores the notification as the user's newest and tells them of it. An id the caller supplies is
// kept.
void Notifications::add(std::string const& userId, json notification) {
  std::string type;
  {
    std::lock_guard lock(state->mutex);
    if (!notification.contains("id")) notification["id"] = "n-" + std::to_string(state->nextId++);
    // Read before the move below, which leaves the notification unusable for the event.
    type = notification.value("type", "");
    auto& list = state->lists[userId];
    list.insert(list.begin(), std::move(notification));
  }
  // Published with our mutex free: World::mutex comes first in the lock order, so the world
  // mustn't be entered while ours is held.
  state->world.publish(userId, {{"type", realtime::events::notificationNew}, {"notification_type", type}, {"delta", 1}});
}

// Gives a copy that stays valid after the lock is released. It uses find, so asking about an
// unknown user doesn't create a list for them.
std::vector<json> Notifications::of(std::string const& userId) const {
  std::lock_guard lock(state->mutex);
  auto const found = state->lists.find(userId);
  return found == state->lists.end() ? std::vector<json>{} : found->second;
}

// Follows the same rule as the list's "unread_count", so the two agree; an unknown user has 0.
std::int64_t Notifications::unread(std::string const& userId) const {
  std::lock_guard lock(state->mutex);
  auto const found = state->lists.find(userId);
  if (found == state->lists.end()) return 0;
  return std::count_if(found->second.begin(), found->second.end(),
                       [](json const& n) { return !n.contains("read_at"); });
}

}  // namespace talvoro::localservice
