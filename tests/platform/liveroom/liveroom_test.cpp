/*
 * Runs rooms, streams and audio sources against Loopback, an in-process room host that the tests
 * script through static calls. Events reach a room's delegate on the room's own event thread, so a
 * test causes something on the host, calls Loopback::drain(), and then looks at what its delegate
 * noted down. Audio goes another way: frames pushed on the host, or captured by another room's
 * source, are taken from an AudioStream with read or pull. The host's state outlives a single
 * Room, which is why it is reset between tests and between table cases.
 */
#include "platform/liveroom/liveroom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/liveroom/loopback.h"

namespace talvoro::liveroom {
namespace {

using namespace std::chrono_literals;

std::string const kAddress = "loopback://layer";

// Fills a frame with one repeated value, so its first sample is enough to tell which frame
// arrived. It has 480 samples for each channel, 10 ms at 48 kHz: a stereo frame holds 960 values,
// a mono one 480.
AudioFrame frameOf(std::int16_t value, int channels = 2) {
  return AudioFrame(std::vector<std::int16_t>(480 * channels, value), 48000, channels, 480);
}

// Remembers the remote tracks the room subscribed to.
struct Subscriptions : RoomDelegate {
  // Held by the callbacks while they append. The tests read the vectors without it, and only after
  // a drain.
  std::mutex lock;
  std::vector<std::shared_ptr<Track>> tracks;
  std::vector<std::string> muted;  // "<identity> <0|1>"
  void onTrackSubscribed(TrackSubscribedEvent const& e) override {
    std::lock_guard guard(lock);
    tracks.push_back(e.track);
  }
  void onTrackMuted(TrackMutedEvent const& e) override { note(e, true); }
  void onTrackUnmuted(TrackUnmutedEvent const& e) override { note(e, false); }
  // Serves both mute events, so the unmuted event has to stay convertible to the muted one. The
  // order of the entries is the order in which the events came.
  void note(TrackMutedEvent const& e, bool value) {
    std::lock_guard guard(lock);
    muted.push_back(e.participant->identity() + (value ? " 1" : " 0"));
  }
};

// The delegate is a member of the fixture, so it outlives a Room that is local to a test body, and
// the room's pointer to it stays valid until the room is gone.
class LiveroomTest : public ::testing::Test {
 protected:
  void SetUp() override { Loopback::reset(); }
  void TearDown() override { Loopback::reset(); }

