#include "tools/localservice/routes_conversations.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <variant>
#include <regex>
#include <cstdlib>

#include "realtime/event_types.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/records.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

constexpr std::int64_t kPage = 25;
constexpr std::int64_t kMaxConversationPage = 50;
constexpr std::int64_t kMaxMessagePage = 100;
constexpr std::size_t kMaxText = 4000;

struct Member {
  std::string id;
  std::string role;
  std::string joinedAt;
};

struct Conversation {
  std::int64_t id = 0;
  std::string type;  // "direct" or "group"
  std::string name;
  std::string createdAt;
  std::vector<Member> members;
  std::vector<json> messages;                       // oldest first
  std::map<std::string, std::int64_t> lastRead;     // user → last message id read
  std::map<std::string, std::string> mutedUntil;    // user → "always" or a time
  std::map<std::string, std::string> invited;       // user → who invited them
  std::set<std::string> blockedSenders;             // their messages come "from_blocked"
  bool messagingBlocked = false;
  std::map<std::int64_t, std::string> audio;        // message id → the media host's file
  bool managed = false;                             // run from outside: nothing changes here
  bool membersCanAdd = true;
  std::optional<json> photo;                        // the photo on show (a GroupPhoto record)
  std::map<std::string, json> pendingPhotos;        // user → their photo waiting for review
  std::map<std::string, std::chrono::steady_clock::time_point> pendingSince;
  std::set<std::string> hiddenFor;                  // archived by them until a new message

  Member const* member(std::string const& userId) const {
    for (auto const& m : members)
      if (m.id == userId) return &m;
    return nullptr;
  }
  std::string lastActivity() const {
    return messages.empty() ? createdAt : messages.back().value("created_at", createdAt);
  }
};

// A demo person: id, handle, name.
struct Cast {
  char const* id;
  char const* username;
  char const* fullName;
};

constexpr Cast kCast[] = {
    {"c-ana", "ana", "Ana Ferreira"},   {"c-ben", "ben", "Ben Adler"},     {"c-cleo", "cleo", "Cleo Baptiste"},
    {"c-dev", "dev", "Dev Raman"},      {"c-eve", "eve", "Eve Lindqvist"}, {"c-finn", "finn", "Finn Walsh"},
    {"c-gus", "gus", "Gus Moreau"},     {"c-hana", "hana", "Hana Sato"},   {"c-ivo", "ivo", "Ivo Petrov"},
    {"c-jade", "jade", "Jade Okoro"},   {"c-kai", "kai", "Kai Nakamura"},  {"c-lena", "lena", "Lena Vogel"},
    {"c-milo", "milo", "Milo Grant"},   {"c-nora", "nora", "Nora Haddad"}, {"c-omar", "omar", "Omar Said"},
    {"c-pia", "pia", "Pia Keller"},     {"c-quin", "quin", "Quin Doyle"},  {"c-rosa", "rosa", "Rosa Lima"},
    {"c-sol", "sol", "Sol Rivera"},     {"c-tom", "tom", "Tom Becker"},    {"c-uma", "uma", "Uma Patel"},
    {"c-vic", "vic", "Vic Laurent"},
};

constexpr char const* kChatter[] = {
    "Morning! Did you hear the new episode?",
    "I recorded a bit of the river walk, listen later",
    "Running late, save me a seat",
    "That made my day, thank you",
    "Are we still on for Thursday?",
    "Sure, see you at eight",
    "Ha, classic",
    "Can you send me the link again?",
    "Just got home, what did I miss?",
    "Let's pick the next book on Sunday",
};

std::string ago(std::chrono::minutes minutes) { return isoTime(wallNow() - minutes); }

}  // namespace

struct ConversationRoutes::State {
  World& world;
  MediaServer& media;
  Options options;
  mutable std::mutex mutex;  // taken after World::mutex when both are held
  std::map<std::int64_t, Conversation> conversations;
  std::map<std::int64_t, std::int64_t> conversationOf;  // message id → conversation id
  std::int64_t nextConversation = 100;
  std::int64_t nextMessage = 1;

  // The demo people's work: answers due to what the user wrote, and the
  // few lines two of them say in each new user's group before they only
  // answer there.
  struct Answer {
    std::chrono::steady_clock::time_point due;
    std::int64_t conversationId;
    std::string from;
  };
  std::deque<Answer> answers;
  struct Talk {
    std::int64_t groupId;
    int said = 0;  // opening lines said so far
    std::chrono::steady_clock::time_point next;
  };
  std::vector<Talk> talkingGroups;
  std::vector<std::int64_t> newGroups;  // demo groups not yet told to `demoGroup`
  std::function<void(std::int64_t)> demoGroup;
  struct Invite {
    std::chrono::steady_clock::time_point due;
    std::string userId;
  };
  std::deque<Invite> invites;              // people mode: a demo group invitation per new user
  std::set<std::string> followFirst;       // take messages only from people they follow
  std::set<std::string> blockingEveryone;  // blocked the caller, whoever it is
  std::int64_t photoCount = 0;
  std::map<std::int64_t, int> answered;  // answers given per conversation; every third is a voice message
  std::map<std::int64_t, int> groupTurns;  // whose turn it is to answer in a group
  std::condition_variable wake;
  bool stopping = false;
  bool workAdded = false;  // since the thread last looked

  using Events = std::vector<std::pair<std::string, json>>;

  State(World& w, MediaServer& m, Options o) : world(w), media(m), options(o) {}

  std::chrono::steady_clock::time_point now() const {
    return options.clock ? options.clock() : std::chrono::steady_clock::now();
  }
  // Wakes the demo people's thread for work just added; with the mutex held.
  void poke() {
    workAdded = true;
    wake.notify_all();
  }

  // The record of a person, made when the world lacks it; call with the
  // world's mutex held.
  json person(std::string const& id) {
    json* found = world.profile(id);
    if (!found) {
      std::string name = id;
      std::string full;
      for (auto const& c : kCast)
        if (id == c.id) name = c.username, full = c.fullName;
      world.profiles.push_back(personRecord(id, name, full, demoDate("2026-09-01T09:00:00Z")));
      found = &world.profiles.back();
    }
    json p = *found;
    if (!p.contains("created_at")) p["created_at"] = demoDate("2026-09-01T09:00:00Z");
    if (!p.contains("username")) p["username"] = id;
    return p;
  }

  static json listPerson(json const& profile) {
    json p{{"user_id", profile.value("id", "")}, {"username", profile.value("username", "")}};
    if (profile.contains("full_name") && profile["full_name"].is_string()) p["full_name"] = profile["full_name"];
    if (profile.contains("avatar_url") && profile["avatar_url"].is_string()) p["avatar_url"] = profile["avatar_url"];
    return p;
  }

  static std::string displayName(json const& profile) {
    std::string full = profile.value("full_name", std::string());
    return full.empty() ? profile.value("username", std::string()) : full;
  }

  Conversation* find(std::int64_t id) {
    auto it = conversations.find(id);
    return it == conversations.end() ? nullptr : &it->second;
  }
  Conversation const* find(std::int64_t id) const {
    auto it = conversations.find(id);
    return it == conversations.end() ? nullptr : &it->second;
  }

