// The group routes, checked by role: joining or declining an invitation,
// the name and who may add people, the photo and its review, leaving,
// adding and removing members, roles and cancelled invitations.
#include "tools/localservice/conversation_state.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <variant>
#include <vector>

#include "realtime/event_types.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/records.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

// Null gives false, so the result of Conversation::member can be passed in unchecked.
bool manages(convo::Member const* m) { return m != nullptr && (m->role == "owner" || m->role == "admin"); }

// Whether photo uploads are taken, as for profile photos.
std::string photoUploads() {
  // Read at each call, so a changed setting counts from the next upload. Unset or unknown values,
  // such as "Paused" with a capital, mean "open".
  char const* setting = std::getenv("TALVORO_AVATAR_UPLOADS");
  std::string const value = setting != nullptr ? setting : "";
  return value == "paused" || value == "closed" ? value : "open";
}

}  // namespace

// The frame the group routes share: it locks the world and then the conversations, finds the group
// through managedBy, runs `change` with both locks held and publishes the collected events after
// releasing them. Nothing is returned on success, so each route builds its own answer.
std::optional<Reply> ConversationRoutes::State::changeGroup(
    std::string const& me, std::string const& id, bool managerOnly,
    std::function<std::optional<Reply>(Conversation&, Events&)> const& change) {
  Events events;
  {
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    auto found = managedBy(me, id, managerOnly);
    if (auto* refusal = std::get_if<Reply>(&found)) return *refusal;
    // A refusal drops the events collected so far but undoes nothing, so a change makes its checks
    // before it edits the group.
    if (auto refused = change(*std::get<Conversation*>(found), events)) return refused;
  }
  publish(events);
  return std::nullopt;
}

// Finds the group and checks that `me` may change it. The pointer leads into the shared
// conversations, so the caller must hold `mutex` for as long as it uses it.
Found<convo::Conversation*> ConversationRoutes::State::managedBy(std::string const& me, std::string const& id,
                                                           bool managerOnly) {
  auto const cid = convo::idOf(id);
  Conversation* c = cid ? find(*cid) : nullptr;
  // A stranger gets the same answer as for an id that doesn't exist, so the reply doesn't tell
  // that the conversation is there. The later checks can be more specific because they answer a
  // member.
  if (!c || !c->member(me)) return convo::notFound();
  if (c->type != "group") return forbidden("Only groups have settings");
  if (c->managed) return Reply::error(403, "GROUP_MANAGED", "This group is run from outside the app");
  if (managerOnly && !manages(c->member(me))) return forbidden("Only the owner and admins can do that");
  return c;
}

// Adds or invites one person and returns the outcome as the word the routes sort their answers by.
// It files no events; the callers do that from the outcome. Both locks must be held, as it reads
// profiles and changes the group.
std::string ConversationRoutes::State::bring(Conversation& c, std::string const& userId, std::string const& by) {
  if (c.member(userId) || blockingEveryone.count(userId) || !world.profile(userId)) return "not_added";
  if (followFirst.count(userId)) {
    // A repeated invitation replaces the inviter. If B invites X and C then does too, C is the one
    // on record, and B as a plain member can no longer cancel it.
    c.invited[userId] = by;
    return "invited";
  }
  // Clears an invitation from earlier, so nobody is a member and still invited.
  c.invited.erase(userId);
  c.members.push_back({userId, "member", isoTime()});
  return "added";
}

// Puts photos live whose waiting time is over. No timer runs here: the check happens when a member
// opens the details or a manager calls a photo route. Without people mode a photo stays pending.
void ConversationRoutes::State::review(Conversation& c) {
  if (!options.people) return;
  auto const at = now();
  for (auto it = c.pendingPhotos.begin(); it != c.pendingPhotos.end();) {
    // A photo that has waited exactly photoReview is due. When several are due in one pass, the
    // last one visited ends up as the group's photo.
    if (at - c.pendingSince[it->first] < options.photoReview) {
      ++it;
      continue;
    }
    json live = it->second;
    live["status"] = "active";
    c.photo = live;
    // Goes first because it needs it->first, which the erase on the next line destroys.
    c.pendingSince.erase(it->first);
    it = c.pendingPhotos.erase(it);
  }
}