  // Joins the room as "me" beside Ana, who publishes her microphone, and
  // reads her track; none when it was not subscribed.
  std::shared_ptr<AudioStream> streamOfAna(Room& room) {
    // The order matters: Ana's track is there before the join and the delegate is set before
    // connect, so the subscription that the join brings is noted. A failed connect also gives
    // null.
    Loopback::addParticipant(kAddress, "ana", "Ana");
    Loopback::publishMic(kAddress, "ana");
    room.setDelegate(&seen);
    if (!room.connect(kAddress, "me", {})) return nullptr;
    Loopback::drain();
    // Exactly one is asked for, so a track announced twice fails the caller just as a missing one
    // does.
    return seen.tracks.size() == 1 ? AudioStream::fromTrack(seen.tracks[0], {}) : nullptr;
  }
  Subscriptions seen;
};

TEST_F(LiveroomTest, RemoteStreamKeepsTheNewestTenFramesAndEndsWithItsTrack) {
  Room room;
  auto stream = streamOfAna(room);
  ASSERT_NE(stream, nullptr);

  // Twelve frames before anyone reads: the two oldest go. A mono frame is
  // read as stereo.
  for (std::int16_t i = 1; i <= 12; ++i) Loopback::pushAudio(kAddress, "ana", frameOf(i, i == 12 ? 1 : 2));
  // Ending the track before the first read lets the loop below finish: read hands out the frames
  // still queued and returns false only after them. Of 12 pushed, 10 are kept, so 1 and 2 are gone
  // and dropped() is 2.
  Loopback::endTrack(kAddress, "ana");
  std::vector<int> values;
  AudioFrameEvent event;
  while (stream->read(event)) {
    // Holds for frame 12 as well, which was pushed with 480 mono samples and comes out as 960.
    EXPECT_EQ(event.frame.numChannels, 2);
    EXPECT_EQ(event.frame.data.size(), 960u);
    values.push_back(event.frame.data.front());
  }
  EXPECT_EQ(values, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(stream->dropped(), 2u);
  EXPECT_EQ(AudioStream::fromTrack(nullptr, {}), nullptr);
}

// A pull takes what came as floats of the stream's channels, in whole
// frames, and never waits: with nothing come, and once closed, it gives
// nothing at once.
TEST_F(LiveroomTest, APullGivesWhatCameAsFloatsOfTheStreamsChannelsAndNeverWaits) {
  struct Case {
    char const* name;
    int streamChannels;
    std::vector<AudioFrame> pushed;
    // Counted in frames, one sample for each channel, not in floats. With 700, the first block of
    // 480 fits and a second would need 960, so it stays queued.
    std::size_t capacity;
    std::vector<float> firstFrame;  // the first frame pulled
    std::size_t frames;             // frames pulled
  };
  // Sets only the leading samples and leaves the rest of the block silent. The rate is just a
  // label here: the block has 480 samples per channel whatever it says.
  auto const frame = [](std::vector<std::int16_t> first, int channels, int rate = 48000) {
    std::vector<std::int16_t> samples(480 * static_cast<std::size_t>(channels), 0);
    std::copy(first.begin(), first.end(), samples.begin());
    return AudioFrame(std::move(samples), rate, channels, 480);
  };
  // Samples are divided by 32768: 16384 gives 0.5 and -8192 gives -0.25. Dividing a 16-bit value
  // by a power of two is exact in a float, so the results can be compared with plain equality.
  Case const cases[] = {
      {"stereo as it came, scaled", 2, {frame({16384, -8192}, 2)}, 4096, {0.5f, -0.25f}, 480},
      {"mono on both sides", 2, {frame({8192}, 1)}, 4096, {0.25f, 0.25f}, 480},
      {"a stereo frame is not one of a mono stream's", 1, {frame({16384, 0}, 2)}, 4096, {}, 0},
      {"a frame of another rate is dropped", 2, {frame({16384, 16384}, 2, 24000)}, 4096, {}, 0},
      {"whole frames only: the second waits", 2, {frame({100}, 2), frame({200}, 2)}, 700, {100 / 32768.0f, 0}, 480},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp ran once for the whole test, so each case clears the host itself. It also needs a
    // fresh delegate, as tracks left from an earlier case would break the count of one.
    Loopback::reset();
    Room room;
    Subscriptions subscribed;
    Loopback::addParticipant(kAddress, "ana", "Ana");
    Loopback::publishMic(kAddress, "ana");
    room.setDelegate(&subscribed);
    ASSERT_TRUE(room.connect(kAddress, "me", {}));
    Loopback::drain();
    ASSERT_EQ(subscribed.tracks.size(), 1u);
    auto const stream = AudioStream::fromTrack(subscribed.tracks[0], {10, 48000, c.streamChannels});
    ASSERT_NE(stream, nullptr);
    // Room for 4096 stereo frames, the largest capacity used. The filler 7 matches no expected
    // sample, so a place that pull left unwritten shows up.
    std::vector<float> out(2 * 4096, 7.0f);
    EXPECT_EQ(stream->pull(out.data(), c.capacity), 0u) << "nothing came";
    for (auto const& f : c.pushed) Loopback::pushAudio(kAddress, "ana", f);
    EXPECT_EQ(stream->pull(out.data(), c.capacity), c.frames);
    if (c.frames > 0)
      EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.firstFrame.size())),
                c.firstFrame);
    // In the last case a block is still queued at this point, so closing must also discard what
    // was waiting.
    stream->close();
    EXPECT_EQ(stream->pull(out.data(), c.capacity), 0u) << "closed";
  }
}

