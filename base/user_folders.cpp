/*
 * Finds the user's home folder and narrows folders and files to their owner.
 */
#include "base/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace talvoro {

std::filesystem::path homeFolder(char const* homeVariable) {
  // A null, empty or relative value falls through to the password database.
  if (homeVariable && *homeVariable == '/') return homeVariable;
  long const suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the entry did not fit: from 16384 bytes the buffer doubles up to six times, to
  // 1048576, where the last try is made.
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 1048576)
    buffer.resize(buffer.size() * 2);
  if (!found || !found->pw_dir || found->pw_dir[0] != '/') return {};
  return found->pw_dir;
}

bool makePrivateFolder(std::filesystem::path const& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  // Made with its final mode, so it is never open to others for a moment.
  ::mkdir(folder.c_str(), 0700);
  // Settles the outcome of the steps above, whose errors are ignored: mkdir also fails when the
  // folder already exists, which is fine here.
  if (!std::filesystem::is_directory(folder, ec)) return false;
  ::chmod(folder.c_str(), 0700);
  return true;
}

void keepFilePrivate(std::filesystem::path const& file) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) ::chmod(file.c_str(), 0600);
}

}  // namespace talvoro