  // The message as `viewer` reads it.
  json shown(Conversation const& c, json message, std::string const& viewer) const {
    std::string const sender = message["sender"].value("id", "");
    message["from_blocked"] = sender != viewer && c.blockedSenders.count(sender) > 0;
    return message;
  }

  std::int64_t unread(Conversation const& c, std::string const& userId) const {
    auto const read = c.lastRead.find(userId);
    std::int64_t const after = read == c.lastRead.end() ? 0 : read->second;
    std::int64_t n = 0;
    for (auto const& m : c.messages)
      if (m.value("id", std::int64_t{0}) > after && m["sender"].value("id", "") != userId) ++n;
    return n;
  }

  std::string title(Conversation const& c, std::string const& viewer) {
    if (c.type == "group") return c.name;
    for (auto const& m : c.members)
      if (m.id != viewer) return displayName(person(m.id));
    return c.name;
  }

  json lastMessage(Conversation const& c, std::string const& viewer) const {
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
    if (content.contains("text")) last["preview"] = content["text"];
    if (content.contains("duration_seconds")) last["duration_seconds"] = content["duration_seconds"];
    if (!m["system"].value("text", std::string()).empty()) last["system_text"] = m["system"]["text"];
    return last;
  }

  json listItem(Conversation const& c, std::string const& viewer) {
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
    if (auto const muted = c.mutedUntil.find(viewer); muted != c.mutedUntil.end()) item["muted_until"] = muted->second;
    return item;
  }

  json detail(Conversation const& c, std::string const& viewer) {
    json participants = json::array();
    for (auto const& m : c.members) {
      json p = listPerson(person(m.id));
      p["role"] = m.role;
      p["joined_at"] = m.joinedAt;
      participants.push_back(p);
    }
    json invitations = json::array();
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
    if (Member const* me = c.member(viewer)) d["my_role"] = me->role;
    if (c.type == "group") d["name"] = c.name;
    if (auto const muted = c.mutedUntil.find(viewer); muted != c.mutedUntil.end()) d["muted_until"] = muted->second;
    if (c.photo) {
      d["photo_url"] = (*c.photo)["url"];
      if (c.photo->contains("description")) d["photo_description"] = (*c.photo)["description"];
    }
    if (auto const pending = c.pendingPhotos.find(viewer); pending != c.pendingPhotos.end())
      d["my_pending_photo"] = pending->second;
    return d;
  }

  json invitation(Conversation const& c, std::string const& inviter) {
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

  std::int64_t make(std::string const& type, std::string const& name, std::vector<std::string> const& members,
                    std::optional<std::int64_t> id, std::string const& createdAt) {
    std::int64_t const cid = id.value_or(nextConversation);
    nextConversation = std::max(nextConversation, cid) + 1;
    Conversation& c = conversations[cid];
    c = Conversation{};
    c.id = cid;
    c.type = type;
    c.name = name;
    c.createdAt = createdAt;
    for (std::size_t i = 0; i < members.size(); ++i)
      c.members.push_back({members[i], type == "group" && i == 0 ? "owner" : "member", createdAt});
    return cid;
  }

  // Files a message; call with both mutexes held. Adds the member events.
  json file(Conversation& c, std::string const& senderId, json content, std::optional<std::int64_t> parentId,
            std::string const& audioName, std::string const& when, json system, Events& events) {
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
      for (auto const& p : c.messages) {
        if (p.value("id", std::int64_t{0}) != *parentId) continue;
        m["replied_to"] = {{"author", p["sender"]}, {"content_preview", p["content"].value("text", "")}, {"id", *parentId}};
        break;
      }
    }
    if (!audioName.empty()) c.audio[id] = audioName;
    c.messages.push_back(m);
    c.hiddenFor.clear();  // an archived conversation comes back with a new message
    conversationOf[id] = c.id;
    c.lastRead[senderId] = id;  // the sender has read up to their own message
    for (auto const& member : c.members)
      events.emplace_back(member.id, json{{"type", realtime::events::messageNew},
                                          {"conversation_id", c.id},
                                          {"message_id", id},
                                          {"delta", member.id == senderId ? 0 : 1},
                                          {"message", shown(c, m, member.id)}});
    return m;
  }

  void publish(Events const& events) {
    // The demo people have no channel to hear on.
    for (auto const& [user, event] : events)
      if (user.rfind("c-", 0) != 0) world.publish(user, event);
  }

  // A demo person's answer in a direct conversation, every third a voice
  // message when there is demo audio.
  void answer(std::int64_t conversationId, std::string const& from) {
    Events events;
    {
      std::lock_guard records(world.mutex);
      std::lock_guard lock(mutex);
      Conversation* c = find(conversationId);
      if (!c || !c->member(from)) return;
      int const n = ++answered[conversationId];
      if (n % 3 == 0 && !world.demoAudio.empty()) {
        auto const& audio = world.demoAudio[static_cast<std::size_t>(n) % world.demoAudio.size()];
        file(*c, from, {{"type", "audio"}, {"duration_seconds", audio.seconds}}, std::nullopt, audio.name, isoTime(),
             nullptr, events);
      } else {
        file(*c, from, {{"type", "text"}, {"text", kChatter[static_cast<std::size_t>(n) % std::size(kChatter)]}},
             std::nullopt, "", isoTime(), nullptr, events);
      }
    }
    publish(events);
  }

  // Who answers the user in a group whose demo people talk: Ana and Ben by
  // turns; none in any other group.
  std::optional<std::string> groupAnswerer(Conversation const& c) {
    bool const talking = std::any_of(talkingGroups.begin(), talkingGroups.end(),
                                     [&](Talk const& t) { return t.groupId == c.id; });
    if (!talking) return std::nullopt;
    char const* const pair[] = {"c-ana", "c-ben"};
    for (int tries = 0; tries < 2; ++tries) {
      std::string const who = pair[groupTurns[c.id]++ % 2];
      if (c.member(who)) return who;
    }
    return std::nullopt;
  }

  void talk(std::int64_t groupId, int turn) {
    Events events;
    {
      std::lock_guard records(world.mutex);
      std::lock_guard lock(mutex);
      Conversation* c = find(groupId);
      if (!c) return;
      std::string const from = turn % 2 ? "c-ben" : "c-ana";
      if (!c->member(from)) return;
      file(*c, from, {{"type", "text"}, {"text", kChatter[static_cast<std::size_t>(turn) % std::size(kChatter)]}},
           std::nullopt, "", isoTime(), nullptr, events);
    }
    publish(events);
  }

