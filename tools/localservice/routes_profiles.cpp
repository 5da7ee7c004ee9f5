/*
 * Keeps the people side of the local API in memory: profiles, follows and follow requests, blocks,
 * pinned pondles and profile photos. addTo() binds the routes to methods of Routes, which take
 * World::mutex, change the shared People record or the world's profiles, and build the JSON
 * answer. Helpers such as statusOf(), review() and blockManyLocked() don't lock and rely on a
 * caller that has. Nothing runs on a timer: a waiting photo goes live when a later request for
 * that profile or photo calls review(). seedDemo() fills in the demo people and registers a hook
 * that gives each new user blocks, followers and requests.
 */
#include "tools/localservice/routes_profiles.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "realtime/event_types.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/people.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;
// Measured on the steady clock, so setting the computer's time neither shortens nor lengthens the
// wait.
constexpr auto kReview = std::chrono::seconds(15);  // how long a new photo waits for a moderator
constexpr std::int64_t kMaxPins = 3;  // what a plan shows unless set for the person
constexpr int kDemoBlocked = 120;  // more than two pages of the blocked list

// An unanswered wish to follow. follow() adds one only when statusOf() says "none", so asking
// twice leaves a single entry.
struct Request {
  std::string from;
  std::string to;
  std::string at;
};

// Doesn't say whether it is live or waiting; that follows from which OwnPhotos field holds it.
struct Photo {
  std::string publicId;
  std::string url;
  std::optional<std::string> description;
};

// Both photos can be present at once: after a new upload the live one stays up until review()
// replaces it.
struct OwnPhotos {
  std::optional<Photo> current;
  std::optional<Photo> pending;
  // Has a meaning only while `pending` is set; a further upload starts it again.
  Clock::time_point pendingSince{};
  std::string notice;  // "", "removed" or "rejected"
};


// Everything below is guarded by World::mutex.
struct People {
  // Ordered by id and not by time, so follow lists come out in text order: "u-fan-10" stands
  // before "u-fan-2". Following twice changes nothing.
  std::set<std::pair<std::string, std::string>> follows;  // (follower, followed)
  std::vector<Request> requests;                          // newest last
  // A block is one-way here; code that needs "either blocked the other" looks up both orders of
  // the pair.
  std::set<std::pair<std::string, std::string>> blocks;   // (blocker, blocked)
  std::map<std::string, OwnPhotos> photos;
  // The order decides which pins are shown and which are hidden. An id may outlive its pondle;
  // pins() passes over it.
  std::map<std::string, std::vector<std::string>> pins;  // pondle ids, pinned first first
  std::map<std::string, std::int64_t> maxPins;
  // One list for all users, taken from the back, so whoever answers a request first gets
  // "u-fan-64".
  std::vector<std::string> waiting;  // demo people who ask to follow after the user answers one
  std::string uploads = "open";
  // Only ever goes up, also after a photo is deleted, so no two uploads share an id or an image
  // name.
  int photoCount = 0;
};


// A count or a position from the query: `fallback` unless a whole number of at least 0.
std::int64_t queryNumber(RecordedRequest const& request, std::string const& key, std::int64_t fallback) {
  // A negative value is replaced, not refused: offset=-5 reads as the fallback. blockedList() is
  // stricter and answers with an error.
  auto const number = numberParam(request, key);
  return number && *number >= 0 ? *number : fallback;
}

Reply recordNotFound(std::string const& what) { return Reply::error(404, "NOT_FOUND", what + " not found"); }
Reply ack() { return okReply(json{{"success", true}}); }

// A profile record with every key the readers require.
json profileOut(json const& record) {
  // Works on a copy, so the filled-in date never reaches the world's own record.
  json out = record;
  if (!out.contains("created_at")) out["created_at"] = demoDate("2026-01-15T10:00:00Z");
  return out;
}

json pinnedItem(json const& pondle, bool hidden) {
  json item = pondle;
  json const defaults = {{"comments_closed", false}, {"created_at", demoDate("2026-12-01T08:00:00Z")},
                         {"has_commented", false},   {"is_ai", false},
                         {"is_bookmarked", false},   {"is_explicit", false},
                         {"is_saved", false},        {"status", "published"},
                         {"title", ""},              {"updated_at", demoDate("2026-12-01T08:00:00Z")},
                         {"visibility", "public"}};
  // Only missing keys are filled; a key that is present keeps its value, even null.
  for (auto const& [key, value] : defaults.items())
    if (!item.contains(key)) item[key] = value;
  if (item.contains("author")) item["author"] = profileOut(item["author"]);
  item["is_hidden"] = hidden;
  return item;
}

