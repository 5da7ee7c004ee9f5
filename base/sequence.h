// A sequence: a thread of its own that runs the tasks posted to it one at a
// time, in the order they were posted. The home of an owner whose calls may
// block on another program (SequenceBound<T> puts one there); work that
// returns soon goes to the executor's pool instead.
//
// Nobody waits for a sequence: closing it (destroying its last handle) lets
// the tasks already posted run, and the thread ends after the last of them.
// Threads that ended are joined the next time a sequence starts, or closes;
// one still inside a call when the process ends is left behind then (the
// process is ending, and a daemon that hangs must not hold the exit).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace talvoro {

class Sequence {
 public:
  using Task = std::function<void()>;

  // Starts the thread; `name` (at most 15 bytes are kept) shows in a
  // debugger and in the system's thread list.
  explicit Sequence(std::string name);
  // Never waits: see above. May run on any thread, its own included.
  ~Sequence();
  Sequence(Sequence const&) = delete;
  Sequence& operator=(Sequence const&) = delete;

  // Queues `task` after those posted before; from any thread. A task that
  // throws is logged and the next one runs.
  void post(Task task);
  // Whether the caller runs on this sequence's thread.
  bool runsHere() const;

  struct Queue;

 private:
  std::shared_ptr<Queue> queue;
};

}  // namespace talvoro
