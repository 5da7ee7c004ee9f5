// What a pondle's page says when its pondle cannot be fetched, and what a
// list of pondles says when the player changes.
#pragma once

#include <optional>
#include <string>

#include "format/pondle.h"

namespace talvoro::ui {

// The page's text box while it has nothing else to show: the failure and the
// key that tries again.
std::string pondleLoadFailedText(std::string const& message);
// Announced with it, interrupting.
std::string pondleLoadFailedAnnouncement(std::string const& message);

// What is news when the selected pondle's play state changes: the word its
// row gains ("playing", "paused"); none for a change the row does not show
// (loading) or a row that loses its word. `before` is the state the row last
// said, so a seek (playing, loading, playing) is no news.
std::optional<std::string> playStateNews(format::PlayState before, format::PlayState after);

}  // namespace talvoro::ui
