#include "tools/localservice/routes_hangouts.h"

#include <nlohmann/json.hpp>

#include "base/encoding.h"
#include "base/random.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/api_server.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

HangoutRoutes::HangoutRoutes(World& world) : world(world) {}

void HangoutRoutes::attach(RoomHost& host) { rooms = &host; }

void HangoutRoutes::add(std::string const& id, std::string const& owner) {
  std::lock_guard guard(lock);
  auto& h = hangouts[id];
  h.owner = owner;
  h.open = true;
}

void HangoutRoutes::close(std::string const& id) {
  {
    std::lock_guard guard(lock);
    auto it = hangouts.find(id);
    if (it == hangouts.end()) return;
    it->second.open = false;
    revokeLocked(id, {});
  }
  if (rooms) rooms->closeRoom(id);
}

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

void HangoutRoutes::revokeLocked(std::string const& id, std::string const& identity) {
  std::erase_if(tokens, [&](auto const& entry) {
    return entry.second.grant.hangout == id && (identity.empty() || entry.second.grant.identity == identity);
  });
}

std::vector<std::string> HangoutRoutes::membersOf(std::string const& id) {
  std::lock_guard guard(lock);
  auto const it = hangouts.find(id);
  if (it == hangouts.end()) return {};
  return {it->second.members.begin(), it->second.members.end()};
}

bool HangoutRoutes::owns(std::string const& userId, std::string const& id) {
  std::lock_guard guard(lock);
  auto const it = hangouts.find(id);
  return it != hangouts.end() && !userId.empty() && it->second.owner == userId;
}

Reply HangoutRoutes::token(std::string const& caller, std::string const& id) {
  std::string name = caller;
  {
    std::lock_guard worldLock(world.mutex);
    if (auto* profile = world.profile(caller))
      for (char const* key : {"username", "display_name"})
        if (auto it = profile->find(key); it != profile->end() && it->is_string() && !it->get<std::string>().empty())
          name = it->get<std::string>();
  }
  std::lock_guard guard(lock);
  auto it = hangouts.find(id);
  if (it == hangouts.end() || !it->second.open) return Reply::error(404, "NOT_FOUND", "Hangout not found");
  if (it->second.bans.count(caller) != 0)
    return Reply::error(403, "FORBIDDEN", "You can't join this hangout");
  it->second.members.insert(caller);
  auto const secret = toBase64Url(randomBytes(32));
  tokens[secret] = Issued{{id, caller, name}, clock() + lifetime};
  // The ICE servers are recorded for the program; loopback rooms never use them.
  nlohmann::json ice = nlohmann::json::array();
  ice.push_back({{"urls", {"stun:127.0.0.1:3478", "turn:127.0.0.1:3478"}},
                 {"username", "local-" + id},
                 {"credential", toBase64Url(randomBytes(16))}});
  return okReply({{"token", secret}, {"ws_url", rooms ? rooms->url() : std::string()}, {"ice_servers", ice}});
}

std::optional<RoomHost::Grant> HangoutRoutes::check(std::string const& token) {
  std::lock_guard guard(lock);
  auto it = tokens.find(token);
  if (it == tokens.end()) return std::nullopt;
  if (clock() >= it->second.expires) {
    tokens.erase(it);
    return std::nullopt;
  }
  auto h = hangouts.find(it->second.grant.hangout);
  if (h == hangouts.end() || !h->second.open || h->second.bans.count(it->second.grant.identity) != 0)
    return std::nullopt;
  return it->second.grant;
}

void HangoutRoutes::setClock(Clock value) {
  std::lock_guard guard(lock);
  clock = std::move(value);
}

void HangoutRoutes::setTokenLifetime(std::chrono::seconds value) {
  std::lock_guard guard(lock);
  lifetime = value;
}

void addHangoutRoutes(ApiServer& api, World& world, std::shared_ptr<HangoutRoutes> const& routes) {
  api.on("POST", "/hangouts/{id}/token",
         signedIn(world, [routes](std::string const& caller, RecordedRequest const&, PathParams const& path) {
           return std::optional<Reply>(routes->token(caller, path["id"]));
         }));
}

}  // namespace talvoro::localservice
