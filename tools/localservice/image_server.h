// The image host of the local service: serves the bytes a test (or the
// people mode) puts under a name at /dev/images/<name>, and scripted answers
// such as redirects or errors. Unknown names answer 404.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/localservice/http_host.h"

namespace talvoro::localservice {

class ImageServer {
 public:
  using Options = Listen;

  struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "image/webp";
    std::vector<std::pair<std::string, std::string>> headers;
  };

  explicit ImageServer(Options options);
  ImageServer() : ImageServer(Options{}) {}

  int port() const { return host.port(); }
  // The images base address: "http://127.0.0.1:<port>/dev/images/".
  std::string url() const;

  // Serves `bytes` at url() + name with status 200.
  void put(std::string const& name, std::string bytes, std::string contentType = "image/webp");
  // Serves any answer at url() + name.
  void answer(std::string const& name, Answer reply);

  // The paths asked for, in order.
  std::vector<std::string> requests() const;

 private:
  mutable std::mutex lock;
  std::map<std::string, Answer> answers;
  std::vector<std::string> seen;
  HttpHost host{"image server"};  // last: it stops first
};

}  // namespace talvoro::localservice
