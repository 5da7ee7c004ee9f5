// Whole files read at once, for the program, the installer and the tools.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace talvoro {

// The bytes of `file`, read in blocks; nothing when it cannot be opened.
std::optional<std::string> readFileBytes(std::filesystem::path const& file);

}  // namespace talvoro
