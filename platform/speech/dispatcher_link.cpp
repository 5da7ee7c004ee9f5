#include "platform/speech/dispatcher_link.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "base/sequence.h"

namespace talvoro::speech {

// What the link's thread shares with the link. The thread holds it by
// shared_ptr, so a link destroyed while the thread is stuck in a call leaves
// it everything it still touches.
struct DispatcherLink::Session {
  enum class Phase { connecting, up, failed };
  struct Job {
    bool cancel = false;
    std::string text;
  };

  std::mutex lock;
  std::condition_variable wake;
  std::deque<Job> jobs;
  // The text of the say under way, or of the one that failed: not known to
  // be said.
  std::optional<std::string> saying;
  std::unique_ptr<DispatcherConnection> connection;
  Phase phase = Phase::connecting;
  // When the call under way began, and whether it is the connect.
  std::optional<std::chrono::steady_clock::time_point> busySince;
  bool busyConnecting = false;
  bool connected = false;  // it was up once
  bool worked = false;     // a call went through
  bool hung = false;       // it failed by not answering in time
  bool abandoned = false;
  bool finished = false;
  std::string error;
  std::function<void()> changed;
  Clock now;
  std::chrono::milliseconds connectWait{};
  std::chrono::milliseconds callWait{};

  std::chrono::milliseconds bound() const { return busyConnecting ? connectWait : callWait; }
  // Whether the call under way is past its bound. The lock is held.
  bool late() const { return busySince && now() - *busySince > bound(); }
  // After a call failed by itself. The lock is held.
  void failed(DispatcherConnection const& open, bool wasLate, char const* otherwise) {
    phase = Phase::failed;
    if (wasLate) {
      hung = true;
      error = "did not answer within " + std::to_string(bound().count()) + " ms";
    } else {
      std::string why = open.failure();
      error = why.empty() ? otherwise : std::move(why);
    }
    tell();
  }