json photoOut(Photo const& photo, char const* status) {
  json out{{"public_id", photo.publicId}, {"status", status}, {"url", photo.url}};
  if (photo.description) out["description"] = *photo.description;
  return out;
}

// Counts bytes and accepts ASCII only, with the ranges spelled out so that the locale has no say.
// "ann_1" passes; "an" is too short and "ann-1" has a character outside the set.
bool validUsername(std::string const& name) {
  if (name.size() < 3 || name.size() > 20) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Must be owned by a shared_ptr before addTo() runs, because shared_from_this() gives the handlers
// their share of it.
class Routes : public ProfileRoutes, public std::enable_shared_from_this<Routes> {
 public:
  Routes(World& world, ImageServer& images) : world(world), images(images) {
    // Read once, when the object is made; any value other than "paused" or "closed" leaves uploads
    // open.
    if (char const* setting = std::getenv("TALVORO_AVATAR_UPLOADS"); setting != nullptr) {
      std::string const value = setting;
      if (value == "paused" || value == "closed") people.uploads = value;
    }
  }

  // The follow requests waiting for the user's answer; call with the world's
  // mutex held.
  void blockMany(std::string const& userId, int count) override {
    // Takes the mutex itself; the hook in seedDemo() runs with it already held and therefore calls
    // blockManyLocked() directly.
    std::lock_guard lock(world.mutex);
    blockManyLocked(userId, count);
  }

  // Doesn't lock, so the caller must hold the world's mutex. It skips askers without a profile
  // just as requestList() does, which keeps this number equal to that list's total.
  std::int64_t waitingFor(std::string const& userId) const override {
    return std::count_if(people.requests.begin(), people.requests.end(),
                         [&](Request const& r) { return r.to == userId && world.profile(r.from) != nullptr; });
  }

  // Adds the routes, each of which makes a signed-in caller known first;
  // those for signed-in callers only refuse others.
  void addTo(ApiServer& api) {
    using Answer = std::function<std::optional<Reply>(Routes&, RecordedRequest const&, PathParams const&,
                                                      std::optional<std::string> const& me)>;
    // `api` is captured by reference, as this lambda is used only while addTo() runs. The stored
    // handler holds `self` by value and so keeps Routes alive. The caller is worked out before the
    // answer method takes the mutex.
    auto any = [&api, self = shared_from_this()](char const* method, char const* pattern, Answer answer) {
      api.on(method, pattern, [self, answer](RecordedRequest const& request, PathParams const& path) {
        return answer(*self, request, path, self->world.caller(request));
      });
    };
    using MineAnswer = std::function<std::optional<Reply>(Routes&, RecordedRequest const&, PathParams const&,
                                                          std::string const& me)>;
    // Wraps `any` and turns away callers who aren't signed in, so the methods behind it can take
    // `me` as a plain id.
    auto mine = [any](char const* method, char const* pattern, MineAnswer answer) {
      any(method, pattern, [answer](Routes& r, RecordedRequest const& request, PathParams const& path,
                                    std::optional<std::string> const& me) -> std::optional<Reply> {
        if (!me) return signInFirst("Sign in to do that.");
        return answer(r, request, path, *me);
      });
    };
    for (char const* method : {"GET", "PATCH"}) {
      // The last argument of own() chooses between the whole profile (false) and the photo (true);
      // own() then branches on the request's method.
      mine(method, "/profiles/me", [](Routes& r, RecordedRequest const& request, PathParams const&,
                                      std::string const& me) { return r.own(me, request, false); });
    }
    for (char const* method : {"GET", "PUT", "PATCH", "DELETE"}) {
      mine(method, "/profiles/me/avatar", [](Routes& r, RecordedRequest const& request, PathParams const&,
                                             std::string const& me) { return r.own(me, request, true); });
    }
    any("GET", "/profiles/{id}", [](Routes& r, RecordedRequest const&, PathParams const& path,
                                    std::optional<std::string> const&) { return r.profile(path["id"]); });
    mine("GET", "/profiles/{id}/relationship",
         [](Routes& r, RecordedRequest const&, PathParams const& path, std::string const& me) {
           return r.relationship(me, path["id"]);
         });
    // One flag serves opposite pairs: true registers follow, block, pin and accept, false their
    // undoing and decline. The handlers capture it by value since they run after the loop is over.
    for (bool const start : {true, false}) {
      char const* method = start ? "POST" : "DELETE";
      mine(method, "/profiles/{id}/follow",
           [start](Routes& r, RecordedRequest const&, PathParams const& path, std::string const& me) {
             return r.follow(me, path["id"], start);
           });
      mine(method, "/profiles/{id}/block",
           [start](Routes& r, RecordedRequest const&, PathParams const& path, std::string const& me) {
             return r.block(me, path["id"], start);
           });
      mine(method, "/pondles/{id}/pin",
           [start](Routes& r, RecordedRequest const&, PathParams const& path, std::string const& me) {
             return start ? r.pin(me, path["id"]) : r.unpin(me, path["id"]);
           });
      mine("POST", start ? "/follows/requests/{id}/accept" : "/follows/requests/{id}/decline",
           [start](Routes& r, RecordedRequest const&, PathParams const& path, std::string const& me) {
             return r.answerRequest(me, path["id"], start);
           });
    }
    for (bool const following : {true, false}) {
      any("GET", following ? "/profiles/{id}/following" : "/profiles/{id}/followers",
          [following](Routes& r, RecordedRequest const& request, PathParams const& path,
                      std::optional<std::string> const& me) { return r.followList(me, request, path["id"], following); });
    }
    any("GET", "/profiles/{id}/pins",
        [](Routes& r, RecordedRequest const&, PathParams const& path, std::optional<std::string> const& me) {
          return r.pins(me, path["id"]);
        });
    any("GET", "/follows/counts/{id}", [](Routes& r, RecordedRequest const&, PathParams const& path,
                                          std::optional<std::string> const&) { return r.counts(path["id"]); });
    mine("GET", "/blocks", [](Routes& r, RecordedRequest const& request, PathParams const&, std::string const& me) {
      return r.blockedList(me, request);
    });
    mine("GET", "/follows/requests", [](Routes& r, RecordedRequest const& request, PathParams const&,
                                        std::string const& me) { return r.requestList(me, request); });
  }

  void seedDemo() override {
    std::lock_guard lock(world.mutex);
    // Cy asks for approval; Ann keeps pins, one beyond her plan.
    if (json* cy = world.profile("u-cy")) (*cy)["require_follow_approval"] = true;
    // Shares out the 64 fans: 1 to 30 follow Ann, 31 to 60 ask to follow each new user in the hook
    // below, and 61 to 64 wait in `waiting`.
    for (int i = 1; i <= 64; ++i) {
      std::string const id = "u-fan-" + std::to_string(i);
      world.profiles.push_back(
          personRecord(id, "fan" + std::to_string(i), "Listener " + std::to_string(i), demoDate("2026-03-01T10:00:00Z")));
      if (i <= 30) people.follows.insert({id, "u-ann"});  // more than a page of followers
      if (i > 60) people.waiting.push_back(id);
    }
    // Ann pinned all her pondles and her plan shows one: the rest are hidden.
    for (auto const& pondle : world.pondles)
      if (authorIdOf(pondle) == "u-ann")
        people.pins["u-ann"].push_back(pondle.value("public_id", ""));
    // Her pins were added in the order of world.pondles, so the first of her pondles there is the
    // visible one.
    people.maxPins["u-ann"] = 1;
    // The hook holds a bare `this`, so this object has to exist for as long as the world can make
    // users.
    world.onNewUser([this](std::string const& user) {
      // Called with the world's mutex held.
      blockManyLocked(user, kDemoBlocked);
      people.follows.insert({"u-ann", user});
      // The demo follower the notifications tell of follows them too.
      people.follows.insert({kDemoFollowerId, user});
      // Asked over the last day, the newest last.
      auto const now = wallNow();
      // Number 31 asked 24 × 30 = 720 minutes ago, which is 12 hours, and number 60 asked 24
      // minutes ago. They must be added oldest first, because requestList() gets newest first by
      // walking backwards.
      for (int i = 31; i <= 60; ++i)
        people.requests.push_back(
            Request{"u-fan-" + std::to_string(i), user, isoTime(now - std::chrono::minutes(24 * (61 - i)))});
    });
  }

 private:
  // ---- profiles ----

  std::optional<Reply> profile(std::string const& id) {
    std::lock_guard lock(world.mutex);
    // Comes before the record is copied out, so a photo whose wait is over already shows in this
    // answer.
    review(id);
    json const* record = world.profile(id);
    if (record == nullptr) return recordNotFound("Profile");
    return okReply(profileOut(*record));
  }

  std::optional<Reply> counts(std::string const& id) {
    std::lock_guard lock(world.mutex);
    if (world.profile(id) == nullptr) return recordNotFound("Profile");
    std::int64_t followers = 0, following = 0;
    // Walks all follows and counts a pair only when the other person has a profile, the same test
    // as in followList(), so the counts agree with the list totals.
    for (auto const& [from, to] : people.follows) {
      if (to == id && world.profile(from) != nullptr) ++followers;
      if (from == id && world.profile(to) != nullptr) ++following;
    }
    return okReply(json{{"follower_count", followers}, {"following_count", following}});
  }

  // How `viewer` stands towards `id`, not the other way round. An existing follow wins over a
  // request. Call with the world's mutex held.
  std::string statusOf(std::string const& viewer, std::string const& id) const {
    if (people.follows.count({viewer, id}) != 0) return "following";
    for (auto const& r : people.requests)
      if (r.from == viewer && r.to == id) return "pending";
    return "none";
  }

  std::optional<Reply> relationship(std::string const& me, std::string const& id) {
    std::lock_guard lock(world.mutex);
    json const* record = world.profile(id);
    if (record == nullptr) return recordNotFound("Profile");
    bool const blocked = people.blocks.count({me, id}) != 0;
    bool const blockedBy = people.blocks.count({id, me}) != 0;
    std::string const status = statusOf(me, id);
    // Messaging is ruled out by a block in either direction; "who_can_message" is passed along as
    // its own value and doesn't enter into "can_message".
    return okReply(json{{"can_message", !blocked && !blockedBy},
                        {"follow_status", status},
                        {"is_blocked", blocked},
                        {"is_blocked_by", blockedBy},
                        {"is_followed_by", people.follows.count({id, me}) != 0},
                        {"is_following", status == "following"},
                        {"notify_new_pondles", false},
                        {"require_follow_approval", record->value("require_follow_approval", false)},
                        {"who_can_message", record->value("who_can_message", "everyone")}});
  }

  // ---- follows and blocks ----

  std::optional<Reply> follow(std::string const& me, std::string const& id, bool start) {
    std::lock_guard lock(world.mutex);
    json const* record = world.profile(id);
    if (record == nullptr) return recordNotFound("Profile");
    // Handled ahead of the checks below, so undoing never fails for a person who exists. It also
    // withdraws a request that is still waiting, and it succeeds when there was nothing to undo.
    if (!start) {
      people.follows.erase({me, id});
      std::erase_if(people.requests, [&](Request const& r) { return r.from == me && r.to == id; });
      return ack();
    }
    if (me == id) return Reply::error(400, "INVALID_REQUEST", "You can't follow yourself.");
    if (people.blocks.count({me, id}) != 0 || people.blocks.count({id, me}) != 0)
      return Reply::error(403, "FORBIDDEN", "You can't follow this person.");
    std::string status = statusOf(me, id);
    // Someone who already follows or has asked gets their present status back. Turning on approval
    // later therefore doesn't reduce an existing follow to a request.
    if (status == "none") {
      if (record->value("require_follow_approval", false)) {
        people.requests.push_back(Request{me, id, isoTime()});
        status = "pending";
      } else {
        people.follows.insert({me, id});
        status = "following";
      }
    }
    return okReply(json{{"success", true}, {"follow_status", status}});
  }

  std::optional<Reply> block(std::string const& me, std::string const& id, bool start) {
    std::lock_guard lock(world.mutex);
    if (world.profile(id) == nullptr) return recordNotFound("Profile");
    if (me == id) return Reply::error(400, "INVALID_REQUEST", "You can't block yourself.");
    // Only the block goes; the follows and requests that blocking removed don't come back.
    if (!start) {
      people.blocks.erase({me, id});
      return okReply(json{{"success", true}});
    }
    // Blocking cuts the follows and requests in both directions. The requests have to go too:
    // answerRequest() doesn't look at blocks, so one left behind could still be accepted into a
    // follow.
    people.blocks.insert({me, id});
    people.follows.erase({me, id});
    people.follows.erase({id, me});
    std::erase_if(people.requests, [&](Request const& r) {
      return (r.from == me && r.to == id) || (r.from == id && r.to == me);
    });
    return okReply(json{{"success", true}});
  }

  // The people `me` blocked, paged by "limit" (1 to 100, 20 unless given) and "offset".
  std::optional<Reply> blockedList(std::string const& me, RecordedRequest const& request) {
    auto const limit = numberParam(request, "limit", 20);
    auto const offset = numberParam(request, "offset", 0);
    // Out-of-range values are refused here, while followList() and requestList() clamp the limit
    // instead.
    if (!limit || *limit < 1 || *limit > 100) return invalid("limit must be 1 to 100.");
    if (!offset || *offset < 0) return invalid("offset must be 0 or more.");
    std::lock_guard lock(world.mutex);
    // Gathers all matches first, because "total" counts them and not just the page. With 120
    // blocked people, limit 50 and offset 100 give 20 items and a total of 120; an offset past the
    // end gives an empty page.
    json all = json::array();
    for (auto const& [blocker, blocked] : people.blocks) {
      if (blocker != me) continue;
      if (json const* person = world.profile(blocked)) all.push_back(profileOut(*person));
    }
    json items = json::array();
    auto const total = static_cast<std::int64_t>(all.size());
    for (std::int64_t i = *offset; i < total && i < *offset + *limit; ++i) items.push_back(all[static_cast<std::size_t>(i)]);
    return okReply(json{{"items", items}, {"limit", *limit}, {"offset", *offset}, {"total", total}});
  }

  // Call with the world's mutex held.
  void blockManyLocked(std::string const& userId, int count) {
    for (int i = 1; i <= count; ++i) {
      // Padded to three digits so that the set's text order is also the number order: 7 becomes
      // "u-blocked-007" and comes before "u-blocked-010".
      std::string const id = std::string("u-blocked-") + (i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
      // The blocked people are shared: the first user to need one creates the profile and later
      // users only add their own block. Running this again for the same user adds nothing.
      if (world.profile(id) == nullptr) {
        world.profiles.push_back(personRecord(id, "muted" + std::to_string(i), "Blocked Person " + std::to_string(i),
                                              demoDate("2026-02-01T10:00:00Z")));
      }
      people.blocks.insert({userId, id});
    }
  }

  std::optional<Reply> followList(std::optional<std::string> const& me, RecordedRequest const& request, std::string const& id, bool following) {
    std::lock_guard lock(world.mutex);
    if (world.profile(id) == nullptr) return recordNotFound("Profile");
    // A limit of 500 becomes 100 and 0 becomes 1, but a negative one counts as not given and
    // becomes 25.
    std::int64_t const limit = std::clamp<std::int64_t>(queryNumber(request, "limit", 25), 1, 100);
    std::int64_t const offset = queryNumber(request, "offset", 0);
    std::vector<std::string> ids;
    // Only people with a profile: the total counts what the pages list.
    for (auto const& [from, to] : people.follows) {
      if (following && from == id && world.profile(to) != nullptr) ids.push_back(to);
      if (!following && to == id && world.profile(from) != nullptr) ids.push_back(from);
    }
    json items = json::array();
    // With 30 followers, the default limit and offset 25 list the last five, and the total stays
    // 30.
    for (std::int64_t i = offset; i < static_cast<std::int64_t>(ids.size()) && i < offset + limit; ++i) {
      json const* person = world.profile(ids[static_cast<std::size_t>(i)]);
      if (person == nullptr) continue;
      json item = profileOut(*person);
      // These two keys describe the viewer's own tie to the listed person, so they are left out
      // for a caller who isn't signed in.
      if (me) {
        std::string const status = statusOf(*me, item.value("id", ""));
        item["is_following"] = status == "following";
        item["follow_status"] = status;
      }
      items.push_back(item);
    }
    return okReply(json{{"items", items}, {"limit", limit}, {"offset", offset}, {"total", ids.size()}});
  }

  std::optional<Reply> requestList(std::string const& me, RecordedRequest const& request) {
    std::lock_guard lock(world.mutex);
    std::int64_t const limit = std::clamp<std::int64_t>(queryNumber(request, "limit", 25), 1, 100);
    std::int64_t const offset = queryNumber(request, "offset", 0);
    // Points into people.requests, which is valid only while the mutex is held and nothing is
    // added to or removed from that vector.
    std::vector<Request const*> mine;
    for (auto it = people.requests.rbegin(); it != people.requests.rend(); ++it)
      if (it->to == me && world.profile(it->from) != nullptr) mine.push_back(&*it);
    json items = json::array();
    for (std::int64_t i = offset; i < static_cast<std::int64_t>(mine.size()) && i < offset + limit; ++i) {
      Request const& r = *mine[static_cast<std::size_t>(i)];
      json const* person = world.profile(r.from);
      if (person == nullptr) continue;
      json item = profileOut(*person);
      item["requested_at"] = r.at;
      items.push_back(item);
    }
    return okReply(json{{"items", items}, {"limit", limit}, {"offset", offset}, {"total", mine.size()}});
  }

  std::optional<Reply> answerRequest(std::string const& me, std::string const& from, bool accept) {
    // Carries the next asker's id out of the locked block, so that the event can be published
    // after the mutex is released.
    std::optional<std::string> asker;
    {
      std::lock_guard lock(world.mutex);
      auto const found = std::find_if(people.requests.begin(), people.requests.end(),
                                      [&](Request const& r) { return r.from == from && r.to == me; });
      if (found == people.requests.end()) return recordNotFound("Follow request");
      // Must come before the push_back below, which could move the vector's elements and leave
      // `found` invalid. Declining does no more than this.
      people.requests.erase(found);
      if (accept) people.follows.insert({from, me});
      // Accepting and declining both bring in the next demo person. Four are seeded, so the fifth
      // answer, counted over all users, adds no one.
      if (!people.waiting.empty()) {
        asker = people.waiting.back();
        people.waiting.pop_back();
        people.requests.push_back(Request{*asker, me, isoTime()});
      }
    }
    if (asker) {
      world.publish(me, json{{"type", realtime::events::notificationNew},
                              {"notification_type", "follow_request_received"},
                              {"actor_id", *asker},
                              {"delta", 1}});
    }
    return ack();
  }

  // ---- pins ----

  std::optional<Reply> pins(std::optional<std::string> const& me, std::string const& id) {
    std::lock_guard lock(world.mutex);
    if (world.profile(id) == nullptr) return recordNotFound("Profile");
    auto const found = people.maxPins.find(id);
    std::int64_t const maxPins = found != people.maxPins.end() ? found->second : kMaxPins;
    json items = json::array();
    std::int64_t index = 0;
    // `index` moves on only for pins whose pondle still exists, so a missing one takes up no
    // visible place: with a limit of 1 and the pins gone, a, b, pondle a is shown and b is hidden.
    // Hidden pins are still sent, marked by "is_hidden".
    for (auto const& pin : people.pins[id])
      if (json const* pondle = world.pondle(pin)) items.push_back(pinnedItem(*pondle, index++ >= maxPins));
    return okReply(json{{"is_owner", me && *me == id}, {"items", items}, {"max_pins", maxPins}});
  }

  std::optional<Reply> pin(std::string const& me, std::string const& pondle) {
    std::lock_guard lock(world.mutex);
    json const* record = world.pondle(pondle);
    if (record == nullptr) return recordNotFound("Pondle");
    if (authorIdOf(*record) != me)
      return Reply::error(403, "FORBIDDEN", "You can only pin your own pondles.");
    auto& mine = people.pins[me];
    // A new pin goes to the front and can push an older one past the limit, where pins() marks it
    // hidden; there is no limit on pinning itself. Pinning again keeps the old place.
    if (std::find(mine.begin(), mine.end(), pondle) == mine.end()) mine.insert(mine.begin(), pondle);
    return okReply(json{{"is_pinned", true}, {"ok", true}});
  }

  std::optional<Reply> unpin(std::string const& me, std::string const& pondle) {
    std::lock_guard lock(world.mutex);
    auto& mine = people.pins[me];
    auto const before = mine.size();
    // The pondle isn't looked up, so a pin can be removed after its pondle is gone. The size taken
    // before tells whether anything was pinned.
    std::erase_if(mine, [&](std::string const& pin) { return pin == pondle; });
    if (mine.size() == before) return recordNotFound("Pin");
    return okReply(json{{"is_pinned", false}, {"ok", true}});
  }

  // ---- the user's own profile and photo ----

  // A photo that waited long enough goes live; call with the mutex held.
  void review(std::string const& user) {
    // Uses find() so that looking at someone's profile doesn't create an empty photo entry for
    // them.
    auto found = people.photos.find(user);
    if (found == people.photos.end()) return;
    OwnPhotos& own = found->second;
    // At exactly 15 seconds the photo goes live. Afterwards `pending` is empty, so calling this
    // again does nothing.
    if (!own.pending || Clock::now() - own.pendingSince < kReview) return;
    own.current = own.pending;
    own.pending.reset();
    // The profile record carries its own copy of the live photo's address and description. A new
    // photo without a description must erase the old text, or it would describe the wrong picture.
    if (json* record = world.profile(user)) {
      (*record)["avatar_url"] = own.current->url;
      if (own.current->description)
        (*record)["avatar_description"] = *own.current->description;
      else
        record->erase("avatar_description");
    }
  }

  // Reports the state as it stands, so own() calls review() first. "current" and "pending" are
  // absent when there is no such photo, and "decided_at" is empty without a notice.
  json ownPhotosOut(std::string const& user) {
    OwnPhotos const& own = people.photos[user];
    json out{{"notice", {{"decided_at", own.notice.empty() ? "" : isoTime()}, {"kind", own.notice}}},
             {"upload_status", people.uploads}};
    if (own.current) out["current"] = photoOut(*own.current, "active");
    if (own.pending) out["pending"] = photoOut(*own.pending, "pending");
    return out;
  }

  // The caller's own profile, or with `avatar` their photo.
  std::optional<Reply> own(std::string const& me, RecordedRequest const& request, bool avatar) {
    std::string const& m = request.method;
    bool const whole = !avatar;
    // profile() and editProfile() lock the mutex themselves, so they are reached before this
    // method takes it.
    if (whole && m == "GET") return profile(me);
    if (whole) return editProfile(request, me);
    std::lock_guard lock(world.mutex);
    review(me);
    // Creates an empty entry on first use. The reference stays valid through ownPhotosOut(), since
    // a std::map doesn't move its elements.
    OwnPhotos& photos = people.photos[me];
    if (m == "GET") return okReply(ownPhotosOut(me));
    if (m == "PUT") {
      if (people.uploads == "paused")
        return Reply::error(403, "AVATAR_UPLOADS_PAUSED", "Photo uploads are paused. Try again later.");
      if (people.uploads == "closed")
        return Reply::error(403, "AVATAR_UPLOADS_CLOSED", "Photo uploads are closed.");
      auto const type = request.header("Content-Type").value_or("");
      if (type.rfind("image/", 0) != 0 || request.body.empty())
        return Reply::error(400, "AVATAR_INVALID_FILE", "This file isn't a photo we can use.");
      // The count is raised here and read again below, so the image name and the photo's id end in
      // the same number: the first upload by "u-ann" is "avatars/u-ann-1" with the id "av-1".
      std::string const name = "avatars/" + me + "-" + std::to_string(++people.photoCount);
      images.put(name, request.body, type);
      // Replaces a photo that was still waiting and restarts the wait. The profile isn't touched
      // until review() lets the new photo through.
      photos.pending = Photo{"av-" + std::to_string(people.photoCount), images.url() + "/" + name, std::nullopt};
      photos.pendingSince = Clock::now();
      photos.notice.clear();
      return okReply(photoOut(*photos.pending, "pending"));
    }
    if (m == "PATCH") {
      json body = json::parse(request.body, nullptr, false);
      if (!body.is_object() || !body.contains("description") || !body["description"].is_string())
        return Reply::error(400, "VALIDATION_ERROR", "A description is needed.");
      std::string const text = body["description"].get<std::string>();
      // While a photo waits, the description belongs to that one and reaches the profile when it
      // goes live; otherwise it belongs to the live photo. An empty text removes the description.
      Photo* photo = photos.pending ? &*photos.pending : photos.current ? &*photos.current : nullptr;
      if (photo == nullptr) return recordNotFound("Photo");
      if (text.empty())
        photo->description.reset();
      else
        photo->description = text;
      if (photo == &*photos.current || !photos.pending) {
        if (json* record = world.profile(me)) {
          if (photo->description)
            (*record)["avatar_description"] = *photo->description;
          else
            record->erase("avatar_description");
        }
      }
      return okReply(photoOut(*photo, photos.pending && photo == &*photos.pending ? "pending" : "active"));
    }
    if (m == "DELETE") {
      if (!photos.current && !photos.pending) return recordNotFound("Photo");
      // Drops the waiting photo as well, otherwise review() would later put a picture back on the
      // profile.
      photos.current.reset();
      photos.pending.reset();
      if (json* record = world.profile(me)) {
        record->erase("avatar_url");
        record->erase("avatar_description");
      }
      return okReply(json{{"deleted", true}});
    }
    // Not reached with the four methods that addTo() registers for the photo.
    return std::nullopt;
  }

  std::optional<Reply> editProfile(RecordedRequest const& request, std::string const& me) {
    json body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) return Reply::error(400, "VALIDATION_ERROR", "The request body is not valid.");
    std::lock_guard lock(world.mutex);
    json* record = world.profile(me);
    if (record == nullptr) return recordNotFound("Profile");
    if (body.contains("username")) {
      if (!body["username"].is_string() || !validUsername(body["username"].get<std::string>()))
        return validation("username", "A username needs 3 to 20 letters, numbers or underscores.");
      std::string const wanted = body["username"].get<std::string>();
      // The caller's own record is left out of the comparison, so sending one's present username
      // again is accepted.
      for (auto const& other : world.profiles)
        if (other.value("id", "") != me && other.value("username", "") == wanted)
          return validation("username", "That username is taken.");
    }
    if (body.contains("require_follow_approval") && !body["require_follow_approval"].is_boolean())
      return validation("require_follow_approval", "This must be true or false.");
    if (body.contains("who_can_message")) {
      auto const& who = body["who_can_message"];
      bool const known = who.is_string() && (who == "everyone" || who == "followers" ||
                                             who == "people_you_follow" || who == "no_one");
      if (!known) return validation("who_can_message", "Choose everyone, followers, people_you_follow or no_one.");
    }
    for (char const* key : {"username", "full_name", "pronouns", "bio", "website"}) {
      if (!body.contains(key)) continue;
      if (!body[key].is_string()) return validation(key, "This must be text.");
      (*record)[key] = body[key];
    }
    // Both values were checked above and can be copied as they are; a key the body leaves out
    // keeps its stored value.
    for (char const* key : {"require_follow_approval", "who_can_message"})
      if (body.contains(key)) (*record)[key] = body[key];
    return okReply(profileOut(*record));
  }

  // Reports a single field, as editProfile() returns at the first one that fails. The inner braces
  // build an object with a list in it: a taken name gives "fieldErrors" the value {"username":
  // ["That username is taken."]}.
  static Reply validation(std::string const& field, std::string const& message) {
    json envelope{{"success", false},
                  {"error",
                   {{"code", "VALIDATION_ERROR"},
                    {"message", "Some fields are not valid."},
                    {"details", {{"fieldErrors", {{field, {message}}}}, {"formErrors", json::array()}}}}}};
    return Reply::json(422, envelope.dump());
  }

  // Both references are only borrowed, so the world and the image server must outlive this object,
  // and with it the handlers that share it.
  World& world;
  ImageServer& images;
  People people;
};

}  // namespace

// Only registers the routes; the demo people appear when the caller runs seedDemo() on the result.
// That result and the handlers share one object, so changes made through it show in later answers.
std::shared_ptr<ProfileRoutes> addProfileRoutes(ApiServer& api, World& world, ImageServer& images) {
  auto routes = std::make_shared<Routes>(world, images);
  routes->addTo(api);
  return routes;
}

}  // namespace talvoro::localservice
