/*
 * Answers questions about processes from /proc and starts children with posix_spawn. A process is
 * recognised by its identifier plus a start second computed from its own stat file and the boot
 * time, so the side that records an identity and the side that checks it must use the same
 * arithmetic. Both waits are polling loops: waitForExit probes any process from outside, while
 * Process::wait goes through exitCode, which reaps the child and keeps its status. That kept
 * status also tells terminate that the identifier is no longer the child's.
 */
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <thread>

#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/platform/Process.h"

extern char** environ;

namespace brixupdate {

namespace {

struct ProcStat {
  char state = '?';
  std::uint64_t startTicks = 0;
};

// The whole text must be one positive number: "1234" gives 1234, while "self", "12a", "0", "-5"
// and a number too large for 32 bits give nothing.
std::optional<std::int32_t> parsePid(std::string_view text) {
  std::int32_t pid = 0;
  auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
  return pid;
}

// The state and start time (clock ticks after boot) from /proc/<pid>/stat.
// The command name in parentheses may hold blanks and parentheses itself,
// so the fields are counted from the last ")".
std::optional<ProcStat> readStat(std::int32_t pid) {
  // When the file can't be opened, the read yields an empty text, so the search for ")" below
  // fails and the result is nothing.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (std::ios_base::failure const&) {
    // A process that ends between the open and the read fails the read
    // (ESRCH), which the stream library throws whatever its mask: it is gone.
    return std::nullopt;
  }
  // For "42 (a) b) S 1 ..." the last ")" leaves " S 1 ...", so the first word read is field 3
  // whatever the name holds.
  auto const close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  ProcStat stat;
  std::string field;
  // Field 3 is the state; field 22 the start time.
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return std::nullopt;
    if (index == 3) stat.state = field.empty() ? '?' : field[0];
  }
  // After the loop `field` still holds the last word read, field 22.
  auto const [end, ec] = std::from_chars(field.data(), field.data() + field.size(), stat.startTicks);
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return stat;
}

