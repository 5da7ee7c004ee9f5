// Placeholders for the steps that are not written yet.
#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"

namespace brixupdate {

namespace {
Error notYet() { return Error{ErrorCode::io, "not available yet"}; }
}  // namespace

Result<CheckResult> Updater::check(std::stop_token) { return notYet(); }
Result<DownloadedUpdate> Updater::download(AvailableUpdate const&, ProgressFn const&, std::stop_token) {
  return notYet();
}
Result<PreparedUpdate> Updater::prepare(DownloadedUpdate const&, ProgressFn const&, std::stop_token) {
  return notYet();
}
Result<Unit> Updater::launch(PreparedUpdate const&) { return notYet(); }
Result<Unit> Updater::Impl::startHelper(std::string const&, bool) { return notYet(); }
Result<Unit> Updater::Impl::startPlain(HelperLaunch const&) { return notYet(); }
Result<Unit> Updater::Impl::startElevatedHelper(std::string const&, std::filesystem::path const&) { return notYet(); }
Result<Unit> Updater::Impl::verifyUpdate(AvailableUpdate const&) { return notYet(); }
Result<InstallConfig> Updater::Impl::installConfig() { return notYet(); }
std::string Updater::Impl::fromTarget(std::filesystem::path const&) const { return {}; }
ElevationRequest Updater::Impl::requestFor(std::string const&) const { return {}; }
Result<ProcessIdentity> startElevated(std::filesystem::path const&, std::vector<std::string> const&,
                                      std::filesystem::path const&) {
  return notYet();
}

}  // namespace brixupdate
