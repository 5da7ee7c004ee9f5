// Process CPU per delivered publication: the bare WebSocket (frames counted,
// nothing read) beside the realtime client (frames decoded, offsets kept,
// each publication handed to its callback). The publisher runs in another
// process, so the figures are the receiving side's alone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/websocket/websocket.h"
#include "realtime/centrifuge_client.h"

// Starts the publisher as a child process, then takes batches of publications from it in two ways
// and compares their CPU cost. Counts go down a pipe and publications come back over a WebSocket,
// where callbacks raise a Counter that the benchmark thread waits on. Each way must be subscribed
// before its first batch is asked for, since the wait ends only when the full number has arrived.
// Both share cpuPerBatch, so connecting and subscribing stay out of the figures.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using talvoro::websocket::Message;

constexpr int kBatch = 20000;

// Sums all threads of this process, so work on a socket's own thread counts too, while time asleep
// does not.
double processCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The publisher process, driven through its standard input.
class Publisher {
 public:
  Publisher() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child drops the parent's ends: holding a write end of its own stdin would keep it from
    // ever seeing the end of input.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char const* argv[] = {TALVORO_BENCH_PUBLISHER, nullptr};
    if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // With this copy closed, fgets below returns null if the child exits without printing, instead
    // of blocking for good.
    close(out[1]);
    commands = fdopen(in[1], "w");
    answers = fdopen(out[0], "r");
    char line[256] = {};
    if (!fgets(line, sizeof line, answers)) throw std::runtime_error("no address");
    url = line;
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
  }
  ~Publisher() {
    // The empty line ends the publisher's read loop and fclose flushes it, so both come before the
    // wait for its exit.
    fputs("\n", commands);
    fclose(commands);
    fclose(answers);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  void publish(int count) {
    fprintf(commands, "%d\n", count);
    // A stream on a pipe is fully buffered; unflushed, the count would stay here and the wait for
    // the batch would time out.
    fflush(commands);
  }

  std::string url;

 private:
  pid_t pid = 0;
  FILE* commands = nullptr;
  FILE* answers = nullptr;
};

// Counts arrivals and lets the benchmark thread wait for a total.
class Counter {
 public:
  void add() {
    // Here count is raised before target is read, while waitFor stores target before it reads
    // count, so at least one side sees the other's change. The lock keeps the notify from falling
    // between the waiter's check and its sleep.
    if (count.fetch_add(1) + 1 >= target.load()) {
      std::lock_guard guard(lock);
      reached.notify_all();
    }
  }
  void waitFor(long total) {
    target.store(total);
    std::unique_lock guard(lock);
    if (!reached.wait_for(guard, 60s, [&] { return count.load() >= total; }))
      throw std::runtime_error("publications stopped arriving");
  }
  long value() const { return count.load(); }

 private:
  std::atomic<long> count{0};
  // High enough that add skips the lock until waitFor sets a real total.
  std::atomic<long> target{1L << 62};
  std::mutex lock;
  std::condition_variable reached;
};

// Process CPU from asking for a batch until its last publication arrived.
double cpuPerBatch(Publisher& publisher, Counter& pubs, int batches) {
  double total = 0;
  for (int i = 0; i < batches; ++i) {
    double const before = processCpuNs();
    publisher.publish(kBatch);
    // The count is never reset, so totals run on: 20,000, 40,000, then 60,000 for three batches.
    pubs.waitFor(static_cast<long>(kBatch) * (i + 1));
    total += processCpuNs() - before;
  }
  return total / batches;
}

// CPU of one batch through a bare socket subscribed by hand.
double bareBatchNs(Publisher& publisher, int batches) {
  Counter pubs;
  Counter replies;
  auto socket = talvoro::websocket::makeWebSocket();
  socket->setCallback([&](Message const& m) {
    if (m.type == Message::Type::open) {
      replies.add();
    } else if (m.type == Message::Type::text) {
      // A plain text search keeps JSON decoding out of the bare figure.
      if (m.text.find("\"pub\"") != std::string::npos) pubs.add();
      else if (m.text.find("\"id\":2") != std::string::npos) replies.add();
    }
  });
  socket->setUrl(publisher.url);
  socket->start();
  replies.waitFor(1);
  socket->send(R"({"id":1,"connect":{"token":"t","name":"bench"}})");
  socket->send(R"({"id":2,"subscribe":{"channel":"bench"}})");
  // The open event was the first count and the answer to id 2 is the second; the answer to connect
  // is not counted.
  replies.waitFor(2);
  double const perBatch = cpuPerBatch(publisher, pubs, batches);
  socket->stop(1000, "done");
  return perBatch;
}

// CPU of one batch through the realtime client.
double clientBatchNs(Publisher& publisher, int batches) {
  // Declared before the client, so the counters outlive the callbacks that refer to them.
  Counter pubs;
  Counter subscribed;
  talvoro::realtime::CentrifugeClient::Callbacks callbacks;
  callbacks.onPublication = [&](std::string const&, talvoro::realtime::json const&) { pubs.add(); };
  callbacks.onSubscribed = [&](std::string const&, bool on) {
    if (on) subscribed.add();
  };
  talvoro::realtime::CentrifugeClient client({publisher.url, "bench", "0.4.10"},
                                             [](auto reply) { reply("t"); }, callbacks);
  client.subscribe("bench");
  client.connect();
  subscribed.waitFor(1);
  double const perBatch = cpuPerBatch(publisher, pubs, batches);
  client.disconnect();
  return perBatch;
}

void BM_PublicationDelivery(benchmark::State& state) {
  Publisher publisher;
  double bare = 0;
  double client = 0;
  int rounds = 0;
  for (auto _ : state) {
    bare += bareBatchNs(publisher, 3);
    client += clientBatchNs(publisher, 3);
    ++rounds;
  }
  // A mean batch of 200,000,000 ns gives 10,000 ns per publication.
  double const barePer = bare / rounds / kBatch;
  double const clientPer = client / rounds / kBatch;
  state.counters["bare_cpu_ns_per_pub"] = barePer;
  state.counters["client_cpu_ns_per_pub"] = clientPer;
  state.counters["client_over_bare"] = clientPer / barePer;
}
BENCHMARK(BM_PublicationDelivery)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
