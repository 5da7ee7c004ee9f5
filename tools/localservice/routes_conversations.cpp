// The conversation routes wired to the API server, and the calls the local
// service and tests use to arrange and read conversations.
#include "tools/localservice/routes_conversations.h"

#include <mutex>
#include <utility>

#include "realtime/event_types.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/conversation_state.h"
#include "tools/localservice/records.h"

namespace talvoro::localservice {

using nlohmann::json;

// Each route handler captures its own shared_ptr to the state, so a handler the ApiServer still
// holds keeps the state alive after this object is gone. The handlers only pick out path pieces
// and arguments; State does the work.
ConversationRoutes::ConversationRoutes(ApiServer& api, World& world, MediaServer& media, Options options)
    : state(std::make_shared<State>(world, media, options)) {
  // Passes each handler through signedIn before registering it, which is where the caller argument
  // of the handlers below comes from.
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
  // Joining and declining share answerInvitation: true joins, while the DELETE route below passes
  // false.
  route("POST", "/conversations/invitations/{id}/join",
        [s](auto const& me, auto const&, auto const& path) { return s->answerInvitation(me, path["id"], true); });
  route("DELETE", "/conversations/invitations/{id}",
        [s](auto const& me, auto const&, auto const& path) { return s->answerInvitation(me, path["id"], false); });
  route("PATCH", "/conversations/{id}",
        [s](auto const& me, auto const& request, auto const& path) { return s->update(me, request, path["id"]); });
  // One handler serves all three methods, so photo gets the whole request besides the path id.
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
  // Without people mode no user is seeded on arrival and no thread starts; seedDemoFor can still
  // seed one user by hand.
  if (options.people) {
    world.onNewUser([raw = state.get()](std::string const& userId) {
      std::lock_guard lock(raw->mutex);
      raw->seed(userId);
    });
    // The thread's lambda owns a share of the state, so the state outlives run. With a clock
    // given, talker stays empty and the owner drives the work through step.
    if (!options.clock) talker = std::thread([s] { s->run(); });
  }
}

// The talker has to end before the members are destroyed, because destroying a std::thread that is
// still joinable terminates the program.
ConversationRoutes::~ConversationRoutes() {
  {
    // Setting the flag under the mutex means a thread that checks it under the same mutex before
    // waiting can't miss the notify that follows.
    std::lock_guard lock(state->mutex);
    state->stopping = true;
  }
  state->wake.notify_all();
  // talker is not joinable when people mode is off or a clock was given, and join would throw
  // then.
  if (talker.joinable()) talker.join();
}

std::int64_t ConversationRoutes::add(std::string const& type, std::string const& name,
                                     std::vector<std::string> const& members, std::optional<std::int64_t> id) {
  // The world's mutex comes first and the state's second, as in post and seedDemoFor. Taking them
  // the other way round in one place could deadlock with these.
  std::lock_guard records(state->world.mutex);
  std::lock_guard lock(state->mutex);
  return state->make(type, name, members, id, isoTime());
}

// Returns a null json when the conversation is unknown, and nothing is published then.
json ConversationRoutes::post(std::int64_t conversationId, std::string const& senderId, json content,
                              std::optional<std::int64_t> parentId, std::string const& audioName) {
  // Declared outside the locked block so that the events file collects, and the message, survive
  // the unlocking.
  State::Events events;
  json message;
  {
    std::lock_guard records(state->world.mutex);
    std::lock_guard lock(state->mutex);
    State::Conversation* c = state->find(conversationId);
    if (!c) return nullptr;
    message = state->file(*c, senderId, std::move(content), parentId, audioName, isoTime(), nullptr, events);
  }
  // Published after both mutexes are released, so delivering the events doesn't hold up other
  // callers of the state or the world.
  state->publish(events);
  return message;
}

// Removing someone who isn't a member changes nothing, yet the event still goes out; only an
// unknown conversation ends the call silently.
void ConversationRoutes::removeMember(std::int64_t conversationId, std::string const& userId) {
  {
    std::lock_guard lock(state->mutex);
    State::Conversation* c = state->find(conversationId);
    if (!c) return;
    std::erase_if(c->members, [&](State::Member const& m) { return m.id == userId; });
  }
  state->world.publish(userId, {{"type", realtime::events::conversationRemoved}, {"conversation_id", conversationId}});
}

// Invitations are keyed by the invited user, so a second invitation to the same conversation
// replaces the inviter instead of adding an entry. The event names no conversation, unlike the one
// removeMember sends.
void ConversationRoutes::invite(std::int64_t conversationId, std::string const& userId, std::string const& inviterId) {
  {
    std::lock_guard lock(state->mutex);
    State::Conversation* c = state->find(conversationId);
    if (!c) return;
    c->invited[userId] = inviterId;
  }
  state->world.publish(userId, {{"type", realtime::events::conversationInvitations}});
}

// Sends the same event type as invite, so a listener learns that its invitations changed but not
// in which direction.
void ConversationRoutes::withdraw(std::int64_t conversationId, std::string const& userId) {
  {
    std::lock_guard lock(state->mutex);
    State::Conversation* c = state->find(conversationId);
    if (!c) return;
    c->invited.erase(userId);
  }
  state->world.publish(userId, {{"type", realtime::events::conversationInvitations}});
}

void ConversationRoutes::onDemoGroup(std::function<void(std::int64_t)> opened) {
  {
    std::lock_guard lock(state->mutex);
    // Replaces an earlier callback. The state's mutex is still held during the poke, so the new
    // callback is in place before another thread can take that mutex.
    state->demoGroup = std::move(opened);
    state->poke();
  }
}

// Takes no lock here, unlike the calls around it; locking is left to State.
void ConversationRoutes::step() { state->step(); }

void ConversationRoutes::seedDemoFor(std::string const& userId) {
  std::lock_guard records(state->world.mutex);
  std::lock_guard lock(state->mutex);
  state->seed(userId);
}

// Like the two setters after it, this skips an unknown conversation silently and publishes no
// event.
void ConversationRoutes::setManaged(std::int64_t conversationId, bool managed) {
  std::lock_guard lock(state->mutex);
  if (State::Conversation* c = state->find(conversationId)) c->managed = managed;
}

void ConversationRoutes::setMembersCanAdd(std::int64_t conversationId, bool membersCanAdd) {
  std::lock_guard lock(state->mutex);
  if (State::Conversation* c = state->find(conversationId)) c->membersCanAdd = membersCanAdd;
}

// The role is stored as given, and a user who isn't a member changes nothing.
void ConversationRoutes::setRole(std::int64_t conversationId, std::string const& userId, std::string const& role) {
  std::lock_guard lock(state->mutex);
  if (State::Conversation* c = state->find(conversationId))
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

// Returns copies of the ids in stored order, so the caller can use them after the lock is gone.
std::vector<std::string> ConversationRoutes::membersOf(std::int64_t conversationId) const {
  std::lock_guard lock(state->mutex);
  std::vector<std::string> ids;
  if (State::Conversation const* c = state->find(conversationId))
    for (auto const& m : c->members) ids.push_back(m.id);
  return ids;
}

// The order of the two ids doesn't matter. Groups holding both users are passed over because the
// type must be "direct".
std::optional<std::int64_t> ConversationRoutes::directWith(std::string const& userId, std::string const& otherId) const {
  std::lock_guard lock(state->mutex);
  for (auto const& [id, c] : state->conversations)
    if (c.type == "direct" && c.member(userId) && c.member(otherId)) return id;
  return std::nullopt;
}

// Takes only the state's mutex: the caller already holds the world's, which keeps the
// world-then-state order. Unread counts of 2 and 3 in two conversations give 5.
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
  // count is 0 or 1 for each conversation, so the sum is the number of conversations inviting this
  // user.
  for (auto const& [id, c] : state->conversations) n += static_cast<std::int64_t>(c.invited.count(userId));
  return n;
}

}  // namespace talvoro::localservice
