/*
 * Answers GET requests over the HTTPS host from three sources, tried in a fixed order: endless
 * bodies, then scripted replies, then published files, with 404 when none has the path. Tests may
 * change the maps while requests are being answered, so map access goes through one mutex and an
 * answer is copied out before it is sent. The script queues and the request log belong to the
 * Scripted base and do their own locking.
 */
#include "tools/localservice/update_server.h"

#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "tools/localservice/http_host.h"

namespace talvoro::localservice {

namespace {

// Scripts and published files answer GET only.
constexpr char kGet[] = "GET";

}  // namespace

struct UpdateServer::State {
  // Both refer to members of the owning server's Scripted base, which is built before `state` and
  // destroyed after it.
  Scripts& scripts;
  RequestLog& log;
  mutable std::mutex mutex;  // guards what follows
  std::map<std::string, Reply> files;
  std::map<std::string, Reply> endless;
  // Atomic because it is counted and read without the mutex.
  std::atomic<std::uint64_t> endlessSent{0};
  HttpHost host;  // last: it stops first

  State(std::filesystem::path const& cert, std::filesystem::path const& key, Scripts& scripts, RequestLog& log)
      : scripts(scripts), log(log), host("update server", cert, key) {}

  Reply answerFor(std::string const& path) {
    // Taking a script uses up one of its turns, so this runs once per request.
    if (auto scripted = scripts.next(kGet, path)) return std::move(*scripted);
    std::lock_guard lock(mutex);
    if (auto it = files.find(path); it != files.end()) return it->second;
    return Reply::text(404, "not found");
  }

  void handle(httplib::Request const& req, httplib::Response& res) {
    log.add(recordOf(req));
    std::optional<Reply> endlessHead;
    {
      std::lock_guard lock(mutex);
      if (auto it = endless.find(req.path); it != endless.end()) endlessHead = it->second;
    }
    if (endlessHead) {
      res.status = endlessHead->status;
      for (auto const& [name, value] : endlessHead->headers) res.set_header(name, value);
      host.sendEndless(res, "application/octet-stream", '\0', &endlessSent, std::uint64_t{1} << 30);
      return;
    }
    host.send(answerFor(req.path), res);
  }
};

UpdateServer::UpdateServer(Options options)
    : state(std::make_shared<State>(options.certFile, options.keyFile, scripts, log)) {
  // The handler keeps a plain pointer: a shared_ptr stored inside the host would make State own
  // itself and never be freed.
  auto* s = state.get();
  s->host.server().Get(".*", [s](httplib::Request const& req, httplib::Response& res) { s->handle(req, res); });
  s->host.listen({options.host, options.port});
}

int UpdateServer::port() const { return state->host.port(); }

std::string UpdateServer::url() const { return state->host.url(); }

std::string UpdateServer::manifestUrl() const { return url() + kManifestPath; }

void UpdateServer::publish(std::string path, std::string bytes, std::string contentType) {
  std::lock_guard lock(state->mutex);
  state->files[std::move(path)] = Reply::text(200, std::move(bytes), std::move(contentType));
}

void UpdateServer::unpublish(std::string const& path) {
  std::lock_guard lock(state->mutex);
  state->files.erase(path);
}

void UpdateServer::scriptEndless(std::string path, Reply head) {
  std::lock_guard lock(state->mutex);
  state->endless[std::move(path)] = std::move(head);
}

std::uint64_t UpdateServer::endlessBytesSent() const { return state->endlessSent.load(); }

}  // namespace talvoro::localservice
