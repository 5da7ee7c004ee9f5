/*
 * Answers the API's bubble routes from memory: browsing, creating, changing and archiving bubbles,
 * joining and leaving them, and managing who is in them. Bubble records are JSON objects in
 * world.bubbles, while a person's role and status are kept apart in places, keyed by bubble id and
 * then by user id; view merges the two into what one caller sees. Handlers that need a certain
 * role call standingIn first and work on the entry it returns. Code that needs both locks takes
 * world.mutex first and the class's own mutex second, and new code must keep that order to avoid a
 * deadlock. seedNewUsers adds the demo bubbles and registers the hook through which seed gives a
 * new user their memberships.
 */
#include "tools/localservice/routes_bubbles.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/records.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

// Both limits count characters through utf8Characters, not bytes, so accented text is not cut
// short. The refusal texts in create and update spell the numbers out and have to change along
// with them.
constexpr std::int64_t kMaxName = 80;
constexpr std::int64_t kMaxDescription = 1000;

bool knownVisibility(std::string const& word) { return word == "public" || word == "approval" || word == "private"; }

// Orders the roles so that they can be compared: act refuses a target whose rank is not below the
// caller's, and members sorts by it. A role other than owner or mod, an empty one included, ranks
// 0 like a plain member.
int rank(std::string const& role) { return role == "owner" ? 2 : role == "mod" ? 1 : 0; }

// A muted person still belongs to the bubble: they count as a member, may leave and may set their
// notifications. Pending, invited and banned people have an entry in places too, but do not pass
// here.
bool standing(std::string const& status) { return status == "active" || status == "muted"; }

// The id that joins a record to places; public_id wins over id when a record has both. json::value
// throws on anything but an object, so loops over world.bubbles test is_object() before they come
// here.
std::string idOf(json const& record) { return record.value("public_id", record.value("id", std::string())); }

// One reply for a bubble that does not exist, is archived or is hidden from the caller, so the
// answer does not reveal that a private bubble exists.
Reply gone() { return Reply::error(404, "NOT_FOUND", "This bubble isn't available"); }
Reply conflict(std::string message) { return Reply::error(409, "CONFLICT", std::move(message)); }
Reply ok() { return okReply({{"ok", true}}); }

// Builds a record with one id as id, public_id and slug. member_count starts at 0 because
// memberCount adds the people in places to it; counting them here as well would count them twice.
json bubbleBasics(std::string const& id, std::string const& name, std::string const& visibility,
                  std::string const& description = {}) {
  json record{{"id", id},          {"public_id", id},         {"name", name},
              {"slug", id},        {"visibility", visibility}, {"created_at", demoDate("2026-09-01T09:00:00Z")},
              {"updated_at", demoDate("2026-12-01T09:00:00Z")}, {"is_owner", false}, {"member_count", 0}};
  if (!description.empty()) record["description"] = description;
  return record;
}

// The people of the demo bubbles.
struct DemoPerson {
  char const* id;
  char const* username;
  char const* name;
};
// seed, seedNewUsers and demoJoinRequest name these people by their literal ids, so an id changed
// here has to change there too.
constexpr std::array<DemoPerson, 9> kDemoPeople{{{"u-bb-ann", "annfisher", "Ann Fisher"},
                                                 {"u-bb-bob", "bobmarsh", "Bob Marsh"},
                                                 {"u-bb-cleo", "cleopark", "Cleo Park"},
                                                 {"u-bb-dan", "danreyes", "Dan Reyes"},
                                                 {"u-bb-eve", "evelund", "Eve Lund"},
                                                 {"u-bb-finn", "finnholt", "Finn Holt"},
                                                 {"u-bb-gus", "gusmoreno", "Gus Moreno"},
                                                 {"u-bb-hana", "hanaito", "Hana Ito"},
                                                 {"u-bb-ivy", "ivystone", "Ivy Stone"}}};

constexpr std::array<char const*, 16> kTopics{"Birdsong",   "Bread baking", "Chess",       "Cycling",
                                              "Folk songs", "Gardening",    "Haiku",       "Jazz",
                                              "Kayaking",   "Moths",        "Old radio",   "Poetry",
                                              "Pottery",    "Rain sounds",  "Stargazing",  "Trains"};

}  // namespace

// Returns a pointer into world.bubbles, or null for an unknown id. Call it with world.mutex held
// and use the pointer only under that lock. Archived bubbles are found as well; hiding them is
// left to visibleTo or to the caller's own test.
json* BubbleRoutes::find(std::string const& id) {
  for (auto& record : world.bubbles) {
    if (record.is_object() && idOf(record) == id) return &record;
  }
  return nullptr;
}

// Adds the people of standing in places to the record's own count. A topic bubble seeded with
// member_count 3 and no entry in places shows 3; once one person has joined it shows 4, though the
// record still says 3.
std::int64_t BubbleRoutes::memberCount(json const& record) {
  // The record's count stands for members this service does not list.
  std::int64_t const others = record.value("member_count", std::int64_t{0});
  auto const found = places.find(idOf(record));
  if (found == places.end()) return others;
  return others + static_cast<std::int64_t>(std::count_if(found->second.begin(), found->second.end(),
                                                          [](auto const& m) { return standing(m.second.status); }));
}

// Public and approval bubbles are visible to everyone, signed in or not. A private one needs an
// entry in places that is not a ban, so an invited person can look at it before joining. An
// archived bubble is hidden even from its owner.
bool BubbleRoutes::visibleTo(json const& record, std::string const& caller) {
  if (record.value("archived", false)) return false;
  if (record.value("visibility", "public") != "private") return true;
  auto const bubble = places.find(idOf(record));
  if (bubble == places.end() || caller.empty()) return false;
  auto const place = bubble->second.find(caller);
  return place != bubble->second.end() && place->second.status != "banned";
}

