#include "base/sequence.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

#include <spdlog/spdlog.h>

namespace talvoro {

struct Sequence::Queue {
  std::mutex lock;
  std::condition_variable wake;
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
  }
};

namespace {

// Holds the threads of closed sequences until they have ended, and joins
// them then, so that no thread is detached while the program runs. Never
// destroyed, since a sequence may close during the exit's static
// destruction: a thread still inside a call when the process ends (on a
// daemon that hangs) is left behind then, as it must not hold the exit.
class Reaper {
 public:
  static Reaper& instance() {
    static Reaper* const reaper = new Reaper;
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

  std::mutex lock;
  std::list<Held> threads;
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
  Reaper::instance().sweep();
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

}  // namespace talvoro
