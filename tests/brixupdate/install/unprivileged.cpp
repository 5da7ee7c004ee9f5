/*
 * Gives tests an account without root's rights, paths that account can reach, and a way to run a
 * check under it. unprivilegedUser picks the account, giveTo and makeReadOnlyFolder prepare paths
 * for it, and runAs executes the check. Without root the current user serves and nothing forks; as
 * root, the check runs in a forked child whose text returns through a pipe.
 */
#include "tests/brixupdate/install/unprivileged.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace brixupdate::testing {

namespace {
char const* const kUser = "talvoro-tests";
}

std::optional<Unprivileged> unprivilegedUser(std::string& why) {
  if (::getuid() != 0) return Unprivileged{::getuid(), ::getgid()};
  passwd const* entry = ::getpwnam(kUser);
  if (!entry) {
    // The exit code is ignored because the second lookup below decides whether the account exists.
    std::string const command = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                                kUser + " >/dev/null 2>&1";
    (void)std::system(command.c_str());
    entry = ::getpwnam(kUser);
  }
  if (!entry) {
    why = "running as root and the test user could not be created with useradd";
    return std::nullopt;
  }
  return Unprivileged{entry->pw_uid, entry->pw_gid};
}

void giveTo(Unprivileged const& user, std::filesystem::path const& path) {
  (void)::chown(path.c_str(), user.uid, user.gid);
  // The temporary folders above are private to root; let the user pass.
  for (auto folder = path.parent_path(); folder.has_relative_path() && folder != "/tmp";
       folder = folder.parent_path()) {
    struct stat st {};
    // Adds bits to the present mode: 0700 becomes 0711, so others can pass through the folder but
    // not list it.
    if (::stat(folder.c_str(), &st) == 0) (void)::chmod(folder.c_str(), st.st_mode | 0711);
  }
}

void makeReadOnlyFolder(Unprivileged const& user, std::filesystem::path const& folder) {
  std::filesystem::create_directory(folder);
  giveTo(user, folder);
  std::filesystem::permissions(folder, static_cast<std::filesystem::perms>(0555));
}

std::string runAs(Unprivileged const& user, std::function<std::string()> const& check) {
  if (::getuid() != 0) return check();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "pipe failed";
  pid_t const child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string out;
    // The group goes first: once the user id is no longer root's, setgid would be refused.
    if (::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) {
      out = "could not change user";
    } else {
      out = check();
    }
    (void)!::write(pipeFds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  // Drains the pipe before waitpid, since a child with more text than the pipe holds would block
  // in write and never exit.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return out;
}

}  // namespace brixupdate::testing