  // Does what is due; returns when the next thing is.
  std::chrono::steady_clock::time_point step() {
    auto const at = now();
    std::vector<std::int64_t> groups;
    std::function<void(std::int64_t)> tell;
    std::vector<Invite> invitesDue;
    std::vector<Answer> answersDue;
    std::vector<std::pair<std::int64_t, int>> linesDue;
    auto next = at + std::chrono::hours(1);
    {
      std::lock_guard lock(mutex);
      if (demoGroup) {
        groups = std::exchange(newGroups, {});
        tell = demoGroup;
      }
      while (!invites.empty() && invites.front().due <= at) {
        invitesDue.push_back(invites.front());
        invites.pop_front();
      }
      while (!answers.empty() && answers.front().due <= at) {
        answersDue.push_back(answers.front());
        answers.pop_front();
      }
      for (auto& talk : talkingGroups) {
        if (talk.said >= options.openingLines) continue;
        if (talk.next <= at) {
          linesDue.emplace_back(talk.groupId, talk.said++);
          talk.next = at + options.groupEvery;
        }
        if (talk.said < options.openingLines) next = std::min(next, talk.next);
      }
      if (!invites.empty()) next = std::min(next, invites.front().due);
      if (!answers.empty()) next = std::min(next, answers.front().due);
    }
    for (auto id : groups) tell(id);
    for (auto const& invite : invitesDue) inviteToBrunch(invite.userId);
    for (auto const& due : answersDue) answer(due.conversationId, due.from);
    for (auto const& [id, turn] : linesDue) talk(id, turn);
    return next;
  }

  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      workAdded = false;
      lock.unlock();
      auto const next = step();
      lock.lock();
      wake.wait_until(lock, next, [this] { return stopping || workAdded; });
    }
  }

  void seed(std::string const& userId);
  void inviteToBrunch(std::string const& userId);

  // A system line and "conversation.updated" for every member; call with
  // both mutexes held.
  void changed(Conversation& c, std::string const& actor, std::string const& text, std::string const& kind,
               Events& events) {
    if (!text.empty())
      file(c, actor, {{"type", "system"}}, std::nullopt, "", isoTime(),
           json{{"actor_id", actor}, {"target_ids", json::array()}, {"text", text}, {"type", kind}}, events);
    for (auto const& m : c.members)
      events.emplace_back(m.id, json{{"type", realtime::events::conversationUpdated}, {"conversation_id", c.id}});
  }
  // The group a caller may change, or the refusal.
  Found<Conversation*> managedBy(std::string const& me, std::string const& id, bool managerOnly);
  // Runs `change` on the group the caller may change (managedBy) with both
  // mutexes held, then tells the members what it listed. The refusal of
  // managedBy or of `change` answers instead, and then nobody is told.
  std::optional<Reply> changeGroup(std::string const& me, std::string const& id, bool managerOnly,
                                   std::function<std::optional<Reply>(Conversation&, Events&)> const& change);
  // Puts a person in a group: "added", "invited" or "not_added".
  std::string bring(Conversation& c, std::string const& userId, std::string const& by);
  // People mode: a pending group photo goes live once reviewed.
  void review(Conversation& c);

  std::optional<Reply> readAll(std::string const& me);
  std::optional<Reply> archive(std::string const& me, std::string const& id);
  std::optional<Reply> mute(std::string const& me, RecordedRequest const& request, std::string const& id);
  std::optional<Reply> answerInvitation(std::string const& me, std::string const& id, bool join);
  std::optional<Reply> update(std::string const& me, RecordedRequest const& request, std::string const& id);
  std::optional<Reply> photo(std::string const& me, RecordedRequest const& request, std::string const& id);
  std::optional<Reply> leave(std::string const& me, std::string const& id);
  std::optional<Reply> addMembers(std::string const& me, RecordedRequest const& request, std::string const& id);
  std::optional<Reply> role(std::string const& me, RecordedRequest const& request, std::string const& id,
                            std::string const& userId);
  std::optional<Reply> removeFromGroup(std::string const& me, std::string const& id, std::string const& userId);
  std::optional<Reply> cancelInvitation(std::string const& me, std::string const& id, std::string const& userId);

  std::optional<Reply> list(std::string const& me, RecordedRequest const& request);
  std::optional<Reply> invitations(std::string const& me);
  std::optional<Reply> one(std::string const& me, std::string const& id);
  std::optional<Reply> messages(std::string const& me, RecordedRequest const& request, std::string const& id);
  std::optional<Reply> send(std::string const& me, RecordedRequest const& request, std::string const& id);
  std::optional<Reply> remove(std::string const& me, std::string const& id);
  std::optional<Reply> read(std::string const& me, std::string const& id);
  std::optional<Reply> audioOf(std::string const& me, std::string const& id);
  std::optional<Reply> start(std::string const& me, RecordedRequest const& request);
};

namespace {

Reply notFound() { return Reply::error(404, "NOT_FOUND", "Conversation not found"); }

std::optional<std::int64_t> idOf(std::string const& text) { return wholeNumber(text); }

// A page of `all` from the cursor (an offset in decimal).
struct Page {
  std::size_t from = 0, to = 0;
  bool more = false;
};
std::optional<Page> pageOf(RecordedRequest const& request, std::size_t total, std::int64_t maxLimit) {
  auto const limit = numberParam(request, "limit", kPage);
  auto const offset = numberParam(request, "cursor", 0);
  if (!limit || !offset || *limit < 1 || *limit > maxLimit || *offset < 0) return std::nullopt;
  Page p;
  p.from = std::min(total, static_cast<std::size_t>(*offset));
  p.to = std::min(total, p.from + static_cast<std::size_t>(*limit));
  p.more = p.to < total;
  return p;
}

}  // namespace

std::optional<Reply> ConversationRoutes::State::list(std::string const& me, RecordedRequest const& request) {
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  std::vector<Conversation const*> mine;
  for (auto const& [id, c] : conversations)
    if (c.member(me) && c.hiddenFor.count(me) == 0) mine.push_back(&c);
  std::stable_sort(mine.begin(), mine.end(), [](auto* a, auto* b) {
    auto const x = a->lastActivity(), y = b->lastActivity();
    return x != y ? x > y : a->id > b->id;
  });
  auto const page = pageOf(request, mine.size(), kMaxConversationPage);
  if (!page) return invalid("limit must be 1 to 50 and cursor a position in the list");
  json items = json::array();
  for (std::size_t i = page->from; i < page->to; ++i) items.push_back(listItem(*mine[i], me));
  json data{{"has_more", page->more}, {"items", items}};
  if (page->more) data["next_cursor"] = std::to_string(page->to);
  return okReply(data);
}

std::optional<Reply> ConversationRoutes::State::invitations(std::string const& me) {
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  json items = json::array();
  for (auto const& [id, c] : conversations)
    if (auto const by = c.invited.find(me); by != c.invited.end()) items.push_back(invitation(c, by->second));
  return okReply({{"items", items}});
}

std::optional<Reply> ConversationRoutes::State::one(std::string const& me, std::string const& id) {
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  auto const cid = idOf(id);
  Conversation* c = cid ? find(*cid) : nullptr;
  if (!c || !c->member(me)) return notFound();
  review(*c);
  return okReply(detail(*c, me));
}