// Reads the first word of each line and skips the rest until "btime" turns up. 0 means unknown,
// which startSeconds passes on.
std::uint64_t bootTime() {
  std::ifstream in("/proc/stat");
  std::string key;
  while (in >> key) {
    if (key == "btime") {
      std::uint64_t seconds = 0;
      if (in >> seconds) return seconds;
      return 0;
    }
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

// With a boot time of 1000, 250 ticks and 100 ticks a second this gives 1002: the division drops
// the fraction. The result is compared for equality in waitForExit, so a change in rounding here
// would make identities recorded earlier look like other processes.
std::uint64_t startSeconds(ProcStat const& stat) {
  std::uint64_t const boot = bootTime();
  long const hz = ::sysconf(_SC_CLK_TCK);
  if (boot == 0 || hz <= 0) return 0;
  return boot + stat.startTicks / static_cast<std::uint64_t>(hz);
}

std::uint64_t startedOf(std::int32_t pid) {
  auto const stat = readStat(pid);
  return stat ? startSeconds(*stat) : 0;
}

// An exited process that its parent has not waited for yet is gone for
// every purpose here.
bool hasExited(ProcStat const& stat) { return stat.state == 'Z' || stat.state == 'X'; }

std::filesystem::path executableOf(std::string const& link) {
  std::string buffer(4096, '\0');
  ssize_t const n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
  // is treated as unreadable, not returned shortened.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<std::size_t>(n));
  return pathFromUtf8(buffer);
}

// Exit status 3 gives 3 and a kill by signal 9 gives 137. A status that is neither an exit nor a
// kill gives nothing.
std::optional<std::int32_t> decode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

}  // namespace

ProcessIdentity currentProcess() {
  auto const pid = static_cast<std::int32_t>(::getpid());
  return {pid, startedOf(pid)};
}

std::filesystem::path currentExecutable() { return executableOf("/proc/self/exe"); }

std::optional<std::string> takeEnvironment(std::string const& name) {
  char const* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  // The copy must come first: getenv's pointer leads into the environment that unsetenv changes.
  std::string copy = value;
  ::unsetenv(name.c_str());
  return copy;
}

bool waitForExit(ProcessIdentity const& process, std::chrono::milliseconds timeout) {
  auto const start = std::chrono::steady_clock::now();
  for (;;) {
    // 0 and negative identifiers would probe whole process groups.
    if (process.pid > 0) {
      // Signal 0 delivers nothing and only tests that the process exists. EPERM means it exists
      // but belongs to someone else, so it still counts as running.
      if (::kill(process.pid, 0) != 0 && errno != EPERM) return true;
      auto const stat = readStat(process.pid);
      // With a known start time, a missing stat entry or a different start second means the
      // original process is gone, even if its number is in use again. Without one, only the probe
      // and the exited state can tell.
      if (process.started != 0) {
        if (!stat) return true;
        if (startSeconds(*stat) != process.started) return true;
      }
      if (stat && hasExited(*stat)) return true;
    }
    // Checked after the probe, so a timeout of 0 still gets one look. An identifier of 0 or below
    // skips the probe and runs out the timeout.
    if (std::chrono::steady_clock::now() >= start + timeout) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::vector<std::int32_t> processesRunningFrom(std::filesystem::path const& folder) {
  std::string prefix = toUtf8(std::filesystem::absolute(folder).lexically_normal());
  // Without the closing slash, "/opt/app" would also match programs under "/opt/app2".
  if (!prefix.ends_with('/')) prefix += '/';
  std::vector<std::int32_t> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  auto const self = static_cast<std::int32_t>(::getpid());
  while (dirent* entry = ::readdir(proc)) {
    auto const pid = parsePid(entry->d_name);
    if (!pid || *pid == self) continue;
    auto const exe = toUtf8(executableOf("/proc/" + std::to_string(*pid) + "/exe"));
    // An executable that can't be read comes back empty and never matches. Linux adds " (deleted)"
    // after the path of a removed file, which leaves the prefix intact, so programs still running
    // from replaced files are found.
    if (exe.size() > prefix.size() && exe.starts_with(prefix)) found.push_back(*pid);
  }
  ::closedir(proc);
  return found;
}

// The source is left with identifier 0, which makes its exitCode, wait and terminate do nothing,
// so just one object handles a child.
Process::Process(Process&& other) noexcept
    : id(std::exchange(other.id, 0)), status(std::exchange(other.status, std::nullopt)) {}

// A child this object held before is let go, neither stopped nor waited for.
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    id = std::exchange(other.id, 0);
    status = std::exchange(other.status, std::nullopt);
  }
  return *this;
}

Result<Process> Process::start(LaunchSpec const& spec) {
  std::string const program = toUtf8(spec.program);
  std::vector<std::string> args{program};
  args.insert(args.end(), spec.args.begin(), spec.args.end());

  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view const text = *entry;
    // An entry without "=" counts as a name in full, since find then returns npos.
    auto const name = text.substr(0, text.find('='));
    bool replaced = false;
    for (auto const& [key, value] : spec.env) replaced = replaced || key == name;
    if (!replaced) env.emplace_back(text);
  }
  for (auto const& [key, value] : spec.env) env.push_back(key + "=" + value);

  // These arrays point into the strings of `args` and `env`, so neither vector may change between
  // here and the spawn.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  ::posix_spawnattr_init(&attr);
  ::posix_spawn_file_actions_init(&actions);
  // A signal mask survives exec. The empty one keeps signals blocked in the calling thread from
  // staying blocked in the new program.
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGMASK;
  if (spec.detach) flags |= POSIX_SPAWN_SETSID;
  ::posix_spawnattr_setflags(&attr, flags);
  if (!spec.cwd.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
  // The child gets standard input, output and error and nothing else, even
  // descriptors some library opened without close-on-exec.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t child = 0;
  int const err = ::posix_spawn(&child, program.c_str(), &actions, &attr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so errno isn't consulted.
  if (err != 0)
    return Error{ErrorCode::launchFailed, "can't start " + program + ": " + std::strerror(err)};
  return Process(static_cast<std::int32_t>(child));
}

// Looks the start time up at each call, so take the identity before exitCode or wait has collected
// the child.
ProcessIdentity Process::identity() const { return {id, id > 0 ? startedOf(id) : 0}; }

std::optional<std::int32_t> Process::exitCode() {
  if (status) return status;
  // waitpid with 0 or less would reap some other child of this process.
  if (id <= 0) return std::nullopt;
  int raw = 0;
  // A child can be reaped only once, so the result is kept for later calls. While the child runs
  // waitpid returns 0 and `status` stays empty.
  if (::waitpid(id, &raw, WNOHANG) == id) status = decode(raw);
  return status;
}

std::optional<std::int32_t> Process::wait(std::chrono::milliseconds timeout) {
  auto const start = std::chrono::steady_clock::now();
  for (;;) {
    if (auto const code = exitCode()) return code;
    // A moved-from object returns at once instead of sleeping through the timeout.
    if (id <= 0 || std::chrono::steady_clock::now() >= start + timeout) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Process::terminate() {
  // This doesn't reap the child: exitCode or wait must still collect it, and reports 137 if the
  // signal ended it.
  if (id > 0 && !status) ::kill(id, SIGKILL);
}

}  // namespace brixupdate
