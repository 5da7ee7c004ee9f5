#include "tools/localservice/report_server.h"

#include <algorithm>

#include <httplib.h>

#include "base/ascii.h"

namespace talvoro::localservice {

ReportServer::ReportServer(int port) {
  host.onStop([this] {
    {
      std::lock_guard guard(lock);
      stopping = true;
    }
    changed.notify_all();
  });
  host.server().Post(R"(/api/([^/]+)/envelope/)", [this](httplib::Request const& req, httplib::Response& res) {
    Envelope envelope;
    envelope.project = req.matches[1];
    for (auto const& [name, value] : req.headers) {
      envelope.headers[asciiLower(name)] = value;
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
  host.listen({"127.0.0.1", port});
}

ReportServer::~ReportServer() = default;

std::string ReportServer::dsn(std::string const& key, int project) const {
  return "http://" + key + "@127.0.0.1:" + std::to_string(host.port()) + "/" + std::to_string(project);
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

}  // namespace talvoro::localservice
