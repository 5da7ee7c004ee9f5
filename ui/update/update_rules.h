// The decisions and texts of the update flow: whether a found update is
// offered, the download's status line and which quarters are spoken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace talvoro::app {

// An automatic check drops an update the user put off or one that failed
// here before; a check the user asked for offers it anyway.
bool offersFoundUpdate(bool manual, std::string const& version, std::string const& declinedVersion,
                       std::string const& failedReason);

// Download progress as the status line shows it and what is spoken.
struct DownloadStep {
  std::string status;                 // the update field's text
  std::optional<std::string> spoken;  // "Update 25%" and so on, each quarter once
  std::int32_t announcedQuarter = 0;  // the value to keep for the next report
};
// `preparing` is a report of any stage after the download itself.
DownloadStep downloadStep(std::string const& version, bool preparing, std::uint64_t done, std::uint64_t total,
                          std::int32_t announcedQuarter);

std::string readyWaitingText(std::string const& version);    // "... is ready: Help, Check for updates restarts into it"
std::string availableLaterText(std::string const& version);  // after "Later" in the offer
std::string availableText(std::string const& version);       // offer waiting for the window
std::string latestVersionText(std::string const& running);   // a manual check without an update

// The update prompt's message: versions, the restart, and an earlier failed
// attempt at this version told with `failurePhrase`.
std::string updatePromptMessage(std::string const& version, std::string const& running,
                                std::string const& failedReason, std::string const& failurePhrase);
std::string updatePromptNotes(std::string const& notes);

}  // namespace talvoro::app
