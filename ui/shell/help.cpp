/*
 * Turns the bundled help page into a file URL and hands it to a browser launcher. The first
 * function supplies the real folder and launcher; the second holds the checks and spoken failures,
 * so it can run with substitutes.
 */
#include "ui/shell/help.h"

#include <wx/filename.h>

#include "a11y/announcer.h"
#include "kit/platform_helpers.h"

namespace talvoro::ui {

void showHelp(a11y::Announcer& announcer) {
  showHelpIn(announcer, kit::resourcesDir(), [](std::string const& url, std::function<void()> failed) {
    return kit::launchBrowser(url, std::move(failed));
  });
}

void showHelpIn(a11y::Announcer& announcer, std::filesystem::path const& resources,
                std::function<bool(std::string const& url, std::function<void()> failed)> const& open) {
  auto const page = resources / "help.html";
  std::error_code error;
  // With an error code passed in, the check doesn't throw; a folder that can't be examined counts
  // as a missing page.
  if (!std::filesystem::exists(page, error) || error) {
    announcer.announce("The help is missing. Reinstalling Talvoro puts it back.", a11y::Priority::interrupt);
    return;
  }
  auto const url = wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(page.native()))).utf8_string();
  // The announcer lives as long as the program's window: a failure told
  // after the launch returned still finds it.
  auto const failed = [&announcer] { announcer.announce("Couldn't open the help", a11y::Priority::interrupt); };
  // False is told here at once; a later failure comes through the same callback.
  if (!open(url, failed)) failed();
}

}  // namespace talvoro::ui
