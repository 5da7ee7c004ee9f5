/*
 * Turns problem reports into events and carries the reporter's envelopes to the server over HTTP.
 * A start derives the address from the DSN and hands the reporter a transport whose envelopes all
 * pass through post. That shortens module paths, then queues the envelope on a worker or, while
 * send is capturing on the same thread, posts it directly. Thread-local values carry the timeout
 * into that direct path and the status out of it. Until a start has succeeded, sending and the
 * user functions do nothing.
 */
#include "app/reporting.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/bounded_json.h"
#include "base/random.h"
#include "base/sequence.h"
#include "platform/http/http.h"
#include "platform/report/reporter.h"
#include "platform/report/signal_stack.h"
#include "talvoro/build_settings.h"

namespace talvoro::report {
namespace {

using json = nlohmann::ordered_json;

// Kept alive by the transport callbacks, which share it. The endpoint and client are filled in
// before the reporter starts and only read afterwards.
struct TransportState {
  Endpoint endpoint;
  std::string client;
  std::mutex lock;
  // Sends one envelope at a time, in order; null before the start-up and
  // after the shut-down. Guarded by `lock`.
  std::unique_ptr<Sequence> sender;
};

// True only between a successful reporter::init and stop, after which start may run again.
bool started = false;

// Raised by send around its capture. Being per thread, it leaves envelopes from other threads on
// the queued path.
thread_local bool reporting = false;
// Outcome of the latest direct post: the HTTP status, or 0 when nothing was sent or no answer
// came.
thread_local std::int64_t lastStatus = 0;
thread_local std::int64_t sendTimeout = 10000;

json userValue(std::string const& id, std::string const& email) {
  json user = json::object();
  user["id"] = id;
  if (!email.empty()) user["email"] = email;
  return user;
}

// Returns the status even when the server refuses, such as 429, and 0 when there was no response,
// so callers must test for 200 to 299 themselves. The logger may be null.
std::int64_t postBody(Endpoint const& endpoint, std::string const& client, std::string const& body,
                      std::int64_t timeoutMs, std::shared_ptr<spdlog::logger> const& logger) {
  http::Request request;
  request.method = "POST";
  request.url = endpoint.url;
  request.headers = {{"Content-Type", "application/x-sentry-envelope"},
                     {"X-Sentry-Auth", "Sentry sentry_version=7, sentry_client=" + client +
                                           ", sentry_key=" + endpoint.key}};
  request.body = body;
  request.timeout = std::chrono::milliseconds(timeoutMs);
  auto const response = http::defaultClient().perform(request);
  if (!response.ok()) {
    if (logger) logger->warn("report: GlitchTip didn't answer ({})", response.error);
    return 0;
  }
  if (response.status < 200 || response.status > 299) {
    if (logger) logger->warn("report: GlitchTip answered {}", response.status);
  }
  return response.status;
}

// Events other than crashes go without their module list.
json withoutModules(json event) {
  if (event.is_object()) event.erase("debug_meta");
  return event;
}

void post(TransportState& state, std::string envelope) {
  std::string body = envelope.empty() ? std::string() : withoutPaths(envelope);
  if (reporting) {
    lastStatus = body.empty() ? 0 : postBody(state.endpoint, state.client, body, sendTimeout, spdlog::default_logger());
    return;
  }
  if (body.empty()) return;
  // Held through the post, so stopWorker can't take the sender away between the null test and its
  // use.
  std::lock_guard guard(state.lock);
  if (!state.sender) return;
  // The send holds copies of everything it needs, so one still running at
  // exit never touches the freed transport state.
  state.sender->post([endpoint = state.endpoint, client = state.client, body = std::move(body),
                      logger = spdlog::default_logger()] {
    // The worker has its own copy of the thread-local sendTimeout, so a limit given to send never
    // reaches it; queued envelopes use this fixed one.
    auto const status = postBody(endpoint, client, body, 10000, logger);
    if (status >= 200 && status <= 299 && logger) logger->info("report: sent one from the last run");
  });
}

// Gives 0 on success and 1 when the thread can't be created.
int startWorker(TransportState& state) {
  std::lock_guard guard(state.lock);
  try {
    state.sender = std::make_unique<Sequence>("report-sender");
  } catch (std::system_error const&) {
    return 1;
  }
  // Queued under the lock, ahead of any envelope, so the worker has its signal stack before it
  // first sends.
  state.sender->post([] { reporter::ensureSignalStack(); });
  return 0;
}

int stopWorker(std::uint64_t timeoutMs, TransportState& state) {
  std::unique_ptr<Sequence> sender;
  {
    // The sender is moved out under the lock and waited for without it: a post meanwhile finds
    // null and returns at once instead of blocking for the whole timeout.
    std::lock_guard guard(state.lock);
    sender = std::move(state.sender);
  }
  if (!sender) return 0;
  // Shared with the task, which may still run after this function has timed out and returned.
  auto finished = std::make_shared<std::promise<void>>();
  auto done = finished->get_future();
  // Tasks run in order, so once this one has run, all envelopes queued before it have been dealt
  // with.
  sender->post([finished] { finished->set_value(); });
  // Closed without waiting: should a send still be stuck on the network when
  // the time is up, it must not hold the exit, and its thread is left to end
  // by itself.
  sender.reset();
  // A real wait on the sender's thread at exit: only the machine's clock
  // bounds it.
  if (done.wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) ==
      std::future_status::ready) {
    return 0;
  }
  return 1;
}

// Shortens a module path to its file name; other values stay as they are.
void shorten(json& image, char const* key) {
  auto it = image.find(key);
  if (it == image.end() || !it->is_string()) return;
  auto const& text = it->get_ref<std::string const&>();
  if (text.empty()) return;
  // Either separator counts, whatever the platform: "/usr/lib/libc.so.6" becomes "libc.so.6".
  auto const cut = text.find_last_of("/\\");
  if (cut == std::string::npos) return;
  *it = text.substr(cut + 1);
}

}  // namespace

