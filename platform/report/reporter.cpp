#include "platform/report/reporter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "base/random.h"
#include "platform/report/signal_stack.h"

namespace talvoro::reporter {
namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr char const* sdkName = "talvoro.reporter";
constexpr char const* sdkVersion = "1.0.0";

// The signals whose default action ends the process with a fault.
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

char const* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
  }
  return "signal";
}

// A crash envelope rendered ahead of time, so that the signal handler only
// copies bytes, patches the time and writes a file.
struct CrashTemplate {
  int signal = 0;
  std::string text;
  std::size_t timestampAt = 0;  // offset of the ten time digits
  std::string path;             // final file name
  std::string tmpPath;          // written first, then renamed
  std::string scratch;          // same size as text: the handler's copy
};

struct CrashSet {
  std::vector<CrashTemplate> bySignal;
};

struct State {
  Options options;
  json user;  // null: no user in scope
};

std::mutex stateLock;
std::shared_ptr<State> state;  // null while not running

// Rendered crash sets stay alive until close(): the handler may be reading
// an older one while a newer one is published.
std::list<std::unique_ptr<CrashSet>> crashSets;
std::atomic<CrashSet const*> currentCrash{nullptr};

struct sigaction previousActions[std::size(fatalSignals)];
bool handlersInstalled = false;

std::string hex32(std::string const& uuid) {
  std::string out;
  for (char c : uuid)
    if (c != '-') out += c;
  return out;
}

std::string isoNow() {
  // The crash envelope's wall time, read straight from the clock: a report
  // is written while the program may be failing, away from the GUI thread's
  // time source.
  auto const now = std::chrono::system_clock::now();
  auto const secs = std::chrono::system_clock::to_time_t(now);
  auto const micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[96];  // room for any int the fields could hold
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(micros));
  return buf;
}

json osContext() {
  json os = json::object();
  os["name"] = "Linux";
  utsname u{};
  if (uname(&u) == 0) {
    os["version"] = u.release;
    os["kernel_version"] = u.version;
  }
  return json{{"os", os}};
}

// What every event carries besides its own members.
void fillCommon(json& event, Options const& options, std::string const& id) {
  event["event_id"] = hex32(id);
  event["platform"] = "native";
  event["release"] = options.release;
  event["environment"] = options.environment;
  event["sdk"] = json{{"name", sdkName}, {"version", sdkVersion}};
  if (!event.contains("contexts")) event["contexts"] = osContext();
  event["debug_meta"] = json{{"images", moduleList()}};
}

