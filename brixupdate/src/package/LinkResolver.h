// The symbolic-link bookkeeping of one package scan: every link must resolve,
// inside the package's own namespace, to a place within its top-level
// folder, and no entry may be stored beneath a link.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "brixupdate/src/core/Result.h"

namespace brixupdate {

class LinkResolver {
 public:
  // Names are checked entry names (PackagePath::text()); targets are the raw
  // bytes the package stores.
  void addLink(std::string const& name, std::string const& target);
  void addEntry(std::string const& name);

  // The first problem found, as `unsafe-package`.
  Result<Unit> check() const;
  Result<Unit> resolve(std::string const& name, std::string const& target) const;

 private:
  std::map<std::string, std::string> links;
  std::map<std::string, std::string> foldedLinks;
  std::vector<std::string> entries;
};

}  // namespace brixupdate
