// Benchmarks of windows: without a display or a session bus the program runs
// itself again under xvfb-run, in a session bus of its own.
#pragma once

#include <glib.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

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

// Starts the toolkit for a program of that name with `loop` as its active
// event loop; false (said on stderr) when it cannot start.
inline bool startToolkit(char const* name, wxEventLoop& loop) {
  wxApp::SetInstance(new wxApp());
  static char programName[64];
  std::snprintf(programName, sizeof programName, "%s", name);
  int argc = 1;
  char* argv[] = {programName, nullptr};
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "could not start wxWidgets\n");
    return false;
  }
  wxEventLoopBase::SetActive(&loop);
  return true;
}

inline void stopToolkit() {
  wxEventLoopBase::SetActive(nullptr);
  wxTheApp->OnExit();
  wxEntryCleanup();
}

// Runs the toolkit until it has nothing left to do.
inline void settle() {
  for (int round = 0; round < 1000; ++round) {
    wxTheApp->ProcessPendingEvents();
    bool const more = wxTheApp->ProcessIdle();
    bool busy = false;
    for (int i = 0; i < 100000 && g_main_context_iteration(nullptr, FALSE); ++i) busy = true;
    if (!busy && !more && !wxTheApp->HasPendingEvents()) return;
  }
}

}  // namespace talvoro::bench