// Builds the bubble as one caller sees it; an empty caller is someone signed out and gets no my_
// fields. It reads world and places without locking, so both mutexes must be held already.
json BubbleRoutes::view(json const& record, std::string const& caller) {
  std::string const id = idOf(record);
  json data{{"public_id", id},
            {"name", record.value("name", "")},
            {"created_at", record.value("created_at", demoDate("2025-01-01T00:00:00Z"))},
            {"updated_at", record.value("updated_at", demoDate("2025-01-01T00:00:00Z"))},
            {"visibility", record.value("visibility", "public")},
            {"member_count", memberCount(record)},
            {"is_owner", false}};
  if (record.contains("description") && record["description"].is_string()) data["description"] = record["description"];
  // The newest pondle of its feed, so the row's "last post" and the page agree.
  std::string newest;
  for (auto const& pondle : world.pondles) {
    // The dates are compared as text, which finds the newest only while they share one fixed-width
    // format with the year first. A pondle without created_at yields an empty string and never
    // wins.
    if (bubbleIdOf(pondle) == id) newest = std::max(newest, pondle.value("created_at", std::string()));
  }
  if (!newest.empty()) data["newest_post_at"] = newest;
  std::optional<Member> mine;
  std::string ownerId;
  if (auto const bubble = places.find(id); bubble != places.end()) {
    for (auto const& [who, place] : bubble->second) {
      // More than one person can match, since seed makes each new user an owner of b-knitting; the
      // first match in the map's order is the one shown.
      if (place.role == "owner" && ownerId.empty() && standing(place.status)) ownerId = who;
    }
    // The caller's place is copied into mine, so the fields below can be filled in outside the
    // scope of the map lookup.
    if (auto const place = bubble->second.find(caller); !caller.empty() && place != bubble->second.end()) {
      mine = place->second;
    }
  }
  // An owner stored in the record goes before one found in places. The topic bubbles rely on this:
  // their hosts have no entry in places at all.
  if (record.contains("owner") && record["owner"].is_object() && !record["owner"].empty()) {
    data["owner"] = record["owner"];
  } else if (!ownerId.empty()) {
    json const* profile = world.profile(ownerId);
    if (profile != nullptr) data["owner"] = *profile;
  }
  if (mine) {
    // A role counts only while the person is an active member.
    if (mine->status == "active") data["my_role"] = mine->role;
    // my_status is given for each kind of entry, so a muted moderator sees "muted" without
    // my_role, and an invited person sees "invited" without notify_new_posts.
    data["my_status"] = mine->status;
    data["is_owner"] = mine->role == "owner" && mine->status == "active";
    if (standing(mine->status)) data["notify_new_posts"] = mine->notify;
  }
  return data;
}

// A person without a profile still gets a row, with their id standing in as the username, so one
// missing profile does not break the whole list.
json BubbleRoutes::memberRecord(std::string const& userId, Member const& member) {
  json const* profile = world.profile(userId);
  return {{"joined_at", member.joinedAt.empty() ? demoDate("2026-11-01T09:00:00Z") : member.joinedAt},
          {"profile", profile != nullptr ? *profile : json{{"id", userId}, {"username", userId}}},
          {"role", member.role},
          {"status", member.status}};
}

// Gives an empty string for an unknown bubble, for a stranger and for anyone whose status is not
// active, so a muted moderator has no role here. It takes the mutex itself and must not be called
// from code that already holds it.
std::string BubbleRoutes::role(std::string const& userId, std::string const& bubbleId) {
  std::lock_guard lock(mutex);
  auto const bubble = places.find(bubbleId);
  if (bubble == places.end()) return {};
  auto const place = bubble->second.find(userId);
  if (place == bubble->second.end() || place->second.status != "active") return {};
  return place->second.role;
}

// An empty role removes the person. Any other role replaces their whole entry: status becomes
// active, notifications are switched on and the joining date is now, even if they were muted or
// banned before.
void BubbleRoutes::setRole(std::string const& userId, std::string const& bubbleId, std::string const& role) {
  std::lock_guard lock(mutex);
  if (role.empty()) {
    places[bubbleId].erase(userId);
    return;
  }
  places[bubbleId][userId] = Member{role, "active", true, isoTime()};
}

// Stores the entry as given, whatever its status, and fills in the current time only when joinedAt
// is empty. Use this rather than setRole to put someone in a state such as pending or banned.
void BubbleRoutes::setMember(std::string const& userId, std::string const& bubbleId, Member member) {
  std::lock_guard lock(mutex);
  if (member.joinedAt.empty()) member.joinedAt = isoTime();
  places[bubbleId][userId] = std::move(member);
}

// Returns a copy, so the caller can read it after the lock is released; changing it does not
// change the stored entry. Unlike role, it reports people of any status.
std::optional<BubbleRoutes::Member> BubbleRoutes::member(std::string const& userId, std::string const& bubbleId) {
  std::lock_guard lock(mutex);
  auto const bubble = places.find(bubbleId);
  if (bubble == places.end()) return std::nullopt;
  auto const place = bubble->second.find(userId);
  if (place == bubble->second.end()) return std::nullopt;
  return place->second;
}

