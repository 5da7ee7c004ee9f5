// Starts crash reporting like the program does, names a user, then dies of
// a fatal signal. Arguments: DSN, data folder, "raise" or "fault".
#include <csignal>
#include <cstdint>
#include <cstring>

#include "app/reporting.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  talvoro::report::start({argv[1], "0.4.10", "test", argv[2]});
  if (!talvoro::report::available()) return 3;
  talvoro::report::setUser("user-42", "crash@example.org");
  if (std::strcmp(argv[3], "fault") == 0) {
    // A real fault: an address in the unmapped first page (not null, so the
    // undefined-behaviour checks let it through to the hardware).
    volatile int* nowhere = reinterpret_cast<volatile int*>(std::uintptr_t{64});
    *nowhere = 1;
  }
  std::raise(SIGSEGV);
  return 4;
}
