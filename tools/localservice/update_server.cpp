#include "tools/localservice/update_server.h"
#include "tools/localservice/recorded.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace talvoro::localservice {

struct UpdateServer::State {
  httplib::SSLServer server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable wake;  // interrupts pauses when stopping
  bool stopping = false;
  std::map<std::string, std::deque<Reply>> scripts;
  std::map<std::string, Reply> files;
  std::vector<RecordedRequest> seen;
  std::map<std::string, Reply> endless;
  std::atomic<std::uint64_t> endlessSent{0};

  State(std::string const& cert, std::string const& key) : server(cert.c_str(), key.c_str()) {}

  bool pauseFor(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, pause, [this] { return stopping; });
  }

  Reply answerFor(std::string const& path) {
    std::lock_guard lock(mutex);
    if (auto it = scripts.find(path); it != scripts.end() && !it->second.empty()) {
      Reply reply = it->second.front();
      if (reply.times > 0 && --it->second.front().times == 0) it->second.pop_front();
      return reply;
    }
    if (auto it = files.find(path); it != files.end()) return it->second;
    return Reply::text(404, "not found");
  }

  void handle(httplib::Request const& req, httplib::Response& res) {
    RecordedRequest record = recordOf(req);
    {
      std::lock_guard lock(mutex);
      seen.push_back(record);
    }
    std::optional<Reply> endlessHead;
    {
      std::lock_guard lock(mutex);
      if (auto it = endless.find(req.path); it != endless.end()) endlessHead = it->second;
    }
    if (endlessHead) {
      res.status = endlessHead->status;
      for (auto const& [name, value] : endlessHead->headers) res.set_header(name, value);
      res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
        static std::string const block(65536, '\0');
        constexpr std::uint64_t kMost = 1073741824;
        if (endlessSent.load() >= kMost || !sink.is_writable()) return false;
        {
          std::lock_guard lock(mutex);
          if (stopping) return false;
        }
        if (!sink.write(block.data(), block.size())) return false;
        endlessSent += block.size();
        return true;
      });
      return;
    }
    Reply reply = answerFor(req.path);
    if (reply.delay.count() > 0 && !pauseFor(reply.delay)) return;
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

UpdateServer::UpdateServer(Options options)
    : state(std::make_shared<State>(options.certFile.string(), options.keyFile.string())) {
  auto* s = state.get();
  if (!s->server.is_valid())
    throw std::runtime_error("update server: can't load " + options.certFile.string() + " and " +
                             options.keyFile.string());
  s->server.Get(".*", [s](httplib::Request const& req, httplib::Response& res) { s->handle(req, res); });
  if (options.port == 0) {
    s->port = s->server.bind_to_any_port(options.host);
  } else {
    s->port = s->server.bind_to_port(options.host, options.port) ? options.port : -1;
  }
  if (s->port <= 0)
    throw std::runtime_error("update server: can't listen on " + options.host + ":" + std::to_string(options.port));
  s->thread = std::thread([s] { s->server.listen_after_bind(); });
  // stop() does nothing before the server runs: wait for it.
  while (!s->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

UpdateServer::~UpdateServer() {
  {
    std::lock_guard lock(state->mutex);
    state->stopping = true;
  }
  state->wake.notify_all();
  state->server.stop();
  state->thread.join();
}

int UpdateServer::port() const { return state->port; }

std::string UpdateServer::url() const { return "https://127.0.0.1:" + std::to_string(state->port); }

std::string UpdateServer::manifestUrl() const { return url() + kManifestPath; }

void UpdateServer::publish(std::string path, std::string bytes, std::string contentType) {
  std::lock_guard lock(state->mutex);
  state->files[std::move(path)] = Reply::text(200, std::move(bytes), std::move(contentType));
}

void UpdateServer::unpublish(std::string const& path) {
  std::lock_guard lock(state->mutex);
  state->files.erase(path);
}

void UpdateServer::script(std::string path, Reply reply) {
  std::lock_guard lock(state->mutex);
  state->scripts[std::move(path)].push_back(std::move(reply));
}

void UpdateServer::scriptEndless(std::string path, Reply head) {
  std::lock_guard lock(state->mutex);
  state->endless[std::move(path)] = std::move(head);
}

std::uint64_t UpdateServer::endlessBytesSent() const { return state->endlessSent.load(); }

void UpdateServer::clearScripts() {
  std::lock_guard lock(state->mutex);
  state->scripts.clear();
}

std::vector<RecordedRequest> UpdateServer::requests() const {
  std::lock_guard lock(state->mutex);
  return state->seen;
}

void UpdateServer::clearRequests() {
  std::lock_guard lock(state->mutex);
  state->seen.clear();
}

}  // namespace talvoro::localservice
