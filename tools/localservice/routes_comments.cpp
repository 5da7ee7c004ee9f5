/*
 * Serves the comment threads of pondles from memory: paged reading, writing, deleting, reactions
 * and the address of a voice comment's audio. The constructor seeds the demo data, then registers
 * handlers that share one State, where each thread is a list of JSON records, newest first. Writes
 * change the thread, refresh the pondle's comment count under both mutexes, and publish an event
 * once the locks are released. World::mutex is taken before State::mutex wherever both are locked,
 * and new code must keep that order or two threads can deadlock. With the people option, a new
 * comment also queues a delayed answer, which a background thread posts and hands to the notice
 * callback.
 */
#include "tools/localservice/routes_comments.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "realtime/event_types.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/due_queue.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

constexpr int kDefaultCommentLimit = 20;
constexpr int kMaxCommentLimit = 50;

char const* const kReactionTypes[] = {"like", "love", "laugh"};

// Demo comments take these in rotation, so adding or removing a line shifts which text each seeded
// comment gets. The closed pondle's thread reads the first three directly, so at least three must
// remain.
char const* const kDemoLines[] = {
    "What microphone do you use outdoors?",
    "The birds at the start are wonderful.",
    "I listened to this twice on my walk today.",
    "How do you keep the wind noise down?",
    "Do you edit the recordings afterwards?",
    "This reminds me of the lake near my grandmother's house.",
    "More of these, please!",
    "Where was this recorded?",
    "A binaural one next time? https://example.org/binaural",
    "The quiet part in the middle is my favourite.",
    "I learned a lot from this, thank you.",
    "Great question, I wondered the same.",
    "Could you share your recorder settings?",
};

// A profile record as comments carry it: the keys the reader needs.
json authorRecord(json const* profile, std::string const& id) {
  // Works on a copy, so the gaps filled below never reach the shared profile. An id with no
  // profile gets a bare record with the id as its username.
  json author = profile ? *profile : json{{"id", id}, {"username", id}};
  if (!author.contains("created_at")) author["created_at"] = demoDate("2026-11-01T09:00:00Z");
  if (!author.contains("username")) author["username"] = id;
  return author;
}

// One of the demo pondles, posted a day ago.
json demoPondle(char const* id, json author, char const* title, bool closed) {
  json record = unmarked(pondleRecord(id, std::move(author), title, 48, minutesAgo(26 * 60)));
  record["comments_closed"] = closed;
  return record;
}

}  // namespace

// The state is shared by the route handlers and the answering thread. `mutex` guards the threads,
// reactions, audio names and queued answers; the pondle and profile records in `world` need
// World::mutex as well.
struct CommentRoutes::State {
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  World& world;
  Options options;
  // Number of the last comment id handed out; the first comment is c-1. Ids of deleted comments
  // are not used again.
  int made = 0;
  // Per pondle, newest first.
  std::map<std::string, std::vector<json>> threads;
  // Per comment: the user's reaction, and the media name of a voice comment.
  std::map<std::string, std::map<std::string, std::string>> reactions;
  // An entry here is what makes audioOf treat a comment as a voice comment, so it is added and
  // erased together with the comment.
  std::map<std::string, std::string> audio;
  // The demo person's answers still to come: when, the pondle, the comment answered.
  struct Answer {
    std::chrono::steady_clock::time_point due;
    std::string pondleId;
    // A copy, because the original may be deleted or moved within its thread while the answer
    // waits.
    json comment;
  };
  // Entries are added at the back under `mutex` with the same delay each time, so due times rise
  // along the queue and the front is the next one due.
  std::deque<Answer> answers;
  // Told of each new comment, with `mutex` held.
  std::function<void(std::string const& author, std::string const& pondleId, json const& comment)> commented;
  Notify notify;
  // The demo pondles: shared with every area only with people; tests see
  // them through these routes alone, so other areas' lists stay as they are.
  std::map<std::string, json> demoPondles;

