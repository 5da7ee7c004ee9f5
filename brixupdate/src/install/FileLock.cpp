#include "brixupdate/src/install/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>
#include <utility>

#include "brixupdate/src/core/Text.h"

namespace brixupdate {

Result<FileLock> FileLock::acquire(std::filesystem::path const& path, std::chrono::milliseconds timeout) {
  auto const deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // A link at the lock's name is refused, never followed to create its
    // target.
    int const fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return posixError(errno, "can't open the lock", path);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
    int const err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK) return posixError(err, "can't lock", path);
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return Error{ErrorCode::busy, "another update is in progress (" + toUtf8(path) + " is locked)"};
}

FileLock::FileLock(FileLock&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd = std::exchange(other.fd, -1);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  if (fd < 0) return;
  int const held = std::exchange(fd, -1);
  ::close(held);
}

}  // namespace brixupdate
