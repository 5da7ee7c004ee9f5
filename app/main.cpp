// The program's entry: the toolkit's standard start of a release build with
// the application object.
#include <malloc.h>
#include <wx/app.h>
#include <wx/log.h>

#include "app/app.h"

namespace {

wxAppConsole* createApp() {
  wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "program");
  return new talvoro::app::App();
}

wxAppInitializer const initializer(createApp);

}  // namespace

int main(int argc, char** argv) {
  // The C library gives each thread that allocates a heap of its own, up to
  // eight per core, and each keeps its own free pages and slack; the
  // program's workers allocate little and seldom at the same time, so two
  // heaps serve them all without the idle memory a dozen of them hold. Before
  // any thread starts.
  mallopt(M_ARENA_MAX, 2);
  wxTheAssertHandler = nullptr;
  wxLog::SetLogLevel(wxLOG_Info);
  return wxEntry(argc, argv);
}
