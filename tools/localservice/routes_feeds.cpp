/*
 * Serves pondles as cursor-paged feeds and one by one, keeps each user's bookmarks and reactions,
 * and posts new pondles to the world. The shared records live in World, while personal marks live
 * in FeedState; forUser joins the two on a copy for each reply. Request code that needs both takes
 * world.mutex first and the state's mutex second. Handlers hold the state weakly, so they stop
 * answering once the handle from addFeedRoutes is dropped. That handle also goes to seedDemoFeeds,
 * which fills the world and starts a thread posting through postPondle.
 */
#include "tools/localservice/routes_feeds.h"

#include "realtime/event_types.h"
#include "tools/localservice/answers.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace talvoro::localservice {

using nlohmann::json;

namespace {

// Used when a request gives no usable limit; the feeds and the bookmarks both clamp the result to
// 1 through 100.
constexpr int kDefaultFeedLimit = 25;


// Each user's own marks on pondles.
struct UserMarks {
  std::vector<std::string> bookmarks;           // newest first
  // Keyed by pondle, so a user has at most one reaction on each.
  std::map<std::string, std::string> reactions;  // pondle id → reaction type
};

// The poster thread works through a raw pointer to this object, so the destructor must wake and
// join it before the members go.
struct FeedState {
  explicit FeedState(World& w) : world(w) {}
  ~FeedState() {
    {
      // The poster checks the flag under this mutex, so it can't test it, miss the notify and then
      // sleep out its whole interval.
      std::lock_guard lock(stopMutex);
      stopping = true;
    }
    stopped.notify_all();
    // Only seedDemoFeeds starts the thread; without it there is nothing to join.
    if (poster.joinable()) poster.join();
  }

  // Held by reference, so the world must outlive the state and its thread.
  World& world;
  std::mutex mutex;  // guards `marks`; taken after world.mutex when both are held
  std::map<std::string, UserMarks> marks;

  std::mutex stopMutex;
  std::condition_variable stopped;
  bool stopping = false;
  std::thread poster;
};

// The pondle as `user` sees it: with their bookmark and reaction.
json forUser(json pondle, UserMarks const* marks) {
  std::string const id = pondle.value("public_id", "");
  bool bookmarked = false;
  // The shared record may carry a reaction of its own. It is dropped first, so the reply shows the
  // caller's reaction or none.
  pondle.erase("my_reaction_type_name");
  if (marks != nullptr) {
    bookmarked = std::find(marks->bookmarks.begin(), marks->bookmarks.end(), id) != marks->bookmarks.end();
    if (auto const r = marks->reactions.find(id); r != marks->reactions.end()) pondle["my_reaction_type_name"] = r->second;
  }
  // Set for callers without marks too, so the field is present and false for someone not signed
  // in.
  pondle["is_bookmarked"] = bookmarked;
  return pondle;
}

// Newest first by creation time (the timestamps share one format).
std::vector<json> newestFirst(json const& pondles) {
  std::vector<json> list(pondles.begin(), pondles.end());
  // Comparing the strings orders them by time because they share one format. The stable sort
  // leaves equal times in the world's order.
  std::stable_sort(list.begin(), list.end(), [](json const& a, json const& b) {
    return a.value("created_at", "") > b.value("created_at", "");
  });
  return list;
}

// One page by cursor: the cursor is "c" and the offset of the page's first item.
Reply cursorPage(std::vector<json> const& list, RecordedRequest const& request, UserMarks const* marks) {
  long long offset = 0;
  if (auto const cursor = request.param("cursor")) {
    // "c25" gives 25. A bare "c" or a number without the "c" gives nothing and so a 400, rather
    // than a silent first page.
    auto const at = cursor->size() > 1 && (*cursor)[0] == 'c' ? wholeNumber(cursor->substr(1)) : std::nullopt;
    if (!at || *at < 0) return Reply::error(400, "INVALID_CURSOR", "The cursor is not valid");
    offset = *at;
  }
  // A limit of 0 becomes 1 and one of 500 becomes 100, so a page always moves forward.
  long long const limit = std::clamp<long long>(numberParam(request, "limit").value_or(kDefaultFeedLimit), 1, 100);
  json items = json::array();
  auto const size = static_cast<long long>(list.size());
  for (long long i = offset; i < size && i < offset + limit; ++i) items.push_back(forUser(list[i], marks));
  // With 60 items and a limit of 25, the first page points to c25 and the second to c50; the third
  // holds 10 items, and since 75 is not below 60 it has no next_cursor.
  bool const more = offset + limit < size;
  json data = {{"has_more", more}, {"items", std::move(items)}};
  if (more) data["next_cursor"] = "c" + std::to_string(offset + limit);
  return okReply(std::move(data));
}

// remove_if keeps the order of what stays, so a list sorted before filtering needs no second sort.
template <typename Keep>
std::vector<json> only(std::vector<json> list, Keep keep) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](json const& p) { return !keep(p); }), list.end());
  return list;
}

