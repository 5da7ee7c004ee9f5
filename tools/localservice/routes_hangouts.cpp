/*
 * Answers the hangout calls from an in-memory registry guarded by one mutex. For most calls,
 * answer checks the caller's rank and changes the hangout under that lock, then speaks to the room
 * host and the members once the lock is free. The token method issues a random secret, which check
 * turns back into a grant while the hangout is open and the person isn't banned. Profiles come
 * from the world, which has its own mutex, so they are read before the registry's lock and cached
 * for later rows. Scripted faults can delay, drop or fail the answers a join needs.
 */
#include "tools/localservice/routes_hangouts.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "base/encoding.h"
#include "base/random.h"
#include "realtime/event_types.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/api_server.h"
#include "tools/localservice/records.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

// The world is kept by reference, so it must outlive this object.
HangoutRoutes::HangoutRoutes(World& world) : world(world) {}

void HangoutRoutes::attach(RoomHost& host) { rooms = &host; }

// Adding an id again sets its owner and opens it, but keeps the first creation time and serial, so
// its place in the order doesn't move.
void HangoutRoutes::add(std::string const& id, std::string const& owner) {
  // Read before the guard, because profileOf locks the world's mutex and the two locks aren't
  // nested here.
  nlohmann::json const profile = profileOf(owner);
  std::lock_guard guard(lock);
  rememberLocked(owner, profile);
  auto& h = hangouts[id];
  h.owner = owner;
  h.open = true;
  if (h.createdAt.empty()) h.createdAt = isoTime();
  // Zero means not numbered yet, which is how describe and setRole leave an entry they create. The
  // first hangout added gets 1, the next 2.
  if (h.serial == 0) h.serial = ++serials;
}

// An unknown id is ignored. Closing twice is harmless to the record: the first closing time stays,
// and the closed event goes out only on the change from open to closed.
void HangoutRoutes::close(std::string const& id) {
  bool wasOpen = false;
  {
    std::lock_guard guard(lock);
    auto it = hangouts.find(id);
    if (it == hangouts.end()) return;
    wasOpen = it->second.open;
    it->second.open = false;
    // A time set earlier, for example by token after closeAfterToken, is kept.
    if (it->second.closedAt.empty()) it->second.closedAt = isoTime();
    // The empty identity revokes the tokens of everyone in this hangout.
    revokeLocked(id, {});
  }
  // The host is called with the lock free, since std::mutex isn't recursive and a call back into
  // this class, such as check, would block on it.
  if (rooms) rooms->closeRoom(id);
  if (wasOpen) announce({{"type", realtime::events::hangoutClosed}, {"hangout_id", id}});
}

// Ends the person's membership and tokens, then removes them from the room. Without a ban they can
// ask for a new token and return; with one, both token and check refuse them.
void HangoutRoutes::kick(std::string const& id, std::string const& identity, bool ban) {
  {
    std::lock_guard guard(lock);
    auto it = hangouts.find(id);
    if (it == hangouts.end()) return;
    it->second.members.erase(identity);
    if (ban) it->second.bans.insert(identity);
    revokeLocked(id, identity);
  }
  if (rooms) rooms->kick(id, identity);
}

// Call with the lock held. Tokens are keyed by their secret, not by hangout, so the whole map is
// walked and each grant compared.
void HangoutRoutes::revokeLocked(std::string const& id, std::string const& identity) {
  std::erase_if(tokens, [&](auto const& entry) {
    return entry.second.grant.hangout == id && (identity.empty() || entry.second.grant.identity == identity);
  });
}

// Gives a copy, so the caller can use it after the lock is released; an unknown hangout gives an
// empty list.
std::vector<std::string> HangoutRoutes::membersOf(std::string const& id) {
  std::lock_guard guard(lock);
  auto const it = hangouts.find(id);
  if (it == hangouts.end()) return {};
  return {it->second.members.begin(), it->second.members.end()};
}

// The empty user is refused outright, because a hangout made by describe or setRole has an empty
// owner until add sets it, and the two would match.
bool HangoutRoutes::owns(std::string const& userId, std::string const& id) {
  std::lock_guard guard(lock);
  auto const it = hangouts.find(id);
  return it != hangouts.end() && !userId.empty() && it->second.owner == userId;
}

