#include "brixupdate/src/core/Log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <system_error>

namespace brixupdate {

namespace {

// Writes every byte, going on after interruptions; false on any failure.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t const n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

struct FileLog::State {
  std::mutex mutex;
  int fd = -1;
};

std::string logStamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto const sinceEpoch = when.time_since_epoch();
  auto const secs = floor<seconds>(sinceEpoch);
  auto const millis = duration_cast<milliseconds>(sinceEpoch - secs).count();
  std::time_t const whole = static_cast<std::time_t>(secs.count());
  std::tm utc{};
  ::gmtime_r(&whole, &utc);
  char buffer[96] = {};  // room for any int the fields could hold
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return buffer;
}

FileLog::FileLog(std::filesystem::path const& file) : state(std::make_unique<State>()) {
  std::error_code error;
  auto const folder = file.parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, error);
    if (error) return;
  }
  int const fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)::fchmod(fd, 0644);
  state->fd = fd;
}

FileLog::FileLog(FileLog&&) noexcept = default;
FileLog& FileLog::operator=(FileLog&&) noexcept = default;

FileLog::~FileLog() {
  if (state && state->fd >= 0) ::close(state->fd);
}

bool FileLog::hasFile() const { return state && state->fd >= 0; }

namespace {

void writeLine(FileLog::State& state, std::string_view text) {
  std::string line = logStamp(std::chrono::system_clock::now());
  line.append(text);
  line.push_back('\n');
  std::lock_guard<std::mutex> hold(state.mutex);
  if (state.fd >= 0) (void)writeAll(state.fd, line);
  (void)writeAll(STDERR_FILENO, line);
}

}  // namespace

void FileLog::write(std::string_view text) { writeLine(*state, text); }

// The callback holds the state record, not the log, so moving the log
// keeps it valid.
LogFn FileLog::fn() {
  State* const shared = state.get();
  return [shared](std::string_view line) { writeLine(*shared, line); };
}

}  // namespace brixupdate
