// The live hangouts a person trying the program finds. In "demo-lounge"
// Ann and Cy talk on the stage in turns (spoken lines made at build time)
// while someone listens, before Bo; Bo raises a hand now and then and says
// his line while on the stage, someone chats about once a minute, and Ann
// brings every raised hand to the stage a few seconds later and Bo back to
// the audience after a while. In "demo-garden" Dee hosts a quiet room with
// Eli listening, and opens a card table there a minute after a user first
// joins it (none while one of hers is still open). A hangout a user starts
// gets a visitor, Sam, about ten seconds later, who says hello in its chat
// and raises a hand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace talvoro::localservice {

class GameRoutes;
class HangoutRoutes;
class RoomHost;
class World;

class HangoutDemo {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Voice = std::shared_ptr<std::vector<std::int16_t> const>;
  // What each speaker of the lounge says while on its stage, by identity:
  // voices of one length, said in step, so that the lines take turns.
  using Talk = std::map<std::string, Voice>;

  static constexpr char const* kLounge = "demo-lounge";
  static constexpr char const* kGarden = "demo-garden";
  static constexpr char const* kHost = "u-ann";
  static constexpr char const* kHandRaiser = "u-bo";
  static constexpr char const* kVisitor = "n-sam";
  static constexpr char const* kGardenHost = "u-dee";
  static constexpr char const* kCoHost = "u-cy";

  static constexpr auto kFirstChat = std::chrono::seconds(15);
  static constexpr auto kChatEvery = std::chrono::seconds(60);
  static constexpr auto kFirstHand = std::chrono::seconds(25);
  static constexpr auto kHandEvery = std::chrono::seconds(90);
  static constexpr auto kToStageAfter = std::chrono::seconds(4);
  static constexpr auto kBackAfter = std::chrono::seconds(40);
  static constexpr auto kVisitorAfter = std::chrono::seconds(10);
  static constexpr auto kGardenTableAfter = std::chrono::seconds(60);

  // Opens the two hangouts and brings their people into the rooms; `talk`
  // is what the lounge's speakers say (mono, 48 kHz), none silent. Without
  // `games` the garden's host opens no table.
  HangoutDemo(World& world, HangoutRoutes& hangouts, RoomHost& rooms, Talk talk, Clock clock,
              GameRoutes* games = nullptr);
  // Stops the thread; nothing happens after this.
  ~HangoutDemo();
  HangoutDemo(HangoutDemo const&) = delete;
  HangoutDemo& operator=(HangoutDemo const&) = delete;

  // Steps every 250 ms on a thread of its own.
  void start();
  // Does what is due by the clock's time; the first step starts the
  // schedule. One thread at a time.
  void step();

  // A raw file of 16-bit mono samples at 48 kHz; empty when unreadable.
  static Voice loadVoice(std::string const& path);
  // The lounge's talk from an index of lines, one a line: the speaker's
  // identity, a space and the line's raw file beside the index, in the order
  // they are said. Lines that cannot be read are left out.
  static Talk loadTalk(std::string const& indexPath);
  // Lays the lines out in turns: each speaker's voice holds its own lines
  // where they fall and silence elsewhere, `gap` samples between lines and
  // `pause` after the last, so every voice is the same length.
  static Talk takeTurns(std::vector<std::pair<std::string, Voice>> const& lines, std::size_t gap, std::size_t pause);

 private:
  void chat(std::string const& hangout, std::string const& who, std::string const& text);
  void welcomeVisitors(std::chrono::steady_clock::time_point now);
  void moderateLounge(std::chrono::steady_clock::time_point now);
  void hostGardenTable(std::chrono::steady_clock::time_point now);
  void voiceLounge();

  World& world;
  HangoutRoutes& hangouts;
  RoomHost& rooms;
  Clock clock;
  GameRoutes* games;
  Talk talk;

  bool begun = false;
  std::chrono::steady_clock::time_point nextChat{};
  std::chrono::steady_clock::time_point nextHand{};
  std::size_t chatLine = 0;
  std::map<std::string, std::chrono::steady_clock::time_point> raisedSince;  // lounge hands seen up
  std::chrono::steady_clock::time_point raiserOnStageSince{};
  bool raiserOnStage = false;
  std::set<std::string> talking;  // the lounge's speakers whose voices are on

  // The garden's users seen joining, when each one's table is due, and the
  // last table its host opened.
  std::set<std::string> gardenGuests;
  std::vector<std::chrono::steady_clock::time_point> gardenTablesDue;
  std::string gardenTable;

  // The visits due: hangouts users started and when Sam comes. Shared with
  // the registry's hook, which may run while this goes.
  struct Visits {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> due;
  };
  std::shared_ptr<Visits> visits = std::make_shared<Visits>();

  std::mutex mutex;  // guards `stopping`
  std::condition_variable wake;
  bool stopping = false;
  std::thread worker;
};

}  // namespace talvoro::localservice
