// The install description "brixupdate.json" that every packaged build
// carries, and the small field readers its reader shares with the other
// description files of the administrator path.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "brixupdate/src/core/Result.h"
#include "brixupdate/src/core/RollbackReason.h"
#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/Signature.h"
#include "brixupdate/src/core/StrictJson.h"
#include "brixupdate/src/install/FileSystem.h"

namespace brixupdate {

struct InstallConfig {
  std::string app;
  std::string version;
  std::vector<PublicKey> publicKeys;
  std::string executable;
  std::vector<std::string> platforms;
  std::vector<std::string> preserve;

  friend bool operator==(InstallConfig const&, InstallConfig const&) = default;
};

Result<InstallConfig> parseInstallConfig(std::string_view text);
std::string toJson(InstallConfig const& config);

// A relative path that stays inside its folder: non-empty "/"-separated
// components, none "." or "..", none holding NUL, ":" or "\".
bool safeRelative(std::string_view path);

// `invalid-argument` with the message "<name>: <detail>".
Error bad(std::string_view name, std::string_view detail);

// Reads members of one JSON object, remembering only the first problem.
class Fields {
 public:
  Fields(json const& object, std::string name) : object(object), name(std::move(name)) {}

  std::string string(std::string const& key, bool required);
  std::vector<std::string> strings(std::string const& key);
  std::uint64_t integer(std::string const& key, std::uint64_t fallback, std::uint64_t max);
  void problem(std::string message);

  std::string const& documentName() const { return name; }
  std::string const& firstProblem() const { return recorded; }
  bool failed() const { return !recorded.empty(); }

 private:
  json const& object;
  std::string name;
  std::string recorded;
};


// ---------------------------------------------------------------------------
// The administrator path: the request the main program hands to an elevated
// installer, the per-user folder the three processes share, and the
// administrator checks. Compiled here but never taken: the checks refuse.

// One elevation request, stored as requests/<id>.json in the user's folder.
struct ElevationRequest {
  std::string id;
  bool repair = false;
  AvailableUpdate update;
  std::filesystem::path package;
  std::filesystem::path install;
  std::filesystem::path userWorkspace;
  std::string executable;
  std::vector<std::string> relaunchArgs;
  std::string relaunchCwd;
  std::chrono::milliseconds exitMs{60000};
  std::chrono::milliseconds confirmMs{60000};

  friend bool operator==(ElevationRequest const&, ElevationRequest const&) = default;
};

std::string toJson(ElevationRequest const& request);
Result<ElevationRequest> parseElevationRequest(std::string_view text);

// The per-user folder of one application and one install folder. Ids become
// path components: a path operation given an id that is not a valid id
// answers an empty path, which names nothing (as every path does when the
// application id itself is not a valid id).
class UserWorkspace {
 public:
  // <cache>/brixupdate/<appId>-<8 hex digits of the install folder's key>;
  // <cache> is $XDG_CACHE_HOME when absolute, else <home>/.cache with the
  // home folder from $HOME or else the password database. Without a home
  // the root is empty: there is no per-user workspace. Touches no file.
  static UserWorkspace forInstall(std::string_view appId, std::filesystem::path const& install);
  // A workspace at a folder chosen by the caller.
  static UserWorkspace at(std::filesystem::path root);

  std::filesystem::path const& root() const { return base; }
  std::filesystem::path downloads() const;
  std::filesystem::path history() const;
  std::filesystem::path logs() const;
  std::filesystem::path request(std::string_view id) const;
  std::filesystem::path run(std::string_view id) const;
  std::filesystem::path confirmed(std::string_view id) const;
  std::filesystem::path exited(std::string_view id) const;
  std::filesystem::path outcome(std::string_view id) const;
  std::filesystem::path reported(std::string_view id) const;

 private:
  std::filesystem::path inRoot(std::string_view id, std::string_view prefix, std::string_view suffix) const;
  std::filesystem::path base;
};

// The outcome file of an attempt put back before the administrator side
// recorded anything: one line of compact JSON with the members "detail",
// "reason" and "result" ("rolled-back"), in that order, no line end.
std::string outcomeJson(RollbackReason reason, std::string const& detail);

// True when changing `folder` needs administrator rights. Never true here:
// the write probe reports `not-writable`, which is passed on.
Result<bool> needsElevation(FileSystem& files, std::filesystem::path const& folder);
// Both always fail on this system (`not-writable`).
Result<Unit> checkAdminOnly(std::filesystem::path const& folder);
Result<Unit> restrictToAdmins(std::filesystem::path const& folder);
// Always false on this system; nothing calls it.
bool onlyAdminsMay(void const* data, std::size_t length);

}  // namespace brixupdate
