// The download: fetch the offered package into the downloads folder, hashing
// it as it arrives, and keep it only when it is exactly the signed bytes.
#include <optional>
#include <string>
#include <utility>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"
#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Sha256.h"
#include "brixupdate/src/platform/NativeFile.h"

namespace brixupdate {

// Repeats the version, size and signature checks on the update it is given, since the caller
// passes that in and it need not come straight from check(). Unlike there, a version that isn't
// newer is an error here.
Result<Unit> Updater::Impl::verifyUpdate(AvailableUpdate const& update) {
  auto const offered = Version::parse(update.version);
  if (!offered || !current || !(*offered > *current)) {
    return Error{ErrorCode::invalidArgument,
                 "version " + update.version + " is not newer than the running " + options.currentVersion};
  }
  if (update.size > options.maxPackageBytes) {
    return Error{ErrorCode::tooLarge, "the package is larger than the limit"};
  }
  return verifyUpdateSignature(options.appId, update, keys);
}

Result<DownloadedUpdate> Updater::download(AvailableUpdate const& update, ProgressFn const& progress,
                                           std::stop_token stop) {
  auto& s = *impl;
  auto const& o = s.options;
  if (s.problem) return *s.problem;
  TRY(s.verifyUpdate(update));
  if (!o.http) return Error{ErrorCode::invalidArgument, "no HTTP client: set UpdaterOptions::http"};
  if (o.requireHttps && !update.url.starts_with("https://")) {
    return Error{ErrorCode::invalidArgument, "the package URL must be https"};
  }

  // When the installation needs elevation, the package goes to the user's own downloads folder and
  // the install workspace isn't created.
  auto elevated = TRY(s.elevation());
  std::filesystem::path folder;
  if (elevated) {
    folder = s.user.downloads();
  } else {
    TRY(s.files->createDirectories(s.workspace.folder));
    folder = s.workspace.downloads();
  }
  TRY(s.files->createDirectories(folder));

  // Naming the file after the expected hash gives the same package the same path on every call,
  // which is how an earlier download is found again. The ".part" name marks bytes that are not yet
  // proven.
  auto const name = toHex(ByteView(update.sha256.data(), update.sha256.size()));
  auto const package = folder / (name + ".zip");
  auto const transfer = folder / (name + ".part");

  // A cached package is verified anew before it is returned. Cancelling during that leaves it in
  // place for next time; another failure removes it and falls through to a fresh download.
  if (s.files->exists(package)) {
    auto cached = openVerifiedPackage(package, update, progress, stop);
    if (cached) {
      cached.value().close();
      return DownloadedUpdate{update, package};
    }
    if (cached.error().code == ErrorCode::cancelled) return std::move(cached).error();
    s.log("discarding a cached download that no longer verifies");
    (void)s.files->removeAll(package);
  }

  // Truncating means a leftover partial file is never resumed: the hash below starts from nothing,
  // so the file has to as well.
  NativeFile file = TRY(NativeFile::open(transfer, NativeFile::Mode::createOrTruncate, 0644));

  std::uint64_t received = 0;
  Sha256 hash;
  std::optional<Error> writeError;
  bool overflow = false;
  auto const response = o.http->get(
      update.url,
      [&](std::span<std::uint8_t const> block) {
        if (stop.stop_requested()) return false;
        // `received` never passes the signed size, so the subtraction can't wrap. With 1000 bytes
        // signed and 900 received, a block of 101 is refused before any of it is written.
        if (block.size() > update.size - received) {
          overflow = true;
          return false;
        }
        if (auto written = file.write(block); !written) {
          writeError = std::move(written).error();
          return false;
        }
        // Hashing follows a successful write, so the hash and the count cover just the blocks that
        // went into the file.
        hash.update(block);
        received += block.size();
        if (progress) progress(Progress{Progress::Stage::download, received, update.size});
        return true;
      },
      // A package may take long on a slow line; the low-speed floor ends a
      // stalled one.
      stop, std::chrono::milliseconds(0));
  // The bytes must be on the device before the file can take the package's name.
  auto flushed = file.flush();
  // Closed on every path before the file is removed or renamed below. The flush result is kept for
  // later so that a more telling cause is reported first.
  file.close();

  auto const failWith = [&](Error error) -> Result<DownloadedUpdate> {
    (void)s.files->removeAll(transfer);
    return error;
  };
  // The callback's own reasons for stopping come before the response, which may show only a broken
  // transfer.
  if (stop.stop_requested()) return failWith(Error{ErrorCode::cancelled, "cancelled"});
  if (writeError) return failWith(*writeError);
  if (overflow) {
    return failWith(Error{ErrorCode::sizeMismatch,
                          "the server sent more than the signed " + std::to_string(update.size) + " bytes"});
  }
  if (response.status == 0) return failWith(Error{ErrorCode::network, "the download failed: " + response.error});
  if (response.status < 200 || response.status > 299) {
    return failWith(
        Error{ErrorCode::httpStatus, "the download failed with HTTP " + std::to_string(response.status)});
  }
  // Catches a reply that ended early with a success status, and names it as a size mismatch
  // instead of leaving it to the hash check.
  if (received != update.size) {
    return failWith(Error{ErrorCode::sizeMismatch, "the download stopped at " + std::to_string(received) + " of " +
                                                       std::to_string(update.size) + " bytes"});
  }
  if (hash.finish() != update.sha256) {
    return failWith(Error{ErrorCode::hashMismatch, "the download's SHA-256 doesn't match the signed one"});
  }
  if (!flushed) return failWith(std::move(flushed).error());
  // The rename is the last step, so the ".zip" name appears only after status, size, hash and
  // flush have all passed.
  if (auto moved = s.files->move(transfer, package); !moved) return failWith(std::move(moved).error());
  return DownloadedUpdate{update, package};
}

}  // namespace brixupdate
