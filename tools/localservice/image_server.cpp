#include "tools/localservice/image_server.h"

#include <chrono>
#include <stdexcept>

#include <httplib.h>

namespace talvoro::localservice {

ImageServer::ImageServer(Options options) : server(std::make_unique<httplib::Server>()), host(options.host) {
  server->Get(R"(/dev/images/(.+))", [this](httplib::Request const& req, httplib::Response& res) {
    std::string const name = req.matches[1];
    Answer reply{404, "not found", "text/plain", {}};
    {
      std::lock_guard guard(lock);
      seen.push_back(req.path);
      auto const found = answers.find(name);
      if (found != answers.end()) reply = found->second;
    }
    res.status = reply.status;
    for (auto const& [field, value] : reply.headers) res.set_header(field, value);
    res.set_content(reply.body, reply.contentType);
  });
  if (options.port == 0) {
    boundPort = server->bind_to_any_port(options.host);
  } else if (server->bind_to_port(options.host, options.port)) {
    boundPort = options.port;
  }
  if (boundPort <= 0) throw std::runtime_error("image server: cannot listen on " + options.host);
  listener = std::thread([this] { server->listen_after_bind(); });
  // stop() does nothing before the server runs: wait for it.
  while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ImageServer::~ImageServer() {
  server->stop();
  if (listener.joinable()) listener.join();
}

std::string ImageServer::url() const { return "http://" + host + ":" + std::to_string(boundPort) + "/dev/images/"; }

void ImageServer::put(std::string const& name, std::string bytes, std::string contentType) {
  answer(name, Answer{200, std::move(bytes), std::move(contentType), {}});
}

void ImageServer::answer(std::string const& name, Answer reply) {
  std::lock_guard guard(lock);
  answers[name] = std::move(reply);
}

std::vector<std::string> ImageServer::requests() const {
  std::lock_guard guard(lock);
  return seen;
}

}  // namespace talvoro::localservice
