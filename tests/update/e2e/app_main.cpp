// Plays the main program in the end-to-end update test. It is installed as
// <prefix>/bin/talvoro and reads its version and behaviour from
// <prefix>/Resources/e2e.json:
//   {"version": "1.0.0", "behaviour": "ok" | "exit:<code>" | "crash" | "hang"}
// A behaviour other than "ok" happens before start-up, as a broken new
// version would fail. Otherwise it runs the updater's start-up like the
// program does and, with --check or --update, checks (and downloads,
// prepares and launches) an update; --stage stops before the launch. Like
// the program it keeps the user's user.ini through updates and clears the
// workspace after start-up when no update waits.
//
// A behaviour "exit:<code>" or "crash" in a version that an attempt put in
// place, and the kill points of the installer (tests/update/e2e/kill_shim),
// are how the test breaks an update.
//
// The test hands over its settings in the environment, which the installer
// passes on to the programs it relaunches:
//   TALVORO_E2E_REPORT       file that receives one "key: value" line per event
//   TALVORO_E2E_MANIFEST     the manifest's address
//   TALVORO_E2E_KEY          the trusted public key (base64)
//   TALVORO_E2E_CA           the throw-away CA file the HTTPS client trusts
//   TALVORO_E2E_CONFIRM_MS   how long the installer waits for a confirmation
//   TALVORO_E2E_INSTALLER    folder where the installer's pid and exit status land
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/platform/Process.h"
#include "update/http_client.h"
#include "update/messages.h"

namespace {

std::string env(char const* name) {
  char const* value = std::getenv(name);
  return value ? value : "";
}

void report(std::string const& key, std::string const& value) {
  auto const file = env("TALVORO_E2E_REPORT");
  if (file.empty()) return;
  // One write per line, so lines of programs running at once never mix.
  std::string const line = key + ": " + value + "\n";
  if (std::FILE* out = std::fopen(file.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(out);
  }
}

// Starts the installer through a shell that records its process id and,
// once it ends, its exit status, for the test to read.
brixupdate::Result<brixupdate::Unit> startRecorded(brixupdate::HelperLaunch const& launch) {
  auto const folder = env("TALVORO_E2E_INSTALLER");
  brixupdate::LaunchSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c",
               "\"$@\" & child=$!; echo $child > \"$TALVORO_E2E_INSTALLER/pid.tmp\";"
               " mv \"$TALVORO_E2E_INSTALLER/pid.tmp\" \"$TALVORO_E2E_INSTALLER/pid\";"
               " wait $child; echo $? > \"$TALVORO_E2E_INSTALLER/exit.tmp\";"
               " mv \"$TALVORO_E2E_INSTALLER/exit.tmp\" \"$TALVORO_E2E_INSTALLER/exit\"",
               "sh", launch.program.string()};
  spec.args.insert(spec.args.end(), launch.args.begin(), launch.args.end());
  spec.cwd = launch.cwd;
  spec.detach = true;
  if (folder.empty()) spec = {launch.program, launch.args, launch.cwd, {}, false, true};
  auto started = brixupdate::Process::start(spec);
  if (!started.ok()) return started.error();
  return brixupdate::Unit{};
}

}  // namespace

int main(int argc, char** argv) {
  std::string const mode = argc > 1 ? argv[1] : "";
  auto const exe = brixupdate::currentExecutable();
  auto const prefix = exe.parent_path().parent_path();

  nlohmann::json config;
  try {
    std::ifstream in(prefix / "Resources" / "e2e.json");
    config = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  } catch (std::exception const& e) {
    report("error", std::string("can't read e2e.json: ") + e.what());
    return 70;
  }
  std::string const version = config.value("version", "");
  std::string const behaviour = config.value("behaviour", "ok");
  report("start", version + " " + (mode.empty() ? "plain" : mode) + " " + std::to_string(::getpid()));

  if (behaviour.starts_with("exit:")) {
    int const code = std::atoi(behaviour.c_str() + 5);
    report("exit", version + " " + std::to_string(code));
    return code;
  }
  if (behaviour == "crash") {
    report("crash", version);
    std::abort();
  }
  if (behaviour == "hang") {
    report("hang", version);
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  brixupdate::UpdaterOptions options;
  options.appId = "talvoro-desktop";
  options.currentVersion = version;
  options.manifestUrl = env("TALVORO_E2E_MANIFEST");
  options.publicKeys = {env("TALVORO_E2E_KEY")};
  talvoro::update::HttpSettings http;
  http.testCaFile = env("TALVORO_E2E_CA");
  options.http = std::make_shared<talvoro::update::CprHttpClient>("Talvoro desktop/" + version, http);
  options.installDir = prefix;
  options.preserve = {"user.ini"};
  if (auto const ms = env("TALVORO_E2E_CONFIRM_MS"); !ms.empty()) options.confirmMs = std::chrono::milliseconds(std::stoll(ms));
  options.log = [version](std::string_view line) { report("log " + version, std::string(line)); };
  if (!env("TALVORO_E2E_INSTALLER").empty()) options.launchPlain = startRecorded;
  brixupdate::Updater updater(std::move(options));

  auto const startup = updater.startup();
  report("relaunched", startup.relaunched ? "yes" : "no");
  report("relaunch variable", std::getenv("BRIXUPDATE_RELAUNCH") ? "present" : "absent");
  if (startup.outcome) report("outcome", talvoro::update::outcomeText(*startup.outcome));
  if (startup.problem) report("problem", startup.problem->message);
  if (startup.exitNow) {
    report("exit now", version);
    return 0;
  }
  if (!startup.pending) updater.cleanup();

  if (mode == "--check" || mode == "--update" || mode == "--stage") {
    std::stop_source stop;
    auto checked = updater.check(stop.get_token());
    if (!checked.ok()) {
      report("check failed", checked.error().message);
      return 1;
    }
    auto const& offer = checked.value();
    report("latest", offer.latest);
    if (!offer.update) {
      report("offered", "nothing");
      return 0;
    }
    report("offered", offer.update->version);
    report("failed before", offer.update->failedBefore);
    if (!offer.update->failedBefore.empty())
      report("failed before text", talvoro::update::failureText(offer.update->failedReason));
    if (mode == "--update" || mode == "--stage") {
      auto downloaded = updater.download(*offer.update, {}, stop.get_token());
      if (!downloaded.ok()) {
        report("download failed", downloaded.error().message);
        return 1;
      }
      auto prepared = updater.prepare(downloaded.value(), {}, stop.get_token());
      if (!prepared.ok()) {
        report("prepare failed", prepared.error().message);
        return 1;
      }
      if (mode == "--stage") {
        report("staged", prepared.value().id);
        report("done", version);
        return 0;
      }
      auto launched = updater.launch(prepared.value());
      if (!launched.ok()) {
        report("launch failed", launched.error().message);
        return 1;
      }
      report("launched", prepared.value().id);
    }
  }
  report("done", version);
  return 0;
}
