// A room host that floods the room: what the room holds stays within its
// limits, a queue it cannot follow drops changes but never the end, and
// leaving does not wait for what was not told yet.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/liveroom/liveroom.h"
#include "platform/liveroom/loopback.h"

namespace talvoro::liveroom {
namespace {

using namespace std::chrono_literals;

std::string const kFloodRoom = "loopback://flood";

// What reached the delegate; while held, every call waits until released.
struct Told : RoomDelegate {
  // Calls into the delegate come on another thread than the test's, so this guards everything
  // below. The checks read the records without it, once drain() or the leave has returned.
  std::mutex lock;
  // Serves two kinds of waiter, held calls waiting for open and holdsOne() waiting for a held
  // call. That is why both sides notify all: waking just one could wake the wrong kind.
  std::condition_variable opened;
  bool open = true;
  // Only grows, and release() does not lower it. A second hold on the same object needs it set
  // back to 0 first, or holdsOne() returns at once on the strength of the earlier call.
  int waiting = 0;  // calls that found the delegate held
  int connects = 0;
  int metadata = 0;
  std::vector<int> ends;
  std::vector<std::vector<std::string>> speakers;

  void hold() {
    std::lock_guard guard(lock);
    open = false;
  }
  void release() {
    {
      // The flag changes under the lock, so a call that has just found it false cannot miss the
      // notification before it goes to sleep.
      std::lock_guard guard(lock);
      open = true;
    }
    opened.notify_all();
  }
  // Waits until a call is held; false when none came in time.
  bool holdsOne() {
    std::unique_lock guard(lock);
    return opened.wait_for(guard, 10s, [&] { return waiting > 0; });
  }
  // Every handler passes through here first. The lock is returned still held, so the handler makes
  // its record under it; a held call counts itself before it sleeps, which is what holdsOne()
  // looks for.
  std::unique_lock<std::mutex> enter() {
    std::unique_lock guard(lock);
    if (!open) {
      ++waiting;
      opened.notify_all();
    }
    opened.wait(guard, [&] { return open; });
    return guard;
  }
  void onParticipantConnected(ParticipantConnectedEvent const&) override {
    auto guard = enter();
    ++connects;
  }
  void onParticipantMetadataChanged(ParticipantMetadataChangedEvent const&) override {
    auto guard = enter();
    ++metadata;
  }
  void onActiveSpeakersChanged(ActiveSpeakersChangedEvent const& e) override {
    auto guard = enter();
    std::vector<std::string> names;
    for (auto const& who : e.speakers) names.push_back(who->identity());
    speakers.push_back(std::move(names));
  }
  void onDisconnected(DisconnectedEvent const& e) override {
    auto guard = enter();
    ends.push_back(e.reason);
  }
};

// Whether the text is whole UTF-8: no character cut short at its end.
bool endsBetweenCharacters(std::string const& text) {
  // Steps back over the trailing continuation bytes (10xxxxxx), then compares their number with
  // what the lead byte calls for. "a\xC3\xA9" gives 1 against 1 and passes; "a\xC3" gives 0
  // against 1 and fails. Only the last character is looked at.
  std::size_t at = text.size();
  std::size_t continuation = 0;
  while (at > 0 && (static_cast<unsigned char>(text[at - 1]) & 0xC0) == 0x80) {
    --at;
    ++continuation;
  }
  // Nothing but continuation bytes has no lead byte and fails; empty text passes.
  if (at == 0) return continuation == 0;
  auto const lead = static_cast<unsigned char>(text[at - 1]);
  std::size_t const expected = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  return continuation == expected;
}

// Bytes the room holds of what the host said about people.
std::size_t heldBytes(Room const& room) {
  // The room hands out weak pointers, so someone who has gone meanwhile is skipped.
  std::size_t bytes = 0;
  for (auto const& weak : room.remoteParticipants())
    if (auto who = weak.lock()) {
      bytes += who->identity().size() + who->name().size() + who->metadata().size();
      for (auto const& publication : who->trackPublications()) bytes += publication->sid().size() + publication->name().size();
    }
  return bytes;
}

class RoomLimitsTest : public ::testing::Test {
 protected:
  // Loopback's state is static and outlives a test, so it is cleared on both sides of each one.
  void SetUp() override { Loopback::reset(); }
  void TearDown() override {
    setLogCallback(nullptr);
    Loopback::reset();
  }
  // As a fixture member it outlives every Room declared in a test body.
  Told told;
};

TEST_F(RoomLimitsTest, FloodsAreHeldWithinTheLimits) {
  // The leading "a" puts each two-byte character at an odd offset: 1 + 2 * 30,000 = 60,001 bytes,
  // where whole prefixes have odd lengths and an even limit splits a character.
  std::string const bigName = "a" + [] {
    std::string text;
    for (int i = 0; i < 30'000; ++i) text += "\xC3\xA9";  // é: the cut falls inside one unless it minds them
    return text;
  }();
  std::string const bigMetadata = R"({"handRaised":true,"pad":")" + std::string(60'000, 'x') + R"("})";
  struct Flood {
    char const* name;
    std::function<void()> flood;
    std::function<void(Room&)> check;
  };
  // The limits act differently: a long name is cut, oversized metadata is refused while its owner
  // stays, and an oversized identity keeps the participant out altogether.
  Flood const floods[] = {
      {"joins beyond the participants' limit",
       [] {
         for (std::size_t i = 0; i < limits::kParticipants + 50; ++i)
           Loopback::addParticipant(kFloodRoom, "p" + std::to_string(i), "P");
       },
       [&](Room& room) {
         EXPECT_EQ(room.remoteParticipants().size(), limits::kParticipants);
         EXPECT_EQ(told.connects, static_cast<int>(limits::kParticipants));
         Loopback::remove(kFloodRoom, "p0");
         Loopback::addParticipant(kFloodRoom, "late", "Late");
         // The removal and the late arrival come after the loop's own drain, so they need another.
         Loopback::drain();
         EXPECT_EQ(room.remoteParticipants().back().lock()->identity(), "late") << "a place that frees is taken again";
       }},
      {"60 KB names",
       [&] {
         for (int i = 0; i < 20; ++i) Loopback::addParticipant(kFloodRoom, "n" + std::to_string(i), bigName);
       },
       [&](Room& room) {
         // A failed ASSERT leaves only this lambda, but that is enough to keep the index below off
         // an empty list.
         ASSERT_EQ(room.remoteParticipants().size(), 20u);
         auto const name = room.remoteParticipants()[0].lock()->name();
         EXPECT_LE(name.size(), limits::kNameBytes);
         // A UTF-8 character has at most four bytes, so backing off to a boundary costs three at
         // most.
         EXPECT_GE(name.size(), limits::kNameBytes - 3);
         EXPECT_EQ(bigName.rfind(name, 0), 0u) << "the name is cut, not changed";
         EXPECT_TRUE(endsBetweenCharacters(name));
       }},
      {"60 KB metadata, on arrival and after",
       [&] {
         Loopback::addParticipant(kFloodRoom, "m", "M", bigMetadata);
         Loopback::addParticipant(kFloodRoom, "k", "K", "{}");
         for (int i = 0; i < 50; ++i) Loopback::setMetadata(kFloodRoom, "k", bigMetadata);
       },
       [&](Room& room) {
         ASSERT_EQ(room.remoteParticipants().size(), 2u);
         EXPECT_EQ(room.remoteParticipants()[0].lock()->metadata().size(), 0u);
         EXPECT_EQ(room.remoteParticipants()[1].lock()->metadata(), "{}") << "refused metadata keeps the earlier";
         EXPECT_EQ(told.metadata, 0);
       }},
      {"a 60 KB identity", [] { Loopback::addParticipant(kFloodRoom, std::string(60'000, 'i'), "I"); },
       [&](Room& room) { EXPECT_TRUE(room.remoteParticipants().empty()); }},
      {"tracks beyond the tracks' limit",
       [] {
         Loopback::addParticipant(kFloodRoom, "t", "T");
         for (std::size_t i = 0; i < limits::kTracks + 40; ++i) Loopback::publishMic(kFloodRoom, "t");
       },
       [&](Room& room) {
         ASSERT_EQ(room.remoteParticipants().size(), 1u);
         EXPECT_EQ(room.remoteParticipants()[0].lock()->trackPublications().size(), limits::kTracks);
       }},
      {"a speakers flood while the delegate is busy",
       [&] {
         Loopback::addParticipant(kFloodRoom, "s1", "S1");
         Loopback::addParticipant(kFloodRoom, "s2", "S2");
         // The arrivals must be told before the hold, or holdsOne() could be satisfied by one of
         // them instead of the speakers call.
         Loopback::drain();
         told.hold();
         Loopback::setActiveSpeakers(kFloodRoom, {"s1"});
         ASSERT_TRUE(told.holdsOne());
         for (int i = 0; i < 5000; ++i) Loopback::setActiveSpeakers(kFloodRoom, {i % 2 ? "s1" : "s2", "me"});
         Loopback::setActiveSpeakers(kFloodRoom, {"s2", "s1"});
         told.release();
       },
       [&](Room&) {
         ASSERT_FALSE(told.speakers.empty());
         // 5,002 lists are sent. The one in hand and the newest make two, and the bound leaves
         // room for one more.
         EXPECT_LE(told.speakers.size(), 3u) << "lists nobody heard yet give way to the newest";
         EXPECT_EQ(told.speakers.back(), (std::vector<std::string>{"s2", "s1"}));
       }},
  };
  for (auto const& flood : floods) {
    SCOPED_TRACE(flood.name);
    Loopback::reset();
    // The delegate is shared by all floods, so its tallies start over here, when the previous Room
    // is already gone.
    told.connects = told.metadata = told.waiting = 0;
    told.speakers.clear();
    Room room;
    room.setDelegate(&told);
    ASSERT_TRUE(room.connect(kFloodRoom, "me", {}));
    flood.flood();
    Loopback::drain();
    flood.check(room);
    EXPECT_LE(heldBytes(room), limits::kParticipants * (limits::kIdentityBytes + limits::kNameBytes +
                                                        limits::kMetadataBytes));
    room.setDelegate(nullptr);
  }
}

TEST_F(RoomLimitsTest, AQueueTheDelegateCannotFollowDropsChangesButNeverTheEnd) {
  Room room;
  room.setDelegate(&told);
  ASSERT_TRUE(room.connect(kFloodRoom, "me", {}));
  Loopback::addParticipant(kFloodRoom, "k", "K");
  Loopback::drain();
  told.hold();
  Loopback::setMetadata(kFloodRoom, "k", "{}");
  // The first change must have left the queue before the flood starts; otherwise it would take up
  // one of the places counted below.
  ASSERT_TRUE(told.holdsOne());
  for (std::size_t i = 0; i < limits::kQueuedEvents + 500; ++i)
    Loopback::setMetadata(kFloodRoom, "k", "{\"n\":" + std::to_string(i) + "}");
  // Sent when the queue is already full, so the end has to get through where changes are dropped.
  Loopback::serverDisconnect(kFloodRoom, reason::roomDeleted);
  told.release();
  Loopback::drain();
  EXPECT_EQ(told.metadata, static_cast<int>(limits::kQueuedEvents) + 1) << "the one in hand and a full queue";
  EXPECT_EQ(told.ends, (std::vector<int>{reason::roomDeleted}));
  room.setDelegate(nullptr);
}

TEST_F(RoomLimitsTest, LeavingDropsWhatWasNotToldYet) {
  // The delegate is held in the first arrival while thousands queue behind
  // it; it is let go once the leave has dropped them (or after a while,
  // when nothing is dropped).
  std::promise<std::string> dropped;
  setLogCallback([&](int, std::string const&, std::string const& message) {
    // Other log lines are passed over. A promise takes one value only, so a second matching line
    // would throw.
    if (message.starts_with("left with")) dropped.set_value(message);
  });
  auto droppedLine = dropped.get_future();
  Room room;
  room.setDelegate(&told);
  ASSERT_TRUE(room.connect(kFloodRoom, "me", {}));
  told.hold();
  Loopback::addParticipant(kFloodRoom, "first", "First");
  ASSERT_TRUE(told.holdsOne());
  for (int i = 0; i < 5000; ++i) Loopback::addParticipant(kFloodRoom, "p" + std::to_string(i), "P");
  // Leaving runs on its own thread because the delegate is still held: the end must pass enter()
  // too, and a direct call could block before release() is reached.
  auto leaving = std::async(std::launch::async, [&] { room.disconnect(); });
  bool const logged = droppedLine.wait_for(10s) == std::future_status::ready;
  told.release();
  leaving.get();

  EXPECT_TRUE(logged);
  // Without a value, get() would wait on a promise that may never be kept.
  if (logged) {
    EXPECT_EQ(droppedLine.get(), "left with 5000 events not told");
  }
  EXPECT_EQ(told.connects, 1) << "only the arrival in hand when the leave came";
  // The end is still told although the queued arrivals were dropped, and it is there as soon as
  // the leave returns, with no drain.
  EXPECT_EQ(told.ends, (std::vector<int>{reason::clientInitiated}));
  EXPECT_TRUE(room.remoteParticipants().empty());
  room.setDelegate(nullptr);
}

}  // namespace
}  // namespace talvoro::liveroom
