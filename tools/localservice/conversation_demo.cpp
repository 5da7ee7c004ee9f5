// People mode's demo people in conversations: each new user's demo set,
// the answers to what the user writes, the opening lines in a new user's
// group, the group invitation, and the thread that does what is due.
#include "tools/localservice/conversation_state.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "realtime/event_types.h"
#include "tools/localservice/records.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

// Callers pick a line by a running number modulo the array's size, so their counters can grow
// without a limit: number 12 gives entry 2 of the ten. Entries can be added or removed, as the
// divisor comes from std::size.
constexpr char const* kChatter[] = {
    "Morning! Did you hear the new episode?",
    "I recorded a bit of the river walk, listen later",
    "Running late, save me a seat",
    "That made my day, thank you",
    "Are we still on for Thursday?",
    "Sure, see you at eight",
    "Ha, classic",
    "Can you send me the link again?",
    "Just got home, what did I miss?",
    "Let's pick the next book on Sunday",
};

// The minutes count back from the present, so a larger number is an older time. A seeded exchange
// therefore goes from large numbers to small ones.
std::string ago(std::chrono::minutes minutes) { return isoTime(wallNow() - minutes); }


// A one-pixel picture for the demo groups' photos.
constexpr char kDemoPhoto[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00"
    "\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\x64\x60\xf8\x5f\x0f\x00\x02\x87\x01\x80"
    "\xeb\x47\xba\x92\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

}  // namespace

// A demo person's answer in a direct conversation, every third a voice
// message when there is demo audio.
void ConversationRoutes::State::answer(std::int64_t conversationId, std::string const& from) {
  // Filled by file() under the locks and published after the block has released both.
  Events events;
  {
    // The world's mutex comes first, then this state's, as in talk() and inviteToBrunch(). Taking
    // them the other way round in one place could deadlock two threads.
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    // Time passes between queueing an answer and giving it, so the conversation may be gone or the
    // person may have left. Nothing is filed then, and the count below doesn't move.
    Conversation* c = find(conversationId);
    if (!c || !c->member(from)) return;
    // Counted per conversation from 1. Answers 1 and 2 are the texts at kChatter 1 and 2; answer 3
    // is a voice message, with two clips the one at index 1 (3 % 2). Without demo audio, answer 3
    // is the text at index 3.
    int const n = ++answered[conversationId];
    if (n % 3 == 0 && !world.demoAudio.empty()) {
      auto const& audio = world.demoAudio[static_cast<std::size_t>(n) % world.demoAudio.size()];
      file(*c, from, {{"type", "audio"}, {"duration_seconds", audio.seconds}}, std::nullopt, audio.name, isoTime(),
           nullptr, events);
    } else {
      file(*c, from, {{"type", "text"}, {"text", kChatter[static_cast<std::size_t>(n) % std::size(kChatter)]}},
           std::nullopt, "", isoTime(), nullptr, events);
    }
  }
  publish(events);
}

// Who answers the user in a group whose demo people talk: Ana and Ben by
// turns; none in any other group.
std::optional<std::string> ConversationRoutes::State::groupAnswerer(Conversation const& c) {
  bool const talking = std::any_of(talkingGroups.begin(), talkingGroups.end(),
                                   [&](Talk const& t) { return t.groupId == c.id; });
  if (!talking) return std::nullopt;
  char const* const pair[] = {"c-ana", "c-ben"};
  // The turn counter advances on a failed try too, so a missing partner is passed over. With the
  // counter at 0 and c-ana gone, the first try rejects her, the second returns c-ben, and the
  // counter stands at 2. With both gone the result is empty.
  for (int tries = 0; tries < 2; ++tries) {
    std::string const who = pair[groupTurns[c.id]++ % 2];
    if (c.member(who)) return who;
  }
  return std::nullopt;
}

// Says one opening line. The turn picks both speaker and text: turn 0 is c-ana with kChatter 0,
// turn 1 is c-ben with kChatter 1. step() hands out the turns in rising order.
void ConversationRoutes::State::talk(std::int64_t groupId, int turn) {
  Events events;
  {
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    Conversation* c = find(groupId);
    if (!c) return;
    std::string const from = turn % 2 ? "c-ben" : "c-ana";
    if (!c->member(from)) return;
    file(*c, from, {{"type", "text"}, {"text", kChatter[static_cast<std::size_t>(turn) % std::size(kChatter)]}},
         std::nullopt, "", isoTime(), nullptr, events);
  }
  publish(events);
}