  // The link's thread: connects, then runs the queued calls one by one.
  static void run(std::shared_ptr<Session> self, std::shared_ptr<DispatcherConnector> connector, bool spawn);
  // Tells the link, unless it has let go. The lock is held.
  void tell() {
    if (!abandoned && changed) changed();
  }
};

void DispatcherLink::Session::run(std::shared_ptr<Session> self, std::shared_ptr<DispatcherConnector> connector,
                                  bool spawn) {
  // Writing to a daemon that has gone away raises SIGPIPE, which would end
  // the program: this thread never takes it.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  std::unique_lock held(self->lock);
  self->busySince = self->now();
  self->busyConnecting = true;
  held.unlock();
  std::string error;
  auto connection = connector->connect(spawn, error);
  held.lock();
  if (self->abandoned || !connection) {
    self->busySince.reset();
    if (!self->abandoned) {
      self->phase = Phase::failed;
      self->error = "could not start: " + error;
      self->tell();
    }
    self->finished = true;
    held.unlock();
    return;  // a late connection closes here, outside the lock
  }
  self->connection = std::move(connection);
  DispatcherConnection* open = self->connection.get();
  // The greeting counts within the bound of the connect.
  open->watch([session = self.get()] {
    std::lock_guard guard(session->lock);
    return session->late();
  });
  held.unlock();
  bool const greeted = open->greet();
  held.lock();
  bool const greetedLate = self->late();
  self->busySince.reset();
  if (!self->abandoned && !greeted) self->failed(*open, greetedLate, "hung up at once");
  if (self->abandoned || !greeted) {
    auto const closing = std::move(self->connection);
    self->finished = true;
    held.unlock();
    return;
  }
  self->phase = Phase::up;
  self->connected = true;
  self->tell();
  for (;;) {
    self->wake.wait(held, [&] { return self->abandoned || !self->jobs.empty(); });
    if (self->abandoned) break;
    Job job = std::move(self->jobs.front());
    self->jobs.pop_front();
    self->busySince = self->now();
    self->busyConnecting = false;
    if (!job.cancel) self->saying = job.text;
    held.unlock();
    bool const done = job.cancel ? open->cancel() : open->say(job.text);
    held.lock();
    bool const wasLate = self->late();
    self->busySince.reset();
    if (self->abandoned) break;
    if (!done) {
      self->failed(*open, wasLate, "went away");
      break;
    }
    self->worked = true;
    self->saying.reset();
  }
  // From here on nobody else reaches the connection: it closes outside the
  // lock.
  auto const closing = std::move(self->connection);
  self->finished = true;
  held.unlock();
}

DispatcherLink::DispatcherLink(std::shared_ptr<DispatcherConnector> connector, Options options)
    : connector(std::move(connector)), options(std::move(options)) {}

DispatcherLink::~DispatcherLink() {
  if (session) {
    std::lock_guard guard(session->lock);
    session->abandoned = true;
    session->jobs.clear();
    if (session->connection) session->connection->abort();
    session->wake.notify_all();
  }
}

std::chrono::steady_clock::time_point DispatcherLink::now() const {
  return options.now ? options.now() : std::chrono::steady_clock::now();
}

void DispatcherLink::whenChanged(std::function<void()> told) { changed = std::move(told); }

DispatcherLink::Session& DispatcherLink::waiting() {
  if (!session) {
    session = std::make_shared<Session>();
    session->changed = changed;
    session->now = options.now ? options.now : Clock([] { return std::chrono::steady_clock::now(); });
    session->connectWait = options.connectWait;
    session->callWait = options.callWait;
  }
  return *session;
}

void DispatcherLink::start(bool withSpawn) {
  // No thread has this session yet.
  waiting().changed = changed;
  unsaid.clear();
  current = State::connecting;
  // Each session runs on a sequence of its own, closed at once: its thread
  // ends with the session, and nobody waits for it (one stuck on the daemon
  // holds only itself).
  Sequence("speech-link").post(
      [session = session, connector = connector, withSpawn] { Session::run(session, connector, withSpawn); });
}

// Lets go of the session: its thread ends by itself once its call returns,
// and a call stuck on the daemon's socket is made to return.
void DispatcherLink::drop(char const* why, bool wentAway, bool worked) {
  {
    std::lock_guard guard(session->lock);
    session->abandoned = true;
    if (session->saying) unsaid.push_back(*std::exchange(session->saying, std::nullopt));
    for (auto& job : session->jobs) {
      if (!job.cancel) unsaid.push_back(std::move(job.text));
    }
    session->jobs.clear();
    if (session->connection) session->connection->abort();
    session->wake.notify_all();
    if (!session->finished) stuck = session;
  }
  session.reset();
  current = State::down;
  downAt = now();
  if (worked) failedInTurn = 0;
  pause = options.retryPause;
  for (int i = 0; i < failedInTurn && pause < options.longestPause; ++i) pause *= 2;
  pause = std::min(pause, options.longestPause);
  ++failedInTurn;
  // A daemon that could not start, or hung, is not started again: later
  // attempts only look for one someone else started. One that went away
  // (ended or crashed) is started again.
  if (!wentAway) spawn = false;
  if (!offLogged) {
    offLogged = true;
    spdlog::warn("speech: speech-dispatcher {}; speech is off until it answers", why);
  }
}

// Reads what the link's thread found, and drops a call past its bound.
void DispatcherLink::check() {
  if (!session) return;
  std::string why;
  bool wentAway = false;
  bool worked = false;
  {
    std::lock_guard guard(session->lock);
    if (session->phase == Session::Phase::up && current != State::up) {
      current = State::up;
      retrying = false;
      if (offLogged) spdlog::info("speech: speech-dispatcher answers again");
      offLogged = false;
    }
    worked = session->worked;
    if (session->phase == Session::Phase::failed) {
      why = session->error;
      wentAway = session->connected && !session->hung;
    } else if (session->late()) {
      why = "did not answer within " + std::to_string(session->bound().count()) + " ms";
    }
  }
  if (!why.empty()) drop(why.c_str(), wentAway, worked);
}

bool DispatcherLink::available() {
  check();
  if (current != State::down) return !retrying;
  bool const stuckEnded = [this] {
    if (!stuck) return true;
    std::lock_guard guard(stuck->lock);
    return stuck->finished;
  }();
  if (stuckEnded && now() - downAt >= pause) {
    stuck.reset();
    retrying = true;
    start(spawn);
  }
  return false;
}

bool DispatcherLink::say(std::string text, bool interrupt) {
  check();
  if (current == State::down) return false;
  if (current == State::idle) start(spawn);
  std::lock_guard guard(waiting().lock);
  if (interrupt) {
    session->jobs.clear();
    session->jobs.push_back({true, {}});
  }
  while (session->jobs.size() >= options.queueBound) session->jobs.pop_front();
  session->jobs.push_back({false, std::move(text)});
  session->wake.notify_all();
  return true;
}

void DispatcherLink::cancel() {
  check();
  if (!session || current == State::down) return;
  std::lock_guard guard(session->lock);
  session->jobs.clear();
  session->jobs.push_back({true, {}});
  session->wake.notify_all();
}

void DispatcherLink::connectNow() {
  if (current == State::idle) start(spawn);
}

std::vector<std::string> DispatcherLink::takeUnsaid() { return std::exchange(unsaid, {}); }

DispatcherLink::State DispatcherLink::state() {
  check();
  return current;
}

}  // namespace talvoro::speech
