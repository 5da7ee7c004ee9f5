/*
 * Lists the zones, reports the caller's plan, publishes pondles and decides whether a link import
 * may start. addComposeRoutes seeds the zones, makes one State and hands it by shared_ptr to the
 * callbacks that need it, so the cool-down a publish starts and the imports the gate counts both
 * reach the summary's limits. A publish checks the body before locking, then takes World::mutex
 * and State::mutex in that order, and announces the pondle once both are released. Accounts made
 * on first use begin with Account's defaults, while new users get theirs from ComposeOptions.
 */
#include "tools/localservice/routes_compose.h"

#include "base/utf8.h"
#include "realtime/event_types.h"
#include "tools/localservice/answers.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace talvoro::localservice {
namespace {

using nlohmann::json;

// What one user's compose window sees: the plan, today's imports, the
// cool-down.
struct Account {
  std::int64_t importsPerDay = 3;
  std::int64_t importsUsed = 1;
  // Seconds since 1970 on State::now()'s clock. A value stays here after it has passed, so readers
  // compare it with now() instead of testing only whether it is set.
  std::optional<std::int64_t> coolDownUntil;
};

struct State {
  ComposeOptions options;
  std::shared_ptr<BubbleRoutes> bubbles;
  std::mutex mutex;  // guards `accounts`; taken after World::mutex when both are held
  std::map<std::string, Account> accounts;
  // Used under `mutex`. A publish refused for its place has already taken a number, so the ids can
  // have gaps.
  int next = 1;

  // An injected clock replaces the system one. Both count whole seconds, the unit of
  // coolDown.count(), so publish can add the two directly.
  std::int64_t now() const {
    if (options.now) return options.now();
    using namespace std::chrono;
    return duration_cast<seconds>(wallNow().time_since_epoch()).count();
  }
};

json pagination(std::size_t limit, std::size_t offset, std::size_t total) {
  return {{"limit", limit}, {"offset", offset}, {"total", total}};
}


// Zones to post in, unless another area made them already.
void seedPlaces(World& world) {
  std::lock_guard lock(world.mutex);
  auto addZone = [&](char const* slug, char const* name, bool canPost) {
    // A zone with the same slug keeps its name and rights, so seeding twice adds nothing.
    for (auto const& z : world.zones)
      if (z.value("slug", "") == slug) return;
    world.zones.push_back({{"slug", slug}, {"name", name}, {"can_post", canPost}, {"allowedContentTypes", json::array()}});
  };
  addZone("pondles", "Pondles", true);
  addZone("music", "Music", true);
  addZone("announcements", "Announcements", false);
}

// POST /pondles: the caller's new pondle in a zone they may post in or a
// bubble they hold a role in, first in every list, announced as "pondle.new".
Reply publish(World& world, State& state, std::string const& caller, RecordedRequest const& request) {
  auto const parsed = jsonBody(request);
  if (!parsed) return invalid("A JSON body is required");
  json const& body = *parsed;
  auto const audio = textField(body, "audio_file_id");
  auto const title = textField(body, "title");
  if (!audio || audio->empty()) return invalid("audio_file_id is required");
  if (!title || blank(*title)) return invalid("A title is required");
  if (utf8Characters(*title) > 200) return invalid("The title is longer than 200 characters");
  auto const bubbleId = textField(body, "bubble_id");
  auto const zoneSlug = textField(body, "zone_slug");
  auto const visibility = textField(body, "visibility");
  // The two has_value() calls agree when both are given or neither is, and either case is refused.
  // Past this line a missing bubbleId means that zoneSlug holds a value, which the zone branch
  // dereferences.
  if (bubbleId.has_value() == zoneSlug.has_value()) return invalid("Give either bubble_id or zone_slug");

  json pondle;
  std::string id;
  {
    std::lock_guard worldLock(world.mutex);
    std::lock_guard lock(state.mutex);
    auto& account = state.accounts[caller];
    auto const now = state.now();
    // With a 20-second cool-down, a publish at 1000 sets 1020: a second try at 1019 is refused and
    // one at 1020 passes.
    if (account.coolDownUntil && now < *account.coolDownUntil) {
      return Reply::error(429, "RATE_LIMITED", "You're posting too quickly");
    }
    // Its own series: the feeds' demo poster numbers its pondles "p-new-N".
    id = "p-posted-" + std::to_string(state.next++);
    json const* author = world.profile(caller);
    // The profile pointer is read while the world is locked. A caller without a profile still gets
    // an author record, holding only the id.
    pondle = pondleRecord(id, author != nullptr ? *author : json{{"id", caller}}, *title, 30, isoTime());
    pondle["is_explicit"] = body.value("is_explicit", false);
    pondle["is_ai"] = body.value("is_ai", false);
    pondle["audio_file_id"] = *audio;
    if (bubbleId) {
      json const* bubble = world.bubble(*bubbleId);
      // An empty role means the caller has none there. An unknown bubble gets the same answer.
      if (bubble == nullptr || state.bubbles->role(caller, *bubbleId).empty()) {
        return Reply::error(403, "FORBIDDEN", "You can't post in that bubble");
      }
      pondle["bubble"] = {{"public_id", *bubbleId}, {"name", bubble->value("name", "")}};
      // In a bubble the audience is fixed, and a visibility sent along is ignored; only zone posts
      // must name one.
      pondle["visibility"] = "bubble";
    } else {
      auto const zone = std::find_if(world.zones.begin(), world.zones.end(),
                                     [&](json const& z) { return z.value("slug", "") == *zoneSlug; });
      // A zone record without can_post counts as open for posting.
      if (zone == world.zones.end() || !zone->value("can_post", true)) {
        return Reply::error(403, "FORBIDDEN", "You can't post in that zone");
      }
      if (!visibility || std::find(kPondleAudiences.begin(), kPondleAudiences.end(), *visibility) ==
                             kPondleAudiences.end()) {
        return invalid("visibility must be one of public, authenticated, followers, unlisted or private");
      }
      pondle["zone"] = {{"slug", *zoneSlug}, {"name", zone->value("name", "")}};
      pondle["visibility"] = *visibility;
    }
    world.pondles.insert(world.pondles.begin(), pondle);
    // Set last, so a refused publish starts no cool-down.
    if (state.options.coolDown.count() > 0) account.coolDownUntil = now + state.options.coolDown.count();
  }
  world.publishToAll({{"type", realtime::events::pondleNew}, {"pondle_public_id", id}, {"author_id", caller}});
  return Reply::json(201, json{{"success", true}, {"data", pondle}}.dump());
}

Reply zones(World& world) {
  std::lock_guard lock(world.mutex);
  return okReply({{"zones", world.zones}, {"pagination", pagination(100, 0, world.zones.size())}});
}

Reply plan(State& state, std::string const& caller) {
  auto const bubbles = state.bubbles->plan(caller);
  std::lock_guard lock(state.mutex);
  auto const& account = state.accounts[caller];
  return okReply({{"plan_name", "Free"},
                  {"plan_slug", "free"},
                  {"url_imports_per_day", account.importsPerDay},
                  {"url_import_cooldown_seconds", 0},
                  {"cooldown_seconds", state.options.coolDown.count()},
                  {"max_bubbles", bubbles.maxBubbles},
                  {"max_duration_seconds", 600},
                  {"max_pins", 3},
                  {"max_playlist_items", 100},
                  {"max_playlists", 10},
                  {"max_private_bubbles", bubbles.maxPrivateBubbles}});
}

}  // namespace

