// Opens the program's help, "help.html" in the resources folder, in the
// user's default browser; speaks only when that fails.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace talvoro::a11y {
class Announcer;
}

namespace talvoro::ui {

void showHelp(a11y::Announcer& announcer);

// The same with the resources folder and the browser launch given; `open`
// receives the file address and answers false when no browser could be
// started, or calls `failed` later, on the GUI thread, when the start failed
// after all.
void showHelpIn(a11y::Announcer& announcer, std::filesystem::path const& resources,
                std::function<bool(std::string const& url, std::function<void()> failed)> const& open);

}  // namespace talvoro::ui