  State(World& w, Options o) : world(w), options(std::move(o)) {}

  std::string nextId() { return "c-" + std::to_string(++made); }

  // The comment as `viewer` reads it; call with `mutex` held.
  json view(json comment, std::string const& viewer) {
    // Works on its own copy of the comment: the stored record keeps an empty reaction_counts, and
    // the real counts are worked out per reading from `reactions`. With two likes and one love the
    // reader gets like 2 and love 1.
    std::string const id = comment["public_id"];
    json counts = json::object();
    auto const& mine = reactions[id];
    for (auto const& [user, type] : mine) counts[type] = counts.value(type, 0.0) + 1.0;
    comment["reaction_counts"] = counts;
    // A signed-out viewer is the empty string, which matches no reacting user, so
    // my_reaction_type_name is left out for them.
    auto const own = mine.find(viewer);
    if (own != mine.end()) comment["my_reaction_type_name"] = own->second;
    return comment;
  }

  // Searches all threads, since a comment id alone doesn't tell its pondle. Call with `mutex`
  // held; the pointer goes stale as soon as that thread gains or loses a comment. `pondleId` is
  // written only on a match.
  json* find(std::string const& commentId, std::string* pondleId = nullptr) {
    for (auto& [pondle, comments] : threads) {
      for (auto& comment : comments) {
        if (comment["public_id"] == commentId) {
          if (pondleId) *pondleId = pondle;
          return &comment;
        }
      }
    }
    return nullptr;
  }

  // A new comment record; call with `mutex` held.
  json make(std::string const& pondleId, json author, std::optional<std::string> text,
            std::optional<std::string> audioName, json* parent, std::string const& createdAt) {
    // The record is returned, not stored: the caller puts it into the thread. What changes here is
    // the id counter, the audio table and the parent's reply count.
    std::string const id = nextId();
    json content = json::object();
    if (audioName) {
      // A given audio name wins over any text, which is then dropped. The seeding relies on this
      // by passing a demo line in both cases.
      content = {{"type", "audio"}, {"duration_seconds", 5}};
      audio[id] = *audioName;
    } else {
      content = {{"type", "text"}, {"text", text.value_or("")}};
    }
    json comment{{"public_id", id},
                 {"pondle_public_id", pondleId},
                 {"author", std::move(author)},
                 {"content", std::move(content)},
                 {"created_at", createdAt},
                 {"is_edited", false},
                 {"reaction_counts", json::object()},
                 {"reply_count", 0}};
    // `parent` must point at the live record, because its reply count is raised in place. The
    // answer keeps its own copy of the parent's author and opening text, so it can still show them
    // after the parent is deleted. Voice comments have no text key and get the fixed wording
    // instead.
    if (parent) {
      comment["parent_comment_public_id"] = (*parent)["public_id"];
      std::string preview = (*parent)["content"].value("text", std::string("Audio comment"));
      if (preview.size() > 80) preview.resize(80);
      comment["replied_to"] = {
          {"public_id", (*parent)["public_id"]}, {"author", (*parent)["author"]}, {"content_preview", preview}};
      (*parent)["reply_count"] = (*parent).value("reply_count", 0) + 1;
    }
    return comment;
  }