// Someone for whom setPlan was never called has the limits of a default Plan, the same fallback
// that overLimit uses.
BubbleRoutes::Plan BubbleRoutes::plan(std::string const& userId) {
  std::lock_guard lock(mutex);
  auto const found = plans.find(userId);
  return found == plans.end() ? Plan{} : found->second;
}

void BubbleRoutes::setPlan(std::string const& userId, Plan plan) {
  std::lock_guard lock(mutex);
  plans[userId] = plan;
}

// A record whose id is already present is dropped and the existing one kept, but the owner is
// entered either way. An empty ownerId adds the bubble without touching places.
void BubbleRoutes::addBubble(json record, std::string const& ownerId) {
  std::lock_guard records(world.mutex);
  // The id is read before the record is moved from, because it is needed again as the key into
  // places.
  std::string const id = idOf(record);
  if (find(id) == nullptr) world.bubbles.push_back(std::move(record));
  if (!ownerId.empty()) {
    std::lock_guard lock(mutex);
    places[id][ownerId] = Member{"owner", "active", true, demoDate("2026-09-01T09:00:00Z")};
  }
}

// The common gate for handlers that need a role; it returns either the refusal or the record, the
// bubble's members and the caller's own entry. Call it with both mutexes held, and use the result
// only while they are, since it points into world.bubbles and places.
Found<BubbleRoutes::Standing> BubbleRoutes::standingIn(std::string const& caller, std::string const& id, Rank least,
                                                       std::string const& refusal) {
  json* record = find(id);
  if (record == nullptr || !visibleTo(*record, caller)) return gone();
  auto& members = places[id];
  auto const mine = members.find(caller);
  // The three tests narrow one another. Member accepts active and muted people, Moderator needs an
  // active owner or moderator, and Owner needs the owner role but accepts a muted owner. A muted
  // moderator therefore passes as Member and fails as Moderator.
  bool allowed = mine != members.end();
  if (allowed && least == Rank::Moderator) allowed = mine->second.status == "active" && rank(mine->second.role) > 0;
  if (allowed && least != Rank::Moderator) allowed = standing(mine->second.status);
  if (allowed && least == Rank::Owner) allowed = mine->second.role == "owner";
  if (!allowed) return forbidden(refusal);
  return Standing{record, &members, mine};
}

Reply BubbleRoutes::one(std::string const& caller, std::string const& id) {
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  json const* record = find(id);
  if (record == nullptr || !visibleTo(*record, caller)) return gone();
  return okReply(view(*record, caller));
}

// Browses the bubbles that are not private, for signed-in and signed-out callers alike. Private
// ones are left out even for their members, who find them through mine.
Reply BubbleRoutes::list(RecordedRequest const& request) {
  auto const limit = numberParam(request, "limit", 25);
  if (!limit || *limit < 1 || *limit > 100) return invalid("limit must be between 1 and 100");
  std::int64_t page = 0;
  if (auto const cursor = request.param("cursor")) {
    // A cursor is the letter c and a page number, so "c2" with a limit of 25 starts at entry 50.
    // The size test comes first so that an empty cursor or a bare "c" is refused before its digits
    // are read.
    auto const number = cursor->size() > 1 && (*cursor)[0] == 'c' ? wholeNumber(cursor->substr(1)) : std::nullopt;
    if (!number || *number < 0) return invalid("The cursor is not one this service gave");
    page = *number;
  }
  auto const caller = world.caller(request).value_or("");
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  std::vector<json> found;
  for (auto const& record : world.bubbles) {
    if (!record.is_object() || record.value("archived", false)) continue;
    if (record.value("visibility", "public") == "private") continue;
    found.push_back(view(record, caller));
  }
  // Popular: most members first, then by name.
  std::stable_sort(found.begin(), found.end(), [](json const& a, json const& b) {
    if (a["member_count"] != b["member_count"]) return a["member_count"] > b["member_count"];
    return a["name"] < b["name"];
  });
  // The start depends on this request's limit, so a client must keep the limit unchanged while it
  // follows cursors: "c1" means entry 25 with a limit of 25, but entry 50 with a limit of 50.
  auto const start = static_cast<std::size_t>(page * *limit);
  json items = json::array();
  // A page past the end runs the loop zero times and answers with an empty list, has_more false
  // and no next_cursor.
  for (std::size_t i = start; i < found.size() && i < start + static_cast<std::size_t>(*limit); ++i) items.push_back(found[i]);
  bool const more = start + static_cast<std::size_t>(*limit) < found.size();
  json data{{"items", items}, {"has_more", more}};
  if (more) data["next_cursor"] = "c" + std::to_string(page + 1);
  return okReply(std::move(data));
}

// Serves two routes. With invitations set it lists only bubbles the caller is invited to;
// otherwise those where they are active, muted or waiting for approval. A bubble that banned them
// appears in neither list.
Reply BubbleRoutes::mine(std::string const& caller, bool invitations) {
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  json items = json::array();
  for (auto const& record : world.bubbles) {
    if (!record.is_object() || record.value("archived", false)) continue;
    auto const bubble = places.find(idOf(record));
    if (bubble == places.end()) continue;
    auto const place = bubble->second.find(caller);
    if (place == bubble->second.end()) continue;
    std::string const& status = place->second.status;
    bool const wanted = invitations ? status == "invited" : (standing(status) || status == "pending");
    if (wanted) items.push_back(view(record, caller));
  }
  return okReply({{"items", items}, {"has_more", false}});
}