TEST_F(LiveroomTest, CloseFromAnotherThreadEndsABlockedRead) {
  Room room;
  auto stream = streamOfAna(room);
  ASSERT_NE(stream, nullptr);
  // The lambda holds its own shared pointer, which keeps the stream alive for as long as the read
  // runs.
  auto reading = std::async(std::launch::async, [stream] {
    AudioFrameEvent event;
    return stream->read(event);
  });
  // The timeout is the wanted result: it shows that read is really waiting before close is called.
  EXPECT_EQ(reading.wait_for(50ms), std::future_status::timeout) << "read returned without a frame";
  stream->close();
  ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(reading.get());
}

// The settling helpers drain every room from the test's thread while a
// worker makes rooms: a room being made is not drained until it is whole.
// The fault (a drain reading the room's handle while it is still being
// set) shows under the thread sanitizer; elsewhere this runs the path.
TEST_F(LiveroomTest, ARoomBeingMadeIsNotDrainedFromAnotherThreadUntilWhole) {
  std::atomic<bool> done{false};
  std::thread drainer([&] {
    while (!done) Loopback::drain();
  });
  // Each round makes and destroys a room while the other thread drains, so both ends of a room's
  // life meet a drain.
  for (int i = 0; i < 200; ++i) {
    Room room;
    EXPECT_GE(Loopback::liveRooms(), 1);
  }
  done = true;
  drainer.join();
  EXPECT_EQ(Loopback::liveRooms(), 0);
}

TEST_F(LiveroomTest, TwoRoomsOnOneAddressHearEachOther) {
  Subscriptions heardByB;
  Room a;
  Room b;
  b.setDelegate(&heardByB);
  ASSERT_TRUE(a.connect(kAddress, "a", {}));
  ASSERT_TRUE(b.connect(kAddress, "b", {}));
  ASSERT_EQ(b.remoteParticipants().size(), 1u);

  auto source = std::make_shared<AudioSource>(48000, 2, 0);
  auto track = LocalAudioTrack::createLocalAudioTrack("microphone", source);
  auto me = a.localParticipant().lock();
  ASSERT_NE(me, nullptr);
  // The bitrate and the dtx flag are read back from the host further down, to show that the
  // options travel with the publication.
  TrackPublishOptions options{128000, false, false, TrackSource::microphone};
  auto published = me->publishTrack(track, options);
  ASSERT_TRUE(published.ok()) << published.error().message;
  auto publication = published.value();
  Loopback::drain();
  ASSERT_EQ(heardByB.tracks.size(), 1u);
  auto stream = AudioStream::fromTrack(heardByB.tracks[0], {});
  EXPECT_TRUE(source->captureFrame(frameOf(7), 20).ok());
  AudioFrameEvent event;
  // Needs no drain first, since read waits until the frame arrives.
  ASSERT_TRUE(stream->read(event));
  EXPECT_EQ(event.frame.data.front(), 7);

  EXPECT_TRUE(track->mute().ok());
  EXPECT_TRUE(source->captureFrame(frameOf(8), 20).ok());  // kept by the host, not relayed
  EXPECT_TRUE(track->unmute().ok());
  Loopback::drain();
  EXPECT_EQ(heardByB.muted, (std::vector<std::string>{"a 1", "a 0"}));

  auto onHost = Loopback::published(kAddress, "a");
  ASSERT_EQ(onHost.size(), 1u);
  EXPECT_EQ(onHost[0].options.audioMaxBitrate, 128000);
  EXPECT_FALSE(onHost[0].options.dtx);
  EXPECT_EQ(onHost[0].info.source, TrackSource::microphone);
  EXPECT_EQ(onHost[0].mutes, (std::vector<bool>{true, false}));
  // Both frames reached the host, the muted one included.
  EXPECT_EQ(Loopback::captured(kAddress, "a").size(), 2u);

  EXPECT_TRUE(me->unpublishTrack(publication->sid()).ok());
  // The host keeps the record of an unpublished track and marks it as no longer live, so index 0
  // still exists.
  EXPECT_FALSE(Loopback::published(kAddress, "a")[0].live);
  // Also shows that frame 8 was never relayed: a queued frame would be handed out before the end
  // of the track.
  EXPECT_FALSE(stream->read(event)) << "an unpublished track's stream ends";
}

