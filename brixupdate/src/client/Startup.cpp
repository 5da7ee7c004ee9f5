// Start-up after an update attempt. Not written yet: start-up reports that.
#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"

namespace brixupdate {

StartupReport Updater::startup() {
  StartupReport report;
  report.problem = Error{ErrorCode::io, "start-up after an update isn't available yet"};
  return report;
}

void Updater::Impl::startupElevated(StartupReport& report) {
  report.problem = Error{ErrorCode::io, "start-up after an update isn't available yet"};
}

std::string describe(Outcome const& outcome) {
  if (outcome.result == OutcomeResult::updated) return "Updated from " + outcome.from + " to " + outcome.to + ".";
  return "The update to " + outcome.to + " was rolled back because " + outcome.detail + ".";
}

}  // namespace brixupdate
