/*
 * Plays a small cast of demo people in two standing hangouts and in those that users start. The
 * constructor sets up profiles, hangouts and room places; after that `step` does whatever the
 * clock says is due, called by the worker of `start` or directly. People act through the same
 * hangout routes with their own ids, and the lounge's stage is read back from the route's state
 * reply rather than remembered. New hangouts arrive through a hook that may run on another thread,
 * so the visits have a lock of their own, while the rest of the schedule belongs to whichever one
 * thread steps.
 */
#include "tools/localservice/hangout_demo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "tools/localservice/records.h"
#include "tools/localservice/room_host.h"
#include "tools/localservice/routes_games.h"
#include "tools/localservice/routes_hangouts.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

namespace {

using nlohmann::json;

// Samples in a second; the gaps between spoken lines are counted in samples.
constexpr std::size_t kSampleRate = 48000;

struct Person {
  char const* id;
  char const* username;
  char const* fullName;
};

// The constructor adds a profile for each of these where none exists. Whoever is not listed counts
// as a user: their presence turns the lounge's voices on, and their joining the garden brings a
// table.
constexpr Person kCast[] = {
    {"u-ann", "ann", "Ann Lee"},       {"u-bo", "bo", "Bo Park"},       {"u-cy", "cy", "Cy Moreno"},
    {"u-dee", "dee", "Dee Quinn"},     {"u-eli", "eli", "Eli Novak"},   {"n-sam", "sam", "Sam Rivera"},
};

struct Line {
  char const* who;
  char const* text;
};

constexpr Line kChat[] = {
    {"u-bo", "Love this topic!"},
    {"u-cy", "The tram bells near my place are my favourite."},
    {"u-ann", "Raise your hand if you want to share one."},
    {"u-bo", "Rain on the bus window, every time."},
    {"u-bo", "Hello from the back row!"},
};

bool isDemoPerson(std::string const& id) {
  for (auto const& person : kCast)
    if (id == person.id) return true;
  return false;
}

// Falls back from the full name to the username to the id. It locks the world itself, which is why
// the constructor lets its own lock go before anyone enters.
std::string nameOf(World& world, std::string const& id) {
  std::lock_guard lock(world.mutex);
  if (auto* profile = world.profile(id)) return profile->value("full_name", profile->value("username", id));
  return id;
}

}  // namespace

HangoutDemo::HangoutDemo(World& world, HangoutRoutes& hangouts, RoomHost& rooms, Talk talk, Clock clock,
                         GameRoutes* games)
    : world(world), hangouts(hangouts), rooms(rooms), clock(std::move(clock)), games(games), talk(std::move(talk)) {
  // `this->` is needed, as the parameter of the same name has been moved from. With missing and
  // empty voices gone, a name found in `talk` means there is something to play.
  std::erase_if(this->talk, [](auto const& said) { return !said.second || said.second->empty(); });
  {
    std::lock_guard lock(world.mutex);
    for (auto const& person : kCast)
      if (!world.profile(person.id))
        world.profiles.push_back(personRecord(person.id, person.username, person.fullName, demoDate("2026-06-01T09:00:00Z")));
  }
  hangouts.add(kLounge, kHost);
  hangouts.describe(kLounge, "Sounds of the city",
                    "Ann and Cy talk about the sounds they love. Raise your hand to share yours.");
  hangouts.add(kGarden, kGardenHost);
  hangouts.describe(kGarden, "Quiet garden", "A calm room to listen in.");
  // Each person takes a place as one joining would: a token, then the room.
  // Their voices come on once someone listens.
  auto const enter = [&](char const* hangout, char const* who) {
    // The token comes first, as it does for a visitor; the null voice keeps the person silent
    // until `voiceLounge` gives them one.
    hangouts.token(who, hangout);
    rooms.addVoicePeer(hangout, who, nameOf(world, who), nullptr);
  };
  enter(kLounge, kHost);
  enter(kLounge, kHandRaiser);
  enter(kLounge, kCoHost);
  // Cy is approved at once and can talk from the start, while Bo stays in the audience until his
  // hand is answered.
  hangouts.answer(kHost, "POST", kLounge, "approve", {{"target_profile_id", kCoHost}});
  enter(kGarden, kGardenHost);
  enter(kGarden, "u-eli");

  // The hook holds the shared visits and a copy of the clock, not `this`, so a call already
  // running stays valid while the demo is destroyed.
  hangouts.onCreated([visits = visits, clock = this->clock](std::string const& id, std::string const&) {
    std::lock_guard guard(visits->mutex);
    visits->due.emplace_back(id, clock() + kVisitorAfter);
  });
}

