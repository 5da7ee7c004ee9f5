// The conversation routes a member reads and writes by: the list by
// cursor, invitations, details, messages (send, delete, read marks, audio),
// starting a conversation, reading all, archiving and muting.
#include "tools/localservice/conversation_state.h"

#include <algorithm>
#include <regex>
#include <utility>
#include <vector>

#include "realtime/event_types.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/records.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

// Applies when a request names no limit. It must stay within both maximums below, or such a
// request would be refused.
constexpr std::int64_t kPage = 25;
constexpr std::int64_t kMaxConversationPage = 50;
constexpr std::int64_t kMaxMessagePage = 100;
constexpr std::size_t kMaxText = 4000;

// A page of `all` from the cursor (an offset in decimal).
struct Page {
  // Half open: `from` is included and `to` is not, so equal values are an empty page.
  std::size_t from = 0, to = 0;
  bool more = false;
};
// With 60 items and the default limit, cursor 25 gives 25 to 50 with more to come, and cursor 50
// gives 50 to 60 as the last page. A cursor past the end gives an empty page, not an error;
// nullopt means that a parameter is out of range.
std::optional<Page> pageOf(RecordedRequest const& request, std::size_t total, std::int64_t maxLimit) {
  auto const limit = numberParam(request, "limit", kPage);
  auto const offset = numberParam(request, "cursor", 0);
  // Must come before the casts below, where a negative number would turn into a huge unsigned one.
  if (!limit || !offset || *limit < 1 || *limit > maxLimit || *offset < 0) return std::nullopt;
  Page p;
  p.from = std::min(total, static_cast<std::size_t>(*offset));
  p.to = std::min(total, p.from + static_cast<std::size_t>(*limit));
  p.more = p.to < total;
  return p;
}

// "2026-12-17T10:00:00Z", a fraction of a second allowed.
bool looksLikeTime(std::string const& text) {
  // Checks the shape, not the calendar, so a month 13 passes. Static, so the pattern is built
  // once.
  static std::regex const shape(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2}))");
  return std::regex_match(text, shape);
}

}  // namespace

// Keeps both locks until the answer is built, because `mine` holds pointers into the conversations
// and the items are made from them.
std::optional<Reply> ConversationRoutes::State::list(std::string const& me, RecordedRequest const& request) {
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  std::vector<Conversation const*> mine;
  for (auto const& [id, c] : conversations)
    if (c.member(me) && c.hiddenFor.count(me) == 0) mine.push_back(&c);
  // The latest activity comes first, and of two equal times the higher id. The ids settle every
  // tie, so the order stays the same from page to page while nothing changes.
  std::stable_sort(mine.begin(), mine.end(), [](auto* a, auto* b) {
    auto const x = a->lastActivity(), y = b->lastActivity();
    return x != y ? x > y : a->id > b->id;
  });
  auto const page = pageOf(request, mine.size(), kMaxConversationPage);
  if (!page) return invalid("limit must be 1 to 50 and cursor a position in the list");
  json items = json::array();
  for (std::size_t i = page->from; i < page->to; ++i) items.push_back(listItem(*mine[i], me));
  json data{{"has_more", page->more}, {"items", items}};
  // Sent only when more follows; it is the position of the first item not yet delivered.
  if (page->more) data["next_cursor"] = std::to_string(page->to);
  return okReply(data);
}

// Sends everything in one answer, without a cursor. The value stored beside the invited user is
// whoever invited them.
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
  auto const cid = convo::idOf(id);
  Conversation* c = cid ? find(*cid) : nullptr;
  if (!c || !c->member(me)) return convo::notFound();
  // Runs before the details are built, so a photo whose review has just ended already shows as
  // active in them.
  review(*c);
  return okReply(detail(*c, me));
}

