// A second program in a media room, for the test across two processes: it
// joins with the first token and writes each callback of its room as one
// line on standard output; with a second token it also joins as a talker
// that publishes a 1 kHz tone for a second and a half, mutes and unmutes.
// It ends when its room ends or after 30 s.
//   room_peer <url> <token> [<talker token>]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "base/executor.h"
#include "hangout/rtc_room.h"
#include "platform/liveroom/liveroom.h"
#include "tests/support/tone.h"
#include "tests/support/ui_queue.h"

using namespace talvoro;
using namespace std::chrono_literals;

namespace {

void line(std::string const& text) {
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void talk(std::string const& url, std::string const& token, std::atomic<bool> const& done) {
  liveroom::Room talker;
  if (!talker.connect(url, token, {})) return line("talker not connected");
  auto source = std::make_shared<liveroom::AudioSource>(48000, 2, 0);
  auto track = liveroom::LocalAudioTrack::createLocalAudioTrack("microphone", source);
  if (!talker.localParticipant().lock()->publishTrack(track, {128000, false, false, liveroom::TrackSource::microphone}).ok())
    return line("talker not published");
  auto next = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; i < 150 && !done; ++i) {
    if (!source->captureFrame(liveroom::AudioFrame(testing::toneFrame(1000, 0.5, i * 480), 48000, 2, 480), 20))
      return line("a frame was refused");
    next += 10ms;
    std::this_thread::sleep_until(next);
  }
  if (!track->mute()) return line("the mute was refused");
  std::this_thread::sleep_for(300ms);
  if (!track->unmute()) return line("the unmute was refused");
  line("talked");
  while (!done) std::this_thread::sleep_for(20ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string const url = argv[1];
  testing::UiQueue queue;
  Executor executor{queue.poster(), 1};
  bool ended = false;
  hangout::RtcEvents events;
  events.roomConnected = [](bool ok) { line(ok ? "connected" : "not connected"); };
  events.personJoined = [](hangout::RtcPerson const& p, bool there) { line("joined " + p.identity + (there ? " there" : "")); };
  events.personLeft = [](std::string const& id) { line("left " + id); };
  events.roomReconnecting = [](bool on) { line(on ? "reconnecting" : "reconnected"); };
  events.roomEnded = [&](hangout::RoomEnd why) {
    char const* names[] = {"Kicked", "JoinedElsewhere", "HangoutEnded", "ConnectionLost"};
    line(std::string("ended ") + names[static_cast<int>(why)]);
    ended = true;
  };
  std::atomic<bool> done{false};
  std::thread talker;
  {
    hangout::RtcRoom room(executor, std::move(events));
    room.connect(url, argv[2], {});
    if (argc > 3) talker = std::thread([&] { talk(url, argv[3], done); });
    queue.drainUntil([&] { return ended; }, 30s);
    done = true;
    if (talker.joinable()) talker.join();
  }
  queue.drain();
  return 0;
}
