/*
 * Runs an HTTP host that keeps uploaded bytes in memory by key and serves them back, with answers
 * a test can script. Each PUT takes the oldest queued fault, is recorded, waits out any stall,
 * then stores its bytes if the status is 2xx. One mutex guards the fault queue, the attempts, the
 * objects and the ETag switch, which request handlers and test calls share.
 */
#include "tools/localservice/storage_server.h"

#include <httplib.h>

#include <cstdio>
#include <functional>

namespace talvoro::localservice {

StorageServer::StorageServer(Options options) {
  host.server().Put("/put/(.*)", [this](httplib::Request const& req, httplib::Response& res) {
    auto const key = req.matches[1].str();
    Fault now;
    bool bareNow = false;
    {
      std::lock_guard guard(lock);
      if (!faults.empty()) {
        now = faults.front();
        faults.pop_front();
      }
      // Recorded before the stall, so a test can see the attempt while its answer is still held
      // back; the status is the planned one.
      seen.push_back({req.path, req.get_header_value("Content-Type"), req.has_header("Authorization"), req.body.size(),
                      now.status});
    }
    // The mutex is free here, so other requests and calls go on during a stall. If pauseFor gives
    // false, nothing is stored.
    if (now.stall.count() > 0 && !host.pauseFor(now.stall)) return;
    {
      std::lock_guard guard(lock);
      if (now.status >= 200 && now.status <= 299) objects[key] = req.body;
      bareNow = bare;
    }
    res.status = now.status;
    if (now.status >= 200 && now.status <= 299) {
      auto const tag = etagOf(req.body);
      res.set_header("ETag", bareNow ? tag : "\"" + tag + "\"");
    }
    if (now.endless) host.sendEndless(res, "application/xml", ' ');
  });
  host.server().Get("/media/(.*)", [this](httplib::Request const& req, httplib::Response& res) {
    std::lock_guard guard(lock);
    auto const it = objects.find(req.matches[1].str());
    if (it == objects.end()) {
      res.status = 404;
      return;
    }
    res.set_content(it->second, "audio/ogg");
  });
  host.listen(options);
}

std::string StorageServer::url() const { return host.url(); }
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
  // Sixteen hex digits and the terminator fill the 17 bytes. std::hash need only agree within one
  // run, so compare against etagOf, not a written-out value.
  std::snprintf(text, sizeof text, "%016zx", std::hash<std::string>{}(bytes));
  return text;
}

}  // namespace talvoro::localservice