// Which pondles a feed lists.
enum class Feed { all, popular, following, bubbles, person, bubble };

// A feed newest first (the popular one by reactions); `id` names the person
// or the bubble.
Reply feed(FeedState& state, RecordedRequest const& request, Feed kind, std::string const& id) {
  auto const me = state.world.caller(request);
  // The following filter below dereferences me, which is sound only because this check turns away
  // callers who aren't signed in. The other feeds work without a caller.
  if ((kind == Feed::following || kind == Feed::bubbles) && !me) return signInFirst("Sign in to see this feed");

  std::lock_guard records(state.world.mutex);
  std::lock_guard lock(state.mutex);
  // The pointer leads into the state's map, so the lock has to last until cursorPage has built the
  // reply. A first request creates an empty entry for the user.
  UserMarks const* marks = me ? &state.marks[*me] : nullptr;
  // newestFirst returns copies, so sorting and filtering here leave the world's own order alone.
  auto list = newestFirst(state.world.pondles);
  switch (kind) {
    case Feed::all:
      break;
    case Feed::popular:
      // A second stable sort over the dated list: totals of 3, 5 and 3 come out as 5 first, then
      // the two 3s with the newer ahead.
      std::stable_sort(list.begin(), list.end(),
                       [](json const& a, json const& b) { return reactionTotal(a) > reactionTotal(b); });
      break;
    case Feed::following:
      // No follow relation is consulted: this feed is everything the caller didn't write.
      list = only(std::move(list), [&](json const& x) { return authorIdOf(x) != *me; });
      break;
    case Feed::bubbles:
      list = only(std::move(list), [](json const& x) { return !bubbleIdOf(x).empty(); });
      break;
    case Feed::person:
      // The person isn't looked up, so an unknown id gives an empty page, not a 404. The bubble
      // feed below behaves the same way.
      list = only(std::move(list), [&](json const& x) { return authorIdOf(x) == id; });
      break;
    case Feed::bubble:
      list = only(std::move(list), [&](json const& x) { return bubbleIdOf(x) == id; });
      break;
  }
  return cursorPage(list, request, marks);
}

Reply bookmarks(FeedState& state, RecordedRequest const& request, std::string const& me) {
  std::lock_guard records(state.world.mutex);
  std::lock_guard lock(state.mutex);
  auto const& marks = state.marks[me];
  long long const limit = std::clamp<long long>(numberParam(request, "limit").value_or(kDefaultFeedLimit), 1, 100);
  // Bookmarks page by a plain offset instead of a cursor, and a negative one counts as 0.
  long long const offset = std::max<long long>(numberParam(request, "offset").value_or(0), 0);
  std::vector<json> kept;
  // Bookmarks whose pondle is no longer in the world are dropped before counting, so three
  // bookmarks with one gone report a total of 2.
  for (auto const& id : marks.bookmarks)
    if (auto const* pondle = state.world.pondle(id)) kept.push_back(*pondle);
  json items = json::array();
  auto const total = static_cast<long long>(kept.size());
  for (long long i = offset; i < total && i < offset + limit; ++i) items.push_back(forUser(kept[i], &marks));
  return okReply({{"items", std::move(items)}, {"limit", limit}, {"offset", offset}, {"total", total}});
}

Reply notFound() { return Reply::error(404, "NOT_FOUND", "This pondle isn't available"); }

Reply changeBookmark(FeedState& state, std::string const& id, std::string const& me, bool add) {
  std::lock_guard records(state.world.mutex);
  std::lock_guard lock(state.mutex);
  if (state.world.pondle(id) == nullptr) return notFound();
  auto& list = state.marks[me].bookmarks;
  // Removing first makes both directions repeatable: adding again moves the id to the front
  // without a duplicate, and deleting an absent bookmark still succeeds.
  list.erase(std::remove(list.begin(), list.end(), id), list.end());
  if (add) list.insert(list.begin(), id);
  return okReply({{"is_bookmarked", add}, {"is_saved", add}, {"ok", true}});
}

