#pragma once
// Shortcut wording, the waits and limits of posting and importing, and the
// names of saved audio files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvoro::format {

// Whose key names to use: the toolkit's own (Ctrl, Alt, Enter) or the Mac's
// (Command, Option, Return).
enum class Platform : std::int32_t { Other = 0, Mac = 1 };

// "Cmd+Shift+R" for "ctrl+shift+r" on the Mac; unchanged for Other.
std::string writtenShortcut(std::string_view shortcut, Platform platform);

// "Command Shift R".
std::string spokenShortcut(std::string_view shortcut, Platform platform);

// "1 second", "3 minutes", "2 hours".
std::string waitText(std::int64_t seconds);

// "You can post again in 3 minutes."; empty when no wait applies.
std::string postingLimitText(std::optional<std::int64_t> allowedAt, std::int64_t now);

// "3 of 5 imports left today." or why importing is not possible.
std::string importLimitText(std::int64_t limit, std::int64_t used,
                            std::optional<std::int64_t> allowedAt, std::int64_t now);

// Empty when an import may go ahead; otherwise why it may not.
std::string importRefusal(std::int64_t limit, std::int64_t used,
                          std::optional<std::int64_t> allowedAt, std::int64_t now);

// A safe file name (without extension) made from a title, or `fallback`.
std::string fileNameFrom(std::string_view title, std::string_view fallback);

// ".mp3" for an address ending in "Song.MP3?x=1"; empty when there is none.
std::string urlExtension(std::string_view address);

}  // namespace talvoro::format