// Accepts or declines. It can't go through changeGroup, whose managedBy turns away everyone who
// isn't a member yet.
std::optional<Reply> ConversationRoutes::State::answerInvitation(std::string const& me, std::string const& id, bool join) {
  Events events;
  {
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    auto const cid = convo::idOf(id);
    Conversation* c = cid ? find(*cid) : nullptr;
    if (!c || c->invited.count(me) == 0) return Reply::error(404, "NOT_FOUND", "Invitation not found");
    c->invited.erase(me);
    if (join) {
      c->members.push_back({me, "member", isoTime()});
      changed(*c, me, displayName(person(me)) + " joined.", "member_joined", events);
    }
    // Sent for a decline too, since the caller's list of invitations shrinks either way.
    events.emplace_back(me, json{{"type", realtime::events::conversationInvitations}});
  }
  publish(events);
  return okReply({{"changed", true}});
}

// Checks both fields before touching the group, so a good name sent with a bad members_can_add
// changes nothing.
std::optional<Reply> ConversationRoutes::State::update(std::string const& me, RecordedRequest const& request,
                                                      std::string const& id) {
  auto const body = jsonBody(request);
  if (!body) return invalid("The body must be a JSON object");
  std::optional<std::string> name;
  std::optional<bool> canAdd;
  if (body->contains("name")) {
    if (!(*body)["name"].is_string()) return invalid("name must be text");
    name = (*body)["name"].get<std::string>();
    if (blank(*name)) return invalid("A group needs a name");
    if (name->size() > 80) return invalid("Group names are at most 80 characters");
  }
  if (body->contains("members_can_add")) {
    if (!(*body)["members_can_add"].is_boolean()) return invalid("members_can_add must be true or false");
    canAdd = (*body)["members_can_add"].get<bool>();
  }
  // Tests whether the fields were given, not their values: {"members_can_add": false} is a change
  // and passes.
  if (!name && !canAdd) return invalid("Nothing to change");
  auto const refused = changeGroup(me, id, true, [&](Conversation& c, Events& events) -> std::optional<Reply> {
    std::string const who = displayName(person(me));
    if (name) {
      c.name = *name;
      changed(c, me, who + " renamed the group to " + *name + ".", "group_renamed", events);
    }
    if (canAdd) {
      c.membersCanAdd = *canAdd;
      changed(c, me, "", "", events);
    }
    return std::nullopt;
  });
  if (refused) return refused;
  return okReply({{"changed", true}});
}

// Serves three methods: PUT files a photo for review, PATCH sets its description, and anything
// else removes it. `answer` is filled under the locks as a copy, so it can still be read after
// changeGroup has released them.
std::optional<Reply> ConversationRoutes::State::photo(std::string const& me, RecordedRequest const& request,
                                                     std::string const& id) {
  json answer;
  auto const refused = changeGroup(me, id, true, [&](Conversation& c, Events& events) -> std::optional<Reply> {
    // Comes first so that a photo whose wait has ended is handled as the live one by the steps
    // below.
    review(c);
    std::string const& method = request.method;
    if (method == "PUT") {
      auto const uploads = photoUploads();
      if (uploads == "paused")
        return Reply::error(403, "AVATAR_UPLOADS_PAUSED", "Photo uploads are paused. Try again later.");
      if (uploads == "closed") return Reply::error(403, "AVATAR_UPLOADS_CLOSED", "Photo uploads are closed.");
      auto const type = request.header("Content-Type").value_or("");
      // rfind from position 0 tests the beginning only: "image/png" gives 0 and passes, while
      // "text/plain" or a missing type is refused.
      if (type.rfind("image/", 0) != 0 || request.body.empty() || options.images == nullptr)
        return Reply::error(400, "AVATAR_INVALID_FILE", "This file isn't a photo we can use.");
      // The running count keeps a new upload from overwriting an earlier one. The first upload, in
      // group 7, becomes "groups/7-1" with the id "gp-1".
      std::string const name = "groups/" + std::to_string(c.id) + "-" + std::to_string(++photoCount);
      options.images->put(name, request.body, type);
      json pending{{"public_id", "gp-" + std::to_string(photoCount)},
                   {"status", "pending"},
                   {"url", options.images->url() + name}};
      // Each manager has one pending photo. A second PUT replaces it and starts its wait again,
      // while the group's current photo stays up.
      c.pendingPhotos[me] = pending;
      c.pendingSince[me] = now();
      answer = pending;
    } else if (method == "PATCH") {
      auto const body = jsonBody(request);
      if (!body || !body->contains("description") || !(*body)["description"].is_string())
        return invalid("A description is needed");
      std::string const text = (*body)["description"].get<std::string>();
      // The caller's own pending photo comes before the live one, so a description written right
      // after an upload goes to the new photo.
      json* target = c.pendingPhotos.count(me) ? &c.pendingPhotos[me] : c.photo ? &*c.photo : nullptr;
      if (!target) return Reply::error(404, "NOT_FOUND", "Photo not found");
      if (text.empty()) target->erase("description");
      else (*target)["description"] = text;
      answer = *target;
      changed(c, me, "", "", events);
    } else {
      if (!c.photo && !c.pendingPhotos.count(me)) return Reply::error(404, "NOT_FOUND", "Photo not found");
      // Noted before the reset. Withdrawing a photo that was only pending gives an empty line, as
      // the group never saw it.
      bool const shown = c.photo.has_value();
      c.photo.reset();
      c.pendingPhotos.erase(me);
      c.pendingSince.erase(me);
      changed(c, me, shown ? displayName(person(me)) + " removed the group photo." : "", "photo_removed", events);
      answer = json{{"deleted", true}};
    }
    return std::nullopt;
  });
  if (refused) return refused;
  return okReply(answer);
}