std::optional<Reply> ConversationRoutes::State::messages(std::string const& me, RecordedRequest const& request,
                                                        std::string const& id) {
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  auto const cid = idOf(id);
  Conversation* c = cid ? find(*cid) : nullptr;
  if (!c || !c->member(me)) return notFound();
  auto const sort = request.param("sort").value_or("newest");
  if (sort != "newest" && sort != "oldest") return invalid("sort must be newest or oldest");
  auto const page = pageOf(request, c->messages.size(), kMaxMessagePage);
  if (!page) return invalid("limit must be 1 to 100 and cursor a position in the list");
  json items = json::array();
  std::size_t const n = c->messages.size();
  for (std::size_t i = page->from; i < page->to; ++i)
    items.push_back(shown(*c, c->messages[sort == "newest" ? n - 1 - i : i], me));
  json data{{"has_more", page->more}, {"items", items}};
  if (page->more) data["next_cursor"] = std::to_string(page->to);
  return okReply(data);
}

std::optional<Reply> ConversationRoutes::State::send(std::string const& me, RecordedRequest const& request,
                                                    std::string const& id) {
  auto const body = jsonBody(request);
  if (!body) return invalid("The body must be a JSON object");
  auto const text = textField(*body, "text_content");
  auto const audio = textField(*body, "audio_file_id");
  std::optional<std::int64_t> parent;
  if (body->contains("parent_message_id")) {
    auto const& p = (*body)["parent_message_id"];
    if (!p.is_number_integer()) return invalid("parent_message_id must be a message id");
    parent = p.get<std::int64_t>();
  }
  if ((!text || blank(*text)) && (!audio || audio->empty())) return invalid("Write a message or record one");
  if (text && text->size() > kMaxText) return invalid("Messages are at most 4000 characters");
  Events events;
  json message;
  {
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    auto const cid = idOf(id);
    Conversation* c = cid ? find(*cid) : nullptr;
    if (!c || !c->member(me)) return notFound();
    if (c->messagingBlocked) return Reply::error(403, "MESSAGING_BLOCKED", "You can't message this person");
    if (parent && (!conversationOf.count(*parent) || conversationOf[*parent] != c->id))
      return invalid("The message you reply to isn't in this conversation");
    if (audio && !audio->empty() && !media.has(*audio))
      return Reply::error(409, "AUDIO_NOT_READY", "The audio is still processing");
    json content = audio && !audio->empty() ? json{{"type", "audio"}} : json{{"type", "text"}, {"text", *text}};
    message = file(*c, me, content, parent, audio ? *audio : "", isoTime(), nullptr, events);
    // A demo person answers within seconds: each one in a direct
    // conversation, one of the two who talk in a group.
    if (options.people && me.rfind("c-", 0) != 0) {
      auto const due = now() + options.answerDelay;
      if (c->type == "direct") {
        for (auto const& m : c->members)
          if (m.id != me && m.id.rfind("c-", 0) == 0) answers.push_back({due, c->id, m.id});
      } else if (auto const who = groupAnswerer(*c)) {
        answers.push_back({due, c->id, *who});
      }
      poke();
    }
  }
  publish(events);
  return okReply(message);
}

std::optional<Reply> ConversationRoutes::State::remove(std::string const& me, std::string const& id) {
  Events events;
  {
    std::lock_guard lock(mutex);
    auto const mid = idOf(id);
    auto const owner = mid ? conversationOf.find(*mid) : conversationOf.end();
    if (owner == conversationOf.end()) return Reply::error(404, "NOT_FOUND", "Message not found");
    Conversation& c = conversations[owner->second];
    if (!c.member(me)) return Reply::error(404, "NOT_FOUND", "Message not found");
    auto it = std::find_if(c.messages.begin(), c.messages.end(),
                           [&](json const& m) { return m.value("id", std::int64_t{0}) == *mid; });
    if (it == c.messages.end()) return Reply::error(404, "NOT_FOUND", "Message not found");
    if ((*it)["sender"].value("id", "") != me) return Reply::error(403, "FORBIDDEN", "You can only delete your own messages");
    c.messages.erase(it);
    c.audio.erase(*mid);
    conversationOf.erase(owner);
    for (auto const& m : c.members)
      events.emplace_back(m.id, json{{"type", realtime::events::messageDelete}, {"conversation_id", c.id}, {"message_id", *mid}});
  }
  publish(events);
  return okReply({{"deleted", true}});
}

std::optional<Reply> ConversationRoutes::State::read(std::string const& me, std::string const& id) {
  Events events;
  std::string const now = isoTime();
  {
    std::lock_guard lock(mutex);
    auto const cid = idOf(id);
    Conversation* c = cid ? find(*cid) : nullptr;
    if (!c || !c->member(me)) return notFound();
    c->lastRead[me] = c->messages.empty() ? 0 : c->messages.back().value("id", std::int64_t{0});
    events.emplace_back(me, json{{"type", realtime::events::messageRead}, {"conversation_id", c->id}});
  }
  publish(events);
  return okReply({{"last_read_at", now}});
}

std::optional<Reply> ConversationRoutes::State::audioOf(std::string const& me, std::string const& id) {
  std::lock_guard lock(mutex);
  auto const mid = idOf(id);
  auto const owner = mid ? conversationOf.find(*mid) : conversationOf.end();
  if (owner == conversationOf.end() || !conversations[owner->second].member(me))
    return Reply::error(404, "NOT_FOUND", "Message not found");
  auto const& audio = conversations[owner->second].audio;
  auto const name = audio.find(*mid);
  if (name == audio.end()) return Reply::error(404, "NOT_FOUND", "This message has no audio");
  if (!media.has(name->second)) return Reply::error(409, "AUDIO_NOT_READY", "The audio is still processing");
  return okReply({{"signedUrl", media.url() + name->second}, {"variant", "original"}});
}

std::optional<Reply> ConversationRoutes::State::start(std::string const& me, RecordedRequest const& request) {
  auto const body = jsonBody(request);
  if (!body) return invalid("The body must be a JSON object");
  auto const type = textField(*body, "type").value_or("");
  std::vector<std::string> people;
  if (body->contains("participant_ids") && (*body)["participant_ids"].is_array())
    for (auto const& p : (*body)["participant_ids"])
      if (p.is_string()) people.push_back(p.get<std::string>());
  if (type != "direct" && type != "group") return invalid("type must be direct or group");
  if (type == "direct" && (people.size() != 1 || people[0] == me)) return invalid("A direct conversation is with one other person");
  if (people.empty()) return invalid("Choose who to talk to");
  Events events;
  json answer;
  {
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    for (auto const& p : people)
      if (!world.profile(p)) return Reply::error(404, "NOT_FOUND", "Profile not found");
    if (type == "direct") {
      // The existing one when there is one.
      for (auto const& [id, c] : conversations)
        if (c.type == "direct" && c.member(me) && c.member(people[0]))
          return okReply({{"conversation", detail(c, me)}});
    }
    if (type == "direct" && blockingEveryone.count(people[0]))
      return Reply::error(403, "MESSAGING_BLOCKED", "You can't message this person");
    std::string const name = textField(*body, "name").value_or("");
    if (type == "group" && blank(name)) return invalid("A group needs a name");
    if (type == "group" && name.size() > 80) return invalid("Group names are at most 80 characters");
    std::vector<std::string> members{me};
    if (type == "direct") members.push_back(people[0]);
    auto const id = make(type, name, members, std::nullopt, isoTime());
    Conversation& c = conversations[id];
    json added = json::array(), invited = json::array(), notAdded = json::array();
    if (type == "group") {
      for (auto const& p : people) {
        auto const outcome = p == me ? std::string("not_added") : bring(c, p, me);
        (outcome == "added" ? added : outcome == "invited" ? invited : notAdded).push_back(p);
      }
    }
    answer = {{"conversation", detail(c, me)}};
    if (type == "group") answer.update({{"added", added}, {"invited", invited}, {"not_added", notAdded}});
    for (auto const& m : c.members) events.emplace_back(m.id, json{{"type", realtime::events::conversationUpdated}, {"conversation_id", id}});
    for (auto const& [user, by] : c.invited) events.emplace_back(user, json{{"type", realtime::events::conversationInvitations}});
  }
  publish(events);
  return okReply(answer);
}

