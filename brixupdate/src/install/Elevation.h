// The install description "brixupdate.json" that every packaged build
// carries, and the small field readers its reader shares with the other
// description files of the administrator path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "brixupdate/src/core/Result.h"
#include "brixupdate/src/core/Signature.h"
#include "brixupdate/src/core/StrictJson.h"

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

}  // namespace brixupdate
