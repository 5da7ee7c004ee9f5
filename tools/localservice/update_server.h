// The stand-in for the update host on 127.0.0.1, over HTTPS only: it serves
// the update manifest at "/desktop/update.json" and package files at paths
// the test publishes, records every request, and plays scripted answers
// (a status, a redirect, a slow body, a delay) before published files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/localservice/wire.h"

namespace talvoro::localservice {

class UpdateServer : public Scripted {
 public:
  static constexpr char const* kManifestPath = "/desktop/update.json";

  struct Options {
    std::string host = "127.0.0.1";
    int port = 0;  // 0 picks a free port
    std::filesystem::path certFile;  // the server's certificate (PEM)
    std::filesystem::path keyFile;   // its private key (PEM)
  };

  // Throws std::runtime_error when the certificate can't be loaded or the
  // port can't be bound.
  explicit UpdateServer(Options options);

  int port() const;
  std::string url() const;          // "https://127.0.0.1:<port>"
  std::string manifestUrl() const;  // url() + kManifestPath

  // Serves `bytes` at `path` (GET), replacing what was there.
  void publish(std::string path, std::string bytes, std::string contentType = "application/octet-stream");
  void publishManifest(std::string json) { publish(kManifestPath, std::move(json), "application/json"); }
  void unpublish(std::string const& path);

  // Answers GET `path` with `reply` before any published file; later
  // scripts for the same path queue behind earlier ones not used up.
  void script(std::string path, Reply reply) { Scripted::script("GET", std::move(path), std::move(reply)); }

  // Hostile host: answers GET `path` with `head`'s status and headers and
  // then a body that never ends (blocks of zero bytes, as fast as the
  // client reads, up to 1 GiB), before scripts and published files.
  void scriptEndless(std::string path, Reply head);
  // Bytes of endless bodies written so far.
  std::uint64_t endlessBytesSent() const;

 private:
  struct State;
  std::shared_ptr<State> state;
};

}  // namespace talvoro::localservice