// Records the caller as a member and issues a token bound to them. Earlier tokens of the same
// person stay valid until they expire or are revoked.
Reply HangoutRoutes::token(std::string const& caller, std::string const& id) {
  std::string name = caller;
  {
    // The name starts as the caller's id and the last non-empty key wins: a display name beats a
    // username, and with neither the id stays.
    std::lock_guard worldLock(world.mutex);
    if (auto* profile = world.profile(caller))
      for (char const* key : {"username", "display_name"})
        if (auto it = profile->find(key); it != profile->end() && it->is_string() && !it->get<std::string>().empty())
          name = it->get<std::string>();
  }
  nlohmann::json const profile = profileOf(caller);
  std::lock_guard guard(lock);
  rememberLocked(caller, profile);
  auto it = hangouts.find(id);
  // Closed and unknown hangouts get the same 404, and this comes before the ban check, so a banned
  // person sees 403 only while the hangout is open.
  if (it == hangouts.end() || !it->second.open) return Reply::error(404, "NOT_FOUND", "Hangout not found");
  if (it->second.bans.count(caller) != 0)
    return Reply::error(403, "FORBIDDEN", "You can't join this hangout");
  // Membership starts when the token is issued, not when the person connects, so the state call
  // lists them from here on.
  it->second.members.insert(caller);
  // The erase both tests and uses up the script. Only the closing time is set; open stays true, so
  // check still accepts the tokens.
  if (closingAfterToken.erase(id) != 0) it->second.closedAt = demoDate("2026-01-01T00:00:00Z");
  // A loopback token is the caller's id and isn't stored, so check wouldn't find it.
  if (loopbackRooms) return okReply({{"token", caller}, {"ws_url", "loopback://" + id}, {"ice_servers", nlohmann::json::array()}});
  auto const secret = toBase64Url(randomBytes(32));
  // The expiry is fixed now, so a later setTokenLifetime doesn't alter it. The grant's metadata is
  // left empty for check to fill in.
  tokens[secret] = Issued{{id, caller, name, {}}, clock() + lifetime};
  // The ICE servers are recorded for the program; loopback rooms never use them.
  nlohmann::json ice = nlohmann::json::array();
  // The credential is new for each token, while the username depends only on the hangout.
  ice.push_back({{"urls", {"stun:127.0.0.1:3478", "turn:127.0.0.1:3478"}},
                 {"username", "local-" + id},
                 {"credential", toBase64Url(randomBytes(16))}});
  // With no host attached the room address is an empty string.
  return okReply({{"token", secret}, {"ws_url", rooms ? rooms->url() : std::string()}, {"ice_servers", ice}});
}

// A token isn't used up by a check, so the same one can admit a reconnect. The hangout's state is
// looked at again each time, because it may have changed since the token was issued.
std::optional<RoomHost::Grant> HangoutRoutes::check(std::string const& token) {
  std::lock_guard guard(lock);
  auto it = tokens.find(token);
  if (it == tokens.end()) return std::nullopt;
  // The expiry instant itself is already too late: with a lifetime of 60 s from time 0, a check at
  // 59 s passes and one at 60 s erases the token.
  if (clock() >= it->second.expires) {
    tokens.erase(it);
    return std::nullopt;
  }
  auto h = hangouts.find(it->second.grant.hangout);
  if (h == hangouts.end() || !h->second.open || h->second.bans.count(it->second.grant.identity) != 0)
    return std::nullopt;
  // A copy, so the raised hand is added for this answer only and the stored grant stays as issued.
  // A later check reads the hand anew.
  auto grant = it->second.grant;
  // A hand raised before the connection shows in the room from the start.
  auto const p = h->second.participants.find(grant.identity);
  if (p != h->second.participants.end() && p->second.hand == "raised")
    grant.metadata = nlohmann::json{{"handRaised", true}}.dump();
  return grant;
}

