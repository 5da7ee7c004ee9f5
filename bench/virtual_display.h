// Benchmarks of windows: without a display or a session bus the program runs
// itself again under xvfb-run, in a session bus of its own.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace talvoro::bench {

// Returns when a display and a session bus are there; otherwise runs the
// program again under them (`dbusSession` is the script that starts the bus)
// and never returns.
inline void onVirtualDisplay(int argc, char** argv, char const* dbusSession) {
  if (std::getenv("DISPLAY") != nullptr && std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                          const_cast<char*>("-screen 0 1280x1024x24 -nolisten tcp"), const_cast<char*>("sh"),
                          const_cast<char*>(dbusSession)};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp("xvfb-run", args.data());
  std::perror("xvfb-run");
  std::exit(1);
}

}  // namespace talvoro::bench
