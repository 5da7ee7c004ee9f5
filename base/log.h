// The process-wide logger and reading back the newest part of its files.
// Every message starts with its area: "api: ", "auth: ", "executor: " ...
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace talvoro::log {

// Sets up the default logger: a rotating file `folder`/`name`.log (5 MiB,
// three older files) when the folder can be made, and standard error. The
// folder has mode 0700 and the files 0600. Every message is written on one
// line with its control, bidirectional and non-UTF-8 characters spelled out
// (escapeForLog), so text from outside can be logged as it came.
void init(std::filesystem::path const& folder, std::string const& name);

// The last at most `maxBytes` bytes of the current log and its newest older
// file, starting at a line start; empty when init found no folder.
std::string recent(std::size_t maxBytes);

// The last at most `maxBytes` bytes of `files` (newest first) taken together,
// returned oldest first and starting at a line start.
std::string tail(std::vector<std::filesystem::path> const& files, std::size_t maxBytes);

}  // namespace talvoro::log