// The clock is called with the lock held, in token and check, so it must not call back into this
// class. It must also be callable, as neither tests for an empty one.
void HangoutRoutes::setClock(Clock value) {
  std::lock_guard guard(lock);
  clock = std::move(value);
}

// Applies to tokens issued from now on.
void HangoutRoutes::setTokenLifetime(std::chrono::seconds value) {
  std::lock_guard guard(lock);
  lifetime = value;
}

// One gate is kept per call name, so holding the same call again before it is answered replaces
// the earlier gate. The caller opens the returned gate to let the answer go.
std::shared_ptr<Gate> HangoutRoutes::hold(std::string const& call) {
  std::lock_guard guard(lock);
  auto gate = std::make_shared<Gate>();
  faults[call].gate = gate;
  return gate;
}

// Sets the count and doesn't add to it, so dropping 2 and then 1 leaves one drop. A failure
// scripted for the same call stays in place.
void HangoutRoutes::drop(std::string const& call, int times) {
  std::lock_guard guard(lock);
  faults[call].dropTimes = times;
}

void HangoutRoutes::fail(std::string const& call, int status, int times) {
  std::lock_guard guard(lock);
  faults[call].failStatus = status;
  faults[call].failTimes = times;
}

void HangoutRoutes::closeAfterToken(std::string const& id) {
  std::lock_guard guard(lock);
  closingAfterToken.insert(id);
}

void HangoutRoutes::useLoopbackRooms(bool on) {
  std::lock_guard guard(lock);
  loopbackRooms = on;
}

// Runs after the real answer was made, so whatever that did stands: a dropped token answer has
// still made the caller a member.
Reply HangoutRoutes::scripted(std::string const& call, Reply reply) {
  std::lock_guard guard(lock);
  auto const found = faults.find(call);
  if (found == faults.end()) return reply;
  Fault& fault = found->second;
  // Drops go before failures and each answer uses up one. With one drop and one failure set, the
  // first answer hangs up, the second fails and the third passes unchanged.
  if (fault.dropTimes > 0) {
    --fault.dropTimes;
    reply = Reply::json(200, "{}");
    reply.hangUp = true;
  } else if (fault.failTimes > 0) {
    --fault.failTimes;
    reply = Reply::error(fault.failStatus, "INTERNAL", "The service failed");
  }
  return reply;
}

// Waits with the lock free, so other calls go on meanwhile.
void HangoutRoutes::awaitGate(std::string const& call) {
  std::shared_ptr<Gate> gate;
  {
    std::lock_guard guard(lock);
    // The gate is taken out as it is found, so only the first request to arrive waits and later
    // ones pass straight through.
    if (auto found = faults.find(call); found != faults.end()) gate = std::exchange(found->second.gate, nullptr);
  }
  // The answer is made once the gate opens, so it tells what is true then.
  if (gate) gate->waitFor(std::chrono::seconds(30));
}

// Creates the hangout when the id is unknown, so it may run before add, which then fills in the
// owner, creation time and serial.
void HangoutRoutes::describe(std::string const& id, std::string const& title, std::string const& description) {
  std::lock_guard guard(lock);
  auto& h = hangouts[id];
  h.title = title;
  h.description = description;
}

// Like describe, it creates an unknown hangout. The role is stored as given, and rankLocked gives
// rank 0 to a name it doesn't know.
void HangoutRoutes::setRole(std::string const& id, std::string const& identity, std::string const& role) {
  std::lock_guard guard(lock);
  hangouts[id].roles[identity] = role;
}

// The description and closing time are left out when empty, so a reader can take the presence of
// "closed_at" to mean closed. The fixed creation date serves entries that add hasn't dated.
nlohmann::json HangoutRoutes::recordLocked(std::string const& id, Hangout const& h) {
  nlohmann::json out = {{"id", id},
                        {"title", h.title},
                        {"created_at", h.createdAt.empty() ? demoDate("2026-01-01T00:00:00Z") : h.createdAt},
                        {"max_speakers", 10},
                        {"owner_profile_id", h.owner},
                        {"visibility", h.visibility}};
  if (!h.description.empty()) out["description"] = h.description;
  if (!h.closedAt.empty()) out["closed_at"] = h.closedAt;
  return out;
}