// Turns an invitation into a membership, or makes a new entry for someone who has none. What a
// newcomer gets depends on the bubble: active at once in a public one, pending in an approval one.
Reply BubbleRoutes::join(std::string const& caller, std::string const& id) {
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  json* record = find(id);
  if (record == nullptr || !visibleTo(*record, caller)) {
    // An invitation is the way into a private bubble; without one it stays hidden.
    return gone();
  }
  auto& members = places[id];
  auto place = members.find(caller);
  std::string const visibility = record->value("visibility", "public");
  if (place != members.end()) {
    std::string const status = place->second.status;
    // Only public and approval bubbles give this answer. For a private one visibleTo has already
    // failed for a banned person, who gets the plain 404.
    if (status == "banned") return forbidden("You're banned from this bubble.");
    if (standing(status)) return conflict("You're already a member of this bubble.");
    if (status == "pending") return conflict("Your request is already waiting.");
    // An invitation skips the approval step and works for private bubbles too. Role and
    // notification setting stay as they were in the invitation, and the joining date becomes the
    // moment of acceptance.
    if (status == "invited") {
      place->second.status = "active";
      place->second.joinedAt = isoTime();
      return okReply(view(*record, caller));
    }
  }
  if (visibility == "private") return forbidden("This bubble is invite only.");
  members[caller] = Member{"member", visibility == "approval" ? "pending" : "active", true, isoTime()};
  return okReply(view(*record, caller));
}

// Also withdraws a waiting request and declines an invitation, as both are entries in places that
// are erased in the same way.
Reply BubbleRoutes::leave(std::string const& caller, std::string const& id) {
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  json* record = find(id);
  if (record == nullptr || record->value("archived", false)) return gone();
  auto& members = places[id];
  auto const place = members.find(caller);
  // A banned person is answered as if they were not in the bubble. Erasing their entry would lift
  // the ban and let them join again.
  if (place == members.end() || place->second.status == "banned") {
    return conflict("You're not in this bubble.");
  }
  if (place->second.role == "owner" && standing(place->second.status)) {
    return forbidden("Owners can't leave their bubble. Archive it instead.");
  }
  members.erase(place);
  return ok();
}

// The body is checked before the locks are taken. Rank::Member lets muted people change this
// setting too, while pending and invited people are refused.
Reply BubbleRoutes::notifications(std::string const& caller, RecordedRequest const& request, std::string const& id) {
  auto const body = jsonBody(request);
  if (!body || !body->contains("notify_new_posts") || !(*body)["notify_new_posts"].is_boolean()) {
    return invalid("notify_new_posts must be true or false");
  }
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  auto found = standingIn(caller, id, Rank::Member, "You're not a member of this bubble.");
  if (auto* refusal = std::get_if<Reply>(&found)) return *refusal;
  std::get<Standing>(found).mine->second.notify = (*body)["notify_new_posts"].get<bool>();
  return ok();
}

// Returns a 403 with the count and the limit, or nothing if the plan allows it. create passes an
// empty except and is held to both limits; update passes the bubble being changed, which is then
// not counted and is tested against the closed limit only. Both mutexes must be held.
std::optional<Reply> BubbleRoutes::overLimit(std::string const& caller, std::string const& visibility,
                                              std::string const& except) {
  auto const found = plans.find(caller);
  Plan const plan = found == plans.end() ? Plan{} : found->second;
  std::int64_t owned = 0;
  std::int64_t closed = 0;
  for (auto const& record : world.bubbles) {
    if (!record.is_object() || record.value("archived", false)) continue;
    std::string const id = idOf(record);
    if (id == except) continue;
    auto const bubble = places.find(id);
    if (bubble == places.end()) continue;
    auto const place = bubble->second.find(caller);
    // Only bubbles the caller owns count, not those they moderate or belong to. A user freshly
    // seeded in the fuller mode owns b-knitting, a choir and a letters bubble, which makes owned 3
    // and closed 2.
    if (place == bubble->second.end() || place->second.role != "owner" || !standing(place->second.status)) continue;
    ++owned;
    if (record.value("visibility", "public") != "public") ++closed;
  }
  auto limitReached = [](char const* code, std::string message, std::int64_t count, std::int64_t limit) {
    json const body{{"success", false},
                    {"error", {{"code", code}, {"message", std::move(message)}}},
                    {"current_count", count},
                    {"limit", limit}};
    return Reply::json(403, body.dump());
  };
  if (except.empty() && owned >= plan.maxBubbles) {
    return limitReached("BUBBLE_LIMIT_REACHED", "You've reached your plan's bubble limit.", owned, plan.maxBubbles);
  }
  // The closed limit covers approval and private bubbles together. With a limit of 1 and one such
  // bubble already owned, 1 >= 1 refuses the second.
  if (visibility != "public" && closed >= plan.maxPrivateBubbles) {
    return limitReached("BUBBLE_PRIVATE_LIMIT_REACHED", "You've reached your plan's limit of approval and private bubbles.",
                        closed, plan.maxPrivateBubbles);
  }
  return std::nullopt;
}

