// A sequence: a thread of its own that runs the tasks posted to it one at a
// time, in the order they were posted. The home of an owner whose calls may
// block on another program (SequenceBound<T> puts one there); work that
// returns soon goes to the executor's pool instead.
//
// Nobody waits for a sequence: closing it (destroying its last handle) lets
// the tasks already posted run, and the thread ends after the last of them.
// Threads that ended are joined the next time a sequence starts, or closes,
// and at the exit. The exit also gives closed sequences a short while
// (kExitWait) to finish their last tasks, and joins those that do; a thread
// still inside a call after it is left behind (the process is ending, and a
// daemon that hangs must not hold the exit). A sequence closed later in the
// exit (by a static's destructor) gets the same while at its close; one
// still open keeps its thread waiting for tasks.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace talvoro {

class Sequence {
 public:
  using Task = std::function<void()>;

  // How long the exit waits for closed sequences to finish their last tasks.
  static constexpr std::chrono::milliseconds kExitWait{500};

  // Starts the thread; `name` (at most 15 bytes are kept) shows in a
  // debugger and in the system's thread list.
  explicit Sequence(std::string name);
  // Never waits, but during the exit: see above. May run on any thread, its
  // own included.
  ~Sequence();
  Sequence(Sequence const&) = delete;
  Sequence& operator=(Sequence const&) = delete;

  // Queues `task` after those posted before; from any thread. A task that
  // throws is logged and the next one runs.
  void post(Task task);
  // Whether the caller runs on this sequence's thread.
  bool runsHere() const;

  // What the exit did with the threads of closed sequences.
  struct Parting {
    int joined = 0;    // had ended, or ended within the wait
    int detached = 0;  // still inside a call: left behind
    bool operator==(Parting const&) const = default;
  };
  // For tests: takes the exit's step now, with `wait` in place of
  // kExitWait; sequences that close after it are parted with as during the
  // exit, until resumeForTests().
  static Parting exitForTests(std::chrono::milliseconds wait);
  // For tests: ordinary closing again; what the closes since exitForTests()
  // did.
  static Parting resumeForTests();

  struct Queue;

 private:
  std::shared_ptr<Queue> queue;
};

// Joins `thread` once it has ended, never waiting here: for a thread that
// lets itself go (no thread joins itself) and is ending by itself, soon and
// waiting on nobody. A sequence of its own joins it, so the exit parts with
// it as with a closed sequence.
void joinOnceEnded(std::thread thread);

}  // namespace talvoro