void prepareThread() { reporter::ensureSignalStack(); }

std::string_view buildDsn() { return build::reportDsn; }

std::optional<Endpoint> endpointFor(std::string_view dsn) {
  auto const schemeEnd = dsn.find("://");
  auto const at = dsn.find('@');
  // The last slash sets off the project, so the host part may hold a path: "host/base/7" gives
  // "host/base" and "7".
  auto const slash = dsn.rfind('/');
  if (schemeEnd == std::string_view::npos || at == std::string_view::npos || slash == std::string_view::npos)
    return std::nullopt;
  if (at < schemeEnd || slash < at) return std::nullopt;
  auto key = dsn.substr(schemeEnd + 3, at - (schemeEnd + 3));
  // Drops a second part after a colon: "abc:def" gives "abc". Without a colon, find returns npos
  // and the key stays whole.
  key = key.substr(0, key.find(':'));
  auto const host = dsn.substr(at + 1, slash - (at + 1));
  auto const project = dsn.substr(slash + 1);
  if (key.empty() || host.empty() || project.empty()) return std::nullopt;
  return Endpoint{std::string(dsn.substr(0, schemeEnd + 3)) + std::string(host) + "/api/" + std::string(project) +
                      "/envelope/",
                  std::string(key)};
}

// Copies the first line, then walks pairs of item header and payload, rewriting only events that
// list images. An item header that isn't a JSON object, or a length past the end, returns the
// input unchanged.
std::string withoutPaths(std::string_view envelope) {
  auto const firstEnd = envelope.find('\n');
  std::string out(envelope.substr(0, firstEnd));
  out += '\n';
  if (firstEnd == std::string_view::npos) return out;
  std::size_t pos = firstEnd + 1;
  while (pos < envelope.size()) {
    auto const headerEnd = envelope.find('\n', pos);
    auto const headerText = envelope.substr(pos, headerEnd == std::string_view::npos ? std::string_view::npos
                                                                                     : headerEnd - pos);
    // Bounded like every outside JSON: the item is written back by a recursive dump.
    json header = parseBoundedJson<json>(headerText);
    if (header.is_discarded() || !header.is_object()) return std::string(envelope);
    std::size_t const payloadAt = headerEnd == std::string_view::npos ? envelope.size() : headerEnd + 1;
    std::size_t length = 0;
    auto const len = header.find("length");
    // A declared length takes precedence because such a payload may contain newlines; without one,
    // the payload ends at the next newline or at the end of the envelope.
    if (len != header.end() && len->is_number_unsigned()) {
      auto const declared = len->get<std::uint64_t>();
      // Compared before narrowing to size_t, so the payload stays within the envelope.
      if (declared > envelope.size() - payloadAt) return std::string(envelope);
      length = static_cast<std::size_t>(declared);
    } else {
      auto const next = envelope.find('\n', payloadAt);
      length = (next == std::string_view::npos ? envelope.size() : next) - payloadAt;
    }
    std::string payload(envelope.substr(payloadAt, length));
    auto const type = header.find("type");
    if (type != header.end() && type->is_string() && type->get_ref<std::string const&>() == "event") {
      json event = parseBoundedJson<json>(payload);
      if (!event.is_discarded() && event.is_object()) {
        auto meta = event.find("debug_meta");
        if (meta != event.end() && meta->is_object() && meta->contains("images")) {
          for (auto& image : (*meta)["images"]) {
            if (!image.is_object()) continue;
            shorten(image, "code_file");
            shorten(image, "debug_file");
          }
          payload = event.dump(-1, ' ', false, json::error_handler_t::replace);
          // The length must match the rewritten payload, or a reader would split the items in the
          // wrong place. Cutting "/usr/lib/" alone takes 9 bytes off.
          header["length"] = static_cast<std::uint64_t>(payload.size());
        }
      }
    }
    out += header.dump();
    out += '\n';
    out += payload;
    out += '\n';
    // Skips the newline after the payload; after a last item without one, this passes the end and
    // stops the loop.
    pos = payloadAt + length + 1;
  }
  return out;
}

