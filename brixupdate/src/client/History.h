// The operations every updater step shares on the install workspace: the
// journal (load, save, archive), retiring an attempt's folders, the failure
// history of versions that were rolled back on this computer, and the
// elevation decision.
//
// The updater's private state calls them with its own file system, workspace
// and log; they take these as arguments so that tests can call them alike.
// None throws; failures are results or log lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "brixupdate/src/client/UpdaterState.h"
#include "brixupdate/src/core/Result.h"
#include "brixupdate/src/install/FileSystem.h"
#include "brixupdate/src/install/Journal.h"
#include "brixupdate/src/install/Workspace.h"

namespace brixupdate::attempts {

// Receives one finished log line; may be empty.
using LogLine = LogFn;

// Whole-file read cap of the journal and the history files.
inline constexpr std::uint64_t kMaxJournalBytes = 1048576;
inline constexpr std::uint64_t kMaxHistoryBytes = 1048576;
// The history keeps this many entries, the newest last.
inline constexpr std::size_t kMaxHistoryEntries = 20;

// Whether only an administrator can change this installation. Never true
// here; the probe's `not-writable` error is passed on.
Result<bool> elevation(FileSystem& files, Workspace const& workspace);

// The workspace's journal; `not-found` when there is none, the read or parse
// error otherwise.
Result<Journal> loadJournal(FileSystem& files, Workspace const& workspace);

// Replaces the journal file; `invalid-argument` when the journal holds text
// that is not UTF-8 (nothing is written then).
Result<Unit> saveJournal(FileSystem& files, Workspace const& workspace, Journal const& journal);

// Moves the journal to "<stamp>-<label>-journal.json" in the log folder; a
// label that is empty or not an id becomes a random id. When the move fails
// the journal file is deleted instead, so it leaves its place either way.
void archiveJournal(FileSystem& files, Workspace const& workspace, std::string_view label,
                    std::string const& stamp, LogLine const& log);

// Moves the attempt's staging folder, then its backup folder, into the trash.
void retire(FileSystem& files, Workspace const& workspace, std::string_view id, LogLine const& log);

// Appends the journal's version with its outcome's reason and detail to the
// history file, keeping the newest 20 entries; a damaged file starts afresh.
void recordFailure(FileSystem& files, Journal const& journal, std::filesystem::path const& history,
                   LogLine const& log);

// The versions both history files list, the later entry winning; the
// per-user file is read after the install workspace's. Never fails.
std::map<std::string, PastFailure> failures(FileSystem& files, std::filesystem::path const& installHistory,
                                           std::filesystem::path const& userHistory);

}  // namespace brixupdate::attempts
