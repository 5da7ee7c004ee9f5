#include "tools/localservice/storage_server.h"

#include <httplib.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace talvoro::localservice {

StorageServer::StorageServer(Options options) : server(std::make_unique<httplib::Server>()), host(options.host) {
  server->Put("/put/(.*)", [this](httplib::Request const& req, httplib::Response& res) {
    auto const key = req.matches[1].str();
    Fault now;
    bool bareNow = false;
    {
      std::unique_lock guard(lock);
      if (!faults.empty()) {
        now = faults.front();
        faults.pop_front();
      }
      seen.push_back({req.path, req.get_header_value("Content-Type"), req.has_header("Authorization"), req.body.size(),
                      now.status});
      if (now.stall.count() > 0 && wake.wait_for(guard, now.stall, [this] { return stopping; })) return;
      if (now.status >= 200 && now.status <= 299) objects[key] = req.body;
      bareNow = bare;
    }
    res.status = now.status;
    if (now.status >= 200 && now.status <= 299) {
      auto const tag = etagOf(req.body);
      res.set_header("ETag", bareNow ? tag : "\"" + tag + "\"");
    }
    if (now.endless) {
      res.set_chunked_content_provider("application/xml", [this](std::size_t, httplib::DataSink& sink) {
        static std::string const chunk(65536, ' ');
        {
          std::lock_guard guard(lock);
          if (stopping) return false;
        }
        return sink.write(chunk.data(), chunk.size());
      });
    }
  });
  server->Get("/media/(.*)", [this](httplib::Request const& req, httplib::Response& res) {
    std::lock_guard guard(lock);
    auto const it = objects.find(req.matches[1].str());
    if (it == objects.end()) {
      res.status = 404;
      return;
    }
    res.set_content(it->second, "audio/ogg");
  });
  boundPort = options.port == 0 ? server->bind_to_any_port(options.host)
                                : (server->bind_to_port(options.host, options.port) ? options.port : -1);
  if (boundPort <= 0) throw std::runtime_error("can't listen on " + options.host + ":" + std::to_string(options.port));
  listener = std::thread([this] { server->listen_after_bind(); });
  while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

StorageServer::~StorageServer() {
  {
    std::lock_guard guard(lock);
    stopping = true;
  }
  wake.notify_all();
  server->stop();
  listener.join();
}

std::string StorageServer::url() const { return "http://127.0.0.1:" + std::to_string(boundPort); }
std::string StorageServer::putUrl(std::string const& key) const { return url() + "/put/" + key; }
std::string StorageServer::mediaUrl(std::string const& key) const { return url() + "/media/" + key; }

void StorageServer::fault(Fault next) {
  std::lock_guard guard(lock);
  faults.push_back(next);
}

void StorageServer::bareEtags(bool on) {
  std::lock_guard guard(lock);
  bare = on;
}

std::vector<StorageServer::Attempt> StorageServer::attempts() const {
  std::lock_guard guard(lock);
  return seen;
}

std::optional<std::string> StorageServer::object(std::string const& key) const {
  std::lock_guard guard(lock);
  auto const it = objects.find(key);
  if (it == objects.end()) return std::nullopt;
  return it->second;
}

void StorageServer::store(std::string const& key, std::string bytes) {
  std::lock_guard guard(lock);
  objects[key] = std::move(bytes);
}

std::string StorageServer::etagOf(std::string const& bytes) {
  char text[17];
  std::snprintf(text, sizeof text, "%016zx", std::hash<std::string>{}(bytes));
  return text;
}

}  // namespace talvoro::localservice