// Does what is due; returns when the next thing is.
std::chrono::steady_clock::time_point ConversationRoutes::State::step() {
  // One reading of the clock serves the whole pass, so all the queues are judged against the same
  // moment.
  auto const at = now();
  std::vector<std::int64_t> groups;
  std::function<void(std::int64_t)> tell;
  std::vector<Invite> invitesDue;
  std::vector<Answer> answersDue;
  std::vector<std::pair<std::int64_t, int>> linesDue;
  // The longest sleep when nothing is queued; the checks below can only bring it nearer.
  auto next = at + std::chrono::hours(1);
  {
    std::lock_guard lock(mutex);
    // Until a demoGroup callback is set, new groups stay in newGroups and are handed over by a
    // later pass. The exchange empties the list, so a group is told once.
    if (demoGroup) {
      groups = std::exchange(newGroups, {});
      tell = demoGroup;
    }
    // Stops at the first entry that isn't due, so the queue has to be in order of due time: an
    // early entry behind a later one would wait for it.
    while (!invites.empty() && invites.front().due <= at) {
      invitesDue.push_back(invites.front());
      invites.pop_front();
    }
    while (!answers.empty() && answers.front().due <= at) {
      answersDue.push_back(answers.front());
      answers.pop_front();
    }
    for (auto& talk : talkingGroups) {
      // A group that has said all its opening lines is skipped and no longer shortens the sleep.
      if (talk.said >= options.openingLines) continue;
      if (talk.next <= at) {
        // The old value of said is the turn, so the first line is turn 0; the count goes up here,
        // under the lock, before the line is filed.
        linesDue.emplace_back(talk.groupId, talk.said++);
        // Counted from this pass and not from the missed due time, so a late pass says one line
        // and doesn't catch up with a burst.
        talk.next = at + options.groupEvery;
      }
      if (talk.said < options.openingLines) next = std::min(next, talk.next);
    }
    if (!invites.empty()) next = std::min(next, invites.front().due);
    if (!answers.empty()) next = std::min(next, answers.front().due);
  }
  // The work runs on local copies after the mutex is released, because answer(), talk() and
  // inviteToBrunch() lock it themselves, after the world's mutex.
  for (auto id : groups) tell(id);
  for (auto const& invite : invitesDue) inviteToBrunch(invite.userId);
  for (auto const& due : answersDue) answer(due.conversationId, due.from);
  for (auto const& [id, turn] : linesDue) talk(id, turn);
  return next;
}

// The thread's loop: do what is due, then sleep until the time step() returned, or until there is
// new work or a stop.
void ConversationRoutes::State::run() {
  std::unique_lock lock(mutex);
  while (!stopping) {
    // Cleared before step() and under the lock. Work flagged while step() runs then makes the wait
    // below return at once; clearing it after step() would lose that signal.
    workAdded = false;
    lock.unlock();
    auto const next = step();
    lock.lock();
    wake.wait_until(lock, next, [this] { return stopping || workAdded; });
  }
}

// Makes a new group on each call. The user is put in invited and not among the members, so the
// message's events go to demo people alone, and the user hears just of the invitation.
void ConversationRoutes::State::inviteToBrunch(std::string const& userId) {
  Events events;
  {
    std::lock_guard records(world.mutex);
    std::lock_guard lock(mutex);
    auto const id = make("group", "Sunday brunch", {"c-rosa", "c-sol", "c-tom"}, std::nullopt, isoTime());
    Conversation& c = conversations[id];
    file(c, "c-rosa", {{"type", "text"}, {"text", "Pancakes this Sunday?"}}, std::nullopt, "", isoTime(), nullptr, events);
    c.invited[userId] = "c-rosa";
    events.emplace_back(userId, json{{"type", realtime::events::conversationInvitations}});
  }
  publish(events);
}

