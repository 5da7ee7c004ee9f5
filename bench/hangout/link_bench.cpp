// Voice over a bad link: two rooms meeting through the local room host, one
// publishing in real time, the other reading. For each condition and signal:
// the share of frames played (or rebuilt from redundancy), the frames
// concealed, the mouth-to-ear delay median and 99th percentile, its median
// and 99th percentile over the first ten seconds and its median over the
// last ten (growth), and the bitrate the sender chose. The delay is from
// captureFrame to the frame's arrival at the ear: the first pull of the
// stream, as the stage pulls it, that has the frame. Pulls come 0.1 ms
// apart, so that the figure is when the link let the frame play (within
// that and the puller's wake-up, as the readers' figure was), not when a
// coarser pull came by: a pull a millisecond adds half of one on average.
// Signals (the benchmark's argument):
//   0: two frames of a tone every 100 ms;
//   1: sparse, as speech is: one frame of a tone every 100 ms;
//   2: speech: the demo lounge's spoken lines one after another, 0.8 s
//      apart, as the local service says them; the delay is taken every
//      half second, by where the loudness of the 400 ms read matches
//      that of what was said (no earlier than the last match).
// Conditions:
//   0: the loopback limited to 160 kbit/s for both ways together (tbf, in a
//      network namespace of its own: the program runs itself again inside
//      `unshare -rn`), for a minute. Goal: at least 90 % played, p99 under
//      400 ms, no growth.
//   1: 2 % loss and 30 ms jitter each way on the talker's path, through the
//      impairment proxy. Goal: at most 3 % concealed, p99 under 250 ms.
//   2: the loopback at 1 Mbit/s (tbf), no loss, for a minute. Goal: p99
//      under 30 ms.
// The same source builds against an older room layer (one without link
// statistics): there every frame read counts as played, none as concealed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/hangout/microphone.h"
#include "platform/liveroom/liveroom.h"
#include "platform/liveroom/wire.h"
#include "tests/platform/liveroom/impairment_proxy.h"
#include "tools/localservice/room_host.h"

#if __has_include("platform/liveroom/rate_control.h")
#define TALVORO_LINK_STATS 1
#endif