// The error a refused call answers with, as its words.
template <typename T>
std::string refusalOf(Result<T> const& result) {
  // A call that succeeds against expectation reads as "accepted" in the failure message.
  if (result.ok()) return "accepted";
  return result.error().code + ": " + result.error().message;
}

TEST_F(LiveroomTest, RefusedCallsAnswerWithAnErrorAndLeaveNothingBehind) {
  Room room;
  ASSERT_TRUE(room.connect(kAddress, "me", {}));
  auto me = room.localParticipant().lock();
  auto source = std::make_shared<AudioSource>(48000, 2, 0);
  auto track = LocalAudioTrack::createLocalAudioTrack("microphone", source);
  std::string const refused = "room: the room host refused the call";

  // Fails one call only: the same track is published successfully a few lines on.
  Loopback::failNext(Loopback::Op::publish);
  EXPECT_EQ(refusalOf(me->publishTrack(track, {})), refused);
  EXPECT_TRUE(Loopback::published(kAddress, "me").empty());
  EXPECT_EQ(refusalOf(me->publishTrack(nullptr, {})), "room: no track to publish");
  auto published = me->publishTrack(track, {});
  ASSERT_TRUE(published.ok());
  auto publication = published.value();

  Loopback::failNext(Loopback::Op::mute);
  EXPECT_EQ(refusalOf(track->mute()), refused);
  EXPECT_FALSE(track->muted());

  Loopback::failNext(Loopback::Op::captureFrame);
  EXPECT_EQ(refusalOf(source->captureFrame(frameOf(1), 20)), refused);
  EXPECT_EQ(refusalOf(source->captureFrame(frameOf(1, 1), 20)), "room: the frame does not match the audio source")
      << "a mono frame on a stereo source";
  EXPECT_TRUE(source->captureFrame(frameOf(1), 20).ok());
  // Three captures were tried, and only the accepted one is on the host.
  EXPECT_EQ(Loopback::captured(kAddress, "me").size(), 1u);

  Loopback::failNext(Loopback::Op::unpublish);
  EXPECT_EQ(refusalOf(me->unpublishTrack(publication->sid())), refused);
  // A refused unpublish leaves the publication in place on the room's side too.
  EXPECT_EQ(me->trackPublications().size(), 1u);
  EXPECT_EQ(refusalOf(me->unpublishTrack("TR_none")), "room: no such track");
}

TEST_F(LiveroomTest, ConnectPolicyAndTheSameIdentityTwice) {
  Room refused;
  Loopback::setPolicy(kAddress, Loopback::Policy::refuse);
  EXPECT_FALSE(refused.connect(kAddress, "me", {}));
  Loopback::setPolicy(kAddress, Loopback::Policy::hold);
  Room held;
  // Under the hold policy connect blocks until the policy changes, so it has to run on another
  // thread.
  auto connecting = std::async(std::launch::async, [&] { return held.connect(kAddress, "me", {}); });
  EXPECT_EQ(connecting.wait_for(50ms), std::future_status::timeout);
  Loopback::setPolicy(kAddress, Loopback::Policy::accept);
  EXPECT_TRUE(connecting.get());

  struct Ends : RoomDelegate {
    std::vector<int> reasons;
    void onDisconnected(DisconnectedEvent const& e) override { reasons.push_back(e.reason); }
  } ends;
  held.setDelegate(&ends);
  Room again;
  EXPECT_TRUE(again.connect(kAddress, "me", {}));
  Loopback::drain();
  EXPECT_EQ(ends.reasons, (std::vector<int>{reason::duplicateIdentity}));
  // The delegate is declared after the room and so is destroyed before it; clearing the pointer
  // keeps the room from calling a dead object.
  held.setDelegate(nullptr);
}

