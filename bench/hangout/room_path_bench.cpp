// The CPU one 10 ms 48 kHz stereo frame costs on its way from one mouth to
// one ear, in real time, as the process's user and system time per frame:
//   plain: Opus encode, a UDP datagram to a relay on 127.0.0.1 that sends it
//          on, a UDP datagram to a reader that decodes it;
//   room:  one room publishing through the local room host to another room
//          whose stream is pulled as the stage's audio callback pulls it,
//          every 5.33 ms (a 256-frame period at 48 kHz): everything both
//          rooms and the host do and the pulls' own work, but not the
//          puller's waking and sleeping between pulls, which is the audio
//          device's and is paid for the stage whether voices come or not
//          (also given with it, as ratio_with_puller_wakes).
// Both use the room's encoder and decoder settings and the same sound, and
// take turns (several rounds each) so that the machine's load falls on both
// alike. Prints each one's median per frame, the ratio (goal: at most 1.2),
// the frames read and the machine's load.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/hangout/subscribed.h"
#include "platform/liveroom/liveroom.h"
#include "platform/liveroom/wire.h"
#include "tests/support/tone.h"
#include "tools/localservice/room_host.h"

namespace {

using namespace std::chrono_literals;
using namespace talvoro;
using Clock = std::chrono::steady_clock;
namespace wire = liveroom::wire;

constexpr int kFramesPerRound = 500;  // 5 s
constexpr int kRounds = 5;

double processCpuMicros() {
  timespec at{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &at);
  return static_cast<double>(at.tv_sec) * 1e6 + static_cast<double>(at.tv_nsec) / 1e3;
}

std::int64_t threadCpuNanos() {
  timespec at{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
  return static_cast<std::int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
}

// The talker's sound: two tones, never silent, so the coder works as for a
// voice all the time. A second of it, made before anything is measured
// (both tones fit it whole, so it repeats without a seam).
std::vector<std::int16_t> const& soundAt(std::uint64_t at) {
  static std::vector<std::vector<std::int16_t>> const second = [] {
    std::vector<std::vector<std::int16_t>> frames;
    for (std::uint64_t i = 0; i < 100; ++i) {
      auto a = testing::toneFrame(440, 0.25, i * 480);
      auto const b = testing::toneFrame(1250, 0.2, i * 480);
      for (std::size_t k = 0; k < a.size(); ++k) a[k] = static_cast<std::int16_t>(a[k] + b[k]);
      frames.push_back(std::move(a));
    }
    return frames;
  }();
  return second[(at / 480) % second.size()];
}

// `frames` frames, one every 10 ms, each handed to `send`; the CPU the
// process spent meanwhile, per frame. The CPU of what is still on its way
// when the last is sent is counted by waiting a little before the reading.
template <typename Send>
double paced(int frames, std::uint64_t& at, Send const& send) {
  soundAt(at);
  double const before = processCpuMicros();
  auto next = Clock::now();
  for (int i = 0; i < frames; ++i) {
    send(soundAt(at));
    at += 480;
    next += 10ms;
    std::this_thread::sleep_until(next);
  }
  std::this_thread::sleep_for(50ms);
  double const after = processCpuMicros();
  // The 50 ms tail is counted too; it holds the last frames' work.
  return (after - before) / frames;
}

// A UDP socket on 127.0.0.1 with a port of its own.
class Udp {
 public:
  Udp() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("no UDP socket");
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = address.sin_port;
  }
  ~Udp() { close(fd); }
  void sendTo(Udp const& to, char const* data, std::size_t size) const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = to.port;
    sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // A datagram, or none after 100 ms (to look whether to stop).
  std::ptrdiff_t receive(char* into, std::size_t size) const {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) return -1;
    return recv(fd, into, size, 0);
  }
  int fd = -1;
  in_port_t port = 0;
};

// Plain Opus over two UDP hops.
class Plain {
 public:
  Plain() : relaying([this] { relay(); }), reading([this] { read(); }) {}
  ~Plain() {
    stop = true;
    relaying.join();
    reading.join();
  }
  void send(std::vector<std::int16_t> const& frame) {
    if (auto const packet = encoder->encode(frame)) talker.sendTo(relayIn, packet.value().data(), packet.value().size());
  }
  std::atomic<std::uint64_t> read_{0};
  double idleMicros() const { return 0; }

 private:
  void relay() {
    char buffer[1500];
    while (!stop)
      if (auto n = relayIn.receive(buffer, sizeof buffer); n > 0) relayIn.sendTo(reader, buffer, static_cast<std::size_t>(n));
  }
  void read() {
    char buffer[1500];
    while (!stop)
      if (auto n = reader.receive(buffer, sizeof buffer); n > 0)
        if (decoder.decode(std::string_view(buffer, static_cast<std::size_t>(n)))) ++read_;
  }
  // The bench needs the codec: without it the bench stops here.
  std::unique_ptr<wire::Encoder> encoder = wire::Encoder::make(128000, false).value();
  wire::Decoder decoder;
  Udp talker, relayIn, reader;
  std::atomic<bool> stop{false};
  std::thread relaying;
  std::thread reading;
};