// All the text checks run before the locks, and the plan check before an id is drawn, so a refused
// request changes nothing and uses up no number.
Reply BubbleRoutes::create(std::string const& caller, RecordedRequest const& request) {
  auto const body = jsonBody(request);
  if (!body) return invalid("A JSON body is required");
  auto const name = textField(*body, "name");
  if (!name || blank(*name)) return invalid("A name is required.");
  if (utf8Characters(*name) > kMaxName) return invalid("The name is longer than 80 characters.");
  std::string const visibility = textField(*body, "visibility").value_or("public");
  if (!knownVisibility(visibility)) return invalid("visibility must be public, approval or private");
  auto const description = textField(*body, "description");
  if (description && utf8Characters(*description) > kMaxDescription) {
    return invalid("The description is longer than 1000 characters.");
  }
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  if (auto refused = overLimit(caller, visibility, {})) return *refused;
  // The counter is shared with seed; the differing prefixes and the increment after each use keep
  // the ids apart.
  std::string const id = "b-made-" + std::to_string(next++);
  json record = bubbleBasics(id, *name, visibility, description.value_or(""));
  record["created_at"] = record["updated_at"] = isoTime();
  world.bubbles.push_back(record);
  // The owner has to be entered before view runs, as view takes my_role, is_owner and the count
  // from places. The reply then shows a member_count of 1: the record's 0 and the owner.
  places[id][caller] = Member{"owner", "active", true, isoTime()};
  return Reply::json(201, json{{"success", true}, {"data", view(world.bubbles.back(), caller)}}.dump());
}

// A partial update: only fields present in the body change, and updated_at is renewed even if none
// of them is there.
Reply BubbleRoutes::update(std::string const& caller, RecordedRequest const& request, std::string const& id) {
  auto const body = jsonBody(request);
  if (!body) return invalid("A JSON body is required");
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  auto found = standingIn(caller, id, Rank::Owner, "Only the owner can change this bubble.");
  if (auto* refusal = std::get_if<Reply>(&found)) return *refusal;
  json* record = std::get<Standing>(found).record;
  // The edits go into a copy that replaces the record once every field has passed. A request with
  // a good name and a bad visibility therefore leaves the name unchanged.
  json changed = *record;
  if (body->contains("name")) {
    auto const name = textField(*body, "name");
    if (!name || blank(*name)) return invalid("A name is required.");
    if (utf8Characters(*name) > kMaxName) return invalid("The name is longer than 80 characters.");
    changed["name"] = *name;
  }
  if (body->contains("visibility")) {
    auto const visibility = textField(*body, "visibility");
    if (!visibility || !knownVisibility(*visibility)) return invalid("visibility must be public, approval or private");
    // Only leaving "public" adds a closed bubble. Going from approval to private keeps the number
    // the same, so someone already at the limit may still do it.
    if (*visibility != "public" && record->value("visibility", "public") == "public") {
      if (auto refused = overLimit(caller, *visibility, id)) return *refused;
    }
    changed["visibility"] = *visibility;
  }
  if (auto const field = body->find("description"); field != body->end()) {
    // A null description removes the field, while a missing one leaves it alone. The type is
    // tested before the length, because get<std::string>() throws on a value that is not text.
    if (field->is_null()) {
      changed.erase("description");
    } else if (!field->is_string() || utf8Characters(field->get<std::string>()) > kMaxDescription) {
      return invalid("The description is text of at most 1000 characters.");
    } else {
      changed["description"] = *field;
    }
  }
  changed["updated_at"] = isoTime();
  *record = std::move(changed);
  return okReply(view(*record, caller));
}

// Archiving only sets a flag on the record. Its id stays taken and its members stay in places, but
// visibleTo hides it from then on, so archiving it a second time answers 404.
Reply BubbleRoutes::archive(std::string const& caller, std::string const& id) {
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  auto found = standingIn(caller, id, Rank::Owner, "Only the owner can archive this bubble.");
  if (auto* refusal = std::get_if<Reply>(&found)) return *refusal;
  (*std::get<Standing>(found).record)["archived"] = true;
  return ok();
}

// Lists the people of exactly one status, active by default. Muted people are missing from the
// active list and need status=muted, although the member count includes them.
Reply BubbleRoutes::members(std::string const& caller, RecordedRequest const& request, std::string const& id) {
  std::string const status = request.param("status").value_or("active");
  if (status != "active" && status != "pending" && status != "invited" && status != "muted" && status != "banned") {
    return invalid("status must be active, pending, invited, muted or banned");
  }
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  json* record = find(id);
  if (record == nullptr || !visibleTo(*record, caller)) return gone();
  auto& members = places[id];
  auto const place = members.find(caller);
  // Two levels of access: member includes muted people and is enough for the active list of a
  // private bubble, while the other lists need manager, an active owner or moderator. An invited
  // person can see a private bubble but not its members.
  bool const member = place != members.end() && standing(place->second.status);
  bool const manager = member && place->second.status == "active" && rank(place->second.role) > 0;
  if (status == "active" && !member && record->value("visibility", "public") == "private") {
    return forbidden("Only members can see who is in this bubble.");
  }
  if (status != "active" && !manager) return forbidden("Only owners and moderators can see this list.");
  std::vector<std::pair<std::string, Member>> chosen;
  for (auto const& [who, m] : members) {
    if (m.status == status) chosen.emplace_back(who, m);
  }
  // Owner, moderators, then members; the earliest first within each.
  std::stable_sort(chosen.begin(), chosen.end(), [](auto const& a, auto const& b) {
    if (rank(a.second.role) != rank(b.second.role)) return rank(a.second.role) > rank(b.second.role);
    // Dates are compared as text, so the order holds while they share one format. An entry with an
    // empty joinedAt sorts first within its rank.
    return a.second.joinedAt < b.second.joinedAt;
  });
  json items = json::array();
  for (auto const& [who, m] : chosen) items.push_back(memberRecord(who, m));
  return okReply({{"items", items}});
}

