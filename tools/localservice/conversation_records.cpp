// The conversations' records as each member reads them: people, list rows,
// details, invitations and messages, and how a message or a change is filed
// and told to the members.
#include "tools/localservice/conversation_state.h"

#include <algorithm>
#include <utility>

#include "realtime/event_types.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/records.h"

namespace talvoro::localservice {

using nlohmann::json;

Reply convo::notFound() { return Reply::error(404, "NOT_FOUND", "Conversation not found"); }

std::optional<std::int64_t> convo::idOf(std::string const& text) { return wholeNumber(text); }

// The record of a person, made when the world lacks it; call with the
// world's mutex held.
json ConversationRoutes::State::person(std::string const& id) {
  json* found = world.profile(id);
  if (!found) {
    std::string name = id;
    std::string full;
    for (auto const& c : convo::kCast)
      if (id == c.id) name = c.username, full = c.fullName;
    world.profiles.push_back(personRecord(id, name, full, demoDate("2026-09-01T09:00:00Z")));
    found = &world.profiles.back();
  }
  // A copy, so the defaults filled in below reach the caller and not the world's record, and the
  // result stays good when a later call adds a profile.
  json p = *found;
  if (!p.contains("created_at")) p["created_at"] = demoDate("2026-09-01T09:00:00Z");
  if (!p.contains("username")) p["username"] = id;
  return p;
}

// The short form of a person used in rows, details and invitations. A name or picture that is null
// or missing is left out, so readers never get a null there.
json ConversationRoutes::State::listPerson(json const& profile) {
  json p{{"user_id", profile.value("id", "")}, {"username", profile.value("username", "")}};
  if (profile.contains("full_name") && profile["full_name"].is_string()) p["full_name"] = profile["full_name"];
  if (profile.contains("avatar_url") && profile["avatar_url"].is_string()) p["avatar_url"] = profile["avatar_url"];
  return p;
}

// Falls back to the username when the full name is missing or empty.
std::string ConversationRoutes::State::displayName(json const& profile) {
  std::string full = profile.value("full_name", std::string());
  return full.empty() ? profile.value("username", std::string()) : full;
}

// The message as `viewer` reads it.
json ConversationRoutes::State::shown(Conversation const& c, json message, std::string const& viewer) const {
  // The message comes by value, so the flag is set on a copy and the stored one stays neutral. In
  // a conversation that blocks c-dev, his message is flagged for the other members but not for
  // himself.
  std::string const sender = message["sender"].value("id", "");
  message["from_blocked"] = sender != viewer && c.blockedSenders.count(sender) > 0;
  return message;
}

// Compares ids and not times, which works because file() numbers messages upwards. With the mark
// at 7 and messages 8 from another, 9 from the user and 10 from another, the count is 2. System
// lines count like others, under the person who caused them.
std::int64_t ConversationRoutes::State::unread(Conversation const& c, std::string const& userId) const {
  auto const read = c.lastRead.find(userId);
  std::int64_t const after = read == c.lastRead.end() ? 0 : read->second;
  std::int64_t n = 0;
  for (auto const& m : c.messages)
    if (m.value("id", std::int64_t{0}) > after && m["sender"].value("id", "") != userId) ++n;
  return n;
}

// A direct conversation is named after the other person, so its two members see different titles.
// The stored name serves when no other member is left. person() may add a profile, so the world's
// mutex must be held.
std::string ConversationRoutes::State::title(Conversation const& c, std::string const& viewer) {
  if (c.type == "group") return c.name;
  for (auto const& m : c.members)
    if (m.id != viewer) return displayName(person(m.id));
  return c.name;
}

json ConversationRoutes::State::lastMessage(Conversation const& c, std::string const& viewer) const {
  // An empty conversation still gives the usual keys, with id 0 and empty strings, so a row keeps
  // its shape.
  if (c.messages.empty())
    return {{"created_at", ""}, {"from_blocked", false}, {"id", 0}, {"kind", "text"},
            {"sender_display_name", ""}, {"sender_id", ""}};
  json const m = shown(c, c.messages.back(), viewer);
  json const& content = m["content"];
  json last{{"created_at", m["created_at"]},
            {"from_blocked", m["from_blocked"]},
            {"id", m["id"]},
            {"kind", content.value("type", "text")},
            {"sender_display_name", displayName(m["sender"])},
            {"sender_id", m["sender"].value("id", "")}};
  // Which of these keys appear depends on the message: a text has a preview, a voice message a
  // duration, and a system line system_text, since its content holds nothing but the type.
  if (content.contains("text")) last["preview"] = content["text"];
  if (content.contains("duration_seconds")) last["duration_seconds"] = content["duration_seconds"];
  if (!m["system"].value("text", std::string()).empty()) last["system_text"] = m["system"]["text"];
  return last;
}

// One row of the viewer's list. Title, unread count, mute and blocked flag depend on the viewer,
// so a row can't be shared between members. Call with both mutexes held, as person() may add
// profiles.
json ConversationRoutes::State::listItem(Conversation const& c, std::string const& viewer) {
  json others = json::array();
  for (auto const& m : c.members)
    if (m.id != viewer) others.push_back(listPerson(person(m.id)));
  json item{{"id", c.id},
            {"last_message", lastMessage(c, viewer)},
            {"other_participants", others},
            {"title", title(c, viewer)},
            {"type", c.type},
            {"unread_count", unread(c, viewer)},
            {"updated_at", c.lastActivity()}};
  // The key is absent when the viewer hasn't muted the conversation. The value is passed on as
  // stored, either a time or the word "always".
  if (auto const muted = c.mutedUntil.find(viewer); muted != c.mutedUntil.end()) item["muted_until"] = muted->second;
  return item;
}

json ConversationRoutes::State::detail(Conversation const& c, std::string const& viewer) {
  json participants = json::array();
  for (auto const& m : c.members) {
    json p = listPerson(person(m.id));
    p["role"] = m.role;
    p["joined_at"] = m.joinedAt;
    participants.push_back(p);
  }
  json invitations = json::array();
  // The map goes from the invited person to the one who invited them.
  for (auto const& [user, by] : c.invited)
    invitations.push_back({{"created_at", c.createdAt}, {"expires_at", isoTime(wallNow() + std::chrono::hours(24 * 7))},
                           {"invited_by", listPerson(person(by))}, {"user", listPerson(person(user))}});
  json d{{"created_at", c.createdAt},
         {"id", c.id},
         {"invitations", invitations},
         {"is_messaging_blocked", c.messagingBlocked},
         {"managed", c.managed},
         {"members_can_add", c.membersCanAdd},
         {"my_photo_notice", {{"decided_at", ""}, {"kind", ""}}},
         {"participants", participants},
         {"type", c.type}};
  // A viewer who isn't a member gets no my_role, and the rest of the answer is still built.
  if (Member const* me = c.member(viewer)) d["my_role"] = me->role;
  if (c.type == "group") d["name"] = c.name;
  if (auto const muted = c.mutedUntil.find(viewer); muted != c.mutedUntil.end()) d["muted_until"] = muted->second;
  if (c.photo) {
    d["photo_url"] = (*c.photo)["url"];
    if (c.photo->contains("description")) d["photo_description"] = (*c.photo)["description"];
  }
  // Looked up by viewer, so a member's waiting photo is shown to that member alone, while the
  // active one above goes to all.
  if (auto const pending = c.pendingPhotos.find(viewer); pending != c.pendingPhotos.end())
    d["my_pending_photo"] = pending->second;
  return d;
}

// What an invited person sees before joining. They are in invited and not in members, so the count
// leaves them out: the "Sunday brunch" group gives 3.
json ConversationRoutes::State::invitation(Conversation const& c, std::string const& inviter) {
  json members = json::array();
  for (auto const& m : c.members) members.push_back(listPerson(person(m.id)));
  return {{"conversation_id", c.id},
          {"created_at", c.createdAt},
          {"expires_at", isoTime(wallNow() + std::chrono::hours(24 * 7))},
          {"invited_by", listPerson(person(inviter))},
          {"member_count", static_cast<std::int64_t>(c.members.size())},
          {"members", members},
          {"name", c.name}};
}

std::int64_t ConversationRoutes::State::make(std::string const& type, std::string const& name,
                                             std::vector<std::string> const& members, std::optional<std::int64_t> id,
                                             std::string const& createdAt) {
  // Without an id the next free one is used. The counter always ends above the id taken: from 5,
  // no id gives 5 and moves it to 6, while a given 9 moves it to 10.
  std::int64_t const cid = id.value_or(nextConversation);
  nextConversation = std::max(nextConversation, cid) + 1;
  Conversation& c = conversations[cid];
  // Starts from an empty record, so an id used before keeps none of its old messages, members or
  // settings.
  c = Conversation{};
  c.id = cid;
  c.type = type;
  c.name = name;
  c.createdAt = createdAt;
  // The order of the list matters: in a group the first person is the owner. In a direct
  // conversation both are plain members.
  for (std::size_t i = 0; i < members.size(); ++i)
    c.members.push_back({members[i], type == "group" && i == 0 ? "owner" : "member", createdAt});
  return cid;
}

// Files a message; call with both mutexes held. Adds the member events.
json ConversationRoutes::State::file(Conversation& c, std::string const& senderId, json content,
                                     std::optional<std::int64_t> parentId, std::string const& audioName,
                                     std::string const& when, json system, Events& events) {
  // Ids run on across all conversations in the order of filing, whatever the time in `when`. Read
  // marks depend on that order, so file older messages before newer ones.
  std::int64_t const id = nextMessage++;
  json m{{"content", std::move(content)},
         {"conversation_id", c.id},
         {"created_at", when},
         {"from_blocked", false},
         {"id", id},
         {"is_edited", false},
         {"reply_count", 0},
         {"sender", person(senderId)},
         {"system", system.is_object() ? system
                                      : json{{"actor_id", ""}, {"target_ids", json::array()}, {"text", ""}, {"type", ""}}},
         {"updated_at", when}};
  if (parentId) {
    m["parent_message_id"] = *parentId;
    // The parent is sought in this conversation alone. If it isn't there, the reply keeps the
    // parent's id but has no replied_to. The author and text are copied as they are now; a voice
    // message gives an empty preview.
    for (auto const& p : c.messages) {
      if (p.value("id", std::int64_t{0}) != *parentId) continue;
      m["replied_to"] = {{"author", p["sender"]}, {"content_preview", p["content"].value("text", "")}, {"id", *parentId}};
      break;
    }
  }
  // The clip's name is kept beside the messages, under the message's id, and isn't part of what
  // members read.
  if (!audioName.empty()) c.audio[id] = audioName;
  c.messages.push_back(m);
  c.hiddenFor.clear();  // an archived conversation comes back with a new message
  conversationOf[id] = c.id;
  c.lastRead[senderId] = id;  // the sender has read up to their own message
  // The sender is told as well, with delta 0, while the others get 1 to add to their unread count.
  // Each event carries the message as its receiver sees it. People who are only invited aren't
  // members and get none.
  for (auto const& member : c.members)
    events.emplace_back(member.id, json{{"type", realtime::events::messageNew},
                                        {"conversation_id", c.id},
                                        {"message_id", id},
                                        {"delta", member.id == senderId ? 0 : 1},
                                        {"message", shown(c, m, member.id)}});
  return m;
}

// Takes no lock, and the callers here run it after releasing theirs. The rfind test asks whether
// the id begins with "c-", so a real user's id must not begin that way or their events would be
// dropped.
void ConversationRoutes::State::publish(Events const& events) {
  // The demo people have no channel to hear on.
  for (auto const& [user, event] : events)
    if (user.rfind("c-", 0) != 0) world.publish(user, event);
}

// A system line and "conversation.updated" for every member; call with
// both mutexes held.
void ConversationRoutes::State::changed(Conversation& c, std::string const& actor, std::string const& text,
                                        std::string const& kind, Events& events) {
  // With an empty text no line is filed, kind goes unused, and the members get just the update.
  // Otherwise they get the new message first and the update second.
  if (!text.empty())
    file(c, actor, {{"type", "system"}}, std::nullopt, "", isoTime(),
         json{{"actor_id", actor}, {"target_ids", json::array()}, {"text", text}, {"type", kind}}, events);
  for (auto const& m : c.members)
    events.emplace_back(m.id, json{{"type", realtime::events::conversationUpdated}, {"conversation_id", c.id}});
}

}  // namespace talvoro::localservice
