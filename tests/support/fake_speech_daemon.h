// A stand-in for speech-dispatcher's socket that misbehaves: it accepts
// every connection and either never answers, or answers each command only
// after a delay (a daemon that crawls). It keeps the texts it was given.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace talvoro::testing {

class FakeSpeechDaemon {
 public:
  // Without `answerAfter` it never answers.
  FakeSpeechDaemon(std::filesystem::path socketPath, std::optional<std::chrono::milliseconds> answerAfter)
      : path(std::move(socketPath)), delay(answerAfter) {
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    std::filesystem::remove(path);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 16) != 0) {
      close(listener);
      listener = -1;
      return;
    }
    worker = std::thread([this] { serve(); });
  }
  ~FakeSpeechDaemon() {
    stopping = true;
    if (worker.joinable()) worker.join();
    for (auto& [fd, client] : clients) close(fd);
    if (listener >= 0) close(listener);
  }
  FakeSpeechDaemon(FakeSpeechDaemon const&) = delete;
  FakeSpeechDaemon& operator=(FakeSpeechDaemon const&) = delete;

  bool listening() const { return listener >= 0; }
  std::string address() const { return "unix_socket:" + path.string(); }
  int connections() const { return accepted; }
  std::vector<std::string> texts() const {
    std::lock_guard guard(lock);
    return received;
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Client {
    std::string input;
    bool data = false;
    std::string text;
    std::deque<std::pair<Clock::time_point, std::string>> replies;
  };

  void serve() {
    while (!stopping) {
      std::vector<pollfd> fds{{listener, POLLIN, 0}};
      for (auto& [fd, client] : clients) fds.push_back({fd, POLLIN, 0});
      poll(fds.data(), fds.size(), 10);
      if (fds[0].revents & POLLIN) {
        int const fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          clients[fd] = Client{};
          ++accepted;
        }
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        ssize_t const got = read(fds[i].fd, buffer, sizeof(buffer));
        if (got <= 0) {
          close(fds[i].fd);
          clients.erase(fds[i].fd);
          continue;
        }
        auto& client = clients[fds[i].fd];
        client.input.append(buffer, static_cast<std::size_t>(got));
        for (auto end = client.input.find("\r\n"); end != std::string::npos; end = client.input.find("\r\n")) {
          std::string const line = client.input.substr(0, end);
          client.input.erase(0, end + 2);
          take(client, line);
        }
      }
      auto const now = Clock::now();
      for (auto& [fd, client] : clients) {
        while (!client.replies.empty() && client.replies.front().first <= now) {
          auto const& reply = client.replies.front().second;
          (void)!write(fd, reply.data(), reply.size());
          client.replies.pop_front();
        }
      }
    }
  }

  // One line of the speech protocol: commands are answered "OK", and the
  // text between SPEAK and a lone "." is kept.
  void take(Client& client, std::string const& line) {
    std::string reply;
    if (client.data) {
      if (line == ".") {
        client.data = false;
        std::lock_guard guard(lock);
        received.push_back(client.text);
        reply = "225-1\r\n225 OK MESSAGE QUEUED\r\n";
      } else {
        if (!client.text.empty()) client.text += "\n";
        client.text += line.starts_with("..") ? line.substr(1) : line;
        return;
      }
    } else if (line.starts_with("SPEAK") || line.starts_with("speak")) {
      client.data = true;
      client.text.clear();
      reply = "230 OK RECEIVING DATA\r\n";
    } else {
      reply = "208 OK\r\n";
    }
    if (delay) client.replies.emplace_back(Clock::now() + *delay, reply);
  }

  std::filesystem::path path;
  std::optional<std::chrono::milliseconds> delay;
  int listener = -1;
  std::atomic<bool> stopping{false};
  std::atomic<int> accepted{0};
  std::map<int, Client> clients;
  mutable std::mutex lock;
  std::vector<std::string> received;
  std::thread worker;
};

}  // namespace talvoro::testing
