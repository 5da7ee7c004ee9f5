// A hostile room host floods one room on 127.0.0.1 with what its protocol
// allows: a hundred thousand arrivals, arrivals with 60 KB names, and
// speakers lists naming everyone thousands of times. For each flood: the
// participants the room holds and the events it told its delegate once it
// took the whole flood (or ten seconds after the last was sent), the growth
// of the process's peak memory, and how long leaving took. Goals: participants within the room's limit, tens of
// megabytes at most, leaving within a second.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/liveroom/liveroom.h"
#include "tools/localservice/room_host.h"

namespace {

using namespace std::chrono_literals;
using namespace talvoro;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/self/status in megabytes.
double statusMb(char const* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stod(line.substr(std::string(field).size())) / 1024.0;
  return 0;
}

// From here on the peak is measured anew.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Counts what reaches the delegate and notices the marker that ends a flood.
struct Counting : liveroom::RoomDelegate {
  std::atomic<std::uint64_t> told{0};
  std::atomic<bool> marked{false};
  void onParticipantConnected(liveroom::ParticipantConnectedEvent const&) override { ++told; }
  void onActiveSpeakersChanged(liveroom::ActiveSpeakersChangedEvent const&) override { ++told; }
  void onParticipantMetadataChanged(liveroom::ParticipantMetadataChangedEvent const& e) override {
    ++told;
    if (e.participant && e.participant->identity() == "me" && e.newMetadata == "end") marked = true;
  }
};

std::string joined(std::string const& identity, std::string const& name) {
  return json{{"type", "participant_joined"},
              {"participant", {{"identity", identity}, {"name", name}, {"metadata", ""}, {"tracks", json::array()}}}}
      .dump();
}

// Floods the room of "me" with what `flood` sends, then reports.
void floodRoom(benchmark::State& state, std::function<void(std::function<void(std::string const&)> const&)> flood) {
  localservice::RoomHost host({"127.0.0.1", 0, [](std::string const& token) {
                                 return std::optional<localservice::RoomHost::Grant>({"flood", token, token});
                               }});
  for (auto _ : state) {
    Counting counting;
    auto room = std::make_unique<liveroom::Room>();
    room->setDelegate(&counting);
    if (!room->connect(host.url(), "me", {})) return state.SkipWithError("the room did not connect");
    double const before = statusMb("VmRSS:");
    resetPeak();
    auto const start = Clock::now();
    flood([&](std::string const& message) { host.sendRaw("me", message, false); });
    host.sendRaw("me", json{{"type", "metadata"}, {"identity", "me"}, {"metadata", "end"}}.dump(), false);
    double const sent = msSince(start);
    // The room takes what it was sent, or gives up after a while.
    while (!counting.marked && msSince(start) < sent + 10'000) std::this_thread::sleep_for(1ms);
    double const taken = counting.marked ? msSince(start) : -1;
    std::uint64_t const told = counting.told.load();
    std::size_t const held = room->remoteParticipants().size();
    double const peak = statusMb("VmHWM:");
    auto const leaving = Clock::now();
    room->disconnect();
    double const leave = msSince(leaving);
    room.reset();

    state.counters["participants"] = static_cast<double>(held);
    state.counters["told"] = static_cast<double>(told);
    state.counters["sent_ms"] = sent;
    state.counters["taken_ms"] = taken;  // -1: not all taken within the limit
    state.counters["peak_rss_mb"] = peak;
    state.counters["peak_growth_mb"] = peak - before;
    state.counters["leave_ms"] = leave;
  }
}

void JoinFlood(benchmark::State& state) {
  floodRoom(state, [](auto const& send) {
    for (int i = 0; i < 100'000; ++i) send(joined("p" + std::to_string(i), "Person " + std::to_string(i)));
  });
}
BENCHMARK(JoinFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void LongNameFlood(benchmark::State& state) {
  std::string const name(60'000, 'n');
  floodRoom(state, [&](auto const& send) {
    for (int i = 0; i < 5'000; ++i) send(joined("n" + std::to_string(i), name));
  });
}
BENCHMARK(LongNameFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void SpeakersFlood(benchmark::State& state) {
  floodRoom(state, [](auto const& send) {
    json everyone = json::array();
    for (int i = 0; i < 2'000; ++i) {
      send(joined("s" + std::to_string(i), "Speaker " + std::to_string(i)));
      everyone.push_back("s" + std::to_string(i));
    }
    std::string const speakers = json{{"type", "speakers"}, {"identities", everyone}}.dump();
    for (int i = 0; i < 5'000; ++i) send(speakers);
  });
}
BENCHMARK(SpeakersFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
