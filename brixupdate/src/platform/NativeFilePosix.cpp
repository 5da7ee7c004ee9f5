/*
 * Wraps one POSIX descriptor with a single owner, where -1 means none. open() makes the
 * descriptor, moves pass it on and close() ends it; the transfer methods finish partial or
 * interrupted system calls themselves and turn errno into an Error naming the path.
 */
#include "brixupdate/src/platform/NativeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "brixupdate/src/core/Text.h"

namespace brixupdate {

// Leaves -1 behind, so the moved-from object's destructor doesn't close the descriptor now held
// here.
NativeFile::NativeFile(NativeFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), filePath(std::exchange(other.filePath, {})) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  // On self-assignment, close() would otherwise drop the very descriptor about to be taken.
  if (this != &other) {
    close();
    fd = std::exchange(other.fd, -1);
    filePath = std::exchange(other.filePath, {});
  }
  return *this;
}

NativeFile::~NativeFile() { close(); }

Result<NativeFile> NativeFile::open(std::filesystem::path const& path, Mode mode,
                                    std::uint32_t permissions) {
  int flags = O_CLOEXEC;
  bool creating = false;
  switch (mode) {
    case Mode::readOnly:
    case Mode::readRandom:
      // A pipe or device planted at the name must not block the open.
      flags |= O_RDONLY | O_NONBLOCK;
      break;
    case Mode::createNew:
      flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
      creating = true;
      break;
    case Mode::createOrTruncate:
      flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
      creating = true;
      break;
  }
  auto const bits = static_cast<mode_t>(permissions & 0xFFFFu);
  int const descriptor = ::open(path.c_str(), flags, bits);
  if (descriptor < 0) return posixError(errno, creating ? "can't create" : "can't open", path);
  // The umask has already reduced the bits given to open: 0755 under a umask of 077 yields 0700,
  // and this restores 0755.
  if (creating) (void)::fchmod(descriptor, bits);
  if (!creating) {
    // Only plain files are read: a pipe would block every read for ever.
    struct stat st {};
    // Asks the descriptor, not the path, so the answer is about the file actually opened.
    if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(descriptor);
      return Error{ErrorCode::io, "can't open " + toUtf8(path) + ": not a plain file"};
    }
    int const status = ::fcntl(descriptor, F_GETFL);
    // Non-blocking mode was wanted only for the open itself.
    if (status >= 0) (void)::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
  }
  NativeFile file;
  file.fd = descriptor;
  file.filePath = path;
  return file;
}

// One system call may take only part: if 4 of 10 bytes go out, the loop continues with the other
// 6.
Result<Unit> NativeFile::write(std::span<std::uint8_t const> bytes) {
  while (!bytes.empty()) {
    ssize_t const n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return posixError(errno, "can't write", filePath);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return Unit{};
}

Result<std::uint64_t> NativeFile::read(std::span<std::uint8_t> buffer) {
  for (;;) {
    ssize_t const n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::uint64_t>(n);
    if (errno != EINTR) return posixError(errno, "can't read", filePath);
  }
}

// Offset and buffer advance together: if a read of 50 bytes at 100 returns 20, the next asks for
// 30 at 120. Reaching the end early is an error, unlike in read().
Result<Unit> NativeFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    ssize_t const n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return posixError(errno, "can't read", filePath);
    }
    if (n == 0) return Error{ErrorCode::corruptPackage, "unexpected end of " + toUtf8(filePath)};
    buffer = buffer.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return Unit{};
}

Result<std::uint64_t> NativeFile::size() {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return posixError(errno, "can't measure", filePath);
  return static_cast<std::uint64_t>(st.st_size);
}

Result<Unit> NativeFile::flush() {
  // fsync is this system's full flush to the device.
  if (::fsync(fd) == 0) return Unit{};
  return posixError(errno, "can't flush", filePath);
}

void NativeFile::close() {
  if (fd >= 0) ::close(fd);
  // Makes a second close() do nothing; the system may have given the old number to another file by
  // then.
  fd = -1;
}

// Tries the folder itself first and climbs only when a parent is missing. For /a/b/c where only /a
// exists, it recurses to create /a/b and then retries c.
Result<Unit> makeDirectories(std::filesystem::path const& folder) {
  if (::mkdir(folder.c_str(), 0755) == 0) return Unit{};
  int err = errno;
  if (err == ENOENT) {
    auto const parent = folder.parent_path();
    // Stops the climb at a path with no parent left, such as the root, which is its own parent.
    if (parent.empty() || parent == folder) return posixError(err, "can't create folder", folder);
    if (auto made = makeDirectories(parent); !made.ok()) return made;
    if (::mkdir(folder.c_str(), 0755) == 0) return Unit{};
    err = errno;
  }
  if (err == EEXIST) {
    struct stat st {};
    // Also covers a folder that someone else created in the meantime. stat follows links, so a
    // link to a folder counts as one.
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Unit{};
    return Error{ErrorCode::io, "can't create folder " + toUtf8(folder) + ": a file is in the way"};
  }
  return posixError(err, "can't create folder", folder);
}

}  // namespace brixupdate
