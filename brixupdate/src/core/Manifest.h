// The update manifest "update.json", its package entries and the signed
// package statement; also the identifier rule of application and platform
// names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brixupdate/src/core/Result.h"
#include "brixupdate/src/core/Sha256.h"
#include "brixupdate/src/core/Signature.h"

namespace brixupdate {

// An identifier: [a-z0-9][a-z0-9._-]{0,63}.
bool isValidId(std::string_view text);

struct ManifestLimits {
  std::uint64_t maxBytes = 1048576;
  std::uint64_t maxNotesBytes = 65536;
  std::uint64_t maxPackages = 32;
  int maxDepth = 16;
};

struct PackageEntry {
  std::string platform;
  std::string url;
  std::uint64_t size = 0;
  Digest sha256{};
  SignatureBytes signature{};

  friend bool operator==(PackageEntry const&, PackageEntry const&) = default;
};

struct Manifest {
  std::string app;
  std::string version;
  std::string notes;
  std::vector<PackageEntry> packages;  // sorted by platform name

  // The entry of this platform name (exact bytes), or none.
  std::optional<PackageEntry> find(std::string_view platform) const;

  friend bool operator==(Manifest const&, Manifest const&) = default;
};

// The update a check offers: the manifest's version and notes with the
// package entry chosen for this platform.
struct AvailableUpdate {
  std::string version;
  std::string notes;
  std::string platform;
  std::string url;
  std::uint64_t size = 0;
  Digest sha256{};
  SignatureBytes signature{};
  // Set when this version was rolled back here before: its detail (or "it
  // rolled back") for people, and the roll-back's reason code.
  std::string failedBefore;
  std::string failedReason;

  friend bool operator==(AvailableUpdate const&, AvailableUpdate const&) = default;
};

Result<Manifest> parseManifest(std::string_view text, ManifestLimits const& limits);
std::string toJson(Manifest const& manifest);

// The exact bytes the publisher signs for one package.
std::string packageStatement(std::string_view app, std::string_view version, std::string_view notes,
                             PackageEntry const& entry);

// True when any of the keys verifies the entry's signature over its statement.
bool verifyPackage(Manifest const& manifest, PackageEntry const& entry, std::span<PublicKey const> keys);

}  // namespace brixupdate