ComposeOptions composeOptionsFor(bool people) {
  ComposeOptions options;
  if (people) options.coolDown = std::chrono::seconds(20);
  return options;
}

void addComposeRoutes(ApiServer& api, World& world, UploadRoutes& uploads, std::shared_ptr<BubbleRoutes> bubbles,
                      ComposeOptions options) {
  auto state = std::make_shared<State>();
  state->options = std::move(options);
  state->bubbles = std::move(bubbles);
  seedPlaces(world);
  world.onNewUser([state](std::string const& userId) {
    std::lock_guard lock(state->mutex);
    auto& account = state->accounts[userId];
    account.importsPerDay = state->options.importsPerDay;
    account.importsUsed = state->options.importsUsed;
  });
  api.on("GET", "/zones", [&world](RecordedRequest const&, PathParams const&) { return zones(world); });
  api.on("POST", "/pondles", signedIn(world, [&world, state](std::string const& caller, RecordedRequest const& request,
                                                              PathParams const&) {
           return publish(world, *state, caller, request);
         }));
  api.on("GET", "/subscriptions/me",
         signedIn(world, [state](std::string const& caller, RecordedRequest const&, PathParams const&) {
           return plan(*state, caller);
         }));
  // Called with the world's records locked; only this area's state is taken.
  api.summaryLimits([state](std::string const& userId) -> std::optional<std::string> {
    std::lock_guard lock(state->mutex);
    // Uses find rather than operator[], so reading the summary doesn't create an account; an
    // unknown user gets no limits.
    auto const found = state->accounts.find(userId);
    if (found == state->accounts.end()) return std::nullopt;
    json limits{{"imports_used_today", found->second.importsUsed}};
    // A cool-down that has run out is left out rather than sent as a past time.
    if (found->second.coolDownUntil && *found->second.coolDownUntil > state->now()) {
      limits["recording_cooldown_until"] = *found->second.coolDownUntil;
    }
    return limits.dump();
  });
  uploads.gateImports([&world, state](RecordedRequest const& request) -> std::optional<Reply> {
    auto const caller = world.caller(request);
    if (!caller) return signInFirst();
    std::lock_guard lock(state->mutex);
    auto& account = state->accounts[*caller];
    // Tested before the count, so a plan without imports answers 403 and not the 429 of a used-up
    // day.
    if (account.importsPerDay < 1) {
      return Reply::error(403, "IMPORTS_NOT_IN_PLAN", "Importing from links isn't part of your plan.");
    }
    if (account.importsUsed >= account.importsPerDay) {
      return Reply::error(429, "IMPORT_LIMIT", "You've used all of today's imports.");
    }
    // Counted on admission, under the same lock as the check, so two requests at once can't both
    // take the last import. With 3 per day and 1 used, two more pass and the next is refused.
    ++account.importsUsed;
    return std::nullopt;
  });
}

}  // namespace talvoro::localservice
