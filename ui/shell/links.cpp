#include "ui/shell/links.h"

#include <wx/log.h>
#include <wx/utils.h>

#include "base/ascii.h"
#include "format/links.h"
#include "kit/platform_helpers.h"
#include "kit/form_dialog.h"

namespace talvoro::ui {

namespace {

bool launchDefaultBrowser(std::string const& address, std::function<void()> failed) {
  return kit::launchBrowser(address, std::move(failed));
}

// Only web addresses reach the browser: a file, script or other scheme
// handed here is refused.
bool isWebAddress(std::string const& url) {
  for (std::string_view const scheme : {"http://", "https://"}) {
    if (talvoro::asciiStartsWithIgnoreCase(url, scheme) && url.size() > scheme.size()) return true;
  }
  return false;
}

// The link as a menu label: an ampersand shows as itself, not as a mnemonic.
wxString literalLabel(std::string const& link) {
  wxString label = wxString::FromUTF8(link);
  label.Replace("&", "&&");
  return label;
}

}  // namespace

namespace detail {
BrowserLauncher& browserLauncher() {
  static BrowserLauncher launcher = launchDefaultBrowser;
  return launcher;
}
}  // namespace detail

void appendLinkItems(wxMenu& menu, wxWindow* parent, talvoro::a11y::Announcer& announcer, std::string const& text) {
  std::vector<std::string> const links = format::extractLinks(text);
  if (links.empty()) return;
  if (links.size() == 1) {
    kit::appendMenuItem(menu, wxString::FromUTF8("Open lin&k\u2026"),
                        [parent, &announcer, link = links.front()] { openLink(parent, announcer, link); });
    return;
  }
  auto* submenu = new wxMenu();
  for (auto const& link : links) {
    // Items inside a submenu fire on the menu that is popped up.
    kit::appendMenuItem(*submenu, literalLabel(link), [parent, &announcer, link] { openLink(parent, announcer, link); },
                        &menu);
  }
  menu.AppendSubMenu(submenu, "Open lin&k");
}

void openLink(wxWindow* parent, talvoro::a11y::Announcer& announcer, std::string const& url) {
  if (!isWebAddress(url)) {
    announcer.announce("Couldn't open the link", talvoro::a11y::Priority::interrupt);
    return;
  }
  kit::ConfirmOptions options;
  options.title = "External link warning";
  options.message = "You are about to open an external link:\n\n" + wxString::FromUTF8(url);
  options.confirmLabel = "Open link";
  options.cancelLabel = "Cancel";
  options.warning = true;
  if (!kit::confirm(parent, options)) return;
  // The announcer lives as long as the program's window: a failure told
  // after the launch returned still finds it.
  auto const failed = [&announcer] { announcer.announce("Couldn't open the link", talvoro::a11y::Priority::interrupt); };
  if (!detail::browserLauncher()(format::launchUrl(url), failed)) failed();
}

}  // namespace talvoro::ui
