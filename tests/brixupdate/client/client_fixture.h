// A temporary installation with an updater over it, for the start-up and
// clean-up tests: <prefix>/bin/talvoro and <prefix>/bin/brixupdate-apply,
// the workspace <prefix>/.brixupdate and a per-user folder beside it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"
#include "tests/support/temp_dir.h"

namespace brixupdate::testing {

// Writes a file, making its folders first.
void put(std::filesystem::path const& file, std::string const& bytes);
// Names of a folder's entries, sorted; empty when it is missing.
std::vector<std::string> entries(std::filesystem::path const& folder);

class Installation {
 public:
  explicit Installation(std::string version = "1.0.0");

  Updater& updater() { return *made; }
  Updater::Impl& state() { return made->state(); }
  Workspace const& workspace() { return state().workspace; }
  std::filesystem::path const& prefix() const { return installDir; }
  std::filesystem::path const& userRoot() const { return userDir; }

  // A journal of the attempt `id` from 1.0.0 to `to` in `state`, with its
  // staged tree and backup folder, written to the workspace.
  Journal writeAttempt(std::string const& id, JournalState state, std::string const& to = "2.0.0");

  std::vector<std::string> lines;
  std::vector<HelperLaunch> launches;
  Result<Unit> launchAnswer = Unit{};

 private:
  talvoro::testing::TempDir dir;
  std::filesystem::path installDir;
  std::filesystem::path userDir;
  std::unique_ptr<Updater> made;
};

}  // namespace brixupdate::testing