// The owner is tested first, so a role stored for them can't lower their rank.
int HangoutRoutes::rankLocked(Hangout const& h, std::string const& identity) const {
  if (identity == h.owner) return 3;
  auto const role = h.roles.find(identity);
  if (role == h.roles.end()) return 0;
  if (role->second == "owner") return 3;
  if (role->second == "admin") return 2;
  if (role->second == "mod") return 1;
  return 0;
}

// Locks the world's mutex, so call it without holding that mutex or the registry's lock. A
// stranger gets a minimal profile whose username is the id.
nlohmann::json HangoutRoutes::profileOf(std::string const& identity) {
  std::lock_guard worldLock(world.mutex);
  if (auto* profile = world.profile(identity)) return *profile;
  return {{"id", identity}, {"username", identity}, {"created_at", demoDate("2026-01-01T00:00:00Z")}};
}

// Reads only the cache and never the world, which lets it run under the registry's lock.
nlohmann::json HangoutRoutes::profileLocked(std::string const& identity) const {
  auto const it = people.find(identity);
  nlohmann::json out = it != people.end() ? it->second : nlohmann::json{{"id", identity}, {"username", identity}};
  if (!out.contains("created_at")) out["created_at"] = demoDate("2026-01-01T00:00:00Z");
  return out;
}

// Anything but an object is ignored, so a bad value can't replace a good profile.
void HangoutRoutes::rememberLocked(std::string const& identity, nlohmann::json const& profile) {
  if (profile.is_object()) people[identity] = profile;
}

// A person without a record gets the defaults, not a speaker and no hand raised, and reading
// doesn't create one. The owner counts as a speaker whatever the record says.
nlohmann::json HangoutRoutes::participantLocked(Hangout const& h, std::string const& identity) {
  Participant const p = h.participants.count(identity) ? h.participants.at(identity) : Participant{};
  return {{"profile", profileLocked(identity)},
          {"is_speaker", p.speaker || identity == h.owner},
          {"hand_state", p.hand},
          {"server_muted", false}};
}

void HangoutRoutes::tell(std::vector<std::string> const& members, nlohmann::json const& event) {
  for (auto const& member : members) world.publish(member, event);
}