Reply BubbleRoutes::invite(std::string const& caller, RecordedRequest const& request, std::string const& id) {
  auto const body = jsonBody(request);
  // A body that cannot be read and a missing user_id end in the same refusal.
  auto const userId = body ? textField(*body, "user_id") : std::nullopt;
  if (!userId || userId->empty()) return invalid("user_id is required");
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  auto found = standingIn(caller, id, Rank::Moderator, "Only owners and moderators can invite people.");
  if (auto* refusal = std::get_if<Reply>(&found)) return *refusal;
  auto& members = *std::get<Standing>(found).members;
  json const* profile = world.profile(*userId);
  if (profile == nullptr) return Reply::error(404, "NOT_FOUND", "That person isn't available.");
  std::string const name = profile->value("full_name", profile->value("username", *userId));
  // A pending request matches none of these refusals and is replaced by the invitation below, so
  // that person then gets in through join rather than by approval.
  if (auto const place = members.find(*userId); place != members.end()) {
    std::string const& status = place->second.status;
    if (status == "banned") return forbidden(name + " is banned from this bubble.");
    if (status == "invited") return conflict(name + " already has an invite.");
    if (standing(status)) return conflict(name + " is already a member.");
  }
  members[*userId] = Member{"member", "invited", true, isoTime()};
  return ok();
}

// Runs one moderation command on one person. The checks go from the caller's role, through acting
// on oneself and rank, to the status the command needs, and nothing is changed until all of them
// have passed.
Reply BubbleRoutes::act(std::string const& caller, std::string const& id, std::string const& userId,
                        std::string const& verb) {
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  auto found = standingIn(caller, id, Rank::Moderator, "Only owners and moderators can do that.");
  if (auto* refusal = std::get_if<Reply>(&found)) return *refusal;
  auto& members = *std::get<Standing>(found).members;
  auto const mine = std::get<Standing>(found).mine;
  auto const target = members.find(userId);
  // Which standing each command works on; anyone else is no longer in that list.
  auto needs = [&](std::initializer_list<std::string_view> statuses) {
    return target != members.end() &&
           std::find(statuses.begin(), statuses.end(), std::string_view(target->second.status)) != statuses.end();
  };
  auto missing = [] { return Reply::error(404, "NOT_FOUND", "That person is no longer in this list."); };
  // This comes before the rank test, which would also refuse it, since one's own rank is never
  // below itself, but with a less fitting message.
  if (userId == caller) return forbidden("You can't do that to yourself.");
  // Equal rank is refused as well: a moderator acting on another moderator compares 1 >= 1. The
  // stored role counts whatever the status, so a muted moderator can still only be handled by the
  // owner.
  if (target != members.end() && rank(target->second.role) >= rank(mine->second.role)) {
    return forbidden("You can only act on people below your own rank.");
  }
  // A reference must be bound to something, so the caller's own entry fills in when the target is
  // missing. Each branch has to call needs before it uses who, or it would change the caller
  // instead.
  Member& who = target != members.end() ? target->second : mine->second;  // read only once found
  if (verb == "approve" || verb == "reject") {
    if (!needs({"pending"})) return missing();
    if (verb == "approve") {
      who.status = "active";
      who.joinedAt = isoTime();
    } else {
      // Rejecting leaves no trace, so the person may ask again. From here on who refers to an
      // erased entry and must not be read; the same goes for unban and remove.
      members.erase(target);
    }
  } else if (verb == "promote" || verb == "demote") {
    if (mine->second.role != "owner") return forbidden("Only the owner can change moderators.");
    if (!needs({"active", "muted"})) return missing();
    // Demoting a muted moderator is allowed, but promoting a muted member is not. Promoting a
    // moderator or demoting a plain member succeeds and changes nothing.
    if (verb == "promote" && who.status != "active") return conflict("Unmute them before making them a moderator.");
    who.role = verb == "promote" ? "mod" : "member";
  } else if (verb == "mute" || verb == "unmute") {
    if (!needs({verb == "mute" ? "active" : "muted"})) return missing();
    // Only the status changes, so a muted moderator keeps the stored role and has it back once
    // unmuted.
    who.status = verb == "mute" ? "muted" : "active";
  } else if (verb == "ban") {
    if (!needs({"active", "muted", "pending", "invited"})) return missing();
    who.status = "banned";
    // Dropping the role to member puts the banned person at rank 0, so that any active moderator,
    // not just the owner, can lift the ban later.
    who.role = "member";
  } else if (verb == "unban") {
    if (!needs({"banned"})) return missing();
    // Lifting a ban removes the entry rather than restoring the membership; the person has to join
    // or be invited again.
    members.erase(target);
  } else if (verb == "remove") {
    // Waiting and banned people are left out on purpose of the check: reject handles the former
    // and unban the latter.
    if (!needs({"active", "muted", "invited"})) return missing();
    members.erase(target);
  } else {
    return Reply::error(404, "NOT_FOUND", "No such command");
  }
  return ok();
}

