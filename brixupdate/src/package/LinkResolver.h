// The symbolic-link bookkeeping of one package scan: every link must resolve,
// inside the package's own namespace, to a place within its top-level
// folder, and no entry may be stored beneath a link.
//
// Link names are kept as a tree of case-folded components, so every check
// walks a name once, component by component, and each link's target is
// followed once per check, however many links lead through it: the whole scan
// takes time in proportion to the bytes of the names and targets, however deep
// they nest and however long the chains of links.
#pragma once

#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "brixupdate/src/core/Result.h"

namespace brixupdate {

class LinkResolver {
 public:
  LinkResolver();
  ~LinkResolver();
  LinkResolver(LinkResolver const&) = delete;
  LinkResolver& operator=(LinkResolver const&) = delete;

  // Names are checked entry names (PackagePath::text()); targets are the raw
  // bytes the package stores.
  void addLink(std::string const& name, std::string const& target);
  void addEntry(std::string const& name);

  // The first problem found, as `unsafe-package`; `cancelled` once stop is
  // requested.
  Result<Unit> check(std::stop_token const& stop = {}) const;
  Result<Unit> resolve(std::string const& name, std::string const& target) const;

 private:
  struct Node;
  struct Place;
  using PlacePtr = std::shared_ptr<Place const>;
  class Walk;
  Node const* linkUnder(std::string_view name) const;
  Result<Unit> resolveWith(Walk& walk, std::string const& name, std::string const& target) const;

  std::unique_ptr<Node> root;
  std::map<std::string, std::string> links;
  std::vector<std::string> entries;
};

}  // namespace brixupdate
