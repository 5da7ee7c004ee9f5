// The installer's log: every line goes, behind a UTC time stamp with
// milliseconds, into one log file per run and to standard error. A log file
// that cannot be made never stops the run; the lines then reach standard
// error only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace brixupdate {

// Receives one finished line of text, without a level or a line end. An
// empty callback turns logging off.
using LogFn = std::function<void(std::string_view line)>;

// "2026-01-31T09:15:02.047Z " for the given wall-clock time: the whole
// milliseconds of the second, cut off, never carried into the next second.
std::string logStamp(std::chrono::system_clock::time_point when);

class FileLog {
 public:
  // Makes the file's folder and opens the file (created or emptied, 0644,
  // a final symbolic link not followed). Failures are silent.
  explicit FileLog(std::filesystem::path const& file);
  FileLog(FileLog&&) noexcept;
  FileLog& operator=(FileLog&&) noexcept;
  ~FileLog();

  // Writes "<stamp> <text>\n" whole to the file and to standard error.
  void write(std::string_view text);
  // A callback that writes to this log; the log must outlive every copy.
  LogFn fn();

  bool hasFile() const;

 struct State;

 private:
  std::unique_ptr<State> state;
};

}  // namespace brixupdate