void BubbleRoutes::seed(std::string const& userId) {
  // With both mutexes held. Every user: owns the knitting circle, belongs
  // to the night walks, waits for an answer from the book club.
  places["b-knitting"][userId] = Member{"owner", "active", true, demoDate("2026-10-01T09:00:00Z")};
  places["b-night"][userId] = Member{"member", "active", true, demoDate("2026-10-02T09:00:00Z")};
  places["b-books"][userId] = Member{"member", "pending", true, minutesAgo(90)};
  if (!people) return;
  // A person trying the program meets every standing: they moderate the
  // night walks, are muted in the garden club, own an approval bubble with
  // three requests and a private one with two invitations, and have two
  // invitations of their own.
  places["b-night"][userId].role = "mod";
  places["b-garden"][userId] = Member{"member", "muted", true, demoDate("2026-10-05T09:00:00Z")};
  // The two bubbles carry the counter's value in their ids, so each new user gets a pair of their
  // own instead of sharing one as with b-knitting.
  std::string const choir = "b-choir-" + std::to_string(next);
  std::string const letters = "b-letters-" + std::to_string(next);
  ++next;
  json choirRecord = bubbleBasics(choir, "Porch Choir", "approval", "Songs from the porch, one voice at a time.");
  json lettersRecord = bubbleBasics(letters, "Quiet Letters", "private", "Letters read aloud, for a few friends.");
  world.bubbles.push_back(choirRecord);
  world.bubbles.push_back(lettersRecord);
  places[choir][userId] = Member{"owner", "active", true, demoDate("2026-09-01T09:00:00Z")};
  places[choir]["u-bb-gus"] = Member{"member", "active", true, demoDate("2026-10-01T09:00:00Z")};
  places[choir]["u-bb-hana"] = Member{"mod", "active", true, demoDate("2026-10-02T09:00:00Z")};
  // People who are waiting or invited do not count as members: the choir shows 3, the user, Gus
  // and Hana, and the letters bubble shows 2, the user and Ivy.
  places[choir]["u-bb-ann"] = Member{"member", "pending", true, minutesAgo(30)};
  places[choir]["u-bb-bob"] = Member{"member", "pending", true, minutesAgo(120)};
  places[choir]["u-bb-cleo"] = Member{"member", "pending", true, minutesAgo(600)};
  places[letters][userId] = Member{"owner", "active", true, demoDate("2026-09-01T09:00:00Z")};
  places[letters]["u-bb-ivy"] = Member{"member", "active", true, demoDate("2026-10-01T09:00:00Z")};
  places[letters]["u-bb-dan"] = Member{"member", "invited", true, minutesAgo(300)};
  places[letters]["u-bb-eve"] = Member{"member", "invited", true, minutesAgo(900)};
  places["b-lanterns"][userId] = Member{"member", "invited", true, minutesAgo(200)};
  // This bubble is private, so the invitation is also what makes it visible to the user at all.
  places["b-tides"][userId] = Member{"member", "invited", true, minutesAgo(400)};
}

// Adds the shared demo people and bubbles once, then registers the hook that runs seed for users
// created later. fuller is kept in people, where seed reads it to decide how much a user gets.
void BubbleRoutes::seedNewUsers(bool fuller) {
  {
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    people = fuller;
    for (auto const& person : kDemoPeople) {
      // Profiles go in before the bubbles because the topic loop copies each host's profile into
      // its record as the owner. Those already present are left as they are.
      if (world.profile(person.id) == nullptr) {
        world.profiles.push_back(personRecord(person.id, person.username, person.name, demoDate("2026-08-01T09:00:00Z")));
      }
    }
    auto add = [&](json record, std::vector<std::pair<char const*, Member>> const& who) {
      std::string const id = idOf(record);
      // A bubble that already exists keeps its record, but the people listed here are still
      // written into places, over any entry they had.
      if (find(id) == nullptr) world.bubbles.push_back(std::move(record));
      for (auto const& [person, place] : who) places[id][person] = place;
    };
    Member const owner{"owner", "active", true, demoDate("2026-09-01T09:00:00Z")};
    Member const mod{"mod", "active", true, demoDate("2026-09-02T09:00:00Z")};
    Member const plain{"member", "active", true, demoDate("2026-09-03T09:00:00Z")};
    Member const muted{"member", "muted", true, demoDate("2026-09-04T09:00:00Z")};
    add(bubbleBasics("b-knitting", "Knitting circle", "public", "Patterns, yarn and the clicking of needles."),
        {{"u-bb-ann", plain}, {"u-bb-bob", plain}});
    add(bubbleBasics("b-night", "Night Walks", "public"),
        {{"u-bb-dan", owner}, {"u-bb-eve", plain}, {"u-bb-gus", muted}});
    add(bubbleBasics("b-books", "Book club", "approval", "One book a month, read aloud in turns."),
        {{"u-bb-cleo", owner}, {"u-bb-finn", mod}, {"u-bb-ivy", plain}});
    if (fuller) {
      add(bubbleBasics("b-garden", "Garden Club", "public"), {{"u-bb-hana", owner}, {"u-bb-ann", plain}});
      add(bubbleBasics("b-lanterns", "Lantern Makers", "approval", "Paper, wire and light."),
          {{"u-bb-eve", owner}, {"u-bb-bob", plain}});
      add(bubbleBasics("b-tides", "Tide Pool Readers", "private", "Field notes from the shore."),
          {{"u-bb-finn", owner}, {"u-bb-cleo", plain}});
      // Enough public bubbles to browse page by page.
      for (std::size_t i = 0; i < 64; ++i) {
        std::string const id = "b-topic-" + std::to_string(i + 1);
        // For i = 17 this gives id b-topic-18, topic 17 % 16 = 1 and round 17 / 16 + 1 = 2, so
        // "Bread baking circle 2". It is public since 17 % 5 is 2; every fifth bubble is an
        // approval one.
        auto record = bubbleBasics(id, std::string(kTopics[i % kTopics.size()]) + " circle " + std::to_string(i / kTopics.size() + 1),
                                   i % 5 == 4 ? "approval" : "public");
        auto const& host = kDemoPeople[i % kDemoPeople.size()];
        // Spreads the counts from 3 to 182 without randomness, so each run sorts alike. For i = 17
        // it is 3 + 629 % 180 = 92. As 37 and 180 share no factor, the 64 counts all differ.
        record["member_count"] = static_cast<std::int64_t>(3 + (i * 37) % 180);
        if (json const* profile = world.profile(host.id)) record["owner"] = *profile;
        add(std::move(record), {});
      }
    }
  }
  // The hook holds only a weak pointer, so the world does not keep this object alive, and it does
  // nothing once the object is gone. weak_from_this works only if a shared_ptr already owns the
  // object, as addBubbleRoutes arranges.
  world.onNewUser([weak = weak_from_this()](std::string const& userId) {
    // Called with World::mutex held.
    auto const held = weak.lock();
    if (!held) return;
    // World::mutex is already held here, so this is the second lock, in the same order as in the
    // handlers. seed takes no lock itself and relies on both.
    std::lock_guard lock(held->mutex);
    held->seed(userId);
  });
}

