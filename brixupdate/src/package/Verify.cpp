/*
 * Checks an offered update in two steps: first its signature over the offered values, then a file
 * on disk against the size and hash among those values. The second step doesn't look at the
 * signature, so its result means something only after the first has succeeded.
 */
#include "brixupdate/src/package/Verify.h"

#include <vector>

#include "brixupdate/src/core/Sha256.h"

namespace brixupdate {
namespace {

constexpr std::size_t kHashPiece = 262144;

}  // namespace

Result<Unit> verifyUpdateSignature(std::string const& app, AvailableUpdate const& update,
                                   std::span<PublicKey const> keys) {
  // Rebuilds the manifest form that verifyPackage takes. A field not copied here would keep its
  // default and be judged in place of the offered value.
  Manifest manifest;
  manifest.app = app;
  manifest.version = update.version;
  manifest.notes = update.notes;
  PackageEntry entry;
  entry.platform = update.platform;
  entry.url = update.url;
  entry.size = update.size;
  entry.sha256 = update.sha256;
  entry.signature = update.signature;
  if (!verifyPackage(manifest, entry, keys)) {
    return Error{ErrorCode::badSignature, "the update's signature doesn't verify with any trusted key"};
  }
  return Unit{};
}

Result<NativeFile> openVerifiedPackage(std::filesystem::path const& path, AvailableUpdate const& update,
                                       ProgressFn const& progress, std::stop_token stop) {
  NativeFile file = TRY(NativeFile::open(path, NativeFile::Mode::readRandom, 0));
  std::uint64_t const size = TRY(file.size());
  // Comparing sizes first turns away a wrong file without hashing it.
  if (size != update.size) {
    return Error{ErrorCode::sizeMismatch, "the package is " + std::to_string(size) + " bytes, not the signed " +
                                              std::to_string(update.size)};
  }
  Sha256 hash;
  if (size > 0) {
    std::vector<std::uint8_t> buffer(kHashPiece);
    std::uint64_t done = 0;
    while (done < size) {
      if (stop.stop_requested()) return Error{ErrorCode::cancelled, "cancelled"};
      // The last piece is shorter: 600000 bytes are hashed as 262144, 262144 and 75712.
      std::size_t const n = static_cast<std::size_t>(std::min<std::uint64_t>(kHashPiece, size - done));
      TRY(file.readAt(done, std::span(buffer.data(), n)));
      hash.update(std::span<std::uint8_t const>(buffer.data(), n));
      done += n;
      if (progress) progress(Progress{Progress::Stage::verify, done, update.size});
    }
  }
  if (hash.finish() != update.sha256) {
    return Error{ErrorCode::hashMismatch, "the package's SHA-256 doesn't match the signed one"};
  }
  // Hands over the same open descriptor that was hashed, so replacing the name on disk afterwards
  // doesn't change which file is read.
  return file;
}

}  // namespace brixupdate