  // Runs once from the constructor, before the routes are registered. Both mutexes end up held,
  // World's first.
  void seed() {
    std::lock_guard records(world.mutex);
    // u-sam stands for all three: when that profile is missing, all three demo people are added,
    // otherwise none.
    json* sam = world.profile("u-sam");
    if (!sam) {
      for (auto const& [id, name, fullName] : {std::tuple{"u-sam", "sam", "Sam Rivera"}, std::tuple{"u-ada", "ada", "Ada Okafor"},
                                               std::tuple{"u-lin", "lin", "Lin Chen"}})
        world.profiles.push_back(personRecord(id, name, fullName, demoDate("2026-11-01T09:00:00Z")));
    }
    json const authors[] = {authorRecord(world.profile("u-sam"), "u-sam"), authorRecord(world.profile("u-ada"), "u-ada"),
                            authorRecord(world.profile("u-lin"), "u-lin")};
    demoPondles[kBusyPondle] = demoPondle(kBusyPondle, authors[1], "Ask me anything about field recording", false);
    demoPondles[kClosedPondle] = demoPondle(kClosedPondle, authors[2], "Last night's storm", true);
    // Copies go into the shared list, unless the id is already there. From then on pondleOf finds
    // the shared record first, so later count changes land there and not in demoPondles.
    if (options.people) {
      for (auto const& [id, record] : demoPondles) {
        if (!world.pondle(id)) world.pondles.push_back(record);
      }
    }
    std::lock_guard lock(mutex);
    auto& busy = threads[kBusyPondle];
    std::vector<json> oldestFirst;
    for (int n = 0; n < 120; ++n) {
      json const& author = authors[n % 3];
      // Every seventh comment answers an earlier one at half its index: number 6 answers 3, number
      // 13 answers 6. The pointer into the vector is used up inside make, before push_back can
      // move the elements.
      json* parent = n % 7 == 6 ? &oldestFirst[static_cast<std::size_t>(n / 2)] : nullptr;
      std::optional<std::string> audioName;
      // Comments 4, 14, 24 and so on are voice comments.
      if (n % 10 == 4) audioName = kDemoAudio;
      // Spaced two minutes apart: the first is 240 minutes old, the last 2 minutes.
      oldestFirst.push_back(make(kBusyPondle, author, std::string(kDemoLines[n % std::size(kDemoLines)]), audioName,
                                 parent, minutesAgo(2 * (120 - n))));
    }
    // Built oldest first so that a parent exists before its answer, then reversed into the
    // newest-first order the threads keep.
    busy.assign(oldestFirst.rbegin(), oldestFirst.rend());
    auto& quiet = threads[kClosedPondle];
    for (int n = 0; n < 3; ++n) {
      quiet.insert(quiet.begin(), make(kClosedPondle, authors[n], std::string(kDemoLines[n]),
                                       std::nullopt, nullptr, minutesAgo(600 - n)));
    }
    setCount(kBusyPondle);
    setCount(kClosedPondle);
  }

  // The pondle's record, shared or our own; call with both mutexes held.
  json* pondleOf(std::string const& pondleId) {
    // The shared record takes precedence over our own of the same id, so a count or a closed flag
    // is read and written in the record the other areas see.
    if (json* shared = world.pondle(pondleId)) return shared;
    auto const own = demoPondles.find(pondleId);
    return own == demoPondles.end() ? nullptr : &own->second;
  }

  // Keeps the pondle's comment count; call with both mutexes held.
  void setCount(std::string const& pondleId) {
    // The count is always taken from the thread's size rather than stepped up or down, so it can't
    // drift. A pondle that isn't found is skipped.
    if (json* pondle = pondleOf(pondleId)) (*pondle)["comment_count"] = threads[pondleId].size();
  }

  // Demo comments on every pondle of the world that counts more than its
  // thread holds; call with both mutexes held.
  void fillThreads();

  Reply list(RecordedRequest const& request, std::string const& pondleId);
  Reply create(RecordedRequest const& request, std::string const& pondleId);
  Reply one(RecordedRequest const& request, std::string const& commentId);
  Reply remove(RecordedRequest const& request, std::string const& commentId);
  Reply react(RecordedRequest const& request, std::string const& commentId);
  Reply audioOf(std::string const& commentId);
  void runAnswers();
};

