/*
 * Holds the update flow's choices and wording in functions that keep no state: what they need
 * comes in as arguments, and what must be remembered goes back in the result. A caller of
 * downloadStep therefore passes the returned announcedQuarter into the next call, or quarters
 * would be spoken again.
 */
#include "ui/update/update_rules.h"

#include <fmt/format.h>

namespace talvoro::app {

bool offersFoundUpdate(bool manual, std::string const& version, std::string const& declinedVersion,
                       std::string const& failedReason) {
  if (manual) return true;
  // The empty test keeps "nothing declined" from matching an empty version. With 1.2 declined, 1.3
  // still goes on to the failure test.
  if (!declinedVersion.empty() && version == declinedVersion) return false;
  return failedReason.empty();
}

DownloadStep downloadStep(std::string const& version, bool preparing, std::uint64_t done, std::uint64_t total,
                          std::int32_t announcedQuarter) {
  DownloadStep step;
  // Carried over on every path, so a report that speaks nothing doesn't reset it to 0.
  step.announcedQuarter = announcedQuarter;
  if (preparing) {
    step.status = "Preparing the update\u2026";
    return step;
  }
  std::uint64_t percent = 0;
  if (total != 0) {
    // Wide enough that done * 100 never wraps.
    percent = static_cast<std::uint64_t>(static_cast<unsigned __int128>(done) * 100 / total);
  }
  step.status = fmt::format("Downloading Talvoro {}: {}%", version, percent);
  if (percent <= 99) {
    auto const quarter = static_cast<std::int32_t>(percent / 25);
    // With 1 kept, 49% gives 49 / 25 = 1 and stays silent, while 50% gives 2 and speaks. A jump
    // from 10% to 80% speaks only 75%.
    if (quarter > announcedQuarter) {
      step.announcedQuarter = quarter;
      step.spoken = fmt::format("Update {}%", quarter * 25);
    }
  }
  return step;
}

std::string readyWaitingText(std::string const& version) {
  return "Talvoro " + version + " is ready: Help, Check for updates restarts into it";
}

std::string availableLaterText(std::string const& version) {
  return "Talvoro " + version + " is available: Help, Check for updates";
}

std::string availableText(std::string const& version) { return "Talvoro " + version + " is available"; }

std::string latestVersionText(std::string const& running) {
  return "You have the latest version, Talvoro " + running + ".";
}

std::string updatePromptMessage(std::string const& version, std::string const& running,
                                std::string const& failedReason, std::string const& failurePhrase) {
  std::string message =
      "Talvoro " + version + " is available. You have " + running + ". Talvoro restarts to update.";
  if (!failedReason.empty()) {
    message += " It was tried on this computer before and put back, because " + failurePhrase + ".";
  }
  return message;
}

std::string updatePromptNotes(std::string const& notes) {
  return notes.empty() ? std::string("No notes came with this version.") : notes;
}

}  // namespace talvoro::app
