// Stand-ins for the installer's tests: a file system over the real one with
// scripted faults, a host with a hand-driven clock and scripted processes,
// and helpers that lay out and read back folder trees.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "brixupdate/src/install/Apply.h"
#include "brixupdate/src/install/FileSystem.h"

namespace brixupdate::testing {

namespace fs = std::filesystem;

class FaultyFileSystem : public LocalFileSystem {
 public:
  // Each hook may answer an error to make the call fail instead.
  std::function<std::optional<Error>(fs::path const& from, fs::path const& to)> onMove;
  std::function<std::optional<Error>(fs::path const& path)> onWrite;
  std::function<std::optional<Error>(fs::path const& path)> onAppend;
  std::function<std::optional<Error>(fs::path const& path)> onProbe;
  int moves = 0;

  Result<Unit> move(fs::path const& from, fs::path const& to) override {
    ++moves;
    if (onMove)
      if (auto e = onMove(from, to)) return *e;
    return LocalFileSystem::move(from, to);
  }
  Result<Unit> writeFile(fs::path const& path, std::string_view bytes) override {
    if (onWrite)
      if (auto e = onWrite(path)) return *e;
    return LocalFileSystem::writeFile(path, bytes);
  }
  Result<Unit> appendDurable(fs::path const& path, std::string_view bytes) override {
    if (onAppend)
      if (auto e = onAppend(path)) return *e;
    return LocalFileSystem::appendDurable(path, bytes);
  }
  Result<Unit> probeWritable(fs::path const& folder) override {
    if (onProbe)
      if (auto e = onProbe(folder)) return *e;
    return LocalFileSystem::probeWritable(folder);
  }
};

// A started program whose exit the test decides.
class FakeApp : public RunningApp {
 public:
  explicit FakeApp(std::shared_ptr<std::optional<std::int32_t>> code) : code(std::move(code)) {}
  std::optional<std::int32_t> exitCode() override { return *code; }

 private:
  std::shared_ptr<std::optional<std::int32_t>> code;
};

class FakeHost : public ApplyHost {
 public:
  std::int64_t clock = 1'000'000'000;
  std::vector<LaunchSpec> launches;
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<std::pair<ProcessIdentity, std::chrono::milliseconds>> waits;
  // The exit status of the latest launched program; empty while it runs.
  std::shared_ptr<std::optional<std::int32_t>> appExit = std::make_shared<std::optional<std::int32_t>>();

  std::function<bool(ProcessIdentity const&, std::chrono::milliseconds)> onWait;
  std::function<std::vector<std::int32_t>(fs::path const&)> onProcesses;
  std::function<std::optional<Error>(LaunchSpec const&)> onLaunch;
  // Called after every sleep, with the number of sleeps so far.
  std::function<void(std::size_t)> onSleep;

  bool waitForExit(ProcessIdentity const& process, std::chrono::milliseconds timeout) override {
    waits.emplace_back(process, timeout);
    return onWait ? onWait(process, timeout) : true;
  }
  std::vector<std::int32_t> processesIn(fs::path const& folder) override {
    return onProcesses ? onProcesses(folder) : std::vector<std::int32_t>{};
  }
  Result<std::unique_ptr<RunningApp>> launch(LaunchSpec const& spec) override {
    launches.push_back(spec);
    if (onLaunch)
      if (auto e = onLaunch(spec)) return *e;
    appExit = std::make_shared<std::optional<std::int32_t>>();
    return std::unique_ptr<RunningApp>(std::make_unique<FakeApp>(appExit));
  }
  void sleep(std::chrono::milliseconds duration) override {
    sleeps.push_back(duration);
    clock += duration.count() * 1'000'000;
    if (onSleep) onSleep(sleeps.size());
  }
  std::int64_t now() override { return clock; }
};

// Lays out a tree: a name ending in "/" is a folder, anything else a file
// holding the given text.
inline void makeTree(fs::path const& root, std::map<std::string, std::string> const& entries) {
  fs::create_directories(root);
  for (auto const& [name, text] : entries) {
    if (name.ends_with('/')) {
      fs::create_directories(root / name.substr(0, name.size() - 1));
      continue;
    }
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << text;
  }
}

// Every file and folder below `root` ("name/" for folders), skipping the
// top-level names given.
inline std::map<std::string, std::string> readTree(fs::path const& root, std::vector<std::string> const& skip = {}) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    auto const relative = fs::relative(it->path(), root).generic_string();
    auto const top = relative.substr(0, relative.find('/'));
    if (std::find(skip.begin(), skip.end(), top) != skip.end()) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) {
      out[relative + "/"] = "";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      out[relative] = text.str();
    }
  }
  return out;
}

}  // namespace brixupdate::testing