Reply CommentRoutes::State::list(RecordedRequest const& request, std::string const& pondleId) {
  std::string const viewer = world.caller(request).value_or("");
  {
    // Both mutexes are needed just for this check, as pondleOf reads the world's records. The
    // paging below touches only the threads and locks `mutex` alone.
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    if (!pondleOf(pondleId)) return Reply::error(404, "NOT_FOUND", "Pondle not found");
  }
  auto const asked = numberParam(request, "limit", kDefaultCommentLimit);
  if (!asked) return invalid("limit must be a number");
  // Out-of-range limits are pulled in rather than refused: 0 becomes 1 and 200 becomes 50.
  auto const limit = std::clamp<std::int64_t>(*asked, 1, kMaxCommentLimit);
  std::lock_guard lock(mutex);
  auto const& comments = threads[pondleId];
  std::size_t start = 0;
  // The cursor is the id of the last comment on the previous page, and this page starts just after
  // it. Since it names a comment and not a position, new comments arriving at the front neither
  // repeat nor skip items. If that comment has been deleted the place is lost, and the caller gets
  // a 400.
  if (auto const cursor = request.param("cursor")) {
    auto const at = std::find_if(comments.begin(), comments.end(),
                                 [&](json const& c) { return c["public_id"] == *cursor; });
    if (at == comments.end()) return Reply::error(400, "INVALID_CURSOR", "That page is no longer available");
    start = static_cast<std::size_t>(at - comments.begin()) + 1;
  }
  json items = json::array();
  // With 120 comments and a limit of 50, the pages cover indexes 0 to 49, 50 to 99 and 100 to 119;
  // the last has has_more false and no next_cursor.
  std::size_t const end = std::min(comments.size(), start + static_cast<std::size_t>(limit));
  for (std::size_t i = start; i < end; ++i) items.push_back(view(comments[i], viewer));
  bool const more = end < comments.size();
  json data{{"items", items}, {"has_more", more}};
  if (more && !items.empty()) data["next_cursor"] = items.back()["public_id"];
  return okReply(std::move(data));
}

Reply CommentRoutes::State::create(RecordedRequest const& request, std::string const& pondleId) {
  auto const me = world.caller(request);
  if (!me) return signInFirst();
  auto const body = jsonBody(request);
  if (!body) return invalid("The body must be a JSON object");
  auto const text = textField(*body, "text_content");
  auto const audioId = textField(*body, "audio_file_id");
  auto const parentId = textField(*body, "parent_comment_id");
  // True when both are present or both are missing, so exactly one of them gets through.
  if (text.has_value() == audioId.has_value()) return invalid("Send either text_content or audio_file_id");
  if (text && blank(*text)) return invalid("A comment can't be empty");
  if (audioId && audioId->empty()) return invalid("audio_file_id is empty");
  json comment;
  {
    // The checks and the insertion happen under one hold of the locks, so the pondle can't be
    // closed or the parent deleted in between.
    std::lock_guard records(world.mutex);
    json const author = authorRecord(world.profile(*me), *me);
    std::lock_guard lock(mutex);
    json* pondle = pondleOf(pondleId);
    if (!pondle) return Reply::error(404, "NOT_FOUND", "Pondle not found");
    if (pondle->value("comments_closed", false)) {
      return Reply::error(403, "COMMENTS_CLOSED", "Comments are closed on this pondle");
    }
    json* parent = nullptr;
    if (parentId) {
      std::string parentPondle;
      parent = find(*parentId, &parentPondle);
      // A parent from another pondle is answered like a missing one, which keeps each answer in
      // the same thread as its parent.
      if (!parent || parentPondle != pondleId) return Reply::error(404, "NOT_FOUND", "The comment you answer is gone");
    }
    comment = make(pondleId, author, text, audioId, parent, isoTime());
    // Inserting moves the thread's elements, so `parent` must not be used from here on.
    threads[pondleId].insert(threads[pondleId].begin(), comment);
    setCount(pondleId);
    // Set only with the people option; it queues the demo answer while `mutex` is still held.
    if (commented) commented(*me, pondleId, comment);
  }
  // Published after both locks are released, so the locks aren't held while the event goes out.
  world.publishToAll({{"type", realtime::events::commentNew}, {"pondle_public_id", pondleId}, {"comment_id", comment["public_id"]}});
  return okReply(comment);
}

