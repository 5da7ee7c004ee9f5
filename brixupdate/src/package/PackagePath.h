// The name rules for package entries. They follow the strictest file system
// the updater knows (Windows names) on every platform, so one package is
// valid everywhere or nowhere. All checks are lexical.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brixupdate/src/core/Result.h"

namespace brixupdate {

class PackagePath {
 public:
  std::vector<std::string> const& components() const { return parts; }
  bool directory() const { return isDirectory; }

  // The components joined with "/", never with a trailing "/".
  std::string text() const;
  // `root` with each component appended in turn.
  std::filesystem::path under(std::filesystem::path const& root) const;

  friend bool operator==(PackagePath const&, PackagePath const&) = default;

 private:
  friend Result<PackagePath> checkPackagePath(std::string_view name);

  std::vector<std::string> parts;
  bool isDirectory = false;
};

// Checks one entry name as the package stores it; failures are
// `unsafe-package` "package entry \"<name>\" <problem>".
Result<PackagePath> checkPackagePath(std::string_view name);

// The problem of one path component as a sentence fragment, or none.
std::optional<std::string> componentProblem(std::string_view component);

// True for CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (also with
// a superscript digit), in any case, with any extension.
bool isDeviceName(std::string_view component);

}  // namespace brixupdate
