// Runs a check as an ordinary user, so that permission failures show even
// when the tests run as root.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brixupdate::testing {

// The user the check runs as: this process's own when it is not root,
// otherwise a test user made once with useradd. Nothing when none can be
// had; `why` then says why.
struct Unprivileged {
  unsigned uid = 0;
  unsigned gid = 0;
};
std::optional<Unprivileged> unprivilegedUser(std::string& why);

// Hands `path` (and the folders above it up to "/tmp") to the user so that
// the check can reach it.
void giveTo(Unprivileged const& user, std::filesystem::path const& path);

// Makes the folder `folder`, hands it to the user and takes away the right
// to change it (0555): a folder the user may read but not change.
void makeReadOnlyFolder(Unprivileged const& user, std::filesystem::path const& folder);

// Runs `check` as the user (in a child process when this one is root) and
// returns the text it produced.
std::string runAs(Unprivileged const& user, std::function<std::string()> const& check);

}  // namespace brixupdate::testing