// Releases the room it hears from in one kind of event, on the room's own
// event thread, as a view that closes its hangout on a disconnect would.
struct Releaser : RoomDelegate {
  enum class At { disconnected, trackPublished, trackUnsubscribed };
  Releaser(At at, std::unique_ptr<Room>& room) : at(at), room(room) {}

  void onTrackPublished(TrackPublishedEvent const&) override { heard(At::trackPublished); }
  // An empty event never equals the chosen one, so this callback can only count a late call, not
  // release the room.
  void onTrackSubscribed(TrackSubscribedEvent const&) override { heard(std::nullopt); }
  void onTrackUnsubscribed(TrackUnsubscribedEvent const&) override { heard(At::trackUnsubscribed); }
  void onParticipantDisconnected(ParticipantDisconnectedEvent const&) override { heard(std::nullopt); }
  void onDisconnected(DisconnectedEvent const&) override { heard(At::disconnected); }

  // Counting comes before releasing, so the event that releases the room is not counted as a late
  // one.
  void heard(std::optional<At> event) {
    if (released) ++afterRelease;
    if (event != at || released) return;
    room.reset();
    // Set only after the reset has returned. From then on the check above stops a second
    // set_value, which would throw.
    released = true;
    done.set_value();
  }

  At const at;
  std::unique_ptr<Room>& room;
  bool released = false;  // the event thread's alone
  std::atomic<int> afterRelease{0};  // delegate calls once the room was released
  std::promise<void> done;
};

TEST_F(LiveroomTest, ADelegateMayReleaseTheRoomFromInsideAnEvent) {
  using At = Releaser::At;
  // Each event is followed by more work of the same step, or by the next
  // step: none of it may reach the released room or its delegate.
  struct Case {
    At at;
    // A plain function pointer suffices, because the lambdas capture nothing: the address they use
    // is a constant at namespace scope.
    void (*cause)();
  };
  Case const cases[] = {
      {At::disconnected, [] { Loopback::serverDisconnect(kAddress, reason::serverShutdown); }},
      {At::trackPublished, [] { Loopback::publishMic(kAddress, "ana"); }},  // the subscription follows
      {At::trackUnsubscribed, [] { Loopback::remove(kAddress, "ana"); }},  // the departure follows
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.at));
    Loopback::reset();
    Loopback::addParticipant(kAddress, "ana", "Ana");
    // Ana needs a track the room has subscribed to before her removal can unsubscribe it. In the
    // publishing case she must have none yet.
    if (c.at == At::trackUnsubscribed) Loopback::publishMic(kAddress, "ana");
    auto room = std::make_unique<Room>();
    Releaser releaser(c.at, room);
    room->setDelegate(&releaser);
    ASSERT_TRUE(room->connect(kAddress, "me", {}));
    // Gets the events of the join out of the way, so that the cause below is what sets off the
    // release.
    Loopback::drain();
    auto released = releaser.done.get_future();
    c.cause();
    Loopback::setActiveSpeakers(kAddress, {"ana"});  // queued behind the release
    released.wait();
    // Gives everything queued behind the release its chance to run before the late calls are
    // counted.
    Loopback::drain();
    EXPECT_EQ(Loopback::liveRooms(), 0);
    EXPECT_EQ(releaser.afterRelease, 0);
  }
}

}  // namespace
}  // namespace talvoro::liveroom