void start(Options const& options) {
  if (started) return;
  auto const endpoint = endpointFor(options.dsn);
  if (!endpoint) {
    // An empty DSN is the normal way to turn reports off and isn't logged.
    if (!options.dsn.empty()) spdlog::warn("report: the DSN isn't one, so reports are off");
    return;
  }
  auto state = std::make_shared<TransportState>();
  state->endpoint = *endpoint;
  state->client = "talvoro-desktop/" + options.version;

  reporter::Options ro;
  ro.dsn = options.dsn;
  ro.release = "talvoro-desktop@" + options.version;
  ro.databasePath = options.dataDir.empty() ? std::string() : options.dataDir + "/sentry";
  ro.environment = options.environment;
  ro.beforeSend = withoutModules;
  ro.transport.send = [state](std::string envelope) { post(*state, std::move(envelope)); };
  ro.transport.startup = [state] { return startWorker(*state); };
  ro.transport.shutdown = [state](std::uint64_t timeoutMs) { return stopWorker(timeoutMs, *state); };
  if (reporter::init(std::move(ro)) != 0) {
    spdlog::warn("report: sentry-native didn't start");
    return;
  }
  started = true;
}

void stop() {
  if (!started) return;
  reporter::close();
  started = false;
}

bool available() { return started; }

void setUser(std::string const& id, std::string const& email) {
  if (started) reporter::setUser(userValue(id, email));
}

void clearUser() {
  if (started) reporter::removeUser();
}

bool send(Report const& report, std::int64_t timeoutMs) {
  if (!started) return false;
  json event = json::object();
  event["level"] = "info";
  event["logger"] = "report";
  event["message"] = json{{"formatted", report.subject.empty() ? std::string("desktop: report")
                                                               : "desktop: report (" + report.subject + ")"}};
  // Events are grouped by fingerprint, so the random part keeps each report an entry of its own.
  event["fingerprint"] = json::array({"desktop-report", randomUuid()});
  json tags = json::object();
  tags["flow"] = "desktop_report";
  if (!report.area.empty()) tags["area"] = report.area;
  event["tags"] = tags;
  json extra = json::object();
  extra["description"] = report.description;
  // An extra entry named "description" replaces the one above, while the log is set afterwards and
  // wins over an entry of that name.
  for (auto const& [key, value] : report.extra) extra[key] = value;
  extra["log"] = report.log;
  event["extra"] = extra;
  if (!report.userId.empty()) event["user"] = userValue(report.userId, report.userEmail);

  // Relies on captureEvent calling the transport on this thread before it returns. If no envelope
  // is posted that way, lastStatus stays 0 and the report counts as not sent.
  reporting = true;
  lastStatus = 0;
  sendTimeout = timeoutMs;
  auto const id = reporter::captureEvent(std::move(event));
  reporting = false;
  bool const ok = !id.empty() && lastStatus >= 200 && lastStatus <= 299;
  if (ok) spdlog::info("report: sent {}", id);
  return ok;
}

}  // namespace talvoro::report
