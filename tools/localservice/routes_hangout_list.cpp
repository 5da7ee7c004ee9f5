// The hangouts as a directory: the list anyone may browse, starting one,
// the peek at who is on a stage, and the public feed's news of them.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/encoding.h"
#include "base/random.h"
#include "realtime/event_types.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/records.h"
#include "tools/localservice/routes_hangouts.h"

namespace talvoro::localservice {

namespace {

// Keeps the directory side of the hangouts registry: it creates entries, filters and pages them,
// and tells a public feed about them. The registry's lock covers the stored hangouts and the
// hooks, and is let go before the feed, the creation hook or the room host is called. Methods that
// need both sides therefore copy what they need, unlock, ask, and look the hangout up again if
// they return to it. Who is present comes from the room host, while who may speak comes from the
// registry; the counts join the two.
constexpr std::size_t kTitleLimit = 120;
constexpr std::size_t kDescriptionLimit = 2000;

// A profile as a record of the API reads it: it always has its creation time.
nlohmann::json fullProfile(nlohmann::json profile) {
  // The profile is taken by value, so the filled-in date goes into this copy and not into the
  // caller's profile. A date already there is kept.
  if (!profile.contains("created_at")) profile["created_at"] = demoDate("2026-01-01T00:00:00Z");
  return profile;
}

}  // namespace

void HangoutRoutes::announceTo(std::function<void(nlohmann::json const& event)> feed) {
  std::lock_guard guard(lock);
  publicFeed = std::move(feed);
}

void HangoutRoutes::onCreated(std::function<void(std::string const& id, std::string const& owner)> hook) {
  std::lock_guard guard(lock);
  created = std::move(hook);
}

// The feed is copied under the lock and called after it, so it may call back into the registry
// without a deadlock. A call under way keeps its copy even if announceTo replaces the feed
// meanwhile.
void HangoutRoutes::announce(nlohmann::json const& event) {
  std::function<void(nlohmann::json const&)> feed;
  {
    std::lock_guard guard(lock);
    feed = publicFeed;
  }
  if (feed) feed(event);
}

// Must be called without the lock, since withOwner and announce each take it. A hangout that has
// gone by now is not announced.
void HangoutRoutes::announceNew(std::string const& id) {
  auto record = withOwner(id);
  if (!record) return;
  announce({{"type", realtime::events::hangoutNew}, {"hangout_id", id}, {"hangout", *record}});
}

// The caller holds the lock and brings the profile and the list of those present, so nothing
// outside the registry is asked from in here.
nlohmann::json HangoutRoutes::listedLocked(std::string const& id, Hangout const& h, nlohmann::json const& ownerProfile,
                                           std::vector<std::string> const& present) const {
  nlohmann::json out = recordLocked(id, h);
  out.erase("owner_profile_id");
  out["owner"] = fullProfile(ownerProfile);
  std::int64_t onStage = 0;
  std::int64_t audience = 0;
  for (auto const& who : present) {
    auto const p = h.participants.find(who);
    // The owner counts as on stage even without a participant entry; others need the speaker mark,
    // and an unknown person is audience. With owner A, speaker B and a visitor C present, on_stage
    // is 2 and audience 1. A speaker who is not present is not counted.
    bool const speaker = who == h.owner || (p != h.participants.end() && p->second.speaker);
    ++(speaker ? onStage : audience);
  }
  out["occupancy"] = {{"audience", audience}, {"on_stage", onStage}};
  return out;
}

std::optional<nlohmann::json> HangoutRoutes::withOwner(std::string const& id) {
  std::string owner;
  {
    std::lock_guard guard(lock);
    auto const it = hangouts.find(id);
    if (it == hangouts.end()) return std::nullopt;
    owner = it->second.owner;
  }
  // Fetched between the two locked parts, so the registry is not held up while the profile is
  // looked up.
  nlohmann::json const ownerProfile = profileOf(owner);
  // The room's host is asked without the registry's lock: its thread checks
  // tokens against the registry.
  std::vector<std::string> const present = rooms ? rooms->present(id) : std::vector<std::string>{};
  std::lock_guard guard(lock);
  // Looked up afresh, because the hangout may have been removed while the lock was free and the
  // earlier iterator would then be invalid.
  auto const it = hangouts.find(id);
  if (it == hangouts.end()) return std::nullopt;
  return listedLocked(id, it->second, ownerProfile, present);
}

std::int64_t HangoutRoutes::liveCount() {
  std::lock_guard guard(lock);
  return std::count_if(hangouts.begin(), hangouts.end(),
                       [](auto const& entry) { return entry.second.open && entry.second.visibility == "public"; });
}

void HangoutRoutes::entered(std::string const& id, std::string const& identity, std::vector<std::string> const& present) {
  nlohmann::json event;
  {
    std::lock_guard guard(lock);
    auto const it = hangouts.find(id);
    if (it == hangouts.end()) return;
    auto& h = it->second;
    // Only the owner's first arrival in an open public hangout gets past this. hostCame is tested
    // and set under one lock, so two arrivals at the same moment make one announcement, and coming
    // back later makes none.
    if (!h.open || h.visibility != "public" || identity != h.owner || h.hostCame) return;
    h.hostCame = true;
    // The owner's profile as remembered when the hangout was made: the
    // world's lock is not taken on the room host's thread.
    event = {{"type", realtime::events::hangoutNew}, {"hangout_id", id}, {"hangout", listedLocked(id, h, profileLocked(h.owner), present)}};
  }
  announce(event);
}

// Works in two steps: the matching ids are gathered under the lock, then full records are built
// for the requested page alone, as each one asks for a profile and the people present.
Reply HangoutRoutes::list(RecordedRequest const& request) {
  auto const limit = numberParam(request, "limit", 20);
  auto const offset = numberParam(request, "offset", 0);
  if (!limit || *limit < 1 || *limit > 100) return invalid("limit is a whole number from 1 to 100");
  if (!offset || *offset < 0) return invalid("offset is a whole number from 0");
  auto const visibility = request.param("visibility");
  auto const status = request.param("status");
  auto const owner = request.param("owner_id");
  if (status && *status != "open" && *status != "closed") return invalid("status is open or closed");

  std::vector<std::pair<std::uint64_t, std::string>> matching;
  {
    std::lock_guard guard(lock);
    for (auto const& [id, h] : hangouts) {
      if (visibility && h.visibility != *visibility) continue;
      // True when the wanted state differs from the actual one: "open" skips the closed hangouts
      // and "closed" the open ones.
      if (status && (*status == "open") != h.open) continue;
      if (owner && h.owner != *owner) continue;
      matching.emplace_back(h.serial, id);
    }
  }
  // Serials rise with each creation, so the newest comes first.
  std::sort(matching.begin(), matching.end(), [](auto const& a, auto const& b) { return a.first > b.first; });
  nlohmann::json page = nlohmann::json::array();
  // withOwner takes the lock itself, so this runs after the scan has released it. Serials 5 to 1
  // with offset 2 and limit 2 give 3 and 2. A hangout gone since the scan is passed over and the
  // next one fills its place.
  for (std::size_t i = static_cast<std::size_t>(*offset);
       i < matching.size() && page.size() < static_cast<std::size_t>(*limit); ++i)
    if (auto record = withOwner(matching[i].second)) page.push_back(std::move(*record));
  // The size of this page, not of all matches, so a count below the limit means the matches ran
  // out.
  std::int64_t const count = static_cast<std::int64_t>(page.size());
  return okReply({{"hangouts", page}, {"pagination", {{"count", count}, {"limit", *limit}, {"offset", *offset}}}});
}

Reply HangoutRoutes::create(std::string const& caller, nlohmann::json const& body) {
  auto const title = textField(body, "title");
  if (!title || blank(*title)) return invalid("title is required");
  if (title->size() > kTitleLimit) return invalid("title is at most 120 characters");
  auto const description = textField(body, "description");
  // An explicit null counts as no description; any other value that is not text is refused rather
  // than dropped.
  if (body.contains("description") && !body["description"].is_null() && !description)
    return invalid("description is text");
  if (description && description->size() > kDescriptionLimit) return invalid("description is at most 2000 characters");
  auto visibility = textField(body, "visibility").value_or("public");
  if (blank(visibility)) visibility = "public";

  std::string const id = "h-" + toHex(randomBytes(8));
  // Fetched before the lock and then remembered in the registry, so that entered can later
  // announce the owner without asking the world.
  nlohmann::json const profile = profileOf(caller);
  nlohmann::json record;
  {
    std::lock_guard guard(lock);
    rememberLocked(caller, profile);
    auto& h = hangouts[id];
    h.owner = caller;
    h.title = *title;
    h.description = description.value_or("");
    h.visibility = visibility;
    h.createdAt = isoTime();
    h.serial = ++serials;
    record = recordLocked(id, h);
  }
  // Comes after the locked block because announceNew takes the lock itself. The feed hears of the
  // hangout before the creation hook runs, and a hangout that is not public reaches the hook
  // alone.
  if (visibility == "public") announceNew(id);
  std::function<void(std::string const&, std::string const&)> hook;
  {
    std::lock_guard guard(lock);
    hook = created;
  }
  if (hook) hook(id, caller);
  return okReply(record);
}

Reply HangoutRoutes::peek(std::string const& id) {
  std::set<std::string> stage;
  {
    std::lock_guard guard(lock);
    auto const it = hangouts.find(id);
    // A closed hangout gets the same answer as an unknown one.
    if (it == hangouts.end() || !it->second.open) return Reply::error(404, "NOT_FOUND", "Hangout not found");
    // The names are copied out so that the room host and the profiles can be asked without the
    // lock. The set holds those who may be on stage; the loop below keeps the ones present and
    // counts everybody else there as audience.
    stage.insert(it->second.owner);
    for (auto const& [who, p] : it->second.participants)
      if (p.speaker) stage.insert(who);
  }
  nlohmann::json onStage = nlohmann::json::array();
  std::int64_t audience = 0;
  if (rooms)
    for (auto const& who : rooms->present(id)) {
      if (stage.count(who)) onStage.push_back(fullProfile(profileOf(who)));
      else ++audience;
    }
  std::int64_t const speakers = static_cast<std::int64_t>(onStage.size());
  return okReply({{"audience_count", audience}, {"on_stage", onStage}, {"on_stage_count", speakers}});
}

}  // namespace talvoro::localservice
