// The local API's conversations: each member's list by cursor, group
// invitations, details, messages (text, voice, replies, system lines),
// deleting, read marks, direct and group conversations, muting, archiving,
// group settings, roles, photos and invitations checked by role, and the
// events every member's channel hears. In people mode a demo set per new
// user, and demo people who say a few lines after the user first signs in
// and then only answer what the user writes to them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/localservice/api_server.h"
#include "tools/localservice/image_server.h"
#include "tools/localservice/media_server.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

class ConversationRoutes {
 public:
  struct Options {
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    bool people = false;  // demo set for each new user, demo people who answer and talk
    std::chrono::milliseconds answerDelay{3000};   // a demo person answers what the user wrote
    std::chrono::milliseconds groupEvery{45000};  // the gap before each opening line in a new user's group
    int openingLines = 2;                          // lines two demo people say there unasked
    std::chrono::milliseconds inviteAfter{75000};  // a demo person invites a new user to a group
    std::chrono::milliseconds photoReview{5000};   // a group photo goes live (people mode only)
    ImageServer* images = nullptr;                 // hosts group photos; uploads refused without one
    // The demo people's clock. When set, nothing of theirs runs by itself:
    // the owner moves the clock and calls step().
    Clock clock;
  };

  ConversationRoutes(ApiServer& api, World& world, MediaServer& media, Options options);
  ~ConversationRoutes();
  ConversationRoutes(ConversationRoutes const&) = delete;
  ConversationRoutes& operator=(ConversationRoutes const&) = delete;

  // Makes a conversation of these members (the first owns a group); `id`
  // chosen when given. Returns the id.
  std::int64_t add(std::string const& type, std::string const& name, std::vector<std::string> const& members,
                   std::optional<std::int64_t> id = std::nullopt);
  // Files a message (its "content" record; the message it answers and the
  // media host's file it plays optional) from `senderId` and tells every member. Returns the
  // message record.
  nlohmann::json post(std::int64_t conversationId, std::string const& senderId, nlohmann::json content,
                      std::optional<std::int64_t> parentId = std::nullopt, std::string const& audioName = "");
  // Takes a member out of a group and tells them.
  void removeMember(std::int64_t conversationId, std::string const& userId);
  // Invites a user into a group and tells them.
  void invite(std::int64_t conversationId, std::string const& userId, std::string const& inviterId);
  // Withdraws a user's invitation and tells them.
  void withdraw(std::int64_t conversationId, std::string const& userId);
  // Group settings as tests arrange them.
  void setManaged(std::int64_t conversationId, bool managed);
  void setMembersCanAdd(std::int64_t conversationId, bool membersCanAdd);
  void setRole(std::int64_t conversationId, std::string const& userId, std::string const& role);
  // People who take messages only from those they follow (a group invites
  // them) and people who blocked everyone (a group leaves them out).
  void followFirst(std::string const& userId);
  void blocksEveryone(std::string const& userId);
  // The members of a conversation; none when there is no such one.
  std::vector<std::string> membersOf(std::int64_t conversationId) const;
  // The direct conversation of these two, if any.
  std::optional<std::int64_t> directWith(std::string const& userId, std::string const& otherId) const;
  // Called once for each new user's demo group, without locks held, from the
  // demo people's thread: people mode opens a game table there.
  void onDemoGroup(std::function<void(std::int64_t conversationId)> opened);
  // The demo set of one user (people mode does it for every new user).
  void seedDemoFor(std::string const& userId);
  // Does what the demo people have due by the clock's time: the answers,
  // the opening lines and invitations, the new groups' tables. Their own
  // thread calls it unless the options gave a clock. One thread at a time.
  void step();
  // Unread messages and pending invitations for /summary; call with the
  // world's mutex held.
  std::int64_t unreadFor(std::string const& userId) const;
  std::int64_t invitationsFor(std::string const& userId) const;

  struct State;

 private:
  std::shared_ptr<State> state;
  std::thread talker;
};

}  // namespace talvoro::localservice
