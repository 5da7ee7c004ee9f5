// The image host of the local service: serves the bytes a test (or the
// people mode) puts under a name at /dev/images/<name>, and scripted answers
// such as redirects or errors. Unknown names answer 404.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace talvoro::localservice {

class ImageServer {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    int port = 0;  // 0 picks a free port
  };

  struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "image/webp";
    std::vector<std::pair<std::string, std::string>> headers;
  };

  explicit ImageServer(Options options);
  ImageServer() : ImageServer(Options{}) {}
  ~ImageServer();
  ImageServer(ImageServer const&) = delete;
  ImageServer& operator=(ImageServer const&) = delete;

  int port() const { return boundPort; }
  // The images base address: "http://127.0.0.1:<port>/dev/images/".
  std::string url() const;

  // Serves `bytes` at url() + name with status 200.
  void put(std::string const& name, std::string bytes, std::string contentType = "image/webp");
  // Serves any answer at url() + name.
  void answer(std::string const& name, Answer reply);

  // The paths asked for, in order.
  std::vector<std::string> requests() const;

 private:
  std::unique_ptr<httplib::Server> server;
  std::thread listener;
  int boundPort = 0;
  std::string host;

  mutable std::mutex lock;
  std::map<std::string, Answer> answers;
  std::vector<std::string> seen;
};

}  // namespace talvoro::localservice
