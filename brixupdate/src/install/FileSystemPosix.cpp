#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Random.h"
#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/install/FileSystem.h"
#include "brixupdate/src/platform/NativeFile.h"

namespace brixupdate {

namespace {

// Flushes the folder so that a rename inside it is on disk; failures are
// not reported.
void syncFolder(std::filesystem::path const& folder) {
  auto const name = folder.empty() ? std::filesystem::path(".") : folder;
  int const fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

int removeAt(int dirFd, char const* name);

// Deletes every entry of the open folder `fd`, which it closes. The names
// are read first and deleted afterwards, so deleting never disturbs the
// listing. Returns the first failure's error number, 0 for success.
int emptyFolder(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int const err = errno;
    ::close(fd);
    return err;
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  int first = 0;
  for (auto const& child : names) {
    int const err = removeAt(::dirfd(dir), child.c_str());
    if (err != 0 && first == 0) first = err;
  }
  ::closedir(dir);
  return first;
}

// Removes the entry `name` of the folder `dirFd` (or a path with AT_FDCWD).
// Every step works on descriptors opened without following links, so a
// folder swapped for a symbolic link during the walk is removed as a link
// and its target is never entered.
int removeAt(int dirFd, char const* name) {
  struct stat st {};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirFd, name, 0) == 0 ? 0 : errno;

  int const handle = ::openat(dirFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) {
    int const err = errno;
    if (err == ENOENT) return 0;
    // Replaced by something that is not a folder since the status query.
    if (err == ELOOP || err == ENOTDIR) return ::unlinkat(dirFd, name, 0) == 0 ? 0 : errno;
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
  }
  // Owner read, write and search, so a read-only folder can be emptied. The
  // change goes through the descriptor's own entry, never through a link.
  struct stat held {};
  if (::fstat(handle, &held) == 0) {
    auto const self = "/proc/self/fd/" + std::to_string(handle);
    (void)::chmod(self.c_str(), (held.st_mode & 07777) | 0700);
  }
  int const fd = ::openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::close(handle);
  if (fd < 0) return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
  if (int const err = emptyFolder(fd); err != 0) return err;
  return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

int removeTree(std::filesystem::path const& path) {
  // A trailing "/" would make the system resolve a final symbolic link.
  std::string name = path.native();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return removeAt(AT_FDCWD, name.c_str());
}

}  // namespace

bool LocalFileSystem::exists(std::filesystem::path const& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool LocalFileSystem::isDirectory(std::filesystem::path const& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::vector<std::string>> LocalFileSystem::list(std::filesystem::path const& folder) {
  // A folder replaced by a symbolic link is not listed: what a listing
  // names is deleted or moved next, and that must never reach the target.
  std::string name = folder.native();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  int const fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return posixError(errno, "can't list", folder);
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int const err = errno;
    ::close(fd);
    return posixError(err, "can't list", folder);
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  // std::string compares char by char as unsigned bytes (char_traits<char>).
  std::sort(names.begin(), names.end());
  return names;
}

Result<Unit> LocalFileSystem::move(std::filesystem::path const& from, std::filesystem::path const& to) {
  if (auto made = makeDirectories(to.parent_path()); !made.ok()) return made;
  // Never a plain rename: that would replace whatever is at the target.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    return posixError(errno, "can't move " + toUtf8(from) + " to", to);
  return Unit{};
}

Result<Unit> LocalFileSystem::createDirectories(std::filesystem::path const& folder) {
  return makeDirectories(folder);
}

Result<Unit> LocalFileSystem::removeAll(std::filesystem::path const& path) {
  if (int const err = removeTree(path); err != 0) return posixError(err, "can't delete", path);
  return Unit{};
}

Result<Unit> LocalFileSystem::writeFile(std::filesystem::path const& path, std::string_view bytes) {
  auto const parent = path.parent_path();
  if (auto made = makeDirectories(parent); !made.ok()) return made;
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  NativeFile file = TRY(NativeFile::open(temporary, NativeFile::Mode::createOrTruncate, 0644));
  if (auto written = file.write(asBytes(bytes)); !written.ok()) return written;
  if (auto flushed = file.flush(); !flushed.ok()) return flushed;
  file.close();
  if (::rename(temporary.c_str(), path.c_str()) != 0) return posixError(errno, "can't replace", path);
  syncFolder(parent);
  return Unit{};
}

Result<std::string> LocalFileSystem::readFile(std::filesystem::path const& path, std::uint64_t maxBytes) {
  NativeFile file = TRY(NativeFile::open(path, NativeFile::Mode::readOnly, 0));
  std::uint64_t const size = TRY(file.size());
  if (size > maxBytes)
    return Error{ErrorCode::tooLarge,
                 toUtf8(path) + " is larger than " + std::to_string(maxBytes) + " bytes"};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    auto got = TRY(file.read({reinterpret_cast<std::uint8_t*>(bytes.data()) + filled, bytes.size() - filled}));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

Result<Unit> LocalFileSystem::appendDurable(std::filesystem::path const& path, std::string_view bytes) {
  // Never through a link, and never into anything but a plain file.
  int const fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return posixError(errno, "can't open", path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error{ErrorCode::io, "can't append to " + toUtf8(path) + ": not a plain file"};
  }
  ssize_t const n = ::write(fd, bytes.data(), bytes.size());
  int err = errno;
  bool ok = n >= 0 && static_cast<std::size_t>(n) == bytes.size();
  if (ok && ::fsync(fd) != 0) {
    err = errno;
    ok = false;
  }
  ::close(fd);
  if (!ok) return posixError(err, "can't append to", path);
  return Unit{};
}

Result<Unit> LocalFileSystem::copyFile(std::filesystem::path const& from, std::filesystem::path const& to) {
  if (auto made = makeDirectories(to.parent_path()); !made.ok()) return made;
  auto const failed = [&](int err) { return posixError(err, "can't copy " + toUtf8(from) + " to", to); };

  int const in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failed(errno);
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    int const err = errno;
    ::close(in);
    return failed(err);
  }
  // The copy is written beside the target and renamed over it: a symbolic
  // link at either name is replaced, never written through, and a reader
  // never sees half a file.
  std::filesystem::path temporary = to;
  temporary += ".tmp";
  int const out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    int const err = errno;
    ::close(in);
    return failed(err);
  }
  int err = 0;
  std::array<char, 65536> buffer{};
  for (;;) {
    ssize_t const n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    ssize_t done = 0;
    while (done < n) {
      ssize_t const w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      done += w;
    }
    if (err != 0) break;
  }
  ::close(in);
  // The permission bits travel with the copy (an executable stays one).
  if (err == 0 && ::fchmod(out, st.st_mode & 07777) != 0) err = errno;
  if (err == 0 && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temporary.c_str(), to.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temporary.c_str());
    return failed(err);
  }
  syncFolder(to.parent_path());
  return Unit{};
}

Result<Unit> LocalFileSystem::probeWritable(std::filesystem::path const& folder) {
  std::array<std::uint8_t, 6> random{};
  randomBytes(random);
  auto const probe = folder / (std::string(kProbePrefix) + toHex(random));
  auto renamed = probe;
  renamed += "-renamed";
  auto made = probe;
  made += "-folder";
  auto const refused = [&](int err) {
    return Error{ErrorCode::notWritable,
                 toUtf8(folder) + " can't be changed by this user: " + std::strerror(err)};
  };

  int const fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return refused(errno);
  ::close(fd);
  if (::rename(probe.c_str(), renamed.c_str()) != 0) {
    int const err = errno;
    ::unlink(probe.c_str());
    return refused(err);
  }
  if (::unlink(renamed.c_str()) != 0) return refused(errno);
  if (::mkdir(made.c_str(), 0700) != 0) return refused(errno);
  if (::rmdir(made.c_str()) != 0) return refused(errno);
  return Unit{};
}

}  // namespace brixupdate
