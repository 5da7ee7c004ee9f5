// The command line of the update installer brixupdate-apply: it reads the
// options, picks the mode (apply, elevated or waiter), opens the mode's log
// file, runs it and turns its result into the exit status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brixupdate/src/core/Result.h"
#include "brixupdate/src/install/Apply.h"
#include "brixupdate/src/install/FileSystem.h"

namespace brixupdate::apply {

inline constexpr char const kVersion[] = "0.1.0";
inline constexpr int kUsageError = 64;

// What the entry reaches outside itself. Every empty member means the real
// one of this computer.
struct Environment {
  using FolderCheck = std::function<Result<Unit>(std::filesystem::path const&)>;

  FileSystem* files = nullptr;
  ApplyHost* host = nullptr;
  FolderCheck checkAdminOnly;
  FolderCheck restrictToAdmins;
  std::function<std::filesystem::path()> executable;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
};

// The usage text, every line ended by a line feed.
std::string const& usageText();
// Writes "brixupdate-apply: <problem>" and an empty line when a problem is
// given, then the usage text, to `err`.
void usage(std::ostream& err, std::optional<std::string_view> problem);
// 1 to 20 decimal digits that fit in 64 bits, and nothing else.
std::optional<std::uint64_t> number(std::string_view arg);
// True when the effective user is the superuser. Not called here.
bool isElevated();
// Limits where shared libraries are looked for; nothing to do on this system.
void restrictDllSearch();

// The installation an elevated installer at `executable` belongs to: the
// parent of the first folder above it named ".brixupdate" (any letter
// case), else the executable's own folder.
std::filesystem::path installFolderOf(std::filesystem::path const& executable);

// Runs the installer with the arguments after the program name; returns
// the exit status.
int run(std::vector<std::string> const& args);
int run(std::vector<std::string> const& args, Environment const& environment);

}  // namespace brixupdate::apply