namespace {

// A one-pixel picture for the demo groups' photos.
constexpr char kDemoPhoto[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00"
    "\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\x64\x60\xf8\x5f\x0f\x00\x02\x87\x01\x80"
    "\xeb\x47\xba\x92\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";


// "2026-12-17T10:00:00Z", a fraction of a second allowed.
bool looksLikeTime(std::string const& text) {
  static std::regex const shape(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2}))");
  return std::regex_match(text, shape);
}

bool manages(Member const* m) { return m != nullptr && (m->role == "owner" || m->role == "admin"); }

// Whether photo uploads are taken, as for profile photos.
std::string photoUploads() {
  char const* setting = std::getenv("TALVORO_AVATAR_UPLOADS");
  std::string const value = setting != nullptr ? setting : "";
  return value == "paused" || value == "closed" ? value : "open";
}

}  // namespace

std::optional<Reply> ConversationRoutes::State::changeGroup(
    std::string const& me, std::string const& id, bool managerOnly,
    std::function<std::optional<Reply>(Conversation&, Events&)> const& change) {
  Events events;
  {
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    auto found = managedBy(me, id, managerOnly);
    if (auto* refusal = std::get_if<Reply>(&found)) return *refusal;
    if (auto refused = change(*std::get<Conversation*>(found), events)) return refused;
  }
  publish(events);
  return std::nullopt;
}

Found<Conversation*> ConversationRoutes::State::managedBy(std::string const& me, std::string const& id,
                                                           bool managerOnly) {
  auto const cid = idOf(id);
  Conversation* c = cid ? find(*cid) : nullptr;
  if (!c || !c->member(me)) return notFound();
  if (c->type != "group") return forbidden("Only groups have settings");
  if (c->managed) return Reply::error(403, "GROUP_MANAGED", "This group is run from outside the app");
  if (managerOnly && !manages(c->member(me))) return forbidden("Only the owner and admins can do that");
  return c;
}

std::string ConversationRoutes::State::bring(Conversation& c, std::string const& userId, std::string const& by) {
  if (c.member(userId) || blockingEveryone.count(userId) || !world.profile(userId)) return "not_added";
  if (followFirst.count(userId)) {
    c.invited[userId] = by;
    return "invited";
  }
  c.invited.erase(userId);
  c.members.push_back({userId, "member", isoTime()});
  return "added";
}

void ConversationRoutes::State::review(Conversation& c) {
  if (!options.people) return;
  auto const at = now();
  for (auto it = c.pendingPhotos.begin(); it != c.pendingPhotos.end();) {
    if (at - c.pendingSince[it->first] < options.photoReview) {
      ++it;
      continue;
    }
    json live = it->second;
    live["status"] = "active";
    c.photo = live;
    c.pendingSince.erase(it->first);
    it = c.pendingPhotos.erase(it);
  }
}

std::optional<Reply> ConversationRoutes::State::readAll(std::string const& me) {
  Events events;
  std::int64_t marked = 0;
  {
    std::lock_guard lock(mutex);
    for (auto& [id, c] : conversations) {
      if (!c.member(me) || unread(c, me) == 0) continue;
      c.lastRead[me] = c.messages.back().value("id", std::int64_t{0});
      ++marked;
      events.emplace_back(me, json{{"type", realtime::events::messageRead}, {"conversation_id", c.id}});
    }
  }
  publish(events);
  return okReply({{"marked_count", marked}});
}

std::optional<Reply> ConversationRoutes::State::archive(std::string const& me, std::string const& id) {
  std::lock_guard lock(mutex);
  auto const cid = idOf(id);
  Conversation* c = cid ? find(*cid) : nullptr;
  if (!c || !c->member(me)) return notFound();
  c->hiddenFor.insert(me);
  return okReply({{"deleted", true}});
}

std::optional<Reply> ConversationRoutes::State::mute(std::string const& me, RecordedRequest const& request,
                                                    std::string const& id) {
  auto const body = jsonBody(request);
  if (!body || !body->contains("until")) return invalid("until must be a time, \"always\" or null");
  json const& until = (*body)["until"];
  if (!until.is_null() && !until.is_string()) return invalid("until must be a time, \"always\" or null");
  if (until.is_string() && until.get<std::string>() != "always" && !looksLikeTime(until.get<std::string>()))
    return invalid("until must be a time, \"always\" or null");
  std::lock_guard lock(mutex);
  auto const cid = idOf(id);
  Conversation* c = cid ? find(*cid) : nullptr;
  if (!c || !c->member(me)) return notFound();
  json data = json::object();
  if (until.is_null()) {
    c->mutedUntil.erase(me);
  } else {
    c->mutedUntil[me] = until.get<std::string>();
    data["muted_until"] = until;
  }
  return okReply(data);
}

std::optional<Reply> ConversationRoutes::State::answerInvitation(std::string const& me, std::string const& id, bool join) {
  Events events;
  {
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    auto const cid = idOf(id);
    Conversation* c = cid ? find(*cid) : nullptr;
    if (!c || c->invited.count(me) == 0) return Reply::error(404, "NOT_FOUND", "Invitation not found");
    c->invited.erase(me);
    if (join) {
      c->members.push_back({me, "member", isoTime()});
      changed(*c, me, displayName(person(me)) + " joined.", "member_joined", events);
    }
    events.emplace_back(me, json{{"type", realtime::events::conversationInvitations}});
  }
  publish(events);
  return okReply({{"changed", true}});
}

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