Reply CommentRoutes::State::one(RecordedRequest const& request, std::string const& commentId) {
  std::string const viewer = world.caller(request).value_or("");
  std::lock_guard lock(mutex);
  json* comment = find(commentId);
  if (!comment) return Reply::error(404, "NOT_FOUND", "Comment not found");
  return okReply(view(*comment, viewer));
}

Reply CommentRoutes::State::remove(RecordedRequest const& request, std::string const& commentId) {
  auto const me = world.caller(request);
  if (!me) return signInFirst();
  std::string pondleId;
  {
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    json* comment = find(commentId, &pondleId);
    if (!comment) return Reply::error(404, "NOT_FOUND", "Comment not found");
    // Four kinds of user may delete: the comment's author, the pondle's author, the owner of the
    // pondle's bubble and that bubble's managers. The bubble checks apply only when the pondle
    // carries a bubble object whose id the world knows.
    bool allowed = (*comment)["author"].value("id", std::string()) == *me;
    if (json const* pondle = pondleOf(pondleId)) {
      allowed = allowed || (*pondle)["author"].value("id", std::string()) == *me;
      if (pondle->contains("bubble") && (*pondle)["bubble"].is_object()) {
        std::string const bubbleId = (*pondle)["bubble"].value("id", std::string());
        if (json const* bubble = world.bubble(bubbleId)) {
          allowed = allowed || bubble->value("owner_id", std::string()) == *me;
          if (bubble->contains("manager_ids") && (*bubble)["manager_ids"].is_array()) {
            for (auto const& manager : (*bubble)["manager_ids"]) allowed = allowed || manager == *me;
          }
        }
      }
    }
    if (!allowed) return Reply::error(403, "FORBIDDEN", "You can't delete this comment");
    // The comment, its reactions and its audio name go together, so nothing is left in the side
    // tables under an id that no longer exists.
    auto& comments = threads[pondleId];
    std::erase_if(comments, [&](json const& c) { return c["public_id"] == commentId; });
    reactions.erase(commentId);
    audio.erase(commentId);
    setCount(pondleId);
  }
  world.publishToAll({{"type", realtime::events::commentDelete}, {"pondle_public_id", pondleId}, {"comment_id", commentId}});
  return okReply({{"deleted", true}});
}

Reply CommentRoutes::State::react(RecordedRequest const& request, std::string const& commentId) {
  auto const me = world.caller(request);
  if (!me) return signInFirst();
  // A body that isn't a JSON object is read as an empty one, so it is reported as a missing
  // reaction_type.
  auto const asked = textField(jsonBody(request).value_or(json::object()), "reaction_type");
  if (!asked) return invalid("reaction_type is required");
  std::string const& type = *asked;
  if (std::none_of(std::begin(kReactionTypes), std::end(kReactionTypes), [&](char const* t) { return type == t; })) {
    return Reply::error(400, "VALIDATION_ERROR", "Unknown reaction type");
  }
  std::lock_guard lock(mutex);
  if (!find(commentId)) return Reply::error(404, "NOT_FOUND", "Comment not found");
  auto& mine = reactions[commentId];
  auto const own = mine.find(*me);
  // Sending the same reaction again takes it back, while a different one replaces it, so a user
  // has at most one per comment. Sending like, like, love gives added, removed, added.
  if (own != mine.end() && own->second == type) {
    mine.erase(own);
    return okReply({{"action", "removed"}});
  }
  mine[*me] = type;
  return okReply({{"action", "added"}, {"reaction_type", type}});
}

