// Checks that an object meant for one thread (the GUI thread, or a
// sequence) is used on that thread only: a member that binds to the first
// thread that checks it, and fails on any other after. Active in builds with
// assertions (Debug, the tests' sanitizer build), nothing at all in Release.
//
//   class Announcer {
//     void announce(std::string text) {
//       TALVORO_CHECK_SEQUENCE(sequence);   // GUI thread only
//       ...
//     }
//     TALVORO_SEQUENCE_CHECKER(sequence);
//   };
//
// A failure logs where it happened and aborts; a test may install its own
// handler (SequenceChecker::onFailure) to see it instead.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace talvoro {

class SequenceChecker {
 public:
  // What a failed check does; the default prints the place and aborts.
  using Failure = void (*)(char const* file, int line);

  SequenceChecker() = default;
  // A copy is another object: bound to no thread until it is first checked
  // (a row list copied for a worker), and an assignment keeps the binding.
  SequenceChecker(SequenceChecker const&) {}
  SequenceChecker& operator=(SequenceChecker const&) { return *this; }

  // True on the thread it is bound to, binding it to the caller first when
  // it is not bound yet.
  bool onBoundSequence() const {
    std::thread::id expected{};
    std::thread::id const here = std::this_thread::get_id();
    if (bound.compare_exchange_strong(expected, here)) return true;
    return expected == here;
  }
  // Forgets the thread: the next check binds again (an object handed over to
  // another thread before its use begins there).
  void detach() { bound.store(std::thread::id{}); }

  void check(char const* file, int line) const {
    if (!onBoundSequence()) failure().load()(file, line);
  }

  // Installs `handler` for failed checks and returns the one before; null
  // puts back the default.
  static Failure onFailure(Failure handler) { return failure().exchange(handler ? handler : &abortAt); }

 private:
  static void abortAt(char const* file, int line) {
    std::fprintf(stderr, "%s:%d: used on another thread than the one it belongs to\n", file, line);
    std::abort();
  }
  static std::atomic<Failure>& failure() {
    static std::atomic<Failure> handler{&abortAt};
    return handler;
  }
  mutable std::atomic<std::thread::id> bound{};
};

}  // namespace talvoro

#ifndef NDEBUG
#define TALVORO_SEQUENCE_CHECKER(name) ::talvoro::SequenceChecker name
#define TALVORO_CHECK_SEQUENCE(name) (name).check(__FILE__, __LINE__)
#define TALVORO_DETACH_SEQUENCE(name) (name).detach()
#else
#define TALVORO_SEQUENCE_CHECKER(name) static_assert(true, "")
#define TALVORO_CHECK_SEQUENCE(name) ((void)0)
#define TALVORO_DETACH_SEQUENCE(name) ((void)0)
#endif
