#include "platform/speech/dispatcher_link.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "base/sequence_bound.h"

namespace talvoro::speech {

// What the link and its sequence share: the link reads it without waiting
// (the lock is held for short reads and writes, never across a call to the
// daemon). The caller holds it by shared_ptr, so a link destroyed while a
// call is stuck leaves the caller everything it still touches.
struct DispatcherLink::Session {
  enum class Phase { connecting, up, failed };
  struct Job {
    bool cancel = false;
    std::string text;
  };

  std::mutex lock;
  std::deque<Job> jobs;
  // A serve() is posted to the caller or running.
  bool serving = false;
  // The text of the say under way, or of the one that failed: not known to
  // be said.
  std::optional<std::string> saying;
  // The caller's connection while it holds one: abort() may be called on it
  // under the lock from the link's side.
  DispatcherConnection* open = nullptr;
  Phase phase = Phase::connecting;
  // When the call under way began, and whether it is the connect.
  std::optional<std::chrono::steady_clock::time_point> busySince;
  bool busyConnecting = false;
  bool connected = false;  // it was up once
  bool worked = false;     // a call went through
  bool hung = false;       // it failed by not answering in time
  bool abandoned = false;
  bool finished = false;   // the caller is gone, and its connection closed
  std::string error;
  std::function<void()> changed;
  Clock now;
  std::chrono::milliseconds connectWait{};
  std::chrono::milliseconds callWait{};

  std::chrono::milliseconds bound() const { return busyConnecting ? connectWait : callWait; }
  // Whether the call under way is past its bound. The lock is held.
  bool late() const { return busySince && now() - *busySince > bound(); }
  // After a call failed by itself. The lock is held.
  void failed(DispatcherConnection const& connection, bool wasLate, char const* otherwise) {
    phase = Phase::failed;
    if (wasLate) {
      hung = true;
      error = "did not answer within " + std::to_string(bound().count()) + " ms";
    } else {
      std::string why = connection.failure();
      error = why.empty() ? otherwise : std::move(why);
    }
    tell();
  }
  // Tells the link, unless it has let go. The lock is held.
  void tell() {
    if (!abandoned && changed) changed();
  }
};

// The session's side on its sequence: holds the connection and makes every
// call to the daemon, each of which may block for as long as the daemon
// makes it.
class DispatcherLink::Caller {
 public:
  Caller(std::shared_ptr<Session> session, std::shared_ptr<DispatcherConnector> connector)
      : session(std::move(session)), connector(std::move(connector)) {
    // Writing to a daemon that has gone away raises SIGPIPE, which would end
    // the program: this sequence's thread never takes it.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  }
  ~Caller() {
    std::unique_lock held(session->lock);
    if (session->finished) return;
    finish(held);
  }
  Caller(Caller const&) = delete;
  Caller& operator=(Caller const&) = delete;

  // Connects and greets; the phase says how it went.
  void connect(bool spawn);
  // Makes the queued calls one by one until none waits, or one fails.
  void serve();

 private:
  // Lets go of the daemon at once, once a call failed or the link let go:
  // no call follows. Entered with the lock held; the connection closes
  // after it is released.
  void finish(std::unique_lock<std::mutex>& held) {
    session->open = nullptr;
    session->finished = true;
    auto const closing = std::move(connection);
    held.unlock();
  }

  std::shared_ptr<Session> session;
  std::shared_ptr<DispatcherConnector> connector;
  std::unique_ptr<DispatcherConnection> connection;
};

void DispatcherLink::Caller::connect(bool spawn) {
  Session& s = *session;
  std::unique_lock held(s.lock);
  if (s.abandoned) return;
  s.busySince = s.now();
  s.busyConnecting = true;
  held.unlock();
  std::string error;
  auto made = connector->connect(spawn, error);
  held.lock();
  if (s.abandoned || !made) {
    s.busySince.reset();
    if (!s.abandoned) {
      s.phase = Session::Phase::failed;
      s.error = "could not start: " + error;
      s.tell();
    }
    finish(held);
    return;  // a late connection closes here, outside the lock
  }
  connection = std::move(made);
  s.open = connection.get();
  // The greeting counts within the bound of the connect.
  connection->watch([session = session.get()] {
    std::lock_guard guard(session->lock);
    return session->late();
  });
  held.unlock();
  bool const greeted = connection->greet();
  held.lock();
  bool const greetedLate = s.late();
  s.busySince.reset();
  if (!s.abandoned && !greeted) s.failed(*connection, greetedLate, "hung up at once");
  if (s.abandoned || !greeted) return finish(held);
  s.phase = Session::Phase::up;
  s.connected = true;
  s.tell();
}

void DispatcherLink::Caller::serve() {
  Session& s = *session;
  std::unique_lock held(s.lock);
  for (;;) {
    if (s.abandoned || s.finished || s.phase != Session::Phase::up || s.jobs.empty()) break;
    Session::Job job = std::move(s.jobs.front());
    s.jobs.pop_front();
    s.busySince = s.now();
    s.busyConnecting = false;
    if (!job.cancel) s.saying = job.text;
    held.unlock();
    bool const done = job.cancel ? connection->cancel() : connection->say(job.text);
    held.lock();
    bool const wasLate = s.late();
    s.busySince.reset();
    if (s.abandoned) break;
    if (!done) {
      s.failed(*connection, wasLate, "went away");
      s.serving = false;
      return finish(held);
    }
    s.worked = true;
    s.saying.reset();
  }
  s.serving = false;
  if (s.abandoned) finish(held);
}

DispatcherLink::DispatcherLink(std::shared_ptr<DispatcherConnector> connector, Options options)
    : connector(std::move(connector)), options(std::move(options)) {}

DispatcherLink::~DispatcherLink() {
  if (session) {
    std::lock_guard guard(session->lock);
    session->abandoned = true;
    session->jobs.clear();
    if (session->open) session->open->abort();
  }
  // The caller goes on its sequence after the call under way, if any,
  // returns; nobody waits for it.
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
  // No caller has this session yet.
  waiting().changed = changed;
  unsaid.clear();
  current = State::connecting;
  // Each session has a sequence of its own: a caller stuck on the daemon
  // holds only that one.
  caller.emplace(std::string("speech-link"), session, connector);
  caller->post([withSpawn](Caller& c) { c.connect(withSpawn); });
}

void DispatcherLink::serveLater() {
  {
    std::lock_guard guard(session->lock);
    if (std::exchange(session->serving, true)) return;
  }
  caller->post([](Caller& c) { c.serve(); });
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
    if (session->open) session->open->abort();
    if (!session->finished) stuck = session;
  }
  session.reset();
  caller.reset();  // goes once the call under way has returned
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
  {
    std::lock_guard guard(session->lock);
    if (interrupt) {
      session->jobs.clear();
      session->jobs.push_back({true, {}});
    }
    while (session->jobs.size() >= options.queueBound) session->jobs.pop_front();
    session->jobs.push_back({false, std::move(text)});
  }
  serveLater();
  return true;
}

void DispatcherLink::cancel() {
  check();
  if (!session || current == State::down) return;
  {
    std::lock_guard guard(session->lock);
    session->jobs.clear();
    session->jobs.push_back({true, {}});
  }
  serveLater();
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