// Takes no lock itself but changes the conversations and the queues step() reads, so call it with
// both mutexes held.
void ConversationRoutes::State::seed(std::string const& userId) {
  using std::chrono::minutes;
  Events ignored;  // a seed tells no one: it is there before the user looks
  auto addDirect = [&](char const* who, minutes since) {
    return make("direct", "", {userId, who}, std::nullopt, ago(since));
  };
  // Returns the filed message, whose id a later reply can name as its parent.
  auto say = [&](std::int64_t id, std::string const& from, std::string const& text, minutes at,
                 std::optional<std::int64_t> parent = std::nullopt) {
    return file(conversations[id], from, {{"type", "text"}, {"text", text}}, parent, "", ago(at), nullptr, ignored);
  };
  // Without demo audio a text takes the clip's place, so the number of messages stays the same.
  auto voice = [&](std::int64_t id, std::string const& from, minutes at, std::size_t which) {
    if (world.demoAudio.empty()) return say(id, from, "(a voice message)", at);
    auto const& a = world.demoAudio[which % world.demoAudio.size()];
    return file(conversations[id], from, {{"type", "audio"}, {"duration_seconds", a.seconds}}, std::nullopt, a.name,
                ago(at), nullptr, ignored);
  };
  // Moves the user's read mark to the newest message filed so far; what others send afterwards
  // counts as unread.
  auto readAll = [&](std::int64_t id) {
    auto& c = conversations[id];
    if (!c.messages.empty()) c.lastRead[userId] = c.messages.back().value("id", std::int64_t{0});
  };

  // Ana answers every direct message; this one has unread messages, a voice
  // message and a reply.
  auto const ana = addDirect("c-ana", minutes(600));
  auto const hello = say(ana, "c-ana", "Hi! Welcome aboard", minutes(120));
  say(ana, userId, "Thanks, glad to be here", minutes(110), hello.value("id", std::int64_t{0}));
  readAll(ana);
  // Filed after the read mark, this and the next message give the user an unread count of 2.
  voice(ana, "c-ana", minutes(9), 0);
  say(ana, "c-ana", "Send me a voice message when you can", minutes(8));

  // The long group: 500 messages over two days, a system line, replies, and
  // a member the demo has blocked. Ana and Ben talk in it.
  auto const club = make("group", "Book club", {"c-cleo", userId, "c-ana", "c-ben", "c-dev"}, std::nullopt, ago(minutes(3000)));
  conversations[club].blockedSenders.insert("c-dev");
  // The system line plus the 499 messages of the loop make the 500. Its text is in the system part
  // and not in the content, where list previews look for text.
  file(conversations[club], "c-cleo", {{"type", "system"}}, std::nullopt, "", ago(minutes(2990)),
       json{{"actor_id", "c-cleo"}, {"target_ids", json::array({userId})}, {"text", "Cleo Baptiste added you."}, {"type", "members_added"}},
       ignored);
  char const* speakers[] = {"c-ana", "c-ben", "c-cleo", "c-dev", userId.c_str()};
  std::int64_t previous = 0;
  // The speakers go round by i % 5, the user at 4, 9 and so on. Times run from 2980 minutes ago at
  // i = 0 to 490 at i = 498. The user's own lines move their read mark, the last at i = 494, so
  // the four lines after it are unread.
  for (int i = 0; i < 499; ++i) {
    std::string const from = speakers[i % 5];
    auto const at = minutes(2980 - i * 5);
    json m;
    // Voice messages fall at i = 5, 42, 79 and so on; replies at i = 3, 14, 25 answer the line
    // just before. A voice message is never a reply.
    if (i % 37 == 5) m = voice(club, from, at, static_cast<std::size_t>(i));
    else m = say(club, from, kChatter[static_cast<std::size_t>(i) % std::size(kChatter)], at,
                 i % 11 == 3 && previous ? std::optional<std::int64_t>(previous) : std::nullopt);
    previous = m.value("id", std::int64_t{0});
    if (i == 480) readAll(club);
  }
  // No opening line is said yet, and the first is due one interval from now.
  talkingGroups.push_back({club, 0, now() + options.groupEvery});
  newGroups.push_back(club);
  poke();

  // Muted, blocked and empty ones.
  auto const ben = addDirect("c-ben", minutes(5000));
  say(ben, "c-ben", "Call you tomorrow", minutes(1500));
  conversations[ben].mutedUntil[userId] = "always";
  auto const gus = addDirect("c-gus", minutes(9000));
  say(gus, "c-gus", "Old news", minutes(8000));
  readAll(gus);
  conversations[gus].messagingBlocked = true;
  // Has no messages, so its list row shows the empty last message.
  make("group", "Weekend plans", {userId, "c-eve", "c-finn"}, std::nullopt, ago(minutes(30)));
  auto const walks = make("group", "River walks", {"c-hana", userId, "c-ivo"}, std::nullopt, ago(minutes(7000)));
  say(walks, "c-hana", "Muted until next week", minutes(6000));
  conversations[walks].mutedUntil[userId] = isoTime(wallNow() + std::chrono::hours(24 * 7));
  readAll(walks);

  // Everyone else: a short exchange each, some unread, back over weeks.
  for (std::size_t i = 3; i < std::size(convo::kCast); ++i) {
    if (std::string_view(convo::kCast[i].id) == "c-gus") continue;  // has the blocked one
    auto const id = addDirect(convo::kCast[i].id, minutes(20000));
    // Person 3 wrote 1800 minutes ago, person 4 2400. The first line is five minutes older than
    // the second, hence the plus.
    auto const at = minutes(static_cast<int>(i) * 600);
    say(id, convo::kCast[i].id, kChatter[i % std::size(kChatter)], at + minutes(5));
    if (i % 3 == 0) voice(id, convo::kCast[i].id, at, i);
    else say(id, userId, kChatter[(i + 4) % std::size(kChatter)], at);
    // Where the user wrote last, file() has already marked all as read. An index divisible by both
    // 3 and 4, such as 12, ends on the other person's voice message and keeps two unread.
    if (i % 4 != 0) readAll(id);
  }
  for (int g = 0; g < 3; ++g) {
    char const* names[] = {"Choir", "Climbing crew", "Podcast club"};
    // The cast must have at least 17 entries: g = 2 reaches index 16. The person from 10 + g owns
    // the group, the one from 14 + g speaks.
    auto const id = make("group", names[g], {convo::kCast[10 + g].id, userId, convo::kCast[14 + g].id}, std::nullopt, ago(minutes(40000)));
    say(id, convo::kCast[14 + g].id, kChatter[static_cast<std::size_t>(g)], minutes(30000 + g * 100));
    readAll(id);
  }

  // An invitation waiting for the user's answer.
  auto const invite = make("group", "Night owls", {"c-eve", "c-finn"}, std::nullopt, ago(minutes(60)));
  say(invite, "c-eve", "Who's up?", minutes(50));
  conversations[invite].invited[userId] = "c-eve";

  // A group the user owns: admins, members, an invitation, a photo on show
  // and one of the user's own waiting for review.
  auto const garden = make("group", "Garden club", {userId, "c-jade", "c-kai", "c-lena"}, std::nullopt, ago(minutes(4000)));
  Conversation& g = conversations[garden];
  // make() keeps the order of the list, so index 1 is c-jade; the user at index 0 is the owner.
  g.members[1].role = "admin";
  g.invited["c-milo"] = userId;
  say(garden, "c-kai", "The tomatoes are in", minutes(200));
  readAll(garden);
  if (options.images != nullptr) {
    // The length is given because the picture holds zero bytes, at which a plain C string would
    // end; the minus one leaves out the literal's terminator.
    std::string const bytes(kDemoPhoto, sizeof kDemoPhoto - 1);
    options.images->put("groups/" + std::to_string(garden) + "-demo", bytes, "image/png");
    options.images->put("groups/" + std::to_string(garden) + "-demo-pending", bytes, "image/png");
    g.photo = json{{"description", "Sunflowers by the shed"}, {"public_id", "gp-demo"}, {"status", "active"},
                   {"url", options.images->url() + "groups/" + std::to_string(garden) + "-demo"}};
    // Filed under the user's id, so detail() shows it to this user and not to the other members.
    g.pendingPhotos[userId] = json{{"public_id", "gp-demo-pending"}, {"status", "pending"},
                                   {"url", options.images->url() + "groups/" + std::to_string(garden) + "-demo-pending"}};
    g.pendingSince[userId] = now();
  }
  // One where only admins add people, and one run from outside the app.
  auto const quiet = make("group", "Quiet readers", {"c-nora", userId, "c-omar"}, std::nullopt, ago(minutes(9000)));
  conversations[quiet].membersCanAdd = false;
  say(quiet, "c-nora", "Chapter four by Friday", minutes(900));
  readAll(quiet);
  auto const hall = make("group", "Town hall", {"c-quin", userId, "c-rosa"}, std::nullopt, ago(minutes(12000)));
  conversations[hall].managed = true;
  say(hall, "c-quin", "Agenda is posted", minutes(1200));
  readAll(hall);
  // People who must follow the user first, and one who blocked everyone.
  followFirst.insert("c-uma");
  blockingEveryone.insert("c-vic");
  // Makes the profile now, as neither of the two needs to be in a conversation for the user to
  // find them.
  person("c-uma");
  person("c-vic");
  if (options.people) {
    invites.push_back({now() + options.inviteAfter, userId});
    poke();
  }
}

}  // namespace talvoro::localservice