// Works as a toggle: the same type again takes the reaction back, while another type replaces the
// old one. The totals on the shared record and the caller's own mark change together under both
// locks.
Reply react(FeedState& state, RecordedRequest const& request, std::string const& id, std::string const& me) {
  // A body that can't be read becomes an empty object, so it ends in the same 400 as a missing
  // field.
  auto const asked = textField(jsonBody(request).value_or(json::object()), "reaction_type");
  if (!asked) return Reply::error(400, "INVALID_BODY", "reaction_type is required");
  std::string const& type = *asked;
  std::lock_guard records(state.world.mutex);
  std::lock_guard lock(state.mutex);
  auto* pondle = state.world.pondle(id);
  if (pondle == nullptr) return notFound();
  // This refers into the world's record, so the new counts show for every caller. A missing entry
  // is created as null, and the next line makes it an object.
  auto& counts = (*pondle)["reaction_counts"];
  if (!counts.is_object()) counts = json::object();
  auto& mine = state.marks[me].reactions;
  auto const had = mine.find(id);
  // Removes a type whose count would reach zero, so no zero entries stay behind; a type missing
  // from the counts is treated as 0 and erased harmlessly.
  auto lower = [&counts](std::string const& name) {
    double const left = counts.value(name, 0.0) - 1;
    if (left <= 0) counts.erase(name);
    else counts[name] = left;
  };
  if (had != mine.end() && had->second == type) {
    lower(type);
    mine.erase(had);
    return okReply({{"action", "removed"}});
  }
  std::string action = "added";
  if (had != mine.end()) {
    // Must run before the mark is overwritten below, since had points at that same entry. Going
    // from "like" at 1 to "love" erases "like", sets "love" to 1 and reports "changed".
    lower(had->second);
    action = "changed";
  }
  counts[type] = counts.value(type, 0.0) + 1;
  mine[id] = type;
  return okReply({{"action", action}, {"reaction_type", type}});
}

Reply single(FeedState& state, RecordedRequest const& request, std::string const& id) {
  auto const me = state.world.caller(request);
  std::lock_guard records(state.world.mutex);
  std::lock_guard lock(state.mutex);
  auto const* pondle = state.world.pondle(id);
  if (pondle == nullptr) return notFound();
  // Readable without signing in; such a caller gets the record without personal marks.
  return okReply(forUser(*pondle, me ? &state.marks[*me] : nullptr));
}

// The routes, each asking the state while it lives.
void addRoutes(ApiServer& api, std::weak_ptr<FeedState> const& weak) {
  using Answer = std::function<Reply(FeedState&, RecordedRequest const&, PathParams const&)>;
  auto live = [weak](Answer answer) -> Router::Handler {
    return [weak, answer](RecordedRequest const& request, PathParams const& path) -> std::optional<Reply> {
      // The lock keeps the state alive until the answer is finished, even if the owner lets go
      // meanwhile. Once the state is gone the handler returns no reply.
      auto const held = weak.lock();
      if (!held) return std::nullopt;
      return answer(*held, request, path);
    };
  };
  // The caller's own marks: for signed-in callers only.
  using OwnAnswer = std::function<Reply(FeedState&, RecordedRequest const&, PathParams const&, std::string const& me)>;
  // Built on live, so the state is secured first and the caller is checked next; the answer runs
  // only with both.
  auto own = [live](OwnAnswer answer) {
    return live([answer](FeedState& state, RecordedRequest const& request, PathParams const& path) {
      auto const me = state.world.caller(request);
      if (!me) return signInFirst();
      return answer(state, request, path, *me);
    });
  };
  for (auto const& [path, kind] : {std::pair{"/feeds/all", Feed::all}, std::pair{"/feeds/popular", Feed::popular},
                                   std::pair{"/feeds/following", Feed::following},
                                   std::pair{"/feeds/bubbles", Feed::bubbles}}) {
    // The init capture copies kind because a C++17 lambda can't capture a structured binding by
    // name.
    api.on("GET", path, live([kind = kind](FeedState& state, RecordedRequest const& request, PathParams const&) {
             return feed(state, request, kind, "");
           }));
  }
  api.on("GET", "/profiles/{id}/pondles", live([](FeedState& state, RecordedRequest const& request, PathParams const& path) {
           return feed(state, request, Feed::person, path["id"]);
         }));
  api.on("GET", "/bubbles/{id}/feed", live([](FeedState& state, RecordedRequest const& request, PathParams const& path) {
           return feed(state, request, Feed::bubble, path["id"]);
         }));
  api.on("GET", "/pondles/{id}", live([](FeedState& state, RecordedRequest const& request, PathParams const& path) {
           return single(state, request, path["id"]);
         }));
  api.on("GET", "/bookmarks", own([](FeedState& state, RecordedRequest const& request, PathParams const&,
                                     std::string const& me) { return bookmarks(state, request, me); }));
  // Registers POST with add true and DELETE with add false, both ending in changeBookmark.
  for (bool const add : {true, false}) {
    api.on(add ? "POST" : "DELETE", "/pondles/{id}/bookmark",
           own([add](FeedState& state, RecordedRequest const&, PathParams const& path, std::string const& me) {
             return changeBookmark(state, path["id"], me, add);
           }));
  }
  api.on("PUT", "/pondles/{id}/reaction",
         own([](FeedState& state, RecordedRequest const& request, PathParams const& path, std::string const& me) {
           return react(state, request, path["id"], me);
         }));
}

}  // namespace