using bench::Subscribed;

// Two rooms on the local room host, as a hangout publishes its microphone.
class RoomPath {
 public:
  RoomPath()
      : host({"127.0.0.1", 0, [](std::string const& token) {
                return std::optional<localservice::RoomHost::Grant>({"bench", token, token, {}});
              }, {}}) {
    reader.setDelegate(&seen);
    if (!reader.connect(host.url(), "reader", {}) || !talker.connect(host.url(), "talker", {}))
      throw std::runtime_error("the rooms did not connect");
    if (!talker.localParticipant().lock()->publishTrack(track, {128000, false, false, liveroom::TrackSource::microphone}).ok())
      throw std::runtime_error("the microphone was not published");
    auto remote = seen.wait();
    if (!remote) throw std::runtime_error("no track");
    stream = liveroom::AudioStream::fromTrack(remote, {});
    reading = std::thread([this] {
      std::vector<float> out(2 * 4096);
      auto next = Clock::now();
      std::int64_t const begun = threadCpuNanos();
      std::int64_t pulling = 0;
      while (!stop) {
        std::int64_t const before = threadCpuNanos();
        read_ += stream->pull(out.data(), 4096) / 480;
        std::int64_t const after = threadCpuNanos();
        pulling += after - before;
        idle = after - begun - pulling;
        next += std::chrono::microseconds(5333);
        std::this_thread::sleep_until(next);
      }
    });
  }
  ~RoomPath() {
    stop = true;
    reading.join();
    stream->close();
  }
  // As a microphone hands its frames on: one frame it fills and hands on
  // again and again.
  void send(std::vector<std::int16_t> const& samples) {
    frame.data.assign(samples.begin(), samples.end());
    (void)source->captureFrame(frame, 20);
  }
  std::atomic<std::uint64_t> read_{0};
  // The puller's CPU outside its pulls so far.
  double idleMicros() const { return static_cast<double>(idle.load()) / 1e3; }

 private:
  std::atomic<std::int64_t> idle{0};
  localservice::RoomHost host;
  Subscribed seen;
  liveroom::Room reader;
  liveroom::Room talker;
  std::shared_ptr<liveroom::AudioSource> source = std::make_shared<liveroom::AudioSource>(48000, 2, 0);
  std::shared_ptr<liveroom::LocalAudioTrack> track =
      liveroom::LocalAudioTrack::createLocalAudioTrack("microphone", source);
  std::shared_ptr<liveroom::AudioStream> stream;
  std::atomic<bool> stop{false};
  std::thread reading;
  liveroom::AudioFrame frame{std::vector<std::int16_t>(960), 48000, 2, 480};
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double load() {
  double one = 0;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &one) != 1) one = 0;
    std::fclose(file);
  }
  return one;
}

// One round of a path made for it alone (nothing of the other runs
// meanwhile): a second to settle, then the frames measured; what was read.
// `wakes`: with the puller's CPU outside its pulls.
template <typename Path>
double round(std::uint64_t& at, std::uint64_t& read, double* wakes = nullptr) {
  Path path;
  auto const send = [&](std::vector<std::int16_t> const& frame) { path.send(frame); };
  // The jitter buffer settles, the coders warm.
  paced(100, at, send);
  std::uint64_t const before = path.read_;
  double const idle = path.idleMicros();
  double const cpu = paced(kFramesPerRound, at, send);
  double const idled = (path.idleMicros() - idle) / kFramesPerRound;
  read += path.read_ - before;
  if (wakes != nullptr) *wakes = cpu;
  return cpu - idled;
}

void BM_RoomPathAgainstPlainOpus(benchmark::State& state) {
  std::vector<double> plainCpu, roomCpu, roomWithWakes;
  std::uint64_t plainRead = 0, roomRead = 0, at = 0;
  for (auto _ : state)
    for (int i = 0; i < kRounds; ++i) {
      plainCpu.push_back(round<Plain>(at, plainRead));
      double wakes = 0;
      roomCpu.push_back(round<RoomPath>(at, roomRead, &wakes));
      roomWithWakes.push_back(wakes);
    }
  double const sent = kRounds * kFramesPerRound;
  state.counters["plain_us_per_frame"] = median(plainCpu);
  state.counters["room_us_per_frame"] = median(roomCpu);
  state.counters["ratio"] = median(roomCpu) / median(plainCpu);
  state.counters["ratio_with_puller_wakes"] = median(roomWithWakes) / median(plainCpu);
  state.counters["plain_read_pct"] = 100.0 * static_cast<double>(plainRead) / sent;
  state.counters["room_read_pct"] = 100.0 * static_cast<double>(roomRead) / sent;
  state.counters["load"] = load();
}
BENCHMARK(BM_RoomPathAgainstPlainOpus)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
