// Where an installation's update workspace lies and what every file and
// folder in it is called. It only computes paths; it touches no file.
//
// Attempt ids become path components, so every helper that takes one
// refuses an id that is not a valid id (empty, ".", "..", a "/" ...): the
// path helpers answer an empty path, which names nothing, and `resolve`
// fails with `invalid-argument`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "brixupdate/src/core/Result.h"
#include "brixupdate/src/install/Journal.h"

namespace brixupdate {

struct Workspace {
  Layout layout = Layout::folder;
  // The folder whose entries a swap replaces: the install folder, or the
  // folder holding the bundle.
  std::filesystem::path target;
  // The workspace folder.
  std::filesystem::path folder;
  // The bundle's file name; empty in the folder layout.
  std::string bundle;

  static Workspace forInstall(std::filesystem::path const& install, Layout layout);
  static std::optional<Workspace> fromWork(std::filesystem::path const& work);

  std::filesystem::path installDir() const;
  std::filesystem::path root(Root which, std::string_view id) const;

  std::filesystem::path attempt(std::string_view id) const;
  std::filesystem::path stage(std::string_view id) const;
  std::filesystem::path replaced(std::string_view id) const;
  std::filesystem::path progress(std::string_view id) const;
  std::filesystem::path backup(std::string_view id) const;
  std::filesystem::path run(std::string_view id) const;
  std::filesystem::path downloads() const;
  std::filesystem::path trash() const;
  std::filesystem::path logs() const;
  std::filesystem::path lock() const;
  std::filesystem::path journal() const;
  std::filesystem::path history() const;

  // The full path of a "/"-separated relative path from the journal inside
  // the root; refuses any piece that could leave it.
  Result<std::filesystem::path> resolve(Root which, std::string_view id, std::string_view relative) const;

  friend bool operator==(Workspace const&, Workspace const&) = default;
};

// The part of `relative` before its first "/", or all of it.
std::string topLevelOf(std::string_view relative);

}  // namespace brixupdate