namespace {

using namespace std::chrono_literals;
using namespace talvoro;
using Clock = std::chrono::steady_clock;

// A burst every 100 ms, two frames of one of twelve tones in turn: bursts
// are heard in the order sent, so the tone tells which of those after the
// last one heard it was, even when the delay is seconds long and some are
// lost.
constexpr int kBurstEvery = 10;  // frames
// How often the listener pulls: the resolution of the delay.
constexpr auto kPullEvery = std::chrono::microseconds(100);
constexpr int kTones = 12;
enum Signal { kTwoFrames = 0, kSparse = 1, kSpeech = 2 };

// The lounge's lines (16-bit mono at 48 kHz, as the local service makes
// them), one after another with 0.8 s between them; empty when none is
// found.
std::vector<std::int16_t> const& speech() {
  static std::vector<std::int16_t> const said = [] {
    std::vector<std::int16_t> out;
    for (int line = 1;; ++line) {
      std::FILE* file = std::fopen((std::string(TALVORO_LINK_BENCH_SPEECH) + "/lounge-" + std::to_string(line) + ".raw").c_str(), "rb");
      if (!file) break;
      std::array<std::int16_t, 4096> chunk{};
      while (auto n = std::fread(chunk.data(), sizeof(std::int16_t), chunk.size(), file)) out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
      std::fclose(file);
      out.insert(out.end(), 48000 * 4 / 5, 0);
    }
    return out;
  }();
  return said;
}

std::vector<std::int16_t> speechFrame(std::uint64_t at) {
  auto const& said = speech();
  std::vector<std::int16_t> out(960);
  for (std::size_t i = 0; i < 480; ++i) out[2 * i] = out[2 * i + 1] = said[(at + i) % said.size()];
  return out;
}

// Speech is timed by its loudness: each half second read, 400 ms of frame
// levels, is found among those said in the three seconds before it (the
// lag where they differ least); a window too even to tell (all voice, or
// all pause) is passed over.
constexpr std::size_t kWindow = 40;      // frames
constexpr std::size_t kWindowEvery = 50;  // frames
constexpr int kUneven = 20;               // dB between its loudest and quietest frame
constexpr double kAlike = 5.0;            // dB a frame at most, for a match
double unlike(std::vector<std::uint8_t> const& a, std::size_t i, std::vector<std::uint8_t> const& b, std::size_t j) {
  double sum = 0;
  for (std::size_t k = 0; k < kWindow; ++k) sum += std::abs(std::min<int>(a[i + k], 80) - std::min<int>(b[j + k], 80));
  return sum / kWindow;
}
double toneOf(int index) { return 400.0 + 200.0 * index; }

std::vector<std::int16_t> frameOf(double hz, std::uint64_t at) {
  std::vector<std::int16_t> out(960);
  for (int i = 0; i < 480; ++i) {
    double const t = static_cast<double>(at + static_cast<std::uint64_t>(i)) / 48000.0;
    out[2 * i] = out[2 * i + 1] = static_cast<std::int16_t>(std::lround(0.5 * 32767.0 * std::sin(2 * std::numbers::pi * hz * t)));
  }
  return out;
}

// The loudest of the twelve tones in a frame's left channel.
int heardTone(std::vector<std::int16_t> const& frame) {
  int best = 0;
  double bestPower = -1;
  for (int k = 0; k < kTones; ++k) {
    double const w = 2 * std::numbers::pi * toneOf(k) / 48000.0;
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < frame.size(); i += 2) {
      double const s = frame[i] + 2 * std::cos(w) * s1 - s2;
      s2 = s1;
      s1 = s;
    }
    double const power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      best = k;
    }
  }
  return best;
}

// The newest remote track (a talker that came back after an outage
// publishes anew), and the outages a room went through.
struct Subscribed : liveroom::RoomDelegate {
  std::mutex lock;
  std::shared_ptr<liveroom::Track> track;
  std::atomic<int> outages{0};
  std::atomic<bool> closed{false};  // no more waiting
  void onTrackSubscribed(liveroom::TrackSubscribedEvent const& e) override {
    std::lock_guard guard(lock);
    track = e.track;
  }
  void onReconnecting(liveroom::ReconnectingEvent const&) override { ++outages; }
  void onDisconnected(liveroom::DisconnectedEvent const&) override { ++outages; }
  // A track other than `old`, waiting at most `limit`.
  std::shared_ptr<liveroom::Track> wait(std::shared_ptr<liveroom::Track> const& old = nullptr,
                                        std::chrono::milliseconds limit = 5s) {
    for (auto waited = 0ms; waited < limit && !closed; waited += 10ms) {
      {
        std::lock_guard guard(lock);
        if (track && track != old) return track;
      }
      std::this_thread::sleep_for(10ms);
    }
    return nullptr;
  }
};

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(static_cast<double>(values.size()) * share))];
}

int portOf(std::string const& address) {
  auto const colon = address.rfind(':');
  return std::stoi(address.substr(colon + 1));
}

