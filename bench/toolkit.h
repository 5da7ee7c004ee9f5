// Benchmarks of windows: the toolkit started, stopped and let settle without
// an application object of the program's own.
#pragma once

#include <glib.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdio>

namespace talvoro::bench {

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
