#include "base/sequence.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

#include <spdlog/spdlog.h>

namespace talvoro {

struct Sequence::Queue {
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable over;  // told once `ended` is set
  std::deque<Task> tasks;
  bool closed = false;
  bool ended = false;  // the thread ran its last task and touches nothing more
  std::thread::id runner;

  void run() {
    std::unique_lock held(lock);
    for (;;) {
      wake.wait(held, [&] { return closed || !tasks.empty(); });
      if (tasks.empty()) break;
      Task task = std::move(tasks.front());
      tasks.pop_front();
      held.unlock();
      try {
        task();
      } catch (std::exception const& e) {
        spdlog::error("sequence: task threw: {}", e.what());
      } catch (...) {
        spdlog::error("sequence: task threw a non-standard exception");
      }
      task = nullptr;  // what it captured goes on this thread, before the next
      held.lock();
    }
    ended = true;
    over.notify_all();  // the reaper's share keeps the queue alive past this
  }
};

namespace {

// The exit's wait is read straight off the steady clock: it runs after
// main, when no time source of the program's is left to ask.
using Clock = std::chrono::steady_clock;

// Holds the threads of sequences until they have ended, and joins them
// then, so that no thread is detached while the program runs. Never
// destroyed, since a sequence may close during the exit's static
// destruction, after the exit's step has run.
class Reaper {
 public:
  static Reaper& instance() {
    static Reaper* const reaper = [] {
      auto* const made = new Reaper;
      // Registered before any sequence's thread exists: it runs after the
      // destructors of the statics that own sequences made since, and
      // before the sanitizers' own exit checks, registered at their start.
      std::atexit([] { instance().exit(Sequence::kExitWait); });
      return made;
    }();
    return *reaper;
  }

  void adopt(std::thread thread, std::shared_ptr<Sequence::Queue> queue) {
    std::lock_guard guard(lock);
    joinEnded();
    threads.push_back({std::move(thread), std::move(queue)});
  }

  void sweep() {
    std::lock_guard guard(lock);
    joinEnded();
  }

  // `queue` was closed. During the exit its thread gets the exit's wait.
  void closed(Sequence::Queue const& queue) {
    std::unique_lock guard(lock);
    joinEnded();
    if (!exiting) return;
    auto const found =
        std::find_if(threads.begin(), threads.end(), [&](Held const& h) { return h.queue.get() == &queue; });
    if (found == threads.end()) return;  // joined just now, or the exit's step has it
    std::list<Held> one;
    one.splice(one.end(), threads, found);
    auto const wait = exitWait;
    guard.unlock();
    Sequence::Parting const done = part(one, Clock::now() + wait);
    guard.lock();
    afterExit.joined += done.joined;
    afterExit.detached += done.detached;
  }

  // The exit's step: joins every thread that ended, waits up to `wait` for
  // the closed sequences still running, and from now on parts with each
  // sequence as it closes.
  Sequence::Parting exit(std::chrono::milliseconds wait) {
    std::list<Held> closing;
    {
      std::lock_guard guard(lock);
      exiting = true;
      exitWait = wait;
      for (auto it = threads.begin(); it != threads.end();) {
        auto const next = std::next(it);
        bool closed = false;
        {
          std::lock_guard queueGuard(it->queue->lock);
          closed = it->queue->closed;
        }
        if (closed) closing.splice(closing.end(), threads, it);
        it = next;
      }
    }
    return part(closing, Clock::now() + wait);
  }

  Sequence::Parting resume() {
    std::lock_guard guard(lock);
    exiting = false;
    return std::exchange(afterExit, {});
  }

 private:
  struct Held {
    std::thread thread;
    std::shared_ptr<Sequence::Queue> queue;
  };

  // The lock is held.
  void joinEnded() {
    for (auto it = threads.begin(); it != threads.end();) {
      bool ended = false;
      {
        std::lock_guard queueGuard(it->queue->lock);
        ended = it->queue->ended;
      }
      if (ended && it->thread.get_id() != std::this_thread::get_id()) {
        it->thread.join();  // it has returned from its loop: this is at once
        it = threads.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Joins each of `held` (closed sequences) that ends by `deadline`; the
  // lock is not held, so that their last tasks may start and close others.
  static Sequence::Parting part(std::list<Held>& held, Clock::time_point deadline) {
    Sequence::Parting done;
    for (auto& one : held) {
      bool ended = false;
      if (one.thread.get_id() != std::this_thread::get_id()) {
        std::unique_lock queueGuard(one.queue->lock);
        ended = one.queue->over.wait_until(queueGuard, deadline, [&] { return one.queue->ended; });
      }
      if (ended) {
        one.thread.join();
        ++done.joined;
      } else {
        // The process is ending and this thread is still inside a call (on a
        // daemon that hangs, or the exit's own): it must not hold the exit.
        one.thread.detach();
        ++done.detached;
      }
    }
    return done;
  }

  std::mutex lock;
  std::list<Held> threads;
  bool exiting = false;                   // the exit's step has run
  std::chrono::milliseconds exitWait{0};  // how long a close waits then
  Sequence::Parting afterExit;            // what those closes did
};

}  // namespace

Sequence::Sequence(std::string name) : queue(std::make_shared<Queue>()) {
  Reaper::instance().sweep();
  std::thread thread([queue = queue] { queue->run(); });
  if (name.size() > 15) name.resize(15);
  pthread_setname_np(thread.native_handle(), name.c_str());
  {
    std::lock_guard guard(queue->lock);
    queue->runner = thread.get_id();
  }
  // The thread is held by the reaper from the start: it is joined once it
  // has ended, whichever thread closes the sequence.
  Reaper::instance().adopt(std::move(thread), queue);
}

Sequence::~Sequence() {
  {
    std::lock_guard guard(queue->lock);
    queue->closed = true;
  }
  queue->wake.notify_all();
  Reaper::instance().closed(*queue);
}

void Sequence::post(Task task) {
  {
    std::lock_guard guard(queue->lock);
    queue->tasks.push_back(std::move(task));
  }
  queue->wake.notify_one();
}

bool Sequence::runsHere() const {
  std::lock_guard guard(queue->lock);
  return queue->runner == std::this_thread::get_id();
}

void joinOnceEnded(std::thread thread) {
  if (!thread.joinable()) return;
  Sequence joiner("joiner");
  joiner.post([ending = std::make_shared<std::thread>(std::move(thread))] { ending->join(); });
}

Sequence::Parting Sequence::exitForTests(std::chrono::milliseconds wait) { return Reaper::instance().exit(wait); }

Sequence::Parting Sequence::resumeForTests() { return Reaper::instance().resume(); }

}  // namespace talvoro