// Refusals and plain reads return from inside the lock. Calls that change something set the reply
// and perhaps an event and go on to the end, where the host and the members are told.
Reply HangoutRoutes::answer(std::string const& caller, std::string const& method, std::string const& id,
                            std::string const& action, nlohmann::json const& body) {
  // Names are read before the registry's lock: the world has its own.
  std::string const target = body.is_object() ? body.value("target_profile_id", std::string()) : std::string();
  nlohmann::json const callerProfile = profileOf(caller);
  nlohmann::json const targetProfile = target.empty() ? nlohmann::json() : profileOf(target);
  // Stays null for calls that have nothing to tell the members, which the code after the lock
  // tests.
  nlohmann::json event;
  std::vector<std::string> audience;
  Reply reply;
  {
    std::lock_guard guard(lock);
    rememberLocked(caller, callerProfile);
    auto it = hangouts.find(id);
    if (it == hangouts.end()) return Reply::error(404, "NOT_FOUND", "Hangout not found");
    Hangout& h = it->second;
    int const mine = rankLocked(h, caller);
    auto const forbidden = [] { return Reply::error(403, "FORBIDDEN", "You can't do that in this hangout"); };
    // The rank must be strictly higher: a mod (1) can act on a member (0) but not on another mod
    // (1), and nobody can act on themselves.
    auto const outranks = [&] { return mine > 0 && !target.empty() && target != caller && mine > rankLocked(h, target); };
    auto const hangoutJson = [&] { return recordLocked(id, h); };
    // Copied under the lock, because the event is sent after it is released.
    audience.assign(h.members.begin(), h.members.end());
    if (method == "GET" && action.empty()) {
      nlohmann::json out = hangoutJson();
      out["owner"] = profileLocked(h.owner);
      return okReply(out);
    }
    if (method == "GET" && action == "memberships") {
      nlohmann::json list = nlohmann::json::array();
      // This local set hides the profile cache of the same name, which profileLocked still reads.
      // Being a set, it lists once a person who is owner, member and role holder together.
      std::set<std::string> people = h.members;
      people.insert(h.owner);
      for (auto const& [who, role] : h.roles) people.insert(who);
      for (auto const& who : people) {
        // Ownership beats a stored role, and a role beats plain membership. With owner a, members
        // a and b, and c as mod, the rows read a owner, b member, c mod.
        std::string const role = who == h.owner ? "owner" : h.roles.count(who) ? h.roles.at(who) : "member";
        list.push_back({{"created_at", demoDate("2026-01-01T00:00:00Z")}, {"hangout_id", id}, {"profile_id", who}, {"role", role},
                        {"profile", profileLocked(who)}});
      }
      return okReply({{"memberships", list}});
    }
    if (method == "GET" && action == "state") {
      nlohmann::json list = nlohmann::json::array();
      for (auto const& who : h.members) list.push_back(participantLocked(h, who));
      return okReply({{"participants", list}});
    }
    if (method == "PATCH" && action.empty()) {
      if (mine < 2) return forbidden();
      // Each field is optional and one that is absent keeps its value. No event is sent for an
      // edit.
      if (auto t = textField(body, "title")) h.title = *t;
      if (auto d = textField(body, "description")) h.description = *d;
      return okReply(hangoutJson());
    }
    if (method == "POST" && action == "chat") {
      if (h.members.count(caller) == 0 && caller != h.owner) return forbidden();
      auto const content = textField(body, "content");
      if (!content || blank(*content)) return invalid("content is required");
      if (content->size() > 2000) return invalid("content is at most 2000 characters");
      nlohmann::json sender = {{"id", caller}, {"username", callerProfile.value("username", caller)}};
      if (auto name = textField(callerProfile, "full_name")) sender["full_name"] = *name;
      // The counter rises only after the checks, so refused messages leave no gap: the third
      // accepted message in hangout "x" is "x-chat-3".
      nlohmann::json message = {{"id", id + "-chat-" + std::to_string(++h.chatCount)}, {"content", *content},
                                {"created_at", demoDate("2026-01-01T00:00:00Z")}, {"hangout_id", id}, {"sender", sender}};
      event = {{"type", realtime::events::hangoutChat}, {"hangout_id", id}, {"message", message}};
      reply = okReply({{"message", message}});
    } else if (method == "POST" && action == "hand") {
      // A missing state means raised, so a bare call raises the caller's own hand.
      std::string const state = body.is_object() ? body.value("state", std::string("raised")) : "raised";
      if (state != "raised" && state != "none") return invalid("state is raised or none");
      std::string const who = target.empty() ? caller : target;
      // Another's hand may only be lowered, and only by a moderator.
      if (who != caller && (state != "none" || !outranks())) return forbidden();
      // Creates the record on first use. Check reads it too, which is how a hand raised before
      // connecting reaches the room.
      h.participants[who].hand = state;
      event = {{"type", realtime::events::hangoutState}, {"hangout_id", id}, {"participant", participantLocked(h, who)}};
      reply = okReply({{"ok", true}});
    } else if (method == "POST" && (action == "approve" || action == "demote")) {
      if (!outranks()) return forbidden();
      auto& p = h.participants[target];
      // Both actions also lower the hand, since the request has been settled either way, and the
      // event below carries that to the room's metadata.
      p.speaker = action == "approve";
      p.hand = "none";
      event = {{"type", realtime::events::hangoutState}, {"hangout_id", id}, {"participant", participantLocked(h, target)}};
      reply = okReply({{"ok", true}});
    } else if (method == "PUT" && action == "role") {
      auto const role = textField(body, "role");
      // Rank 2 alone isn't enough: an admin can't change another admin's role, because outranks
      // needs a strictly higher rank.
      if (!role || mine < 2 || !outranks() || target == h.owner) return forbidden();
      h.roles[target] = *role;
      event = {{"type", realtime::events::hangoutRole}, {"hangout_id", id},
               {"membership", {{"hangout_id", id}, {"profile_id", target}, {"role", *role}}}};
      reply = okReply({{"ok", true}});
    } else if (method == "POST" && (action == "kick" || action == "ban")) {
      if (!outranks()) return forbidden();
      // Only the right is checked here. The removal waits until the lock is released, because kick
      // takes the same lock.
      reply = okReply({{"ok", true}});
    } else if (method == "POST" && action == "close") {
      if (mine < 2) return forbidden();
      reply = okReply({{"ok", true}});
    } else {
      return Reply::error(404, "NOT_FOUND", "No such hangout call");
    }
  }
  // A raised hand shows in the room too, as the person's metadata.
  if (event.is_object() && event.value("type", "") == realtime::events::hangoutState && rooms) {
    auto const& row = event["participant"];
    bool const raised = row.value("hand_state", "") == "raised";
    rooms->setMetadata(id, row["profile"].value("id", ""), nlohmann::json{{"handRaised", raised}}.dump());
  }
  // A refused call has already returned, and so has one with another method, so the action's name
  // is enough to decide here. The kick comes before the reply, so the person is already out when
  // the caller hears.
  if (action == "kick" || action == "ban") kick(id, target, action == "ban");
  if (action == "close") close(id);
  if (!event.is_null()) tell(audience, event);
  return reply;
}

