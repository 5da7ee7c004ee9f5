#include "tools/localservice/api_server.h"
#include "tools/localservice/recorded.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/ascii.h"
#include "tools/localservice/data_set.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

std::optional<std::string> RecordedRequest::header(std::string const& name) const {
  for (auto const& [key, value] : headers)
    if (asciiEqualsIgnoreCase(key, name)) return value;
  return std::nullopt;
}

std::optional<std::string> RecordedRequest::param(std::string const& name) const {
  for (auto const& [key, value] : query)
    if (key == name) return value;
  return std::nullopt;
}

Reply Reply::json(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Reply Reply::text(int status, std::string body, std::string contentType) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

Reply Reply::redirect(int status, std::string location) {
  Reply r;
  r.status = status;
  r.contentType.clear();
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

Reply Reply::error(int status, std::string code, std::string message) {
  nlohmann::json envelope{{"success", false}, {"error", {{"code", std::move(code)}, {"message", std::move(message)}}}};
  return json(status, envelope.dump());
}

void Gate::open() {
  {
    std::lock_guard lock(mutex);
    isOpen = true;
  }
  opened.notify_all();
}

bool Gate::waitFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex);
  return opened.wait_for(lock, limit, [this] { return isOpen; });
}

struct ApiServer::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::shared_ptr<World> world;
  DataSet data;

  mutable std::mutex mutex;
  std::condition_variable wake;  // interrupts delays when stopping
  bool stopping = false;
  std::map<std::pair<std::string, std::string>, std::deque<Reply>> scripts;
  std::vector<RecordedRequest> seen;
  std::size_t cleared = 0;  // requests dropped from `seen` so far
  std::vector<Route> routes;

  explicit State(bool people) : world(std::make_shared<World>(people)), data(*world) {}

  // Waits `pause`, or less when the server stops; false once stopping.
  bool pauseFor(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, pause, [this] { return stopping; });
  }

  std::optional<Reply> scripted(std::string const& method, std::string const& path) {
    std::lock_guard lock(mutex);
    auto it = scripts.find({method, path});
    if (it == scripts.end() || it->second.empty()) return std::nullopt;
    Reply reply = it->second.front();
    if (reply.times > 0 && --it->second.front().times == 0) it->second.pop_front();
    return reply;
  }

  std::optional<Reply> routed(RecordedRequest const& record) {
    std::vector<Route> handlers;
    {
      std::lock_guard lock(mutex);
      handlers = routes;
    }
    for (auto const& handler : handlers)
      if (auto reply = handler(record)) return reply;
    return std::nullopt;
  }

  void handle(httplib::Request const& req, httplib::Response& res) {
    RecordedRequest record = recordOf(req);
    std::size_t index = 0;
    {
      std::lock_guard lock(mutex);
      index = cleared + seen.size();
      seen.push_back(record);
    }
    Reply reply;
    if (auto s = scripted(req.method, req.path)) {
      reply = std::move(*s);
    } else if (auto r = routed(record)) {
      reply = std::move(*r);
    } else {
      reply = data.answer(record, record.query);
    }
    if (reply.delay.count() > 0 && !pauseFor(reply.delay)) return;
    while (reply.gate && !reply.gate->waitFor(std::chrono::milliseconds(20))) {
      if (!pauseFor(std::chrono::milliseconds(0))) return;
    }
    {
      std::lock_guard lock(mutex);
      if (index >= cleared && index - cleared < seen.size()) seen[index - cleared].status = reply.status;
    }
    res.status = reply.status;
    for (auto const& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.chunkSize == 0 || reply.body.empty()) {
      if (!reply.body.empty() || !reply.contentType.empty()) res.set_content(reply.body, reply.contentType);
      return;
    }
    auto body = std::make_shared<std::string>(std::move(reply.body));
    auto const size = reply.chunkSize;
    auto const pause = reply.chunkPause;
    res.set_content_provider(body->size(), reply.contentType,
                             [this, body, size, pause](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0 && !pauseFor(pause)) return false;
                               auto const n = std::min(size, body->size() - offset);
                               return sink.write(body->data() + offset, n);
                             });
  }
};

ApiServer::ApiServer(Options options) : state(std::make_shared<State>(options.people)) {
  state->data.setMediaUrl(options.mediaUrl);
  auto* s = state.get();
  auto handler = [s](httplib::Request const& req, httplib::Response& res) { s->handle(req, res); };
  s->server.Get(".*", handler);
  s->server.Post(".*", handler);
  s->server.Put(".*", handler);
  s->server.Patch(".*", handler);
  s->server.Delete(".*", handler);
  s->server.Options(".*", handler);
  if (options.port == 0) {
    s->port = s->server.bind_to_any_port(options.host);
  } else {
    s->port = s->server.bind_to_port(options.host, options.port) ? options.port : -1;
  }
  if (s->port <= 0) throw std::runtime_error("can't listen on " + options.host + ":" + std::to_string(options.port));
  s->thread = std::thread([s] { s->server.listen_after_bind(); });
  // stop() does nothing before the server runs: a server destroyed at once
  // would otherwise never stop listening.
  while (!s->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ApiServer::~ApiServer() {
  {
    std::lock_guard lock(state->mutex);
    state->stopping = true;
  }
  state->wake.notify_all();
  state->server.stop();
  state->thread.join();
}

int ApiServer::port() const { return state->port; }

std::string ApiServer::url() const { return "http://127.0.0.1:" + std::to_string(state->port); }

void ApiServer::script(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(state->mutex);
  state->scripts[{std::move(method), std::move(path)}].push_back(std::move(reply));
}

void ApiServer::clearScripts() {
  std::lock_guard lock(state->mutex);
  state->scripts.clear();
}

void ApiServer::setSummary(SummaryCounts const& counts) { state->data.setSummary(counts); }

void ApiServer::summaryLimits(std::function<std::optional<std::string>(std::string const& userId)> limits) {
  state->data.setSummaryLimits(std::move(limits));
}

void ApiServer::summaryCounts(std::function<void(std::string const& userId, SummaryCounts& counts)> adjust) {
  state->data.setSummaryCounts(std::move(adjust));
}

void ApiServer::route(Route handler) {
  std::lock_guard lock(state->mutex);
  state->routes.push_back(std::move(handler));
}

World& ApiServer::world() { return *state->world; }

std::vector<RecordedRequest> ApiServer::requests() const {
  std::lock_guard lock(state->mutex);
  return state->seen;
}

void ApiServer::clearRequests() {
  std::lock_guard lock(state->mutex);
  state->cleared += state->seen.size();
  state->seen.clear();
}

}  // namespace talvoro::localservice
