// The program's one link to speech-dispatcher. Every call to the daemon runs
// on a sequence of the link's own (base/sequence.h) with a bound on how long it may take; the
// caller (the GUI thread) only queues texts and cancels and never waits. A
// daemon that hangs, or goes away, is dropped and tried again after a pause.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/sequence_bound.h"

namespace talvoro::speech {

// One open connection to the daemon. greet, say and cancel run on the
// link's thread and may block for as long as the daemon makes them; abort
// runs on any thread while the connection lives and makes a call under way
// return (with a failure) soon after.
class DispatcherConnection {
 public:
  virtual ~DispatcherConnection() = default;
  // Before anything is said: tells the daemon who speaks, and how.
  virtual bool greet() { return true; }
  virtual bool say(std::string const& text) = 0;
  virtual bool cancel() = 0;
  virtual void abort() = 0;
  // Set before the greeting: whether the call under way is past its bound,
  // to be asked now and then by a call that waits on the daemon, which then
  // fails. Read on the link's thread only.
  virtual void watch(std::function<bool()> overdue) { (void)overdue; }
  // Why the last call failed; empty when the daemon went away.
  virtual std::string failure() const { return {}; }
};

class DispatcherConnector {
 public:
  virtual ~DispatcherConnector() = default;
  // Runs on the link's thread and may block. Null, with `error` set, when
  // no daemon answers. With `spawn` a daemon is started when none runs.
  virtual std::unique_ptr<DispatcherConnection> connect(bool spawn, std::string& error) = 0;
};

class DispatcherLink {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  struct Options {
    // Connecting, a start of the daemon included (which takes up to about
    // two seconds on an idle machine).
    std::chrono::milliseconds connectWait{std::chrono::seconds(6)};
    // One say or cancel.
    std::chrono::milliseconds callWait{std::chrono::seconds(2)};
    // From dropping the daemon to trying it again; doubled at each attempt
    // that fails in turn, up to the longest pause, and back to the first
    // once a text went through.
    std::chrono::milliseconds retryPause{std::chrono::seconds(30)};
    std::chrono::milliseconds longestPause{std::chrono::minutes(8)};
    // Texts waiting for the daemon; beyond it the oldest is dropped.
    std::size_t queueBound = 16;
    // Read on any thread; empty: the steady clock.
    Clock now;
  };
  enum class State {
    idle,        // not connected, nothing started
    connecting,  // the link's thread is connecting
    up,
    down,        // dropped; tried again once the pause is over
  };

  DispatcherLink(std::shared_ptr<DispatcherConnector> connector, Options options);
  // Never waits: a thread stuck in a call is left to end by itself.
  ~DispatcherLink();
  DispatcherLink(DispatcherLink const&) = delete;
  DispatcherLink& operator=(DispatcherLink const&) = delete;

  // Whether texts can go through the link now: before the first connection
  // and while it is up. While it is down, false; once the pause is over
  // this starts a new connection in the background, used from the next
  // call on that finds it up.
  bool available();
  // Queues a text (connecting first when nothing was said yet); an
  // interrupting one first drops what waits and cancels what is spoken.
  // False when the link is down.
  bool say(std::string text, bool interrupt);
  // Drops what waits and cancels what is spoken.
  void cancel();
  // Connects now, in the background, unless it has already begun (else the
  // first text connects).
  void connectNow();
  State state();
  // The texts that were waiting for the daemon when it was dropped, and the
  // one it failed or hung on, oldest first, none of them known to be said:
  // taken once, by whatever speaks instead. A new attempt to connect forgets
  // them.
  std::vector<std::string> takeUnsaid();

  // Runs on the link's thread, with the link's lock held, when a connection
  // came up or failed by itself (never once the link is destroyed). It must
  // not call back into the link: it hands the news on, e.g. to the GUI
  // thread. Set before the first text.
  void whenChanged(std::function<void()> changed);

 private:
  struct Session;
  class Caller;
  void check();
  // Has the caller make the queued calls, unless it is already asked to.
  void serveLater();
  // The session texts wait in until its caller starts.
  Session& waiting();
  void start(bool spawn);
  void drop(char const* why, bool wentAway, bool worked);
  std::chrono::steady_clock::time_point now() const;

  std::shared_ptr<DispatcherConnector> connector;
  Options options;
  std::function<void()> changed;
  std::shared_ptr<Session> session;
  // The session's calls to the daemon, on a sequence of their own.
  std::optional<SequenceBound<Caller>> caller;
  // A dropped session whose caller is still inside a call: no new one
  // starts before it has come back, so a hanging daemon holds one thread.
  std::shared_ptr<Session> stuck;
  std::vector<std::string> unsaid;
  State current = State::idle;
  bool retrying = false;
  bool spawn = true;
  bool offLogged = false;
  // Attempts dropped in turn since a text last went through.
  int failedInTurn = 0;
  std::chrono::milliseconds pause{};
  std::chrono::steady_clock::time_point downAt{};
};

}  // namespace talvoro::speech
