// The local service's conversations as its route files share them: each
// conversation with its members and messages, and the state the routes, the
// demo people and the public calls of ConversationRoutes work on. Only the
// conversation sources include it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/localservice/routes_conversations.h"
#include "tools/localservice/wire.h"

namespace talvoro::localservice {

namespace convo {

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
  std::vector<nlohmann::json> messages;                       // oldest first
  std::map<std::string, std::int64_t> lastRead;     // user → last message id read
  std::map<std::string, std::string> mutedUntil;    // user → "always" or a time
  std::map<std::string, std::string> invited;       // user → who invited them
  std::set<std::string> blockedSenders;             // their messages come "from_blocked"
  bool messagingBlocked = false;
  std::map<std::int64_t, std::string> audio;        // message id → the media host's file
  bool managed = false;                             // run from outside: nothing changes here
  bool membersCanAdd = true;
  std::optional<nlohmann::json> photo;                        // the photo on show (a GroupPhoto record)
  std::map<std::string, nlohmann::json> pendingPhotos;        // user → their photo waiting for review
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

inline constexpr Cast kCast[] = {
    {"c-ana", "ana", "Ana Ferreira"},   {"c-ben", "ben", "Ben Adler"},     {"c-cleo", "cleo", "Cleo Baptiste"},
    {"c-dev", "dev", "Dev Raman"},      {"c-eve", "eve", "Eve Lindqvist"}, {"c-finn", "finn", "Finn Walsh"},
    {"c-gus", "gus", "Gus Moreau"},     {"c-hana", "hana", "Hana Sato"},   {"c-ivo", "ivo", "Ivo Petrov"},
    {"c-jade", "jade", "Jade Okoro"},   {"c-kai", "kai", "Kai Nakamura"},  {"c-lena", "lena", "Lena Vogel"},
    {"c-milo", "milo", "Milo Grant"},   {"c-nora", "nora", "Nora Haddad"}, {"c-omar", "omar", "Omar Said"},
    {"c-pia", "pia", "Pia Keller"},     {"c-quin", "quin", "Quin Doyle"},  {"c-rosa", "rosa", "Rosa Lima"},
    {"c-sol", "sol", "Sol Rivera"},     {"c-tom", "tom", "Tom Becker"},    {"c-uma", "uma", "Uma Patel"},
    {"c-vic", "vic", "Vic Laurent"},
};

Reply notFound();
std::optional<std::int64_t> idOf(std::string const& text);

}  // namespace convo

struct ConversationRoutes::State {
  using json = nlohmann::json;
  using Member = convo::Member;
  using Conversation = convo::Conversation;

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
  json person(std::string const& id);
  static json listPerson(json const& profile);
  static std::string displayName(json const& profile);

  Conversation* find(std::int64_t id) {
    auto it = conversations.find(id);
    return it == conversations.end() ? nullptr : &it->second;
  }
  Conversation const* find(std::int64_t id) const {
    auto it = conversations.find(id);
    return it == conversations.end() ? nullptr : &it->second;
  }

  // The message as `viewer` reads it.
  json shown(Conversation const& c, json message, std::string const& viewer) const;
  std::int64_t unread(Conversation const& c, std::string const& userId) const;
  std::string title(Conversation const& c, std::string const& viewer);
  json lastMessage(Conversation const& c, std::string const& viewer) const;
  json listItem(Conversation const& c, std::string const& viewer);
  json detail(Conversation const& c, std::string const& viewer);
  json invitation(Conversation const& c, std::string const& inviter);
  std::int64_t make(std::string const& type, std::string const& name, std::vector<std::string> const& members,
                    std::optional<std::int64_t> id, std::string const& createdAt);
  // Files a message; call with both mutexes held. Adds the member events.
  json file(Conversation& c, std::string const& senderId, json content, std::optional<std::int64_t> parentId,
            std::string const& audioName, std::string const& when, json system, Events& events);
  void publish(Events const& events);
  // A system line and "conversation.updated" for every member; call with
  // both mutexes held.
  void changed(Conversation& c, std::string const& actor, std::string const& text, std::string const& kind,
               Events& events);

  // A demo person's answer in a direct conversation, every third a voice
  // message when there is demo audio.
  void answer(std::int64_t conversationId, std::string const& from);
  // Who answers the user in a group whose demo people talk: Ana and Ben by
  // turns; none in any other group.
  std::optional<std::string> groupAnswerer(Conversation const& c);
  void talk(std::int64_t groupId, int turn);
  // Does what is due; returns when the next thing is.
  std::chrono::steady_clock::time_point step();
  void run();
  // The demo set of one new user.
  void seed(std::string const& userId);
  // People mode: a demo group invites a new user.
  void inviteToBrunch(std::string const& userId);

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

}  // namespace talvoro::localservice
