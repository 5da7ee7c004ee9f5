/*
 * Turns an argument list into one installer run and the outcome of that run into an exit status.
 * run() first collects everything into an ApplyRequest and an Options, then branches: the two
 * modes that take a request file are handled first, and a plain apply or repair is what remains.
 * Each branch opens its log only once its own inputs have passed their checks, so earlier refusals
 * reach only the error stream. Past that point finish() closes the log and picks the status.
 * Files, host, folder checks and streams come from Environment, with the real ones standing in for
 * empty members.
 */
#include "brixupdate/src/apply/Entry.h"

#include <unistd.h>

#include <iostream>
#include <limits>
#include <utility>

#include "brixupdate/src/core/Ids.h"
#include "brixupdate/src/core/Log.h"
#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/install/Elevation.h"
#include "brixupdate/src/install/ElevatedApply.h"
#include "brixupdate/src/install/Workspace.h"
#include "brixupdate/src/platform/Process.h"

namespace brixupdate::apply {

namespace {

enum class Mode { apply, elevated, waiter };

// Raw option values, held until the whole command line is read because options may come in any
// order. The process ids are optional so that an absent one differs from a given one; a start time
// that isn't given stays 0.
struct Options {
  Mode mode = Mode::apply;
  std::string work;
  std::string request;
  std::optional<std::uint64_t> pid;
  std::uint64_t pidStarted = 0;
  std::optional<std::uint64_t> elevatedPid;
  std::uint64_t elevatedStarted = 0;
};

// The name reads <stamp>-<what>-<pid>-<kind>.log. The stamp must stay in front: the workspace
// clean-up takes the first names in byte order as the oldest and deletes those. The process id
// keeps apart two runs that share a stamp.
std::string logName(std::string const& what, std::string const& kind) {
  return utcStamp() + "-" + what + "-" + std::to_string(currentProcess().pid) + "-" + kind + ".log";
}

// The cast narrows to 32 bits, so the pid must have passed validPid() first; run() makes sure of
// that while parsing.
ProcessIdentity identity(std::uint64_t pid, std::uint64_t started) {
  return ProcessIdentity{static_cast<std::int32_t>(pid), started};
}

// Zero is refused along with anything above 2147483647, the largest value that the 32-bit field of
// ProcessIdentity holds without turning negative.
bool validPid(std::uint64_t pid) {
  return pid >= 1 && pid <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
}

// Writes how the run ended as the log's last line and gives the exit status.
int finish(FileLog& log, ApplyResult result) {
  log.write("finished: " + toString(result));
  return exitCodeFor(result);
}

}  // namespace

std::string const& usageText() {
  static std::string const text =
      "brixupdate-apply: installs a staged brixupdate update.\n"
      "\n"
      "  brixupdate-apply --work <workspace> --id <attempt> [--pid <pid> --pid-started <time>]\n"
      "  brixupdate-apply --work <workspace> --repair [--pid <pid> --pid-started <time>]\n"
      "\n"
      "The app starts this; run --repair by hand only if the app can't start after an interrupted update.\n"
      "<workspace> is the .brixupdate folder inside the app's folder (or .<App>.app.brixupdate beside a macOS app).\n"
      "\n"
      "For installs only an administrator can change, the app also uses (never by hand):\n"
      "  brixupdate-apply --elevated --request <file> [--pid ...]       elevated, from the install folder\n"
      "  brixupdate-apply --wait-elevated --request <file> [--pid ...]  unelevated: relaunches the app afterwards\n";
  return text;
}

void usage(std::ostream& err, std::optional<std::string_view> problem) {
  if (problem) err << "brixupdate-apply: " << *problem << "\n\n";
  err << usageText();
  err.flush();
}

std::optional<std::uint64_t> number(std::string_view arg) {
  if (arg.empty() || arg.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char const c : arg) {
    if (c < '0' || c > '9') return std::nullopt;
    auto const digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With
    // 1844674407370955161 read so far, a next digit 5 gives the limit 1844674407370955161 and
    // passes, making the largest 64-bit value; a 6 lowers the limit to 1844674407370955160 and is
    // refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool isElevated() { return ::geteuid() == 0; }

void restrictDllSearch() {}

// Works on the path text alone, without touching the disk. For
// /opt/app/.brixupdate/run/a1/brixupdate-apply it climbs from a1 through run to .brixupdate and
// returns /opt/app.
std::filesystem::path installFolderOf(std::filesystem::path const& executable) {
  auto const own = executable.lexically_normal().parent_path();
  for (auto folder = own; !folder.empty(); folder = folder.parent_path()) {
    if (foldCase(toUtf8(folder.filename())) == ".brixupdate") return folder.parent_path();
    // The parent of a root folder is the root itself, so without this stop an absolute path with
    // no match would loop forever. A relative path ends by becoming empty instead.
    if (folder == folder.parent_path()) break;
  }
  return own;
}

int run(std::vector<std::string> const& args) { return run(args, Environment{}); }

int run(std::vector<std::string> const& args, Environment const& environment) {
  restrictDllSearch();
  std::ostream& out = environment.out ? *environment.out : std::cout;
  std::ostream& err = environment.err ? *environment.err : std::cerr;
  // These defaults must outlive the references bound to them below, so they live here for the
  // whole run even when the environment supplies its own.
  LocalFileSystem localFiles;
  SystemHost systemHost;
  FileSystem& files = environment.files ? *environment.files : localFiles;
  ApplyHost& host = environment.host ? *environment.host : systemHost;

  ApplyRequest request;
  Options options;
  auto const fail = [&](std::string const& problem) {
    usage(err, problem);
    return kUsageError;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string const& arg = args[i];
    bool const hasValue = i + 1 < args.size();
    // Consumes the next argument only if it parses as a number. Otherwise the index stays put and
    // the target is emptied, and the caller reports the option by name.
    auto const numberAfter = [&](std::optional<std::uint64_t>& into) {
      auto const value = hasValue ? number(args[i + 1]) : std::nullopt;
      if (value) ++i;
      into = value;
      return value.has_value();
    };
    // Help and version end the run as soon as they are reached, with status 0, whatever follows
    // them. A faulty argument standing before them has already ended it with a usage error.
    if (arg == "--help" || arg == "-h") {
      out << usageText();
      out.flush();
      return 0;
    }
    if (arg == "--version") {
      out << "brixupdate-apply " << kVersion << "\n";
      out.flush();
      return 0;
    }
    if (arg == "--work") {
      if (!hasValue) return fail("--work needs a folder");
      options.work = args[++i];
    } else if (arg == "--request") {
      if (!hasValue) return fail("--request needs a file");
      options.request = args[++i];
    } else if (arg == "--id") {
      if (!hasValue) return fail("--id needs a value");
      request.id = args[++i];
      // The id names folders and the log file: only a valid id is taken.
      if (!request.id.empty() && !isValidId(request.id)) return fail("--id needs a valid attempt id");
    } else if (arg == "--repair") {
      request.repair = true;
    } else if (arg == "--elevated") {
      options.mode = Mode::elevated;
    } else if (arg == "--wait-elevated") {
      options.mode = Mode::waiter;
    } else if (arg == "--pid" || arg == "--elevated-pid") {
      // Both pid options share one branch and differ only in where the value goes. The range check
      // may dereference the target because numberAfter() has just succeeded.
      auto& into = arg == "--pid" ? options.pid : options.elevatedPid;
      if (!numberAfter(into)) return fail(arg + " needs a number");
      if (!validPid(*into)) return fail(arg + " needs a process id from 1 to 2147483647");
    } else if (arg == "--pid-started" || arg == "--elevated-started") {
      std::optional<std::uint64_t> value;
      if (!numberAfter(value)) return fail(arg + " needs a number");
      (arg == "--pid-started" ? options.pidStarted : options.elevatedStarted) = *value;
    } else {
      return fail("unknown argument " + arg);
    }
  }

  // Built after the loop because --pid-started may come before or after --pid. A start time
  // without a pid has no effect.
  if (options.pid) request.appProcess = identity(*options.pid, options.pidStarted);

  if (options.mode != Mode::apply) {
    // A missing option is a usage error, while a request that can't be read or parsed is a refusal
    // with its own exit status and no usage text.
    if (options.request.empty()) return fail("--request is required with --elevated and --wait-elevated");
    auto text = files.readFile(pathFromUtf8(options.request), 1048576);
    // A read error is wrapped in the same result type as a parse error, so the single check below
    // reports either one.
    auto parsed = text.ok() ? parseElevationRequest(text.value()) : Result<ElevationRequest>(std::move(text.error()));
    if (!parsed.ok()) {
      err << "brixupdate-apply: " << parsed.error().message << "\n";
      err.flush();
      return exitCodeFor(ApplyResult::refused);
    }
    ElevationRequest const& elevation = parsed.value();
    ApplyResult result = ApplyResult::failed;
    if (options.mode == Mode::waiter) {
      // The waiter runs unelevated and logs into the user's workspace named by the request; the
      // elevated run logs into the workspace of the installation instead.
      FileLog log(elevation.userWorkspace / "logs" / pathFromUtf8(logName(elevation.id, "waiter")));
      std::optional<ProcessIdentity> elevated;
      if (options.elevatedPid) elevated = identity(*options.elevatedPid, options.elevatedStarted);
      result = runWaiter(elevation, request.appProcess, elevated, files, host, log.fn(), std::chrono::milliseconds(100));
      return finish(log, result);
    }
    auto const executable = environment.executable ? environment.executable() : currentExecutable();
    ElevatedEnvironment elevatedEnv;
    // The folder to change follows from where this executable lies, not from the request, so the
    // request's contents can't choose which folder the check below examines.
    elevatedEnv.install = installFolderOf(executable);
    elevatedEnv.checkAdminOnly = environment.checkAdminOnly ? environment.checkAdminOnly : brixupdate::checkAdminOnly;
    elevatedEnv.restrictToAdmins =
        environment.restrictToAdmins ? environment.restrictToAdmins : brixupdate::restrictToAdmins;
    // Must come before the workspace log is opened: a folder that fails the check is refused
    // without this process writing a log into it.
    if (auto admin = elevatedEnv.checkAdminOnly(elevatedEnv.install); !admin.ok()) {
      err << "brixupdate-apply: refusing to run elevated: " << admin.error().message << "\n";
      err.flush();
      return exitCodeFor(ApplyResult::refused);
    }
    auto const workspace = Workspace::forInstall(elevatedEnv.install, Layout::folder);
    FileLog log(workspace.logs() / pathFromUtf8(logName(elevation.id, "elevated")));
    result = runElevated(elevation, request.appProcess, files, host, log.fn(), elevatedEnv);
    return finish(log, result);
  }

  if (options.work.empty()) return fail("--work is required");
  // This also catches an empty --id value, which the parser lets through. A repair needs no id,
  // and its log is named "repair" even if one is given.
  if (!request.repair && request.id.empty()) return fail("--id is required unless repairing");
  request.work = pathFromUtf8(options.work);
  auto const workspace = Workspace::fromWork(request.work);
  if (!workspace) return fail("--work must be a .brixupdate workspace folder");

  FileLog log(workspace->logs() / pathFromUtf8(logName(request.repair ? "repair" : request.id, "apply")));
  // runApply() returns before finish() is entered, so the closing line lands after whatever the
  // run itself logged.
  return finish(log, runApply(request, files, host, log.fn()));
}

}  // namespace brixupdate::apply