// Open to every member, the owner included; the group then gets a new owner if anyone is left.
std::optional<Reply> ConversationRoutes::State::leave(std::string const& me, std::string const& id) {
  auto const refused = changeGroup(me, id, false, [&](Conversation& c, Events& events) -> std::optional<Reply> {
    // Must be read before the erase, after which member(me) finds nobody.
    bool const wasOwner = c.member(me)->role == "owner";
    std::erase_if(c.members, [&](Member const& m) { return m.id == me; });
    c.pendingPhotos.erase(me);
    if (wasOwner && !c.members.empty()) {
      // The first admin in member order takes over, or else the first member. With B a member and
      // C an admin left, in that order, C becomes the owner.
      auto next = std::find_if(c.members.begin(), c.members.end(), [](Member const& m) { return m.role == "admin"; });
      (next != c.members.end() ? *next : c.members.front()).role = "owner";
    }
    changed(c, me, displayName(person(me)) + " left.", "member_left", events);
    // The leaver is off the member list by now, so this event is addressed to them by id.
    events.emplace_back(me, json{{"type", realtime::events::conversationRemoved}, {"conversation_id", c.id}});
    return std::nullopt;
  });
  if (refused) return refused;
  return okReply({{"changed", true}});
}

// Checks the whole list before adding anyone, so a single entry that isn't text refuses the
// request.
std::optional<Reply> ConversationRoutes::State::addMembers(std::string const& me, RecordedRequest const& request,
                                                          std::string const& id) {
  auto const body = jsonBody(request);
  if (!body || !body->contains("user_ids") || !(*body)["user_ids"].is_array() || (*body)["user_ids"].empty())
    return invalid("user_ids must list who to add");
  std::vector<std::string> people;
  for (auto const& p : (*body)["user_ids"]) {
    if (!p.is_string()) return invalid("user_ids must list who to add");
    people.push_back(p.get<std::string>());
  }
  json added = json::array(), invited = json::array(), notAdded = json::array();
  auto const refused = changeGroup(me, id, false, [&](Conversation& c, Events& events) -> std::optional<Reply> {
    if (!c.membersCanAdd && !manages(c.member(me))) return forbidden("Only admins can add people to this group");
    std::vector<std::string> names;
    for (auto const& p : people) {
      // If X is a member already, Y is in followFirst and Z is neither, the answer has X in
      // not_added, Y in invited and Z in added, and the group's line names only Z. An id listed
      // twice is tried twice: Z's second turn lands in not_added.
      auto const outcome = bring(c, p, me);
      (outcome == "added" ? added : outcome == "invited" ? invited : notAdded).push_back(p);
      if (outcome == "added") names.push_back(displayName(person(p)));
      if (outcome == "invited") events.emplace_back(p, json{{"type", realtime::events::conversationInvitations}});
    }
    std::string line;
    for (auto const& n : names) line += (line.empty() ? "" : ", ") + n;
    changed(c, me, line.empty() ? "" : displayName(person(me)) + " added " + line + ".", "members_added", events);
    return std::nullopt;
  });
  if (refused) return refused;
  return okReply({{"added", added}, {"invited", invited}, {"not_added", notAdded}});
}