std::optional<Reply> ConversationRoutes::State::photo(std::string const& me, RecordedRequest const& request,
                                                     std::string const& id) {
  json answer;
  auto const refused = changeGroup(me, id, true, [&](Conversation& c, Events& events) -> std::optional<Reply> {
    review(c);
    std::string const& method = request.method;
    if (method == "PUT") {
      auto const uploads = photoUploads();
      if (uploads == "paused")
        return Reply::error(403, "AVATAR_UPLOADS_PAUSED", "Photo uploads are paused. Try again later.");
      if (uploads == "closed") return Reply::error(403, "AVATAR_UPLOADS_CLOSED", "Photo uploads are closed.");
      auto const type = request.header("Content-Type").value_or("");
      if (type.rfind("image/", 0) != 0 || request.body.empty() || options.images == nullptr)
        return Reply::error(400, "AVATAR_INVALID_FILE", "This file isn't a photo we can use.");
      std::string const name = "groups/" + std::to_string(c.id) + "-" + std::to_string(++photoCount);
      options.images->put(name, request.body, type);
      json pending{{"public_id", "gp-" + std::to_string(photoCount)},
                   {"status", "pending"},
                   {"url", options.images->url() + name}};
      c.pendingPhotos[me] = pending;
      c.pendingSince[me] = now();
      answer = pending;
    } else if (method == "PATCH") {
      auto const body = jsonBody(request);
      if (!body || !body->contains("description") || !(*body)["description"].is_string())
        return invalid("A description is needed");
      std::string const text = (*body)["description"].get<std::string>();
      json* target = c.pendingPhotos.count(me) ? &c.pendingPhotos[me] : c.photo ? &*c.photo : nullptr;
      if (!target) return Reply::error(404, "NOT_FOUND", "Photo not found");
      if (text.empty()) target->erase("description");
      else (*target)["description"] = text;
      answer = *target;
      changed(c, me, "", "", events);
    } else {
      if (!c.photo && !c.pendingPhotos.count(me)) return Reply::error(404, "NOT_FOUND", "Photo not found");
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

std::optional<Reply> ConversationRoutes::State::leave(std::string const& me, std::string const& id) {
  auto const refused = changeGroup(me, id, false, [&](Conversation& c, Events& events) -> std::optional<Reply> {
    bool const wasOwner = c.member(me)->role == "owner";
    std::erase_if(c.members, [&](Member const& m) { return m.id == me; });
    c.pendingPhotos.erase(me);
    if (wasOwner && !c.members.empty()) {
      auto next = std::find_if(c.members.begin(), c.members.end(), [](Member const& m) { return m.role == "admin"; });
      (next != c.members.end() ? *next : c.members.front()).role = "owner";
    }
    changed(c, me, displayName(person(me)) + " left.", "member_left", events);
    events.emplace_back(me, json{{"type", realtime::events::conversationRemoved}, {"conversation_id", c.id}});
    return std::nullopt;
  });
  if (refused) return refused;
  return okReply({{"changed", true}});
}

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

std::optional<Reply> ConversationRoutes::State::role(std::string const& me, RecordedRequest const& request,
                                                    std::string const& id, std::string const& userId) {
  auto const body = jsonBody(request);
  auto const wanted = body ? textField(*body, "role") : std::nullopt;
  if (!wanted || (*wanted != "owner" && *wanted != "admin" && *wanted != "member"))
    return invalid("role must be owner, admin or member");
  auto const refused = changeGroup(me, id, true, [&](Conversation& c, Events& events) -> std::optional<Reply> {
    auto target = std::find_if(c.members.begin(), c.members.end(), [&](Member const& m) { return m.id == userId; });
    if (target == c.members.end()) return Reply::error(404, "NOT_FOUND", "Member not found");
    if (userId == me) return forbidden("You can't change your own role");
    bool const owner = c.member(me)->role == "owner";
    if (target->role == "owner" || (*wanted == "owner" && !owner))
      return forbidden("Only the owner can hand over the group");
    target->role = *wanted;
    std::string const name = displayName(person(userId));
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
    if (target->role == "owner") return forbidden("The owner can't be removed");
    if (userId == me) return forbidden("Leave the group instead");
    std::erase_if(c.members, [&](Member const& m) { return m.id == userId; });
    c.pendingPhotos.erase(userId);
    changed(c, me, displayName(person(me)) + " removed " + displayName(person(userId)) + ".", "member_removed", events);
    events.emplace_back(userId, json{{"type", realtime::events::conversationRemoved}, {"conversation_id", c.id}});
    return std::nullopt;
  });
  if (refused) return refused;
  return okReply({{"changed", true}});
}

std::optional<Reply> ConversationRoutes::State::cancelInvitation(std::string const& me, std::string const& id,
                                                                std::string const& userId) {
  auto const refused = changeGroup(me, id, false, [&](Conversation& c, Events& events) -> std::optional<Reply> {
    auto const invitation = c.invited.find(userId);
    if (invitation == c.invited.end()) return Reply::error(404, "NOT_FOUND", "Invitation not found");
    if (!manages(c.member(me)) && invitation->second != me)
      return forbidden("Only whoever invited them, or an admin, can cancel this invitation");
    c.invited.erase(invitation);
    changed(c, me, "", "", events);
    events.emplace_back(userId, json{{"type", realtime::events::conversationInvitations}});
    return std::nullopt;
  });
  if (refused) return refused;
  return okReply({{"changed", true}});
}

void ConversationRoutes::State::inviteToBrunch(std::string const& userId) {
  Events events;
  {
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    auto const id = make("group", "Sunday brunch", {"c-rosa", "c-sol", "c-tom"}, std::nullopt, isoTime());
    Conversation& c = conversations[id];
    file(c, "c-rosa", {{"type", "text"}, {"text", "Pancakes this Sunday?"}}, std::nullopt, "", isoTime(), nullptr, events);
    c.invited[userId] = "c-rosa";
    events.emplace_back(userId, json{{"type", realtime::events::conversationInvitations}});
  }
  publish(events);
}

void ConversationRoutes::State::seed(std::string const& userId) {
  using std::chrono::minutes;
  Events ignored;  // a seed tells no one: it is there before the user looks
  auto addDirect = [&](char const* who, minutes since) {
    return make("direct", "", {userId, who}, std::nullopt, ago(since));
  };
  auto say = [&](std::int64_t id, std::string const& from, std::string const& text, minutes at,
                 std::optional<std::int64_t> parent = std::nullopt) {
    return file(conversations[id], from, {{"type", "text"}, {"text", text}}, parent, "", ago(at), nullptr, ignored);
  };
  auto voice = [&](std::int64_t id, std::string const& from, minutes at, std::size_t which) {
    if (world.demoAudio.empty()) return say(id, from, "(a voice message)", at);
    auto const& a = world.demoAudio[which % world.demoAudio.size()];
    return file(conversations[id], from, {{"type", "audio"}, {"duration_seconds", a.seconds}}, std::nullopt, a.name,
                ago(at), nullptr, ignored);
  };
  auto readAll = [&](std::int64_t id) {
    auto& c = conversations[id];
    if (!c.messages.empty()) c.lastRead[userId] = c.messages.back().value("id", std::int64_t{0});
  };

  // Ana answers every direct message; this one has unread messages, a voice
  // message and a reply.
  auto const ana = addDirect("c-ana", minutes(600));
  auto const hello = say(ana, "c-ana", "Hi! Welcome aboard", minutes(120));
  say(ana, userId, "Thanks, glad to be here", minutes(110), hello.value("id", std::int64_t{0}));
  readAll(ana);
  voice(ana, "c-ana", minutes(9), 0);
  say(ana, "c-ana", "Send me a voice message when you can", minutes(8));

  // The long group: 500 messages over two days, a system line, replies, and
  // a member the demo has blocked. Ana and Ben talk in it.
  auto const club = make("group", "Book club", {"c-cleo", userId, "c-ana", "c-ben", "c-dev"}, std::nullopt, ago(minutes(3000)));
  conversations[club].blockedSenders.insert("c-dev");
  file(conversations[club], "c-cleo", {{"type", "system"}}, std::nullopt, "", ago(minutes(2990)),
       json{{"actor_id", "c-cleo"}, {"target_ids", json::array({userId})}, {"text", "Cleo Baptiste added you."}, {"type", "members_added"}},
       ignored);
  char const* speakers[] = {"c-ana", "c-ben", "c-cleo", "c-dev", userId.c_str()};
  std::int64_t previous = 0;
  for (int i = 0; i < 499; ++i) {
    std::string const from = speakers[i % 5];
    auto const at = minutes(2980 - i * 5);
    json m;
    if (i % 37 == 5) m = voice(club, from, at, static_cast<std::size_t>(i));
    else m = say(club, from, kChatter[static_cast<std::size_t>(i) % std::size(kChatter)], at,
                 i % 11 == 3 && previous ? std::optional<std::int64_t>(previous) : std::nullopt);
    previous = m.value("id", std::int64_t{0});
    if (i == 480) readAll(club);
  }
  talkingGroups.push_back({club, 0, now() + options.groupEvery});
  newGroups.push_back(club);
  poke();

  // Muted, blocked and empty ones.
  auto const ben = addDirect("c-ben", minutes(5000));
  say(ben, "c-ben", "Call you tomorrow", minutes(1500));
  conversations[ben].mutedUntil[userId] = "always";
  auto const gus = addDirect("c-gus", minutes(9000));
  say(gus, "c-gus", "Old news", minutes(8000));
  readAll(gus);
  conversations[gus].messagingBlocked = true;
  make("group", "Weekend plans", {userId, "c-eve", "c-finn"}, std::nullopt, ago(minutes(30)));
  auto const walks = make("group", "River walks", {"c-hana", userId, "c-ivo"}, std::nullopt, ago(minutes(7000)));
  say(walks, "c-hana", "Muted until next week", minutes(6000));
  conversations[walks].mutedUntil[userId] = isoTime(wallNow() + std::chrono::hours(24 * 7));
  readAll(walks);

  // Everyone else: a short exchange each, some unread, back over weeks.
  for (std::size_t i = 3; i < std::size(kCast); ++i) {
    if (std::string_view(kCast[i].id) == "c-gus") continue;  // has the blocked one
    auto const id = addDirect(kCast[i].id, minutes(20000));
    auto const at = minutes(static_cast<int>(i) * 600);
    say(id, kCast[i].id, kChatter[i % std::size(kChatter)], at + minutes(5));
    if (i % 3 == 0) voice(id, kCast[i].id, at, i);
    else say(id, userId, kChatter[(i + 4) % std::size(kChatter)], at);
    if (i % 4 != 0) readAll(id);
  }
  for (int g = 0; g < 3; ++g) {
    char const* names[] = {"Choir", "Climbing crew", "Podcast club"};
    auto const id = make("group", names[g], {kCast[10 + g].id, userId, kCast[14 + g].id}, std::nullopt, ago(minutes(40000)));
    say(id, kCast[14 + g].id, kChatter[static_cast<std::size_t>(g)], minutes(30000 + g * 100));
    readAll(id);
  }

  // An invitation waiting for the user's answer.
  auto const invite = make("group", "Night owls", {"c-eve", "c-finn"}, std::nullopt, ago(minutes(60)));
  say(invite, "c-eve", "Who's up?", minutes(50));
  conversations[invite].invited[userId] = "c-eve";

  // A group the user owns: admins, members, an invitation, a photo on show
  // and one of the user's own waiting for review.
  auto const garden = make("group", "Garden club", {userId, "c-jade", "c-kai", "c-lena"}, std::nullopt, ago(minutes(4000)));
  Conversation& g = conversations[garden];
  g.members[1].role = "admin";
  g.invited["c-milo"] = userId;
  say(garden, "c-kai", "The tomatoes are in", minutes(200));
  readAll(garden);
  if (options.images != nullptr) {
    std::string const bytes(kDemoPhoto, sizeof kDemoPhoto - 1);
    options.images->put("groups/" + std::to_string(garden) + "-demo", bytes, "image/png");
    options.images->put("groups/" + std::to_string(garden) + "-demo-pending", bytes, "image/png");
    g.photo = json{{"description", "Sunflowers by the shed"}, {"public_id", "gp-demo"}, {"status", "active"},
                   {"url", options.images->url() + "groups/" + std::to_string(garden) + "-demo"}};
    g.pendingPhotos[userId] = json{{"public_id", "gp-demo-pending"}, {"status", "pending"},
                                   {"url", options.images->url() + "groups/" + std::to_string(garden) + "-demo-pending"}};
    g.pendingSince[userId] = now();
  }
  // One where only admins add people, and one run from outside the app.
  auto const quiet = make("group", "Quiet readers", {"c-nora", userId, "c-omar"}, std::nullopt, ago(minutes(9000)));
  conversations[quiet].membersCanAdd = false;
  say(quiet, "c-nora", "Chapter four by Friday", minutes(900));
  readAll(quiet);
  auto const hall = make("group", "Town hall", {"c-quin", userId, "c-rosa"}, std::nullopt, ago(minutes(12000)));
  conversations[hall].managed = true;
  say(hall, "c-quin", "Agenda is posted", minutes(1200));
  readAll(hall);
  // People who must follow the user first, and one who blocked everyone.
  followFirst.insert("c-uma");
  blockingEveryone.insert("c-vic");
  person("c-uma");
  person("c-vic");
  if (options.people) {
    invites.push_back({now() + options.inviteAfter, userId});
    poke();
  }
}

ConversationRoutes::ConversationRoutes(ApiServer& api, World& world, MediaServer& media, Options options)
    : state(std::make_shared<State>(world, media, options)) {
  auto route = [&](char const* method, char const* pattern, CallerHandler handler) {
    api.on(method, pattern, signedIn(world, std::move(handler)));
  };
  auto s = state;
  route("GET", "/conversations", [s](auto const& me, auto const& request, auto const&) { return s->list(me, request); });
  route("GET", "/conversations/invitations", [s](auto const& me, auto const&, auto const&) { return s->invitations(me); });
  route("GET", "/conversations/{id}", [s](auto const& me, auto const&, auto const& path) { return s->one(me, path["id"]); });
  route("GET", "/conversations/{id}/messages",
        [s](auto const& me, auto const& request, auto const& path) { return s->messages(me, request, path["id"]); });
  route("POST", "/conversations/{id}/messages",
        [s](auto const& me, auto const& request, auto const& path) { return s->send(me, request, path["id"]); });
  route("POST", "/conversations/{id}/read", [s](auto const& me, auto const&, auto const& path) { return s->read(me, path["id"]); });
  route("DELETE", "/messages/{id}", [s](auto const& me, auto const&, auto const& path) { return s->remove(me, path["id"]); });
  route("GET", "/messages/{id}/audio", [s](auto const& me, auto const&, auto const& path) { return s->audioOf(me, path["id"]); });
  route("POST", "/conversations", [s](auto const& me, auto const& request, auto const&) { return s->start(me, request); });
  route("POST", "/conversations/read-all", [s](auto const& me, auto const&, auto const&) { return s->readAll(me); });
  route("DELETE", "/conversations/{id}", [s](auto const& me, auto const&, auto const& path) { return s->archive(me, path["id"]); });
  route("PUT", "/conversations/{id}/mute",
        [s](auto const& me, auto const& request, auto const& path) { return s->mute(me, request, path["id"]); });
  route("POST", "/conversations/invitations/{id}/join",
        [s](auto const& me, auto const&, auto const& path) { return s->answerInvitation(me, path["id"], true); });
  route("DELETE", "/conversations/invitations/{id}",
        [s](auto const& me, auto const&, auto const& path) { return s->answerInvitation(me, path["id"], false); });
  route("PATCH", "/conversations/{id}",
        [s](auto const& me, auto const& request, auto const& path) { return s->update(me, request, path["id"]); });
  for (char const* method : {"PUT", "PATCH", "DELETE"})
    route(method, "/conversations/{id}/photo",
          [s](auto const& me, auto const& request, auto const& path) { return s->photo(me, request, path["id"]); });
  route("POST", "/conversations/{id}/leave", [s](auto const& me, auto const&, auto const& path) { return s->leave(me, path["id"]); });
  route("POST", "/conversations/{id}/members",
        [s](auto const& me, auto const& request, auto const& path) { return s->addMembers(me, request, path["id"]); });
  route("PUT", "/conversations/{id}/members/{user}/role", [s](auto const& me, auto const& request, auto const& path) {
    return s->role(me, request, path["id"], path["user"]);
  });
  route("DELETE", "/conversations/{id}/members/{user}",
        [s](auto const& me, auto const&, auto const& path) { return s->removeFromGroup(me, path["id"], path["user"]); });
  route("DELETE", "/conversations/{id}/invitations/{user}",
        [s](auto const& me, auto const&, auto const& path) { return s->cancelInvitation(me, path["id"], path["user"]); });
  if (options.people) {
    world.onNewUser([raw = state.get()](std::string const& userId) {
      std::lock_guard lock(raw->mutex);
      raw->seed(userId);
    });
    if (!options.clock) talker = std::thread([s] { s->run(); });
  }
}

ConversationRoutes::~ConversationRoutes() {
  {
    std::lock_guard lock(state->mutex);
    state->stopping = true;
  }
  state->wake.notify_all();
  if (talker.joinable()) talker.join();
}

std::int64_t ConversationRoutes::add(std::string const& type, std::string const& name,
                                     std::vector<std::string> const& members, std::optional<std::int64_t> id) {
  std::lock_guard records(state->world.mutex);
  std::lock_guard lock(state->mutex);
  return state->make(type, name, members, id, isoTime());
}

json ConversationRoutes::post(std::int64_t conversationId, std::string const& senderId, json content,
                              std::optional<std::int64_t> parentId, std::string const& audioName) {
  State::Events events;
  json message;
  {
    std::lock_guard records(state->world.mutex);
    std::lock_guard lock(state->mutex);
    Conversation* c = state->find(conversationId);
    if (!c) return nullptr;
    message = state->file(*c, senderId, std::move(content), parentId, audioName, isoTime(), nullptr, events);
  }
  state->publish(events);
  return message;
}

void ConversationRoutes::removeMember(std::int64_t conversationId, std::string const& userId) {
  {
    std::lock_guard lock(state->mutex);
    Conversation* c = state->find(conversationId);
    if (!c) return;
    std::erase_if(c->members, [&](Member const& m) { return m.id == userId; });
  }
  state->world.publish(userId, {{"type", realtime::events::conversationRemoved}, {"conversation_id", conversationId}});
}

void ConversationRoutes::invite(std::int64_t conversationId, std::string const& userId, std::string const& inviterId) {
  {
    std::lock_guard lock(state->mutex);
    Conversation* c = state->find(conversationId);
    if (!c) return;
    c->invited[userId] = inviterId;
  }
  state->world.publish(userId, {{"type", realtime::events::conversationInvitations}});
}

void ConversationRoutes::withdraw(std::int64_t conversationId, std::string const& userId) {
  {
    std::lock_guard lock(state->mutex);
    Conversation* c = state->find(conversationId);
    if (!c) return;
    c->invited.erase(userId);
  }
  state->world.publish(userId, {{"type", realtime::events::conversationInvitations}});
}

void ConversationRoutes::onDemoGroup(std::function<void(std::int64_t)> opened) {
  {
    std::lock_guard lock(state->mutex);
    state->demoGroup = std::move(opened);
    state->poke();
  }
}

void ConversationRoutes::step() { state->step(); }

void ConversationRoutes::seedDemoFor(std::string const& userId) {
  std::lock_guard records(state->world.mutex);
  std::lock_guard lock(state->mutex);
  state->seed(userId);
}

void ConversationRoutes::setManaged(std::int64_t conversationId, bool managed) {
  std::lock_guard lock(state->mutex);
  if (Conversation* c = state->find(conversationId)) c->managed = managed;
}

void ConversationRoutes::setMembersCanAdd(std::int64_t conversationId, bool membersCanAdd) {
  std::lock_guard lock(state->mutex);
  if (Conversation* c = state->find(conversationId)) c->membersCanAdd = membersCanAdd;
}

void ConversationRoutes::setRole(std::int64_t conversationId, std::string const& userId, std::string const& role) {
  std::lock_guard lock(state->mutex);
  if (Conversation* c = state->find(conversationId))
    for (auto& m : c->members)
      if (m.id == userId) m.role = role;
}

void ConversationRoutes::followFirst(std::string const& userId) {
  std::lock_guard lock(state->mutex);
  state->followFirst.insert(userId);
}

void ConversationRoutes::blocksEveryone(std::string const& userId) {
  std::lock_guard lock(state->mutex);
  state->blockingEveryone.insert(userId);
}

std::vector<std::string> ConversationRoutes::membersOf(std::int64_t conversationId) const {
  std::lock_guard lock(state->mutex);
  std::vector<std::string> ids;
  if (Conversation const* c = state->find(conversationId))
    for (auto const& m : c->members) ids.push_back(m.id);
  return ids;
}

std::optional<std::int64_t> ConversationRoutes::directWith(std::string const& userId, std::string const& otherId) const {
  std::lock_guard lock(state->mutex);
  for (auto const& [id, c] : state->conversations)
    if (c.type == "direct" && c.member(userId) && c.member(otherId)) return id;
  return std::nullopt;
}

std::int64_t ConversationRoutes::unreadFor(std::string const& userId) const {
  std::lock_guard lock(state->mutex);
  std::int64_t n = 0;
  for (auto const& [id, c] : state->conversations)
    if (c.member(userId)) n += state->unread(c, userId);
  return n;
}

std::int64_t ConversationRoutes::invitationsFor(std::string const& userId) const {
  std::lock_guard lock(state->mutex);
  std::int64_t n = 0;
  for (auto const& [id, c] : state->conversations) n += static_cast<std::int64_t>(c.invited.count(userId));
  return n;
}

}  // namespace talvoro::localservice