// The handlers share ownership of the registry, so it lives as long as they do.
void addHangoutRoutes(ApiServer& api, World& world, std::shared_ptr<HangoutRoutes> const& routes) {
  // Method and action are copied into strings because the handler runs long after this function
  // returns.
  auto const route = [&](char const* method, std::string const& path, char const* action) {
    api.on(method, path,
           signedIn(world, [routes, method = std::string(method), action = std::string(action)](
                               std::string const& caller, RecordedRequest const& request, PathParams const& path) {
             // A body that is missing or can't be read becomes an empty object, so answer sees
             // absent fields.
             nlohmann::json body = jsonBody(request).value_or(nlohmann::json::object());
             // Only reads can be held or scripted here. The wait comes before the answer and the
             // script after it, so a held answer reports the state at the time the gate opens.
             if (method == "GET") routes->awaitGate(action);
             Reply reply = routes->answer(caller, method, path["id"], action, body);
             if (method == "GET") reply = routes->scripted(action, std::move(reply));
             return std::optional<Reply>(std::move(reply));
           }));
  };
  api.on("GET", "/hangouts", signedIn(world, [routes](std::string const&, RecordedRequest const& request, PathParams const&) {
           return std::optional<Reply>(routes->list(request));
         }));
  api.on("POST", "/hangouts",
         signedIn(world, [routes](std::string const& caller, RecordedRequest const& request, PathParams const&) {
           return std::optional<Reply>(routes->create(caller, jsonBody(request).value_or(nlohmann::json::object())));
         }));
  api.on("GET", "/hangouts/{id}/peek",
         signedIn(world, [routes](std::string const&, RecordedRequest const&, PathParams const& path) {
           return std::optional<Reply>(routes->peek(path["id"]));
         }));
  // The empty action stands for the hangout itself, and is also the name its scripts go by.
  route("GET", "/hangouts/{id}", "");
  route("PATCH", "/hangouts/{id}", "");
  route("GET", "/hangouts/{id}/memberships", "memberships");
  route("GET", "/hangouts/{id}/state", "state");
  for (char const* action : {"approve", "demote", "hand", "kick", "ban", "close", "chat"})
    route("POST", std::string("/hangouts/{id}/") + action, action);
  route("PUT", "/hangouts/{id}/role", "role");
  api.on("POST", "/hangouts/{id}/token",
         signedIn(world, [routes](std::string const& caller, RecordedRequest const&, PathParams const& path) {
           // The same order as for the reads: wait, make the real token, then let the script
           // replace the answer.
           routes->awaitGate("token");
           return std::optional<Reply>(routes->scripted("token", routes->token(caller, path["id"])));
         }));
}

}  // namespace talvoro::localservice
