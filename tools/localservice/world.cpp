/*
 * Holds the demo data behind the service and ties requests to users. A request's bearer token goes
 * through the lookup hook; the first time an id is seen, it gets a profile and the seed hooks run
 * for it. Hooks are guarded by hooksMutex and copied out before use, while records and known users
 * are guarded by `mutex`; the two are not held together here. Events go out through the send hook,
 * one user at a time.
 */
#include "tools/localservice/world.h"

#include <algorithm>
#include <cstdint>

#include "base/ascii.h"
#include "base/sha256.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

// The result points into the array, so adding or erasing records can make it invalid. It takes no
// lock itself.
json* findBy(json& records, char const* key, std::string const& id) {
  for (auto& record : records)
    if (record.is_object() && record.contains(key) && record[key] == id) return &record;
  return nullptr;
}

// A user name from the address's local part: lower-case letters, digits and
// "_", made unique against the names already taken.
std::string userNameFor(std::string const& email, json const& profiles) {
  // "Demo.User" before the "@" gives "demouser", and "demouser2" if that is taken. The base stops
  // at 20 characters, but the number may make the name longer. Without an "@" the whole text is
  // used.
  std::string base;
  for (char c : email.substr(0, email.find('@'))) {
    char const lower = asciiLower(c);
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '_') base += lower;
    if (base.size() == 20) break;
  }
  // Keeps the name from being empty; caller() relies on that when it changes the first letter.
  if (base.empty()) base = "user";
  auto taken = [&](std::string const& name) {
    return std::any_of(profiles.begin(), profiles.end(),
                       [&](json const& p) { return p.value("username", std::string()) == name; });
  };
  std::string name = base;
  for (int n = 2; taken(name); ++n) name = base + std::to_string(n);
  return name;
}

}  // namespace

DemoAudio const* World::demoAudioFor(std::string const& publicId) const {
  if (demoAudio.empty()) return nullptr;
  // From a digest of the id: the same choice on every run and every build.
  auto const digest = Sha256::of(publicId);
  // Two digest bytes make a number from 0 to 65535: bytes 1 and 2 give 258, which picks entry 3 of
  // 5. Adding or removing entries changes the choice for existing ids.
  std::uint32_t const pick = (std::uint32_t{digest[0]} << 8) | digest[1];
  return &demoAudio[pick % demoAudio.size()];
}

void World::fitDemoAudio(json& pondle) const {
  if (!pondle.is_object() || !pondle.contains("public_id") || !pondle["public_id"].is_string()) return;
  DemoAudio const* audio = demoAudioFor(pondle["public_id"].get<std::string>());
  if (audio == nullptr) return;
  pondle["duration_seconds"] = audio->seconds;
  auto const progress = pondle.find("listen_progress");
  if (progress == pondle.end() || !progress->is_object()) return;
  // Keeps the saved position within the new length. With 90 seconds of audio, a completed item
  // moves to 90, an unfinished one at 120 goes back to 45, and one at 30 stays.
  if (progress->value("completed", false)) {
    (*progress)["last_position_seconds"] = audio->seconds;
  } else if (progress->value("last_position_seconds", 0) >= audio->seconds) {
    (*progress)["last_position_seconds"] = audio->seconds / 2;
  }
}

json* World::profile(std::string const& id) { return findBy(profiles, "id", id); }
json* World::pondle(std::string const& publicId) { return findBy(pondles, "public_id", publicId); }
json* World::bubble(std::string const& id) { return findBy(bubbles, "id", id); }

void World::identify(std::function<std::optional<Identity>(std::string const&)> lookupFn) {
  std::lock_guard lock(hooksMutex);
  lookup = std::move(lookupFn);
}

// Seeds add up and run in the order given. Users already known are not seeded by a later one.
void World::onNewUser(std::function<void(std::string const&)> seed) {
  std::lock_guard lock(hooksMutex);
  seeds.push_back(std::move(seed));
}

void World::publisher(std::function<void(std::string const&, json const&)> sendFn) {
  std::lock_guard lock(hooksMutex);
  send = std::move(sendFn);
}

std::optional<std::string> World::caller(RecordedRequest const& request) {
  auto const authorization = request.header("Authorization");
  // "Bearer " has 7 characters, so a header of that length or less carries no token.
  if (!authorization || authorization->size() <= 7 || !asciiStartsWithIgnoreCase(*authorization, "Bearer "))
    return std::nullopt;
  std::function<std::optional<Identity>(std::string const&)> find;
  std::vector<std::function<void(std::string const&)>> seedsNow;
  {
    std::lock_guard lock(hooksMutex);
    find = lookup;
    seedsNow = seeds;
  }
  if (!find) return std::nullopt;
  auto const identity = find(authorization->substr(7));
  if (!identity) return std::nullopt;
  std::lock_guard lock(mutex);
  // The check and the insertion share one lock, so two first requests at the same time seed the
  // user once.
  if (std::find(known.begin(), known.end(), identity->id) != known.end()) return identity->id;
  known.push_back(identity->id);
  // A profile that is already in the data is kept.
  if (!profile(identity->id)) {
    auto const name = userNameFor(identity->email, profiles);
    std::string fullName = name;
    fullName[0] = asciiUpper(fullName[0]);
    profiles.push_back(json{{"id", identity->id},
                            {"username", name},
                            {"full_name", fullName},
                            {"created_at", demoDate("2026-12-01T09:00:00Z")}});
  }
  // Seeds run with `mutex` still held, after the profile is in place.
  for (auto const& seed : seedsNow) seed(identity->id);
  return identity->id;
}

std::optional<Identity> World::identity(RecordedRequest const& request) {
  auto const id = caller(request);
  if (!id) return std::nullopt;
  std::function<std::optional<Identity>(std::string const&)> find;
  {
    std::lock_guard lock(hooksMutex);
    find = lookup;
  }
  auto const authorization = request.header("Authorization");
  // caller() succeeded, so the header is there and longer than the prefix. The token is looked up
  // a second time, and a different id now gives no identity.
  auto found = find(authorization->substr(7));
  if (!found || found->id != *id) return std::nullopt;
  return found;
}

// The next request with this id counts as a first one again, with a new profile and another run of
// the seeds.
void World::forget(std::string const& userId) {
  std::lock_guard lock(mutex);
  std::erase(known, userId);
  for (auto it = profiles.begin(); it != profiles.end(); ++it) {
    if (it->value("id", "") == userId) {
      profiles.erase(it);
      // Erasing makes the iterator invalid, so the loop must end here.
      break;
    }
  }
}

std::vector<std::string> World::users() {
  std::lock_guard lock(mutex);
  return known;
}

void World::publishToAll(json const& event) {
  // users() returns a copy, so `mutex` is free while the events are sent.
  for (auto const& user : users()) publish(user, event);
}

void World::publish(std::string const& userId, json const& event) {
  std::function<void(std::string const&, json const&)> sendNow;
  {
    std::lock_guard lock(hooksMutex);
    sendNow = send;
  }
  // Without a publisher the event is dropped.
  if (sendNow) sendNow(userId, event);
}

}  // namespace talvoro::localservice