// The hook goes first, so later hangouts queue no visits. `stopping` is set under the mutex so the
// worker can't miss it between its test and its wait. The join then waits for a step in progress;
// without `start` there is no thread to join.
HangoutDemo::~HangoutDemo() {
  hangouts.onCreated({});
  {
    std::lock_guard guard(mutex);
    stopping = true;
  }
  wake.notify_all();
  if (worker.joinable()) worker.join();
}

void HangoutDemo::start() {
  worker = std::thread([this] {
    std::unique_lock guard(mutex);
    while (!stopping) {
      // The lock is let go during the step so the destructor can set `stopping` meanwhile. The 250
      // ms are counted from the end of a step, and a stop cuts them short.
      guard.unlock();
      step();
      guard.lock();
      wake.wait_for(guard, std::chrono::milliseconds(250), [this] { return stopping; });
    }
  });
}

// An unreadable index counts as an empty one and gives an empty talk.
HangoutDemo::Talk HangoutDemo::loadTalk(std::string const& indexPath) {
  std::vector<std::pair<std::string, Voice>> lines;
  std::istringstream index(readFileBytes(indexPath).value_or(std::string{}));
  auto const folder = std::filesystem::path(indexPath).parent_path();
  for (std::string row; std::getline(index, row);) {
    // Only the first space divides the row, so a file name may hold spaces. Rows without one are
    // skipped silently.
    auto const space = row.find(' ');
    if (space == std::string::npos) continue;
    auto voice = loadVoice((folder / row.substr(space + 1)).string());
    if (voice->empty()) {
      std::fprintf(stderr, "localservice: the lounge's line %s is unreadable\n", row.substr(space + 1).c_str());
      continue;
    }
    lines.emplace_back(row.substr(0, space), std::move(voice));
  }
  // The gap is 48000 * 4 / 5 = 38400 samples, 0.8 seconds, and the pause 144000, three seconds.
  return takeTurns(lines, kSampleRate * 4 / 5, kSampleRate * 3);
}

// With lines of 100, 50 and 30 samples, a gap of 10 and a pause of 20, the length is 2 * 10 + 20 +
// 180 = 220. The lines start at 0, 110 and 170, and the last ends at 200, leaving the pause.
HangoutDemo::Talk HangoutDemo::takeTurns(std::vector<std::pair<std::string, Voice>> const& lines, std::size_t gap,
                                         std::size_t pause) {
  // Without this, `size() - 1` would wrap round for an empty list.
  if (lines.empty()) return {};
  std::size_t length = gap * (lines.size() - 1) + pause;
  for (auto const& [who, line] : lines) length += line ? line->size() : 0;
  std::map<std::string, std::vector<std::int16_t>> voices;
  std::size_t at = 0;
  for (auto const& [who, line] : lines) {
    if (!line) {
      // The length counts this gap too, so a missing line still takes it.
      at += gap;
      continue;
    }
    auto& voice = voices[who];
    // Fills a new speaker's voice with zeros, which are silence; for a speaker met before it
    // changes nothing.
    voice.resize(length);
    std::copy(line->begin(), line->end(), voice.begin() + static_cast<std::ptrdiff_t>(at));
    at += line->size() + gap;
  }
  Talk out;
  for (auto& [who, voice] : voices) out[who] = std::make_shared<std::vector<std::int16_t> const>(std::move(voice));
  return out;
}

