// Joining a hangout against the local service over the network room on
// loopback: the milliseconds from join() until the session is Connected, and
// until the first block of a remote voice (the room host's own participant,
// talking) reaches the stage. Goal: both under 500 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "hangout/hangout_session.h"
#include "tests/hangout/session_test_peer.h"
#include "tests/audio/spatial/manual_output.h"
#include "tests/support/app_services.h"
#include "tools/localservice/local_service.h"

namespace {

using namespace std::chrono_literals;
using namespace talvoro;
using Clock = std::chrono::steady_clock;
using State = hangout::HangoutSession::State;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void JoinOverTheNetworkRoom(benchmark::State& state) {
  localservice::LocalService service;
  service.world().identify([](std::string const&) { return localservice::Identity{"u-me", "me@example.com"}; });
  service.hangouts->add("h1", "u-host");
  service.rooms->addTestPeer("h1", "u-host", 440, 0.3);
  // The stage plays into an output nobody pulls: only the arrival counts.
  spatial::sa_set_output_provider(std::make_shared<spatial::testing::ManualOutput>());
  testing::AppServices services{service.api.url()};
  services.signIn("u-me");
  auto& session = *services.hangout;

  double connected = 0;
  double firstBlock = 0;
  double worst = 0;
  for (auto _ : state) {
    auto const start = Clock::now();
    session.join("h1", "Bench");
    auto const heard = [&] {
      auto const voice = hangout::HangoutSessionTestPeer(session).stage().voice("u-host");
      return voice && voice->lastAudible.load() != Clock::time_point{};
    };
    double toConnected = -1;
    while (msSince(start) < 10'000) {
      services.queue.drain();
      if (toConnected < 0 && session.state() == State::Connected) toConnected = msSince(start);
      if (toConnected >= 0 && heard()) break;
      std::this_thread::sleep_for(100us);
    }
    double const toBlock = msSince(start);
    if (toConnected < 0 || !heard()) {
      state.SkipWithError("the join did not connect or hear the host");
      break;
    }
    connected += toConnected;
    firstBlock += toBlock;
    worst = std::max(worst, toBlock);
    state.PauseTiming();
    session.leave();
    services.queue.drain();
    state.ResumeTiming();
  }
  double const n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["connected_ms"] = connected / n;
    state.counters["first_block_ms"] = firstBlock / n;
    state.counters["first_block_worst_ms"] = worst;
  }
  services.hangout.reset();
  spatial::sa_set_output_provider(nullptr);
}
BENCHMARK(JoinOverTheNetworkRoom)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