// Locks world.mutex itself, so the caller must not hold it. Returns the id of the new pondle.
std::string postPondle(World& world, std::string const& authorId, std::string const& title) {
  // Shared by the whole process and atomic, so concurrent calls get different ids; the first is
  // p-new-1.
  static std::atomic<int> serial{0};
  std::string const id = "p-new-" + std::to_string(++serial);
  {
    std::lock_guard records(world.mutex);
    auto const* author = world.profile(authorId);
    // An unknown author still gets a pondle, with the id standing in as the username.
    json person = author != nullptr ? *author : json{{"id", authorId}, {"username", authorId}};
    auto record = pondleRecord(id, std::move(person), title, 30, isoTime(wallNow()));
    record["zone"] = {{"slug", "pondles"}, {"name", "Pondles"}};
    world.fitDemoAudio(record);
    // Goes in at the front, so the stable sort in newestFirst keeps it ahead of a record with the
    // same creation time.
    world.pondles.insert(world.pondles.begin(), std::move(record));
  }
  // Runs after the records are unlocked. The author hears only the first event and everyone else
  // hears both, which matches the following feed leaving out one's own pondles.
  for (auto const& user : world.users()) {
    world.publish(user, {{"type", realtime::events::pondleNew}, {"pondle_public_id", id}, {"author_id", authorId}});
    if (user != authorId)
      world.publish(user, {{"type", realtime::events::pondleNewFollowing}, {"pondle_public_id", id}, {"author_id", authorId}});
  }
  return id;
}

