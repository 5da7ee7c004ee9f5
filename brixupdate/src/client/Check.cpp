// The check: fetch the manifest, pick this platform's package, prove its
// signature and decide whether its version is offered.
#include <string>
#include <utility>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"

namespace brixupdate {

// Returns an error when the check itself fails, and a result without an update when the manifest
// is fine but offers nothing to install. The signature is proven before the version is compared,
// so even an "up to date" answer rests on a verified package entry.
Result<CheckResult> Updater::check(std::stop_token stop) {
  auto& s = *impl;
  auto const& o = s.options;
  if (s.problem) return *s.problem;
  if (!o.http) {
    return Error{ErrorCode::invalidArgument, "no HTTP client: set UpdaterOptions::http (this platform has no default)"};
  }
  if (o.requireHttps && !o.manifestUrl.starts_with("https://")) {
    return Error{ErrorCode::invalidArgument, "the manifest URL must be https"};
  }

  std::string text;
  bool tooLarge = false;
  auto const response = o.http->get(
      o.manifestUrl,
      [&](std::span<std::uint8_t const> block) {
        if (stop.stop_requested()) return false;
        // Accepted text never exceeds the limit, so the subtraction can't wrap, whereas adding the
        // sizes could. With a limit of 100 and 90 bytes held, a block of 10 still fits and one of
        // 11 stops the transfer.
        if (block.size() > o.maxManifestBytes - text.size()) {
          tooLarge = true;
          return false;
        }
        text.append(reinterpret_cast<char const*>(block.data()), block.size());
        return true;
      },
      stop, o.manifestTimeout);

  // Cancellation and excess size are looked at before the response, because a transfer broken off
  // by the callback would otherwise be reported as a network or HTTP failure.
  if (stop.stop_requested()) return Error{ErrorCode::cancelled, "cancelled"};
  if (tooLarge) {
    return Error{ErrorCode::tooLarge, "the manifest is larger than " + std::to_string(o.maxManifestBytes) + " bytes"};
  }
  if (response.status == 0) return Error{ErrorCode::network, "can't fetch the manifest: " + response.error};
  if (response.status < 200 || response.status > 299) {
    return Error{ErrorCode::httpStatus, "the manifest request failed with HTTP " + std::to_string(response.status)};
  }

  ManifestLimits limits;
  limits.maxBytes = o.maxManifestBytes;
  limits.maxNotesBytes = 65536;
  limits.maxPackages = 32;
  limits.maxDepth = 16;
  auto const manifest = TRY(parseManifest(text, limits));

  if (manifest.app != o.appId) {
    return Error{ErrorCode::wrongApp, "the manifest is for \"" + manifest.app + "\", not \"" + o.appId + "\""};
  }

  // The order of the platforms is an order of preference. The first one with an entry settles the
  // outcome: a bad signature there ends the check instead of moving on to the next platform.
  for (auto const& platform : o.platforms) {
    auto const entry = manifest.find(platform);
    if (!entry) continue;

    if (!verifyPackage(manifest, *entry, s.keys)) {
      return Error{ErrorCode::badSignature,
                   "the " + platform + " package's signature doesn't verify with any trusted key"};
    }
    CheckResult result;
    result.latest = manifest.version;
    auto const offered = Version::parse(manifest.version);
    // A version that can't be parsed on either side counts as nothing to offer, not as an error.
    // The caller still gets the manifest's version in `latest`.
    if (!offered || !s.current || !(*offered > *s.current)) return result;
    if (!offered->preRelease().empty() && !o.allowPrerelease) return result;
    // The URL and size are judged only for a version that would be offered, so a program that is
    // already current gets no error over them.
    if (o.requireHttps && !entry->url.starts_with("https://")) {
      return Error{ErrorCode::invalidManifest, "the package URL must be https"};
    }
    if (entry->size > o.maxPackageBytes) {
      return Error{ErrorCode::tooLarge,
                   "the package is larger than the limit of " + std::to_string(o.maxPackageBytes) + " bytes"};
    }

    AvailableUpdate update;
    update.version = manifest.version;
    update.notes = manifest.notes;
    update.platform = entry->platform;
    update.url = entry->url;
    update.size = entry->size;
    update.sha256 = entry->sha256;
    update.signature = entry->signature;
    // An earlier failure doesn't withhold the offer; it only travels along with it. The fallback
    // text keeps the note from being empty when the history holds no detail.
    auto const failed = s.failures();
    if (auto const it = failed.find(manifest.version); it != failed.end()) {
      update.failedBefore = it->second.detail.empty() ? "it rolled back" : it->second.detail;
      update.failedReason = it->second.reason;
    }
    result.update = std::move(update);
    return result;
  }
  return Error{ErrorCode::noPackage, "the manifest has no package for this platform"};
}

}  // namespace brixupdate