// Makes a join request from u-bb-finn to the first open approval bubble the user owns and returns
// the notification for it, or JSON null if they own none.
json BubbleRoutes::demoJoinRequest(std::string const& userId) {
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  for (auto const& record : world.bubbles) {
    if (!record.is_object() || record.value("visibility", "") != "approval" || record.value("archived", false)) continue;
    auto const bubble = places.find(idOf(record));
    if (bubble == places.end()) continue;
    auto const mine = bubble->second.find(userId);
    if (mine == bubble->second.end() || mine->second.role != "owner") continue;
    // The request is really stored, so approve and reject work on it afterwards. It replaces any
    // entry this person had in the bubble, an active membership included.
    bubble->second["u-bb-finn"] = Member{"member", "pending", true, isoTime()};
    json const* finn = world.profile("u-bb-finn");
    json const about = view(record, userId);
    return {{"type", "bubble_join_request"},
            {"actors", json::array({finn != nullptr ? *finn : json{{"id", "u-bb-finn"}}})},
            {"target", {{"type", "bubble"}, {"id", idOf(record)}}},
            {"target_entities", {{"bubble", about}}},
            {"updated_at", isoTime()}};
  }
  return nullptr;
}

// Each handler holds a share of the state, so it lives as long as the routes do. The world is
// captured by reference and must outlive the server's handlers.
std::shared_ptr<BubbleRoutes> addBubbleRoutes(ApiServer& api, World& world) {
  auto state = std::make_shared<BubbleRoutes>(world);
  // Browsing and reading a single bubble are open to signed-out callers, who become an empty id
  // here; the other routes are wrapped in signedIn and receive the caller's id.
  auto caller = [&world](RecordedRequest const& request) { return world.caller(request).value_or(""); };
  api.on("GET", "/bubbles", [state](RecordedRequest const& request, PathParams const&) { return state->list(request); });
  api.on("GET", "/bubbles/mine", signedIn(world, [state](std::string const& me, RecordedRequest const&, PathParams const&) {
           return state->mine(me, false);
         }));
  api.on("GET", "/bubbles/invites", signedIn(world, [state](std::string const& me, RecordedRequest const&, PathParams const&) {
           return state->mine(me, true);
         }));
  api.on("GET", "/bubbles/{id}", [state, caller](RecordedRequest const& request, PathParams const& path) {
    return state->one(caller(request), path["id"]);
  });
  api.on("POST", "/bubbles", signedIn(world, [state](std::string const& me, RecordedRequest const& request, PathParams const&) {
           return state->create(me, request);
         }));
  api.on("PATCH", "/bubbles/{id}",
         signedIn(world, [state](std::string const& me, RecordedRequest const& request, PathParams const& path) {
           return state->update(me, request, path["id"]);
         }));
  api.on("POST", "/bubbles/{id}/archive",
         signedIn(world, [state](std::string const& me, RecordedRequest const&, PathParams const& path) {
           return state->archive(me, path["id"]);
         }));
  api.on("POST", "/bubbles/{id}/join",
         signedIn(world, [state](std::string const& me, RecordedRequest const&, PathParams const& path) {
           return state->join(me, path["id"]);
         }));
  api.on("DELETE", "/bubbles/{id}/join",
         signedIn(world, [state](std::string const& me, RecordedRequest const&, PathParams const& path) {
           return state->leave(me, path["id"]);
         }));
  api.on("PATCH", "/bubbles/{id}/members/me/notifications",
         signedIn(world, [state](std::string const& me, RecordedRequest const& request, PathParams const& path) {
           return state->notifications(me, request, path["id"]);
         }));
  api.on("GET", "/bubbles/{id}/members",
         signedIn(world, [state](std::string const& me, RecordedRequest const& request, PathParams const& path) {
           return state->members(me, request, path["id"]);
         }));
  api.on("POST", "/bubbles/{id}/invites",
         signedIn(world, [state](std::string const& me, RecordedRequest const& request, PathParams const& path) {
           return state->invite(me, request, path["id"]);
         }));
  api.on("DELETE", "/bubbles/{id}/members/{user}",
         signedIn(world, [state](std::string const& me, RecordedRequest const&, PathParams const& path) {
           // Removal is the one act command with a DELETE path; the others share the POST pattern
           // registered in the loop below.
           return state->act(me, path["id"], path["user"], "remove");
         }));
  for (char const* verb : {"approve", "reject", "promote", "demote", "mute", "unmute", "ban", "unban"}) {
    api.on("POST", std::string("/bubbles/{id}/members/{user}/") + verb,
           signedIn(world, [state, verb = std::string(verb)](std::string const& me, RecordedRequest const&,
                                                              PathParams const& path) {
             return state->act(me, path["id"], path["user"], verb);
           }));
  }
  return state;
}

}  // namespace talvoro::localservice