Reply CommentRoutes::State::audioOf(std::string const& commentId) {
  std::lock_guard lock(mutex);
  if (!find(commentId)) return Reply::error(404, "NOT_FOUND", "Comment not found");
  auto const name = audio.find(commentId);
  if (name == audio.end()) return Reply::error(404, "NOT_FOUND", "This comment has no audio");
  // With no media address configured, voice comments exist but can't be played, which is told as a
  // 409 and not a 404.
  if (options.mediaUrl.empty()) return Reply::error(409, "AUDIO_NOT_READY", "The audio is still processing");
  // The name is appended as it is, with no separator added, so mediaUrl has to end where the name
  // begins.
  return okReply({{"signedUrl", options.mediaUrl + name->second}, {"variant", "original"}});
}

void CommentRoutes::State::runAnswers() {
  std::unique_lock lock(mutex);
  // waitForFront is given the held lock and waits on `wake`; the loop ends when it returns false.
  while (waitForFront(lock, wake, answers, stopping, [](Answer const& answer) { return answer.due; })) {
    Answer next = std::move(answers.front());
    answers.pop_front();
    // Must be released first: the block below takes World::mutex and then `mutex`, and keeping it
    // here would reverse the order the routes use.
    lock.unlock();
    json reply;
    json pondleRecord;
    std::string const userId = next.comment["author"].value("id", std::string());
    {
      std::lock_guard records(world.mutex);
      json const author = authorRecord(world.profile("u-sam"), "u-sam");
      std::lock_guard again(mutex);
      json const* pondle = pondleOf(next.pondleId);
      // The pondle and the comment are looked up afresh, because either may have changed during
      // the delay. If the pondle is gone or closed, or the comment was deleted, `reply` stays null
      // and nothing is posted or announced.
      bool const open = pondle && !pondle->value("comments_closed", false);
      json* parent = find(next.comment["public_id"]);
      if (open && parent) {
        pondleRecord = *pondle;
        reply = make(next.pondleId, author, "Thanks, that made my day!", std::nullopt, parent, isoTime());
        threads[next.pondleId].insert(threads[next.pondleId].begin(), reply);
        setCount(next.pondleId);
      }
    }
    if (!reply.is_null()) {
      world.publishToAll({{"type", realtime::events::commentNew}, {"pondle_public_id", next.pondleId}, {"comment_id", reply["public_id"]}});
      // Filed in the user's notifications, which announces it on their channel.
      Notify notice;
      {
        std::lock_guard again(mutex);
        // The callback is copied under the lock and called without it, so it may take locks of its
        // own without holding up the routes.
        notice = notify;
      }
      if (notice) {
        notice(userId, {{"type", "comment_reply"},
                        {"actors", json::array({reply["author"]})},
                        {"target", {{"type", "comment"}, {"id", reply["public_id"]}}},
                        {"target_entities", {{"comment", reply}, {"pondle", pondleRecord}}},
                        {"updated_at", reply["created_at"]}});
      }
    }
    // The loop condition expects the lock to be held again.
    lock.lock();
  }
}

void CommentRoutes::State::fillThreads() {
  json const authors[] = {authorRecord(world.profile("u-sam"), "u-sam"), authorRecord(world.profile("u-ada"), "u-ada"),
                          authorRecord(world.profile("u-lin"), "u-lin")};
  // Runs on across pondles so that their threads don't all open alike: if the first takes five
  // lines, the next starts with the sixth.
  int line = 0;
  for (auto const& pondle : world.pondles) {
    if (!pondle.is_object() || !pondle.contains("public_id") || !pondle["public_id"].is_string()) continue;
    std::string const id = pondle["public_id"].get<std::string>();
    // A missing or non-integer count is taken as 0, so such a pondle gets no demo comments.
    auto const counted = pondle.contains("comment_count") && pondle["comment_count"].is_number_integer()
                             ? pondle["comment_count"].get<std::int64_t>()
                             : 0;
    auto& thread = threads[id];
    // Newest first, a few minutes apart, the newest three minutes ago.
    for (auto n = static_cast<std::int64_t>(thread.size()); n < counted; ++n) {
      auto const& author = authors[static_cast<std::size_t>(line) % std::size(authors)];
      thread.push_back(make(id, author, std::string(kDemoLines[static_cast<std::size_t>(line) % std::size(kDemoLines)]),
                            std::nullopt, nullptr, minutesAgo(3 + 4 * static_cast<int>(n))));
      ++line;
    }
    // Also corrects a record that counted fewer comments than its thread holds.
    setCount(id);
  }
}

