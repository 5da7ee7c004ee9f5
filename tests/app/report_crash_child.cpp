// Starts crash reporting like the program does, names a user, then ends as
// the last argument says. Arguments: DSN, data folder, and
//   "raise"  raises SIGSEGV,
//   "fault"  writes to an unmapped address,
//   "worker" overflows the stack of an executor worker,
//   "exit"   returns from main without stopping the reporter.
#include <csignal>
#include <cstdint>
#include <cstring>
#include <future>

#include "app/reporting.h"
#include "base/executor.h"

namespace {

volatile int stopAt = -1;  // never reached: the stack runs out first

// Recurses until the stack runs out; the volatile buffer keeps each frame
// real and the addition keeps the call from becoming a loop.
int deeper(int n) {
  if (n == stopAt) return 0;
  volatile char frame[512];
  frame[0] = static_cast<char>(n);
  return deeper(n + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  talvoro::report::start({argv[1], "0.4.10", "test", argv[2]});
  if (!talvoro::report::available()) return 3;
  talvoro::report::setUser("user-42", "crash@example.org");
  if (std::strcmp(argv[3], "exit") == 0) return 0;
  if (std::strcmp(argv[3], "worker") == 0) {
    talvoro::Executor executor([](talvoro::Executor::Task) {}, 1, talvoro::report::prepareThread);
    std::promise<int> never;
    executor.post([] { deeper(0); });
    return never.get_future().get();
  }
  if (std::strcmp(argv[3], "fault") == 0) {
    // A real fault: an address in the unmapped first page (not null, so the
    // undefined-behaviour checks let it through to the hardware).
    volatile int* nowhere = reinterpret_cast<volatile int*>(std::uintptr_t{64});
    *nowhere = 1;
  }
  std::raise(SIGSEGV);
  return 4;
}
