/*
 * Answers image requests from a table of scripted answers that other threads may fill while the
 * host is serving. One mutex guards both the table and the list of asked paths. The handler copies
 * its answer out under that mutex and builds the response after releasing it. The constructor
 * registers the handler before it starts to listen, so even the first request finds the route.
 */
#include "tools/localservice/image_server.h"

#include <httplib.h>

namespace talvoro::localservice {

ImageServer::ImageServer(Options options) {
  host.server().Get(R"(/dev/images/(.+))", [this](httplib::Request const& req, httplib::Response& res) {
    std::string const name = req.matches[1];
    Answer reply{404, "not found", "text/plain", {}};
    {
      std::lock_guard guard(lock);
      // Recorded before the lookup, so requests() also lists the names that got a 404.
      seen.push_back(req.path);
      auto const found = answers.find(name);
      if (found != answers.end()) reply = found->second;
    }
    res.status = reply.status;
    for (auto const& [field, value] : reply.headers) res.set_header(field, value);
    res.set_content(reply.body, reply.contentType);
  });
  host.listen(options);
}

std::string ImageServer::url() const { return host.url() + "/dev/images/"; }

void ImageServer::put(std::string const& name, std::string bytes, std::string contentType) {
  answer(name, Answer{200, std::move(bytes), std::move(contentType), {}});
}

void ImageServer::answer(std::string const& name, Answer reply) {
  std::lock_guard guard(lock);
  // A second answer for the same name replaces the first, and requests from then on get the new
  // one.
  answers[name] = std::move(reply);
}

std::vector<std::string> ImageServer::requests() const {
  std::lock_guard guard(lock);
  return seen;
}

}  // namespace talvoro::localservice