// Writes all of `data`, retrying short writes; only async-signal-safe calls.
bool writeAll(int fd, char const* data, std::size_t size) {
  while (size > 0) {
    ssize_t const n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void onFatalSignal(int sig, siginfo_t*, void*) {
  static std::atomic<bool> entered{false};
  if (!entered.exchange(true)) {
    if (auto const* set = currentCrash.load()) {
      for (auto const& t : set->bySignal) {
        if (t.signal != sig) continue;
        char* out = const_cast<char*>(t.scratch.data());
        std::memcpy(out, t.text.data(), t.text.size());
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        long long secs = now.tv_sec;
        for (int i = 9; i >= 0; --i) {
          out[t.timestampAt + static_cast<std::size_t>(i)] = static_cast<char>('0' + secs % 10);
          secs /= 10;
        }
        int const fd = ::open(t.tmpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
          bool const ok = writeAll(fd, out, t.scratch.size());
          ::close(fd);
          if (ok) ::rename(t.tmpPath.c_str(), t.path.c_str());
        }
        break;
      }
    }
  }
  // Let the default action end the process with the same signal.
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void installHandlers() {
  if (handlersInstalled) return;
  // Other threads get theirs as they start; the stack lives as long as its
  // thread, never shorter.
  ensureSignalStack();
  for (std::size_t i = 0; i < std::size(fatalSignals); ++i) {
    struct sigaction sa{};
    sa.sa_sigaction = onFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(fatalSignals[i], &sa, &previousActions[i]);
  }
  handlersInstalled = true;
}

void removeHandlers() {
  if (!handlersInstalled) return;
  for (std::size_t i = 0; i < std::size(fatalSignals); ++i) ::sigaction(fatalSignals[i], &previousActions[i], nullptr);
  handlersInstalled = false;
}

// Renders the crash envelopes for the current options and user and makes
// them the ones the handler writes.
void renderCrashSet(State const& s) {
  if (s.options.databasePath.empty()) return;
  auto set = std::make_unique<CrashSet>();
  auto const id = talvoro::randomUuid();
  auto const base = (fs::path(s.options.databasePath) / id).string();
  // Ten digits until the year 2286; the handler overwrites them in place.
  // The wall clock itself: the signal handler that rewrites the stamp can
  // reach nothing else.
  auto const startSecs = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  std::string const stamp = std::to_string(startSecs);
  for (int sig : fatalSignals) {
    json event = json::object();
    event["timestamp"] = startSecs;
    event["level"] = "fatal";
    fillCommon(event, s.options, id);
    if (!s.user.is_null()) event["user"] = s.user;
    event["exception"] = json{
        {"values",
         json::array({json{{"type", signalName(sig)},
                           {"value", std::string("Fatal signal ") + signalName(sig)},
                           {"mechanism", json{{"type", "signalhandler"},
                                              {"handled", false},
                                              {"meta", json{{"signal", json{{"number", sig}, {"name", signalName(sig)}}}}}}}}})}};
    CrashTemplate t;
    t.signal = sig;
    t.text = detail::envelopeFor(event, s.options.dsn);
    auto const key = "\"timestamp\":" + stamp;
    auto const at = t.text.find(key);
    if (at == std::string::npos || stamp.size() != 10) return;  // no crash capture rather than a broken file
    t.timestampAt = at + key.size() - 10;
    t.path = base + ".envelope";
    t.tmpPath = base + ".envelope.tmp";
    t.scratch.assign(t.text.size(), '\0');
    set->bySignal.push_back(std::move(t));
  }
  currentCrash.store(set.get());
  crashSets.push_back(std::move(set));
}

// Hands envelopes kept from an earlier run to the transport, oldest first.
void sendKept(Options const& options) {
  std::error_code ec;
  fs::path const dir(options.databasePath);
  std::vector<std::pair<fs::file_time_type, fs::path>> kept;
  for (auto const& entry : fs::directory_iterator(dir, ec)) {
    auto const& path = entry.path();
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    auto const name = path.filename().string();
    if (name.ends_with(".envelope.tmp")) {
      fs::remove(path, ec);  // a crash that did not finish writing
    } else if (name.ends_with(".envelope")) {
      kept.emplace_back(entry.last_write_time(ec), path);
    }
  }
  std::sort(kept.begin(), kept.end());
  for (auto const& [time, path] : kept) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    fs::remove(path, ec);
    if (!text.empty() && options.transport.send) options.transport.send(std::move(text));
  }
}

}  // namespace

int init(Options options) {
  std::shared_ptr<State> s;
  {
    std::lock_guard lock(stateLock);
    if (state) return 0;
    s = std::make_shared<State>();
    s->options = std::move(options);
  }
  auto const& opts = s->options;
  if (opts.transport.startup && opts.transport.startup() != 0) return 1;
  if (!opts.databasePath.empty()) {
    std::error_code ec;
    fs::create_directories(opts.databasePath, ec);
    ::chmod(opts.databasePath.c_str(), 0700);
  }
  {
    std::lock_guard lock(stateLock);
    state = s;
    renderCrashSet(*s);
  }
  installHandlers();
  // A program may end without close(): the transport still shuts down (its
  // thread joined) before the rest of the process is torn down.
  static std::once_flag closeAtExit;
  std::call_once(closeAtExit, [] { std::atexit([] { close(); }); });
  if (!opts.databasePath.empty()) sendKept(opts);
  return 0;
}

void close() {
  std::shared_ptr<State> s;
  {
    std::lock_guard lock(stateLock);
    s = std::move(state);
    state.reset();
  }
  if (!s) return;
  removeHandlers();
  currentCrash.store(nullptr);
  {
    std::lock_guard lock(stateLock);
    crashSets.clear();
  }
  if (s->options.transport.shutdown) s->options.transport.shutdown(s->options.shutdownTimeoutMs);
}

bool running() {
  std::lock_guard lock(stateLock);
  return static_cast<bool>(state);
}

std::string captureEvent(json event) {
  std::shared_ptr<State> s;
  json user;
  {
    std::lock_guard lock(stateLock);
    s = state;
    if (s) user = s->user;
  }
  if (!s) return {};
  if (!event.is_object()) event = json::object();
  auto const id = talvoro::randomUuid();
  fillCommon(event, s->options, id);
  event["timestamp"] = isoNow();
  if (!event.contains("user") && !user.is_null()) event["user"] = user;
  if (s->options.beforeSend) {
    event = s->options.beforeSend(std::move(event));
    if (event.is_null()) return {};
  }
  if (s->options.transport.send) s->options.transport.send(detail::envelopeFor(event, s->options.dsn));
  return id;
}

void setUser(json user) {
  std::lock_guard lock(stateLock);
  if (!state) return;
  state->user = std::move(user);
  renderCrashSet(*state);
}

void removeUser() { setUser(json()); }

json moduleList() {
  json images = json::array();
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::set<std::string> seen;
  struct Range {
    unsigned long long start = 0, end = 0;
  };
  std::vector<std::pair<std::string, Range>> order;
  while (std::getline(maps, line)) {
    unsigned long long start = 0, end = 0;
    char perms[8] = {};
    int pathAt = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3) continue;
    if (pathAt <= 0 || static_cast<std::size_t>(pathAt) >= line.size()) continue;
    std::string const path = line.substr(static_cast<std::size_t>(pathAt));
    if (path.empty() || path[0] != '/') continue;
    auto it = std::find_if(order.begin(), order.end(), [&](auto const& p) { return p.first == path; });
    if (it == order.end()) {
      order.push_back({path, Range{start, end}});
    } else {
      it->second.start = std::min(it->second.start, start);
      it->second.end = std::max(it->second.end, end);
    }
    if (std::strchr(perms, 'x')) seen.insert(path);
  }
  for (auto const& [path, range] : order) {
    if (!seen.count(path)) continue;
    char addr[32];
    std::snprintf(addr, sizeof addr, "0x%llx", range.start);
    images.push_back(json{{"type", "elf"},
                          {"code_file", path},
                          {"debug_file", path},
                          {"image_addr", addr},
                          {"image_size", range.end - range.start}});
  }
  return images;
}

namespace detail {

std::string envelopeFor(json const& event, std::string const& dsn) {
  json header = json::object();
  if (event.contains("event_id")) header["event_id"] = event["event_id"];
  header["dsn"] = dsn;
  header["sdk"] = json{{"name", sdkName}, {"version", sdkVersion}};
  auto const payload = event.dump(-1, ' ', false, json::error_handler_t::replace);
  json item = json{{"type", "event"}, {"length", payload.size()}};
  return header.dump() + "\n" + item.dump() + "\n" + payload;
}

}  // namespace detail
}  // namespace talvoro::reporter
