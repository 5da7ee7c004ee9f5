// What a pondle's page says when its pondle cannot be fetched.
#pragma once

#include <string>

namespace talvoro::ui {

// The page's text box while it has nothing else to show: the failure and the
// key that tries again.
std::string pondleLoadFailedText(std::string const& message);
// Announced with it, interrupting.
std::string pondleLoadFailedAnnouncement(std::string const& message);

}  // namespace talvoro::ui
