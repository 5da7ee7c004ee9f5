#pragma once
// The web links in what people write: menu items that offer them, and opening
// one in the default browser after a warning.

#include <wx/menu.h>
#include <wx/window.h>

#include <functional>
#include <string>

#include "a11y/announcer.h"

namespace talvoro::ui {

// Appends "Open lin&k…" for one link, a submenu "Open lin&k" with one item per
// link for several, nothing for none. The items open their link with openLink.
void appendLinkItems(wxMenu& menu, wxWindow* parent, talvoro::a11y::Announcer& announcer, std::string const& text);

// Asks first; says "Couldn't open the link" when the browser cannot start.
void openLink(wxWindow* parent, talvoro::a11y::Announcer& announcer, std::string const& url);

namespace detail {
// Starts the default browser at the address without waiting for it: false
// when it cannot be started; `failed` runs later on the GUI thread when the
// start fails after all.
using BrowserLauncher = std::function<bool(std::string const& address, std::function<void()> failed)>;
// The launcher openLink uses; tests put their own in place.
BrowserLauncher& browserLauncher();
}  // namespace detail

}  // namespace talvoro::ui
