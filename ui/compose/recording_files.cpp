#include "ui/compose/recording_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

namespace talvoro::ui {
namespace {

Error folderError(std::string const& what) {
  return Error{0, "recording_folder", "Couldn't create the recording file", what};
}

// A directory (not a link) owned by this user that no one else may enter.
bool privateFolder(std::filesystem::path const& folder) {
  struct stat info{};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

Result<std::filesystem::path> makePrivateFolder(std::filesystem::path const& base) {
  std::string pattern = (base / "talvoro-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes the folder with mode 0700 under a fresh random name.
  if (::mkdtemp(name.data()) == nullptr) return folderError(pattern + ": " + std::strerror(errno));
  std::filesystem::path folder(name.data());
  if (!privateFolder(folder)) return folderError(folder.string() + " is not private");
  return folder;
}

namespace {

// The folder this run made, if any.
std::mutex madeLock;
std::filesystem::path made;

}  // namespace

Result<std::filesystem::path> recordingFolder() {
  std::lock_guard lock(madeLock);
  if (!made.empty() && privateFolder(made)) return made;
  auto folder = makePrivateFolder(wxFileName::GetTempDir().utf8_string());
  if (folder) made = folder.value();
  return folder;
}

void removeRecordingFolder() {
  std::lock_guard lock(madeLock);
  if (made.empty()) return;
  // Only the private folder this run made, never what took its name since.
  if (privateFolder(made)) {
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  }
  made.clear();
}

std::filesystem::path recordingFile(std::filesystem::path const& folder, std::string const& prefix,
                                    std::int64_t micros) {
  return folder / (prefix + "-" + std::to_string(micros) + ".opus");
}

Result<std::filesystem::path> newRecordingPath(std::string const& prefix, WallTime now) {
  auto folder = TRY(recordingFolder());
  // Two recordings within one tick of the clock, or after it was set back,
  // must not share a file: one may still be kept for upload while the other
  // records. Each stamp of the run is later than the one before.
  static std::atomic<std::int64_t> lastStamp{0};
  std::int64_t stamp = now.time_since_epoch().count();
  std::int64_t last = lastStamp.load();
  while (!lastStamp.compare_exchange_weak(last, std::max(stamp, last + 1))) {
  }
  stamp = std::max(stamp, last + 1);
  return recordingFile(folder, prefix, stamp);
}

void removeQuietly(std::filesystem::path const& file) {
  if (file.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace talvoro::ui

namespace talvoro {

std::string toUtf8(std::filesystem::path const& path) { return path.native(); }

}  // namespace talvoro