namespace {

// About sixty pondles by several people in two zones and two bubbles, some
// with links, closed comments, heard to the end, explicit or made with AI.
void seedDemo(World& world) {
  std::lock_guard records(world.mutex);
  json const people[] = {personRecord("u-dee", "dee", "Dee Quinn"), personRecord("u-eli", "eli", "Eli Novak")};
  // Adds only people the world doesn't have yet, so existing profiles stay as they are; the
  // bubbles below follow the same rule.
  for (auto const& person : people)
    if (world.profile(person["id"]) == nullptr) world.profiles.push_back(person);
  json const bubbles[] = {
      {{"id", "b-night"}, {"public_id", "b-night"}, {"name", "Night Walks"}, {"slug", "night-walks"}},
      {{"id", "b-garden"}, {"public_id", "b-garden"}, {"name", "Garden Club"}, {"slug", "garden-club"}},
  };
  for (auto const& bubble : bubbles)
    if (world.bubble(bubble["id"]) == nullptr) world.bubbles.push_back(bubble);
  char const* const titles[] = {"Birds at dawn",      "Thoughts on the train", "Kitchen jam session",
                                "A short story",      "Wind in the pines",     "Late night piano",
                                "Market sounds",      "Reading a poem",        "Rain again",
                                "Questions for you"};
  auto const now = wallNow();
  // Copied after the demo people are in, so they are among the authors and the modulo below never
  // divides by zero.
  std::vector<json> authors(world.profiles.begin(), world.profiles.end());
  for (int i = 0; i < 56; ++i) {
    auto const& author = authors[static_cast<std::size_t>(i) % authors.size()];
    // The number rises after each run through the ten titles: i = 13 gives "A short story 2".
    std::string const title = std::string(titles[i % 10]) + " " + std::to_string(i / 10 + 1);
    // Times step back 45 minutes per record, from 45 minutes ago for i = 0 to 42 hours ago for i =
    // 55.
    auto record = pondleRecord("p-demo-" + std::to_string(i + 1), author, title, 20 + (i * 37) % 400,
                               isoTime(now - std::chrono::minutes(45 * (i + 1))));
    // Eight of the 56 go to a bubble instead of a zone. These indexes alternate between odd and
    // even, so both bubbles get some: 3 goes to Garden Club, 10 to Night Walks.
    if (i % 7 == 3) {
      record["bubble"] = {{"name", bubbles[i % 2]["name"]}, {"public_id", bubbles[i % 2]["public_id"]}};
    } else {
      record["zone"] = i % 3 == 0 ? json{{"slug", "music"}, {"name", "Music"}} : json{{"slug", "pondles"}, {"name", "Pondles"}};
    }
    if (i % 6 == 1) record["description"] = "More at https://example.org/notes/" + std::to_string(i) + " and www.example.com";
    if (i % 9 == 4) record["comments_closed"] = true;
    if (i % 8 == 2) record["listen_progress"] = {{"completed", true}, {"last_position_seconds", 20}};
    // Remainders 2 and 5 can't both hold for one index, so this never overwrites a finished
    // pondle's progress.
    if (i % 8 == 5) record["listen_progress"] = {{"completed", false}, {"last_position_seconds", 12}};
    if (i % 11 == 6) record["is_explicit"] = true;
    if (i % 13 == 7) record["is_ai"] = true;
    record["comment_count"] = (i * 5) % 7;
    // Every fourth record gets no counts, which leaves pondles without reactions to show. The rest
    // have at least 1 of each type: i = 5 gives 7 likes and 1 love.
    if (i % 4 != 0) record["reaction_counts"] = {{"like", (i * 3) % 9 + 1}, {"love", i % 4}};
    world.pondles.push_back(std::move(record));
  }
}

// A new user in people mode has a few bookmarks and two pondles of their own.
void seedUser(World& world, FeedState& state, std::string const& userId) {
  std::vector<std::string> marks;
  // These ids come from seedDemo; one that isn't in the world is left out.
  for (char const* id : {"p-demo-2", "p-demo-5", "p-demo-9"})
    if (world.pondle(id) != nullptr) marks.emplace_back(id);
  {
    std::lock_guard lock(state.mutex);
    state.marks[userId].bookmarks = std::move(marks);
  }
  auto const* me = world.profile(userId);
  json const person = me != nullptr ? *me : json{{"id", userId}, {"username", userId}};
  auto const now = wallNow();
  char const* const titles[] = {"My first pondle", "Testing my microphone"};
  // The two pondles are dated 30 and 60 hours back, and their ids carry the user's id to keep them
  // apart from other users'.
  for (int i = 0; i < 2; ++i) {
    auto record = pondleRecord("p-" + userId + "-" + std::to_string(i + 1), person, titles[i], 15 + 20 * i,
                               isoTime(now - std::chrono::hours(30 * (i + 1))));
    record["zone"] = {{"slug", "pondles"}, {"name", "Pondles"}};
    world.fitDemoAudio(record);
    world.pondles.push_back(std::move(record));
  }
}

}  // namespace

// The returned handle is the only lasting owner, so the caller must keep it for as long as the
// routes should answer. Though typed void, it still runs FeedState's destructor when released.
std::shared_ptr<void> addFeedRoutes(ApiServer& api, World& world) {
  auto state = std::make_shared<FeedState>(world);
  addRoutes(api, state);
  return state;
}

// Needs the handle from addFeedRoutes, as the cast checks nothing. Call it once per handle:
// assigning to poster while its thread is still joinable would terminate the program.
void seedDemoFeeds(std::shared_ptr<void> const& routes, std::chrono::milliseconds postEvery) {
  auto const state = std::static_pointer_cast<FeedState>(routes);
  std::weak_ptr<FeedState> weak = state;
  World& world = state->world;
  // Comes before the new-user callback is registered, so the pondles that seedUser bookmarks
  // already exist.
  seedDemo(world);
  world.onNewUser([weak, &world](std::string const& userId) {
    if (auto const held = weak.lock()) seedUser(world, *held, userId);
  });
  // Captures a raw pointer on purpose of ownership: a shared one would keep the state alive from
  // its own thread, and the destructor could then end up joining itself.
  state->poster = std::thread([raw = state.get(), postEvery] {
    // A few new pondles, then none: the demo world is calm once the user
    // has seen one arrive.
    char const* const titles[] = {"Just now by the river", "A quick hello"};
    for (int round = 0; round < static_cast<int>(std::size(titles)); ++round) {
      std::unique_lock lock(raw->stopMutex);
      // Returns true as soon as stopping is set, even when it was set before the wait, and false
      // once the interval has passed.
      if (raw->stopped.wait_for(lock, postEvery, [raw] { return raw->stopping; })) return;
      // Released before posting, so the destructor can set the flag while a pondle is being
      // published.
      lock.unlock();
      postPondle(raw->world, round % 2 == 0 ? "u-bo" : "u-dee", titles[round]);
    }
  });
}

}  // namespace talvoro::localservice