// One run: the talker joins at `talkerUrl`, the listener at the host.
void measure(benchmark::State& state, std::chrono::seconds span, std::function<std::string(int hostPort)> const& talkerUrl) {
  auto const signal = static_cast<Signal>(state.range(0));
  if (signal == kSpeech && speech().empty()) return state.SkipWithError("no spoken lines (build localservice_demo_audio)");
  localservice::RoomHost host({"127.0.0.1", 0, [](std::string const& token) {
                                 return std::optional<localservice::RoomHost::Grant>({"bench", token, token, {}});
                               }, {}});
  int const hostPort = portOf(host.url());
  std::string const talkerAt = talkerUrl(hostPort);
  Subscribed seen;
  liveroom::Room reader;
  reader.setDelegate(&seen);
  Subscribed talking;
  liveroom::Room talker;
  talker.setDelegate(&talking);
  if (!reader.connect(host.url(), "reader", {}) || !talker.connect(talkerAt, "talker", {}))
    return state.SkipWithError("the rooms did not connect");
  auto const mic = ::talvoro::bench::publishMicrophone(talker);
  if (!mic) return state.SkipWithError("the microphone was not published");
  auto const& source = mic->source;
  auto remote = seen.wait();
  if (!remote) return state.SkipWithError("no track");
  std::atomic<bool> ending{false};
  std::mutex streamLock;
  std::shared_ptr<liveroom::AudioStream> stream;

  struct Burst {
    Clock::time_point at;
    int tone;
    bool heard = false;
  };
  std::mutex lock;
  std::vector<Burst> bursts;
  std::size_t heardUpTo = 0;  // bursts before this one are heard or lost
  std::vector<std::pair<Clock::time_point, double>> delays;  // burst time, delay ms
  std::uint64_t read = 0;
  // Speech: every frame's loudness, sent and read, and when.
  std::vector<std::uint8_t> sentLevels, readLevels;
  std::vector<Clock::time_point> sentAt, readAt;
  std::thread reading([&] {
    bool loud = false;
    auto const heard = [&](std::vector<std::int16_t> const& data) {
      auto const now = Clock::now();
      ++read;
      if (signal == kSpeech) {
        std::lock_guard guard(lock);
        readLevels.push_back(liveroom::wire::levelOf(data));
        readAt.push_back(now);
        return;
      }
      bool const isLoud = liveroom::wire::levelOf(data) < 30;
      if (isLoud && !loud) {
        int const tone = heardTone(data);
        std::lock_guard guard(lock);
        for (std::size_t i = heardUpTo; i < bursts.size(); ++i)
          if (bursts[i].tone == tone) {
            bursts[i].heard = true;
            heardUpTo = i + 1;
            delays.emplace_back(bursts[i].at, std::chrono::duration<double, std::milli>(now - bursts[i].at).count());
            break;
          }
      }
      loud = isLoud;
    };
    // Pull the newest track, as the stage does, every kPullEvery (so that
    // the delay is when a pull first has a frame); one that ends (its
    // talker went through an outage) is followed by the next.
    std::vector<float> pulled(2 * 4096);
    std::vector<std::int16_t> frame(960);
    for (auto track = remote; track && !ending; track = seen.wait(track, 60s)) {
      auto current = liveroom::AudioStream::fromTrack(track, {});
      {
        std::lock_guard guard(streamLock);
        if (ending) break;
        stream = current;
      }
      auto next = Clock::now();
      while (!ending) {
        {
          std::lock_guard guard(seen.lock);
          if (seen.track && seen.track != track) break;
        }
        auto const got = current->pull(pulled.data(), 4096);
        for (std::size_t at = 0; at + 480 <= got; at += 480) {
          for (std::size_t k = 0; k < 960; ++k)
            frame[k] = static_cast<std::int16_t>(std::clamp(std::lround(pulled[2 * at + k] * 32768.0f), -32768L, 32767L));
          heard(frame);
        }
        // A pull that came late is not made up for by pulls back to back.
        next = std::max(next + kPullEvery, Clock::now());
        std::this_thread::sleep_until(next);
      }
    }
  });

  std::vector<int> bitrates;
  std::uint64_t sent = 0;
  std::uint64_t at = 0;
  std::vector<std::int16_t> const silence(960, 0);
  auto const start = Clock::now();
  for (auto _ : state) {
    auto next = Clock::now();
    int const frames = static_cast<int>(span / 10ms);
    for (int i = 0; i < frames; ++i) {
      int const phase = i % kBurstEvery;
      int const tone = (i / kBurstEvery) % kTones;
      bool const burst = signal != kSpeech && phase < (signal == kSparse ? 1 : 2);
      if (burst && phase == 0) {
        std::lock_guard guard(lock);
        bursts.push_back({Clock::now(), tone});
      }
      auto frame = signal == kSpeech ? speechFrame(at) : burst ? frameOf(toneOf(tone), at) : silence;
      if (signal == kSpeech) {
        std::lock_guard guard(lock);
        sentLevels.push_back(liveroom::wire::levelOf(frame));
        sentAt.push_back(Clock::now());
      }
      (void)source->captureFrame(liveroom::AudioFrame(std::move(frame), 48000, 2, 480), 20);
      at += 480;
      ++sent;
#ifdef TALVORO_LINK_STATS
      if (i % 100 == 99) bitrates.push_back(talker.linkStats().sendBitrate);
#else
      if (i % 100 == 99) bitrates.push_back(128000);
#endif
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  }
  std::this_thread::sleep_for(2500ms);  // what is still on its way
  {
    std::lock_guard guard(streamLock);
    ending = true;
    if (stream) stream->close();
  }
  seen.closed = true;  // a reader waiting for a next track stops waiting
  reading.join();

  if (signal == kSpeech) {
    std::size_t windows = 0;
    std::size_t from = 0;  // the first frame said that may match
    // What is heard comes in the order it was said: a window said before
    // the last one matched is another line's look-alike (read through
    // frames made up on a congested link, one matched seconds back).
    std::size_t matched = 0;
    for (std::size_t j = 0; j + kWindow <= readLevels.size(); j += kWindowEvery) {
      auto const [low, high] = std::minmax_element(readLevels.begin() + static_cast<std::ptrdiff_t>(j),
                                                   readLevels.begin() + static_cast<std::ptrdiff_t>(j + kWindow));
      if (std::min<int>(*high, 80) - *low < kUneven) continue;
      ++windows;
      while (from < sentAt.size() && readAt[j] - sentAt[from] > 3s) ++from;
      std::optional<std::size_t> best;
      double least = kAlike;
      for (std::size_t i = std::max(from, matched); i + kWindow <= sentLevels.size() && sentAt[i] <= readAt[j]; ++i)
        if (double const d = unlike(sentLevels, i, readLevels, j); d < least) {
          least = d;
          best = i;
        }
      if (!best) continue;
      matched = *best;
      delays.emplace_back(sentAt[*best], std::chrono::duration<double, std::milli>(readAt[j] - sentAt[*best]).count());
    }
    std::sort(delays.begin(), delays.end());
    bursts.resize(windows);
  }
  std::vector<double> all, first, last;
  for (auto const& [when, ms] : delays) {
    all.push_back(ms);
    if (when - start < 10s) first.push_back(ms);
    if (when - start >= span - 10s) last.push_back(ms);
  }
  if (all.empty()) return state.SkipWithError("nothing was heard");
  double const frames = static_cast<double>(sent);
#ifdef TALVORO_LINK_STATS
  auto const heard = reader.linkStats();
  state.counters["played_pct"] = 100.0 * static_cast<double>(heard.played + heard.recovered) / frames;
  state.counters["recovered_pct"] = 100.0 * static_cast<double>(heard.recovered) / frames;
  state.counters["concealed_pct"] = 100.0 * static_cast<double>(heard.concealed) / frames;
  state.counters["late"] = static_cast<double>(heard.late);
#else
  state.counters["played_pct"] = 100.0 * static_cast<double>(read) / frames;
  state.counters["recovered_pct"] = 0;
  state.counters["concealed_pct"] = 0;
#endif
  state.counters["bursts_heard_pct"] = 100.0 * static_cast<double>(all.size()) / static_cast<double>(bursts.size());
  state.counters["median_ms"] = percentile(all, 0.5);
  state.counters["p99_ms"] = percentile(all, 0.99);
  state.counters["first10s_median_ms"] = percentile(first, 0.5);
  state.counters["first10s_p99_ms"] = percentile(first, 0.99);
  state.counters["last10s_median_ms"] = percentile(last, 0.5);
  std::vector<double> rates(bitrates.begin(), bitrates.end());
  state.counters["bitrate_median"] = percentile(rates, 0.5);
  state.counters["bitrate_last"] = bitrates.empty() ? 0 : bitrates.back();
  state.counters["outages"] = seen.outages + talking.outages;
}

char const* const kFigures[] = {"played_pct", "recovered_pct", "concealed_pct", "late", "bursts_heard_pct",
                                "median_ms", "p99_ms", "first10s_median_ms", "first10s_p99_ms", "last10s_median_ms", "bitrate_median",
                                "bitrate_last", "outages"};

// Runs this program's own benchmark `filter` again in a network namespace
// whose loopback goes at `rate`, and takes its figures. The loopback gets the
// MTU of a real link (1500): at its own 64 KiB, a TCP stream with a backlog
// sends segments larger than tbf's 2 KB bucket, which tbf drops every time,
// so the stream stalls for good instead of queueing as on a real link.
void inNamespace(benchmark::State& state, std::string const& rate, std::string const& filter) {
  std::array<char, 4096> self{};
  auto const length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return state.SkipWithError("cannot find this program");
  std::string const command = "unshare -rn sh -c 'ip link set lo mtu 1500 up && tc qdisc add dev lo root tbf rate " +
                              rate + " burst 16kbit latency 2000ms && TALVORO_LINK_BENCH_INSIDE=1 exec \"$0\" "
                              "--benchmark_filter=\"" + filter + "\" --benchmark_format=json' " +
                              std::string(self.data(), static_cast<std::size_t>(length)) + " 2>/dev/null";
  std::string output;
  for (auto _ : state) {
    FILE* child = popen(command.c_str(), "r");
    if (!child) return state.SkipWithError("cannot start unshare");
    std::array<char, 4096> chunk{};
    while (auto n = fread(chunk.data(), 1, chunk.size(), child)) output.append(chunk.data(), n);
    if (pclose(child) != 0) return state.SkipWithError("the namespace run failed (no user namespaces or tc?)");
  }
  auto const report = nlohmann::json::parse(output, nullptr, false);
  if (report.is_discarded() || !report.contains("benchmarks") || report["benchmarks"].empty())
    return state.SkipWithError("the namespace run said nothing");
  auto const& figures = report["benchmarks"][0];
  if (figures.contains("error_message")) return state.SkipWithError(figures["error_message"].get<std::string>().c_str());
  for (char const* name : kFigures)
    if (auto it = figures.find(name); it != figures.end() && it->is_number()) state.counters[name] = it->get<double>();
}

bool inside() { return std::getenv("TALVORO_LINK_BENCH_INSIDE") != nullptr; }

// This benchmark, with this signal, alone.
std::string self(char const* name, benchmark::State const& state) {
  return std::string("^") + name + "/" + std::to_string(state.range(0)) + "/";
}

void BM_Link160kbitShared(benchmark::State& state) {
  if (!inside()) return inNamespace(state, "160kbit", self("BM_Link160kbitShared", state));
  measure(state, 60s, [](int port) { return "ws://127.0.0.1:" + std::to_string(port) + "/rtc"; });
}
BENCHMARK(BM_Link160kbitShared)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LinkLoss2Jitter30(benchmark::State& state) {
  std::unique_ptr<liveroom::testing::ImpairmentProxy> proxy;
  measure(state, 30s, [&](int port) {
    liveroom::testing::ImpairmentProxy::Path bad;
    bad.loss = 0.02;
    bad.jitter = 30ms;
    proxy = std::make_unique<liveroom::testing::ImpairmentProxy>(
        liveroom::testing::ImpairmentProxy::Options{port, bad, bad, 54});
    return proxy->url();
  });
}
BENCHMARK(BM_LinkLoss2Jitter30)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Link1Mbit(benchmark::State& state) {
  if (!inside()) return inNamespace(state, "1mbit", self("BM_Link1Mbit", state));
  measure(state, 60s, [](int port) { return "ws://127.0.0.1:" + std::to_string(port) + "/rtc"; });
}
BENCHMARK(BM_Link1Mbit)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
