// The program's entry: the toolkit's standard start of a release build with
// the application object.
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
  wxTheAssertHandler = nullptr;
  wxLog::SetLogLevel(wxLOG_Info);
  return wxEntry(argc, argv);
}