// Can be called again without harm to the threads: once filled, each count equals its thread's
// size and nothing more is added.
void CommentRoutes::fillDemoThreads() {
  std::lock_guard records(state->world.mutex);
  std::lock_guard lock(state->mutex);
  state->fillThreads();
}

void CommentRoutes::addDemoComment(std::string const& pondleId, json const& comment) {
  std::lock_guard lock(state->mutex);
  // A comment without a string id, or with an id already present in some thread, is silently
  // dropped.
  if (!comment.contains("public_id") || !comment["public_id"].is_string() ||
      state->find(comment["public_id"].get<std::string>()) != nullptr)
    return;
  auto& thread = state->threads[pondleId];
  std::string const when = comment.value("created_at", "");
  // Finds the first comment that is not newer and inserts before it, which keeps the thread newest
  // first; on equal times the new one goes in front. Times are compared as text, so they need to
  // share one format. A comment without a time goes behind all that have one.
  auto const later = std::find_if(thread.begin(), thread.end(),
                                  [&](json const& c) { return c.value("created_at", "") <= when; });
  thread.insert(later, comment);
  state->setCount(pondleId);
}

CommentRoutes::CommentRoutes(ApiServer& api, World& world, Options options)
    : state(std::make_shared<State>(world, std::move(options))) {
  state->seed();
  using Answer = Reply (State::*)(RecordedRequest const&, std::string const&);
  for (auto const& [method, pattern, answer] : std::initializer_list<std::tuple<char const*, char const*, Answer>>{
           {"GET", "/pondles/{id}/comments", &State::list},
           {"POST", "/pondles/{id}/comments", &State::create},
           {"GET", "/comments/{id}", &State::one},
           {"DELETE", "/comments/{id}", &State::remove},
           {"PUT", "/comments/{id}/reaction", &State::react}}) {
    // Each handler holds its own share of the state, so the state lives as long as the handlers
    // do, even after this object is gone. It refers to the World without owning it, so the World
    // must outlive them too.
    api.on(method, pattern, [s = state, answer = answer](RecordedRequest const& request, PathParams const& path) {
      return ((*s).*answer)(request, path["id"]);
    });
  }
  api.on("GET", "/comments/{id}/audio",
         [s = state](RecordedRequest const&, PathParams const& path) { return s->audioOf(path["id"]); });
  if (state->options.people) {
    // The demo person answers every comment but their own.
    state->commented = [s = state.get()](std::string const& author, std::string const& pondleId, json const& comment) {
      // Without this check a comment written as u-sam would be answered by u-sam.
      if (author == "u-sam") return;
      s->answers.push_back({std::chrono::steady_clock::now() + s->options.answerDelay, pondleId, comment});
      s->wake.notify_all();
    };
    // The thread is started only with the people option; otherwise `answerer` stays unjoinable and
    // the destructor skips the join.
    answerer = std::thread([s = state] { s->runAnswers(); });
  }
}

void CommentRoutes::onNotice(Notify notify) {
  // The answering thread reads `notify` under the same mutex, so the callback can be replaced
  // while it runs.
  std::lock_guard lock(state->mutex);
  state->notify = std::move(notify);
}

CommentRoutes::~CommentRoutes() {
  {
    std::lock_guard lock(state->mutex);
    // Set under the mutex so that the answering thread can't check the flag, miss the change and
    // then sleep through the wake-up that follows. The lock is dropped before the join, since that
    // thread needs it to finish.
    state->stopping = true;
  }
  state->wake.notify_all();
  if (answerer.joinable()) answerer.join();
}

}  // namespace talvoro::localservice