// Samples are stored low byte first: bytes 0x34 0x12 give 0x1234. The unsigned casts keep a low
// byte of 0x80 or more from spreading its sign into the high one. An odd last byte is dropped. The
// result is never null, only empty.
HangoutDemo::Voice HangoutDemo::loadVoice(std::string const& path) {
  std::string const bytes = readFileBytes(path).value_or(std::string{});
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                           (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
  return std::make_shared<std::vector<std::int16_t> const>(std::move(samples));
}

void HangoutDemo::chat(std::string const& hangout, std::string const& who, std::string const& text) {
  hangouts.answer(who, "POST", hangout, "chat", {{"content", text}});
}

void HangoutDemo::step() {
  auto const now = clock();
  if (!begun) {
    // The schedule counts from the first step, not from construction.
    begun = true;
    nextChat = now + kFirstChat;
    nextHand = now + kFirstHand;
  }
  // A JSON error ends this step only: the parts after it wait for the next one, and the worker
  // goes on.
  try {
    if (now >= nextChat) {
      // The lines go round in order: after the fifth, the count 5 % 5 gives the first again.
      auto const& line = kChat[chatLine++ % std::size(kChat)];
      chat(kLounge, line.who, line.text);
      // Counted from now, so a late step doesn't bring a burst of overdue lines.
      nextChat = now + kChatEvery;
    }
    moderateLounge(now);
    voiceLounge();
    welcomeVisitors(now);
    hostGardenTable(now);
  } catch (json::exception const& e) {
    std::fprintf(stderr, "localservice: hangout demo step failed: %s\n", e.what());
  }
}

void HangoutDemo::moderateLounge(std::chrono::steady_clock::time_point now) {
  // Parsing without exceptions turns a bad body into a value that is no object, and the step
  // leaves the hands as they were.
  auto const state = json::parse(hangouts.answer(kHost, "GET", kLounge, "state", json::object()).body, nullptr, false);
  if (!state.is_object() || !state.contains("data")) return;
  bool raiserUp = false;
  bool raiserSpeaks = false;
  // Rebuilt from each reply: a hand still up keeps the time it was first seen, and one taken down
  // is forgotten, so raising it again starts a new wait.
  std::map<std::string, std::chrono::steady_clock::time_point> stillUp;
  for (auto const& row : state["data"].value("participants", json::array())) {
    std::string const who = row.value("profile", json::object()).value("id", "");
    bool const speaker = row.value("is_speaker", false);
    bool const raised = row.value("hand_state", "") == "raised";
    if (who == kHandRaiser) {
      raiserUp = raised;
      raiserSpeaks = speaker;
    }
    if (!raised || who == kHost) continue;
    auto const seen = raisedSince.find(who);
    stillUp[who] = seen != raisedSince.end() ? seen->second : now;
  }
  raisedSince = std::move(stillUp);
  // The host brings each raised hand to the stage a few seconds after it went up.
  for (auto it = raisedSince.begin(); it != raisedSince.end();) {
    if (now - it->second < kToStageAfter) {
      ++it;
      continue;
    }
    hangouts.answer(kHost, "POST", kLounge, "approve", {{"target_profile_id", it->first}});
    // The reply was read before this approval, so Bo's new place is noted by hand and his stage
    // time starts in this step.
    if (it->first == kHandRaiser) raiserSpeaks = true;
    it = raisedSince.erase(it);
  }
  // Bo speaks a while, goes back to the audience, and later raises a hand again.
  if (raiserSpeaks && !raiserOnStage) raiserOnStageSince = now;
  raiserOnStage = raiserSpeaks;
  // Bo goes back after 40 seconds on stage, and his next hand is due 90 seconds after that.
  if (raiserOnStage && now - raiserOnStageSince >= kBackAfter) {
    hangouts.answer(kHost, "POST", kLounge, "demote", {{"target_profile_id", kHandRaiser}});
    raiserOnStage = false;
    nextHand = now + kHandEvery;
  } else if (!raiserOnStage && !raiserUp && now >= nextHand) {
    hangouts.answer(kHandRaiser, "POST", kLounge, "hand", {{"state", "raised"}});
    // Noted at once, so the four seconds run from the raising and not from the next step that sees
    // it.
    raisedSince[kHandRaiser] = now;
    nextHand = now + kHandEvery;
  }
}

// Works out who should be talking now, then changes only the differences from `talking`.
void HangoutDemo::voiceLounge() {
  // The speakers talk while someone listens, each only while on the stage;
  // an empty room costs nothing.
  std::set<std::string> due;
  auto const present = rooms.present(kLounge);
  if (std::any_of(present.begin(), present.end(), [](std::string const& who) { return !isDemoPerson(who); })) {
    auto const state = json::parse(hangouts.answer(kHost, "GET", kLounge, "state", json::object()).body, nullptr, false);
    if (state.is_object() && state.contains("data"))
      for (auto const& row : state["data"].value("participants", json::array())) {
        std::string const who = row.value("profile", json::object()).value("id", "");
        // The check on `talk` also makes the `at` below sure to find a voice.
        if (row.value("is_speaker", false) && talk.count(who) != 0) due.insert(who);
      }
  }
  for (auto it = talking.begin(); it != talking.end();) {
    if (due.count(*it) != 0) {
      ++it;
      continue;
    }
    rooms.setVoice(*it, nullptr);
    it = talking.erase(it);
  }
  // One who comes on takes up the talk where the others are.
  std::string along = talking.empty() ? std::string() : *talking.begin();
  for (auto const& who : due) {
    // One already talking is left alone, so their voice isn't started afresh.
    if (!talking.insert(who).second) continue;
    rooms.setVoice(who, talk.at(who), along);
    // When nobody was talking, the first to start becomes the one the others join, which keeps the
    // turns in step.
    if (along.empty()) along = who;
  }
}

void HangoutDemo::hostGardenTable(std::chrono::steady_clock::time_point now) {
  if (!games) return;
  // A user joins once: a rejoin finds them among the members already.
  for (auto const& who : hangouts.membersOf(kGarden))
    if (!isDemoPerson(who) && gardenGuests.insert(who).second) gardenTablesDue.push_back(now + kGardenTableAfter);
  // Due times are removed even if a table is still open, so those guests get no later one. Two due
  // in the same step share a single table.
  auto const dueNow = std::erase_if(gardenTablesDue, [&](auto const& due) { return due <= now; });
  if (dueNow == 0) return;
  // Those who came while her table is open see that one.
  auto const status = gardenTable.empty() ? std::string() : games->statusOf(gardenTable);
  if (status == "lobby" || status == "active") return;
  gardenTable = games->open(kGardenHost, "cards", {{"type", "hangout"}, {"hangout_id", kGarden}}, 0, false);
}

void HangoutDemo::welcomeVisitors(std::chrono::steady_clock::time_point now) {
  // Due hangouts are taken out under the lock and visited after it is released, so the hook never
  // waits on the calls below, nor they on it.
  std::vector<std::string> due;
  {
    std::lock_guard guard(visits->mutex);
    std::erase_if(visits->due, [&](auto const& visit) {
      if (visit.second > now) return false;
      due.push_back(visit.first);
      return true;
    });
  }
  for (auto const& hangout : due) {
    // Closed since, or Sam is banned from it: no visit.
    if (hangouts.token(kVisitor, hangout).status != 200) continue;
    rooms.addVoicePeer(hangout, kVisitor, nameOf(world, kVisitor), nullptr);
    chat(hangout, kVisitor, "Hello! Mind if I join you?");
    // Only the lounge's hands are answered by the demo; here it is left to the hangout's own
    // people.
    hangouts.answer(kVisitor, "POST", hangout, "hand", {{"state", "raised"}});
  }
}

}  // namespace talvoro::localservice
