// A second hangout session in a process of its own, for the test of two
// sessions in one hangout (the stage's engine is one per process). It signs
// in to the local service with its own bearer token, talks a 1 kHz tone into
// its microphone until told to loop, and takes commands on standard input,
// one a line:
//   join <hangout>     stage <id>     chat <text>     kick <id>     end     quit
//   loop               the microphone hears the stage instead: what the stage
//                      plays, 40 ms later at -6 dB, as speakers in a room would
//   echo on|off        echo cancelling on or off
//   later <ms>         the session's clock jumps that far ahead; answered
//                      "later <ms>" once it has
// It writes on standard output, one a line: "state <n>" on each change of
// state, "say <text>" for every sentence, "hears <id>" once a remote voice
// was audible on its stage, "ended <text>".
//   session_peer <api url> <user id> <bearer token>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "hangout/hangout_session.h"
#include "tests/hangout/session_test_peer.h"
#include "tests/audio/spatial/manual_output.h"
#include "tests/support/app_services.h"
#include "tests/support/tone.h"

using namespace talvoro;
using namespace std::chrono_literals;

namespace {

std::mutex outLock;
void line(std::string const& text) {
  std::lock_guard guard(outLock);
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  auto const output = std::make_shared<spatial::testing::ManualOutput>();
  spatial::sa_set_output_provider(output);
  testing::AppServices services{argv[1]};
  services.signIn(argv[2], argv[3]);
  std::size_t said = 0;
  auto& session = *services.hangout;
  auto stateShown = session.changed.connect([&, last = -1]() mutable {
    int const now = static_cast<int>(session.state());
    if (now != last) line("state " + std::to_string(now));
    last = now;
  });
  auto endShown = session.ended.connect([](std::string const& why) { line("ended " + why); });

  // The microphone talks in real time, whether or not it is published. The
  // stage's output is pulled here, 10 ms at a time, as a device pulls it
  // (the voices are heard as it is pulled); once looped, the microphone
  // hears it after a delay.
  std::atomic<bool> done{false};
  std::atomic<bool> looped{false};
  std::thread talker([&] {
    std::size_t const delay = 40 * 48;
    std::vector<float> line(delay, 0.0f);  // mono, the oldest first
    auto next = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; !done; ++i) {
      std::vector<float> block(960);
      auto const played = output->pull(480);
      if (looped) {
        for (std::size_t k = 0; k < 480; ++k) line.push_back(0.5f * (played[2 * k] + played[2 * k + 1]));
        for (std::size_t k = 0; k < 480; ++k) block[2 * k] = block[2 * k + 1] = 0.5f * line[k];
        line.erase(line.begin(), line.begin() + 480);
      } else {
        auto const frame = testing::toneFrame(1000, 0.5, i * 480);
        for (std::size_t k = 0; k < frame.size(); ++k) block[k] = static_cast<float>(frame[k]) / 32768.0f;
      }
      services.backend->push("", block);
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  });

  std::atomic<bool> quit{false};
  std::mutex commandsLock;
  std::vector<std::string> commands;
  std::thread reader([&] {
    std::string command;
    while (std::getline(std::cin, command)) {
      std::lock_guard guard(commandsLock);
      commands.push_back(command);
    }
    quit = true;
  });
  reader.detach();

  std::set<std::string> heard;
  std::chrono::milliseconds ahead{0};  // moved on by "later"
  auto const deadline = std::chrono::steady_clock::now() + 120s;
  while (!quit && std::chrono::steady_clock::now() < deadline) {
    services.queue.drain();
    // The session meets the other over real sockets in real time: its clock
    // keeps up with the machine's.
    if (auto const behind = std::chrono::steady_clock::now() + ahead - services.time.steady(); behind > 0ms)
      services.time.advance(std::chrono::duration_cast<std::chrono::milliseconds>(behind));
    session.tick();
    std::vector<std::string> todo;
    {
      std::lock_guard guard(commandsLock);
      todo.swap(commands);
    }
    for (auto const& command : todo) {
      auto const space = command.find(' ');
      std::string const verb = command.substr(0, space);
      std::string const rest = space == std::string::npos ? "" : command.substr(space + 1);
      if (verb == "join") session.join(rest, "Talk");
      if (verb == "stage") session.moderation().bringToStage(rest);
      if (verb == "chat") session.chat().send(rest, {});
      if (verb == "kick") session.moderation().kick(rest);
      if (verb == "end") session.end();
      if (verb == "quit") quit = true;
      if (verb == "loop") looped = true;
      if (verb == "later") {
        // From now on the session's clock runs that many ms ahead of the machine's.
        auto const by = std::chrono::milliseconds(std::stoi(rest));
        ahead += by;
        services.time.advance(by);
        line("later " + rest);
      }
      if (verb == "echo") {
        hangout::AudioSettings echoSettings = session.audio().audioSettings();
        echoSettings.echo = rest == "on" ? 1 : 2;
        session.audio().setAudioSettings(echoSettings);
      }
    }
    for (; said < services.announcer.spoken.size(); ++said) line("say " + services.announcer.spoken[said].first);
    for (auto const& p : session.people()) {
      if (p.you || heard.count(p.identity)) continue;
      auto const voice = hangout::HangoutSessionTestPeer(session).stage().voice(p.identity);
      if (voice && voice->lastAudible.load() != std::chrono::steady_clock::time_point{}) {
        heard.insert(p.identity);
        line("hears " + p.identity);
      }
    }
    std::this_thread::sleep_for(5ms);
  }
  done = true;
  talker.join();
  session.leave();
  services.queue.drain();
  std::fflush(stdout);
  std::_Exit(0);  // the reader may still wait on standard input
}
