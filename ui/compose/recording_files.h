// Where recordings are written before they are uploaded: a folder of this run
// that only this user can enter, inside the temporary folder, so nobody else
// can plant a file or a link at the predictable name of a recording.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/cancel.h"
#include "base/timer.h"

namespace talvoro::ui {

// A new folder under `base` with mode 0700 and a name nobody can guess.
Result<std::filesystem::path> makePrivateFolder(std::filesystem::path const& base);

// The run's recording folder under the toolkit's temporary folder; made on
// first use, and again when it has gone or is no longer a private folder of
// this user.
Result<std::filesystem::path> recordingFolder();

// Removes the run's recording folder with whatever it still holds (at exit);
// a later recording makes a new one.
void removeRecordingFolder();

// "<folder>/<prefix>-<micros>.opus".
std::filesystem::path recordingFile(std::filesystem::path const& folder, std::string const& prefix,
                                    std::int64_t micros);

// A new recording's path for the prefix, stamped with `now` (the context's
// clock), or just after the run's last stamp when `now` is not later: no two
// recordings of a run share a file. The folder's error when it cannot be made.
Result<std::filesystem::path> newRecordingPath(std::string const& prefix, WallTime now);

// Deletes the file; a file already gone or not removable is fine.
void removeQuietly(std::filesystem::path const& file);

}  // namespace talvoro::ui

namespace talvoro {

// A path's text in UTF-8 (its bytes as they are).
std::string toUtf8(std::filesystem::path const& path);

}  // namespace talvoro