// Messages are stored oldest first, and "newest" reads them from the back instead of sorting. Of
// 60 messages, position 0 is index 59 and position 25 is index 34.
std::optional<Reply> ConversationRoutes::State::messages(std::string const& me, RecordedRequest const& request,
                                                        std::string const& id) {
  std::lock_guard records(world.mutex);
  std::lock_guard lock(mutex);
  auto const cid = convo::idOf(id);
  Conversation* c = cid ? find(*cid) : nullptr;
  if (!c || !c->member(me)) return convo::notFound();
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

// Files a message and, in people mode, queues demo answers to it. The form of the body is checked
// before locking; what depends on the conversation is checked under the locks, before anything is
// filed.
std::optional<Reply> ConversationRoutes::State::send(std::string const& me, RecordedRequest const& request,
                                                    std::string const& id) {
  auto const body = jsonBody(request);
  if (!body) return invalid("The body must be a JSON object");
  auto const text = textField(*body, "text_content");
  auto const audio = textField(*body, "audio_file_id");
  std::optional<std::int64_t> parent;
  if (body->contains("parent_message_id")) {
    auto const& p = (*body)["parent_message_id"];
    // An explicit null is refused as well; a message that replies to nothing leaves the field out.
    if (!p.is_number_integer()) return invalid("parent_message_id must be a message id");
    parent = p.get<std::int64_t>();
  }
  // Either one is enough. This check also makes it sound to dereference `text` further down when
  // there is no audio.
  if ((!text || blank(*text)) && (!audio || audio->empty())) return invalid("Write a message or record one");
  if (text && text->size() > kMaxText) return invalid("Messages are at most 4000 characters");
  Events events;
  json message;
  {
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    auto const cid = convo::idOf(id);
    Conversation* c = cid ? find(*cid) : nullptr;
    if (!c || !c->member(me)) return convo::notFound();
    if (c->messagingBlocked) return Reply::error(403, "MESSAGING_BLOCKED", "You can't message this person");
    // The count comes first, so that operator[] doesn't add an entry for an unknown message id.
    if (parent && (!conversationOf.count(*parent) || conversationOf[*parent] != c->id))
      return invalid("The message you reply to isn't in this conversation");
    if (audio && !audio->empty() && !media.has(*audio))
      return Reply::error(409, "AUDIO_NOT_READY", "The audio is still processing");
    // Audio wins when both are sent: the content then carries only its type, and the file's name
    // goes to file() separately.
    json content = audio && !audio->empty() ? json{{"type", "audio"}} : json{{"type", "text"}, {"text", *text}};
    message = file(*c, me, content, parent, audio ? *audio : "", isoTime(), nullptr, events);
    // A demo person answers within seconds: each one in a direct
    // conversation, one of the two who talk in a group.
    if (options.people && me.rfind("c-", 0) != 0) {
      // Only a sender whose id doesn't begin with "c-" gets here, so demo people's messages queue
      // no answers to each other. In a direct conversation the other side must have such an id, or
      // nobody answers.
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

// Deletes the caller's own message. It needs only `mutex`, as no profile is read.
std::optional<Reply> ConversationRoutes::State::remove(std::string const& me, std::string const& id) {
  Events events;
  {
    std::lock_guard lock(mutex);
    auto const mid = convo::idOf(id);
    auto const owner = mid ? conversationOf.find(*mid) : conversationOf.end();
    if (owner == conversationOf.end()) return Reply::error(404, "NOT_FOUND", "Message not found");
    Conversation& c = conversations[owner->second];
    // Someone outside the conversation gets the answer for a missing message; the 403 further down
    // is kept for members who didn't write it.
    if (!c.member(me)) return Reply::error(404, "NOT_FOUND", "Message not found");
    auto it = std::find_if(c.messages.begin(), c.messages.end(),
                           [&](json const& m) { return m.value("id", std::int64_t{0}) == *mid; });
    if (it == c.messages.end()) return Reply::error(404, "NOT_FOUND", "Message not found");
    if ((*it)["sender"].value("id", "") != me) return Reply::error(403, "FORBIDDEN", "You can only delete your own messages");
    // The message is known in three places, and all of them must forget it. An entry left in
    // conversationOf would still let send accept the deleted message as one to reply to.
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
    auto const cid = convo::idOf(id);
    Conversation* c = cid ? find(*cid) : nullptr;
    if (!c || !c->member(me)) return convo::notFound();
    // The mark is the last message's id, not a time, and 0 when there are no messages. The time in
    // the answer isn't stored here.
    c->lastRead[me] = c->messages.empty() ? 0 : c->messages.back().value("id", std::int64_t{0});
    events.emplace_back(me, json{{"type", realtime::events::messageRead}, {"conversation_id", c->id}});
  }
  publish(events);
  return okReply({{"last_read_at", now}});
}

// Answers 404 when the message is unknown, belongs to a conversation the caller isn't in or has no
// audio, and 409 when the media host doesn't have the file yet.
std::optional<Reply> ConversationRoutes::State::audioOf(std::string const& me, std::string const& id) {
  std::lock_guard lock(mutex);
  auto const mid = convo::idOf(id);
  auto const owner = mid ? conversationOf.find(*mid) : conversationOf.end();
  if (owner == conversationOf.end() || !conversations[owner->second].member(me))
    return Reply::error(404, "NOT_FOUND", "Message not found");
  auto const& audio = conversations[owner->second].audio;
  auto const name = audio.find(*mid);
  if (name == audio.end()) return Reply::error(404, "NOT_FOUND", "This message has no audio");
  if (!media.has(name->second)) return Reply::error(409, "AUDIO_NOT_READY", "The audio is still processing");
  // The name is appended directly, so media.url() has to end with its separator.
  return okReply({{"signedUrl", media.url() + name->second}, {"variant", "original"}});
}

// Starts a conversation or returns the direct one that exists. Entries of participant_ids that
// aren't text are skipped, unlike in addMembers, where one refuses the request.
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
    // Checked for everyone before anything is made, so one unknown id leaves no half-filled group
    // behind.
    for (auto const& p : people)
      if (!world.profile(p)) return Reply::error(404, "NOT_FOUND", "Profile not found");
    if (type == "direct") {
      // The existing one when there is one.
      for (auto const& [id, c] : conversations)
        if (c.type == "direct" && c.member(me) && c.member(people[0]))
          return okReply({{"conversation", detail(c, me)}});
    }
    // Comes after the search above, so a direct conversation that already exists is still returned
    // for a person in blockingEveryone.
    if (type == "direct" && blockingEveryone.count(people[0]))
      return Reply::error(403, "MESSAGING_BLOCKED", "You can't message this person");
    std::string const name = textField(*body, "name").value_or("");
    if (type == "group" && blank(name)) return invalid("A group needs a name");
    if (type == "group" && name.size() > 80) return invalid("Group names are at most 80 characters");
    // A group begins with its founder alone. The others go through bring, so those in followFirst
    // are invited rather than added.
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
    // Built after everyone was brought in, so the details reflect the final members.
    answer = {{"conversation", detail(c, me)}};
    if (type == "group") answer.update({{"added", added}, {"invited", invited}, {"not_added", notAdded}});
    // Members and invited people hear different events: the first have a conversation to show, the
    // others an invitation.
    for (auto const& m : c.members) events.emplace_back(m.id, json{{"type", realtime::events::conversationUpdated}, {"conversation_id", id}});
    for (auto const& [user, by] : c.invited) events.emplace_back(user, json{{"type", realtime::events::conversationInvitations}});
  }
  publish(events);
  return okReply(answer);
}

// Marks each conversation that has unread messages and counts only those, with one event for each.
std::optional<Reply> ConversationRoutes::State::readAll(std::string const& me) {
  Events events;
  std::int64_t marked = 0;
  {
    std::lock_guard lock(mutex);
    for (auto& [id, c] : conversations) {
      if (!c.member(me) || unread(c, me) == 0) continue;
      // back() needs a message to be there, so this relies on unread() giving 0 for an empty
      // conversation.
      c.lastRead[me] = c.messages.back().value("id", std::int64_t{0});
      ++marked;
      events.emplace_back(me, json{{"type", realtime::events::messageRead}, {"conversation_id", c.id}});
    }
  }
  publish(events);
  return okReply({{"marked_count", marked}});
}

// Hides the conversation from the caller's list only. The messages and the membership stay, other
// members notice nothing, and archiving twice is the same as once.
std::optional<Reply> ConversationRoutes::State::archive(std::string const& me, std::string const& id) {
  std::lock_guard lock(mutex);
  auto const cid = convo::idOf(id);
  Conversation* c = cid ? find(*cid) : nullptr;
  if (!c || !c->member(me)) return convo::notFound();
  c->hiddenFor.insert(me);
  return okReply({{"deleted", true}});
}

// Null ends the mute, while "always" or a time sets it. The key itself must be present, so an
// empty object is refused rather than read as null.
std::optional<Reply> ConversationRoutes::State::mute(std::string const& me, RecordedRequest const& request,
                                                    std::string const& id) {
  auto const body = jsonBody(request);
  if (!body || !body->contains("until")) return invalid("until must be a time, \"always\" or null");
  json const& until = (*body)["until"];
  if (!until.is_null() && !until.is_string()) return invalid("until must be a time, \"always\" or null");
  if (until.is_string() && until.get<std::string>() != "always" && !looksLikeTime(until.get<std::string>()))
    return invalid("until must be a time, \"always\" or null");
  std::lock_guard lock(mutex);
  auto const cid = convo::idOf(id);
  Conversation* c = cid ? find(*cid) : nullptr;
  if (!c || !c->member(me)) return convo::notFound();
  // Starts as an object so that unmuting answers {}; a default json value would be null.
  json data = json::object();
  if (until.is_null()) {
    c->mutedUntil.erase(me);
  } else {
    c->mutedUntil[me] = until.get<std::string>();
    data["muted_until"] = until;
  }
  return okReply(data);
}

}  // namespace talvoro::localservice
