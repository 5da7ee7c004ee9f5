// What stands between a downloaded file and the package reader: the offered
// update's signature, and the proof that a file on disk is that package.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <stop_token>
#include <string>

#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/Result.h"
#include "brixupdate/src/core/Signature.h"
#include "brixupdate/src/platform/NativeFile.h"

namespace brixupdate {

using ProgressFn = std::function<void(Progress const&)>;

// `app` is this program's own configured id, never a value from the server.
Result<Unit> verifyUpdateSignature(std::string const& app, AvailableUpdate const& update,
                                   std::span<PublicKey const> keys);

// The package file, open for reading, once its size and SHA-256 match the
// signed ones. Whatever is unpacked afterwards is read through this file.
Result<NativeFile> openVerifiedPackage(std::filesystem::path const& file, AvailableUpdate const& update,
                                       ProgressFn const& progress, std::stop_token stop);

}  // namespace brixupdate
