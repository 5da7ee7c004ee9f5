#include "tools/localservice/report_server.h"

#include <algorithm>
#include <stdexcept>

#include <httplib.h>

#include "base/ascii.h"

namespace localservice {

ReportServer::ReportServer(int port) : server(std::make_unique<httplib::Server>()) {
  server->Post(R"(/api/([^/]+)/envelope/)", [this](httplib::Request const& req, httplib::Response& res) {
    Envelope envelope;
    envelope.project = req.matches[1];
    for (auto const& [name, value] : req.headers) {
      envelope.headers[talvoro::asciiLower(name)] = value;
    }
    envelope.body = req.body;
    int answer = 200;
    {
      std::unique_lock guard(lock);
      received.push_back(std::move(envelope));
      changed.notify_all();
      answer = status;
      changed.wait_for(guard, delay, [&] { return stopping || delay.count() == 0; });
    }
    res.status = answer;
    if (answer != 204) res.set_content(R"({"id":"recorded"})", "application/json");
  });
  if (port == 0) {
    boundPort = server->bind_to_any_port("127.0.0.1");
  } else if (server->bind_to_port("127.0.0.1", port)) {
    boundPort = port;
  }
  if (boundPort <= 0) throw std::runtime_error("report server: cannot listen on 127.0.0.1");
  listener = std::thread([this] { server->listen_after_bind(); });
  // stop() does nothing before the server runs: wait for it.
  while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ReportServer::~ReportServer() {
  {
    std::lock_guard guard(lock);
    stopping = true;
  }
  changed.notify_all();
  server->stop();
  if (listener.joinable()) listener.join();
}

std::string ReportServer::dsn(std::string const& key, int project) const {
  return "http://" + key + "@127.0.0.1:" + std::to_string(boundPort) + "/" + std::to_string(project);
}

std::vector<ReportServer::Envelope> ReportServer::envelopes() const {
  std::lock_guard guard(lock);
  return received;
}

bool ReportServer::waitFor(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock guard(lock);
  return changed.wait_for(guard, limit, [&] { return received.size() >= count; });
}

void ReportServer::answerWith(int next) {
  std::lock_guard guard(lock);
  status = next;
}

void ReportServer::delayBy(std::chrono::milliseconds next) {
  {
    std::lock_guard guard(lock);
    delay = next;
  }
  changed.notify_all();
}

}  // namespace localservice
