// The user's home folder and folders private to the user, for the program
// and the installer alike.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace talvoro {

// `homeVariable` (the value of $HOME) when it is an absolute path, else this
// user's home folder from the password database; empty when there is none.
std::filesystem::path homeFolder(char const* homeVariable = std::getenv("HOME"));

// Makes `folder` (and the folders above it that are missing) and gives the
// folder itself mode 0700, also when it was there already, so only the user
// can list or open what it holds. False when it is no folder afterwards.
bool makePrivateFolder(std::filesystem::path const& folder);

// Gives `file` mode 0600 when it exists; nothing otherwise.
void keepFilePrivate(std::filesystem::path const& file);

}  // namespace talvoro
