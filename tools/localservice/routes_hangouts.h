// The hangouts the service knows (id, owner, open or closed, members, bans)
// and the media room tokens it gives: POST /hangouts/{id}/token. A token is
// random, opaque and held here, bound to the hangout, the caller's identity
// and name, and an expiry; a kick, ban or close revokes the tokens it
// concerns, so an old token cannot come back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/localservice/room_host.h"
#include "tools/localservice/wire.h"

namespace talvoro::localservice {

class ApiServer;
class World;

class HangoutRoutes {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit HangoutRoutes(World& world);
  // The host whose rooms these hangouts have; set once, before any request.
  void attach(RoomHost& host);
  // Forgets the host before it goes, with no request running.
  void detach() { rooms = nullptr; }

  // A hangout open for joining.
  void add(std::string const& id, std::string const& owner);
  // Closes the hangout: its room ends with "room deleted" and its tokens die.
  void close(std::string const& id);
  // Removes the person from the room (and with `ban`, for good).
  void kick(std::string const& id, std::string const& identity, bool ban = false);

  // Who joined the hangout's room, and whether the user owns the hangout.
  std::vector<std::string> membersOf(std::string const& id);
  bool owns(std::string const& userId, std::string const& id);

  // The hangout API over the registry: one hangout, its members, state and
  // chat, and the moderation calls. Rights go by rank: the owner 3, "admin"
  // 2, "mod" 1, anyone else 0; a moderator acts on lower ranks only, roles
  // and the close need rank 2. Any thread.
  Reply answer(std::string const& caller, std::string const& method, std::string const& id,
               std::string const& action, nlohmann::json const& body);
  // Gives the hangout a title and a member a role (the service's seeding).
  void describe(std::string const& id, std::string const& title, std::string const& description);
  void setRole(std::string const& id, std::string const& identity, std::string const& role);

  // GET /hangouts: the hangouts matching the query's "visibility", "status"
  // ("open" or "closed"), "owner_id", "limit" (1 to 100, 20 when absent) and
  // "offset", newest first, each with its owner's profile and how many are
  // on the stage and in the audience of its room.
  Reply list(RecordedRequest const& request);
  // POST /hangouts: a new open hangout whose owner is the caller, told to
  // everyone with "hangout.new".
  Reply create(std::string const& caller, nlohmann::json const& body);
  // GET /hangouts/{id}/peek: the profiles on the stage and the audience's size.
  Reply peek(std::string const& id);
  // How many hangouts the list of live hangouts shows: the open public ones.
  std::int64_t liveCount();
  // The room host's word, on its thread, that someone entered the
  // hangout's room, with who is there now. A public hangout's owner
  // entering it for the first time tells everyone of it again: a list read
  // when it was made, before its host came, said "empty room".
  void entered(std::string const& id, std::string const& identity, std::vector<std::string> const& present);
  // Where "hangout.new" and "hangout.closed" go: the feed every client follows.
  void announceTo(std::function<void(nlohmann::json const& event)> publicFeed);
  // Tells everyone the hangout started, as creating one does.
  void announceNew(std::string const& id);
  // Called with each hangout a user starts through the API, once it is made.
  void onCreated(std::function<void(std::string const& id, std::string const& owner)> hook);

  // Answers POST /hangouts/{id}/token for the caller.
  Reply token(std::string const& caller, std::string const& id);
  // What a token grants, while it is valid.
  std::optional<RoomHost::Grant> check(std::string const& token);

  void setClock(Clock value);
  void setTokenLifetime(std::chrono::seconds value);

  // Scripts for the join's four answers, by call: "" (the hangout itself),
  // "memberships", "state" and "token". Each applies to the next answer of
  // that call only.
  // The answer is made and sent once the gate opens (at most 30 s later),
  // to order the four as a test likes.
  std::shared_ptr<Gate> hold(std::string const& call);
  // The connection closes without an answer (the client sees status 0).
  void drop(std::string const& call, int times = 1);
  // The answer is the error envelope with that status.
  void fail(std::string const& call, int status, int times = 1);
  // The hangout reads as closed ("closed_at" set) once the next token is
  // issued, while its room stays open.
  void closeAfterToken(std::string const& id);
  // Tokens name in-process loopback rooms ("loopback://<id>", the token
  // being the caller's identity) in place of the room host.
  void useLoopbackRooms(bool on);
  // The scripted form of an answer, used up as it is given, and the wait
  // for a held one before it is made.
  Reply scripted(std::string const& call, Reply reply);
  void awaitGate(std::string const& call);

 private:
  struct Participant {
    bool speaker = false;
    std::string hand = "none";
  };
  struct Hangout {
    std::string owner;
    bool open = true;
    std::set<std::string> members;
    std::set<std::string> bans;
    std::string title = "Hangout";
    std::string description;
    std::string closedAt;
    std::map<std::string, std::string> roles;
    std::map<std::string, Participant> participants;
    std::int64_t chatCount = 0;
    std::string createdAt;
    std::string visibility = "public";
    std::uint64_t serial = 0;  // order of creation; the list shows the newest first
    bool hostCame = false;     // the owner has entered the room
  };
  int rankLocked(Hangout const& h, std::string const& identity) const;
  // The hangout as creating and editing answer it.
  static nlohmann::json recordLocked(std::string const& id, Hangout const& h);
  nlohmann::json profileOf(std::string const& identity);
  nlohmann::json participantLocked(Hangout const& h, std::string const& identity);
  // The person's profile as last read from the world (read it outside the
  // lock with profileOf), so rows name people; a bare one for a stranger.
  nlohmann::json profileLocked(std::string const& identity) const;
  void rememberLocked(std::string const& identity, nlohmann::json const& profile);
  // Sends the event to every member of the hangout, outside the lock.
  void tell(std::vector<std::string> const& members, nlohmann::json const& event);
  // The hangout with its owner's profile and, from who is in its room, its
  // occupancy; none when it is unknown. Call without the lock.
  std::optional<nlohmann::json> withOwner(std::string const& id);
  // The hangout's record as the list shows it, its occupancy counted from
  // the identities present in its room.
  nlohmann::json listedLocked(std::string const& id, Hangout const& h, nlohmann::json const& ownerProfile,
                              std::vector<std::string> const& present) const;
  void announce(nlohmann::json const& event);
  struct Issued {
    RoomHost::Grant grant;
    std::chrono::steady_clock::time_point expires;
  };
  void revokeLocked(std::string const& id, std::string const& identity);  // empty identity: everyone

  struct Fault {
    std::shared_ptr<Gate> gate;
    int dropTimes = 0;
    int failStatus = 0;
    int failTimes = 0;
  };

  World& world;
  RoomHost* rooms = nullptr;
  std::map<std::string, Fault> faults;
  std::set<std::string> closingAfterToken;
  bool loopbackRooms = false;
  std::mutex lock;
  std::map<std::string, Hangout> hangouts;
  std::map<std::string, Issued> tokens;
  Clock clock = [] { return std::chrono::steady_clock::now(); };
  std::chrono::seconds lifetime{6 * 3600};
  std::uint64_t serials = 0;
  std::map<std::string, nlohmann::json> people;  // profiles of the people seen here
  std::function<void(nlohmann::json const&)> publicFeed;
  std::function<void(std::string const&, std::string const&)> created;
};

// Adds the routes over the registry.
void addHangoutRoutes(ApiServer& api, World& world, std::shared_ptr<HangoutRoutes> const& routes);

}  // namespace talvoro::localservice