// Changes one member's role. Making someone the owner is a handover, which also changes the
// caller's own role.
std::optional<Reply> ConversationRoutes::State::role(std::string const& me, RecordedRequest const& request,
                                                    std::string const& id, std::string const& userId) {
  auto const body = jsonBody(request);
  auto const wanted = body ? textField(*body, "role") : std::nullopt;
  if (!wanted || (*wanted != "owner" && *wanted != "admin" && *wanted != "member"))
    return invalid("role must be owner, admin or member");
  auto const refused = changeGroup(me, id, true, [&](Conversation& c, Events& events) -> std::optional<Reply> {
    auto target = std::find_if(c.members.begin(), c.members.end(), [&](Member const& m) { return m.id == userId; });
    if (target == c.members.end()) return Reply::error(404, "NOT_FOUND", "Member not found");
    // Keeps an owner from stepping down without a successor. The handover below also relies on it,
    // as its loop would otherwise turn the new owner back into an admin.
    if (userId == me) return forbidden("You can't change your own role");
    bool const owner = c.member(me)->role == "owner";
    if (target->role == "owner" || (*wanted == "owner" && !owner))
      return forbidden("Only the owner can hand over the group");
    target->role = *wanted;
    std::string const name = displayName(person(userId));
    // The former owner becomes an admin in the same step, so the group doesn't end up with two
    // owners.
    if (*wanted == "owner") {
      for (auto& m : c.members)
        if (m.id == me) m.role = "admin";
      changed(c, me, name + " is now the owner.", "owner_changed", events);
    } else {
      changed(c, me, name + " is now " + (*wanted == "admin" ? "an admin." : "a member."), "role_changed", events);
    }
    return std::nullopt;
  });
  if (refused) return refused;
  return okReply({{"changed", true}});
}

std::optional<Reply> ConversationRoutes::State::removeFromGroup(std::string const& me, std::string const& id,
                                                               std::string const& userId) {
  auto const refused = changeGroup(me, id, true, [&](Conversation& c, Events& events) -> std::optional<Reply> {
    Member const* target = c.member(userId);
    if (!target) return Reply::error(404, "NOT_FOUND", "Member not found");
    // Stands before the self check, so an owner who names themselves is told this, while an admin
    // is told to leave instead. Admins can remove other admins.
    if (target->role == "owner") return forbidden("The owner can't be removed");
    if (userId == me) return forbidden("Leave the group instead");
    // `target` points into this list and mustn't be read after the erase.
    std::erase_if(c.members, [&](Member const& m) { return m.id == userId; });
    c.pendingPhotos.erase(userId);
    changed(c, me, displayName(person(me)) + " removed " + displayName(person(userId)) + ".", "member_removed", events);
    events.emplace_back(userId, json{{"type", realtime::events::conversationRemoved}, {"conversation_id", c.id}});
    return std::nullopt;
  });
  if (refused) return refused;
  return okReply({{"changed", true}});
}

// Needs no manager right at the door, because a plain member may take back an invitation of their
// own; the role is checked inside.
std::optional<Reply> ConversationRoutes::State::cancelInvitation(std::string const& me, std::string const& id,
                                                                std::string const& userId) {
  auto const refused = changeGroup(me, id, false, [&](Conversation& c, Events& events) -> std::optional<Reply> {
    auto const invitation = c.invited.find(userId);
    if (invitation == c.invited.end()) return Reply::error(404, "NOT_FOUND", "Invitation not found");
    if (!manages(c.member(me)) && invitation->second != me)
      return forbidden("Only whoever invited them, or an admin, can cancel this invitation");
    // Comes after the inviter was read through the same iterator, which this ends.
    c.invited.erase(invitation);
    changed(c, me, "", "", events);
    events.emplace_back(userId, json{{"type", realtime::events::conversationInvitations}});
    return std::nullopt;
  });
  if (refused) return refused;
  return okReply({{"changed", true}});
}

}  // namespace talvoro::localservice
