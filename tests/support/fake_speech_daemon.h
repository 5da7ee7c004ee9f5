// A stand-in for speech-dispatcher's socket that misbehaves. It accepts every
// connection and either never answers, answers each command only after a
// delay (a daemon that crawls), or answers like the daemon until a chosen
// command (the greeting, or a SPEAK) and then fails there in one of the ways
// a daemon that crashes, runs out of memory or goes wrong fails. It keeps the
// texts it was given and the commands it read.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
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
  enum class Fault {
    none,
    diesThere,        // is killed while answering: starts an answer, then
                      // closes every connection and stops listening
    hangsUpMidAnswer, // answers "23" with no line end, then closes
    answersGarbage,   // answers a line that is no reply
    stalls,           // answers "23" with no line end, then nothing ever
    endlessLines,     // answers with continuation lines that never end
  };
  enum class At { greeting, speak };

  // Without `answerAfter` it never answers.
  FakeSpeechDaemon(std::filesystem::path socketPath, std::optional<std::chrono::milliseconds> answerAfter)
      : path(std::move(socketPath)), answering(answerAfter.has_value()), delay(answerAfter.value_or(std::chrono::milliseconds(0))) {
    begin();
  }
  // Answers as the daemon does until `at` (of the first connection only, or
  // of every one), and fails there by `fault`.
  FakeSpeechDaemon(std::filesystem::path socketPath, Fault fault, At at, bool firstConnectionOnly)
      : path(std::move(socketPath)), fault(fault), at(at), firstOnly(firstConnectionOnly) {
    begin();
  }
  // The same on a network port of this machine.
  struct OnLoopback {};
  FakeSpeechDaemon(OnLoopback) : tcp(true) { begin(); }
  ~FakeSpeechDaemon() {
    stopping = true;
    if (worker.joinable()) worker.join();
    for (auto& [fd, client] : clients) close(fd);
    if (listener >= 0) close(listener);
  }
  FakeSpeechDaemon(FakeSpeechDaemon const&) = delete;
  FakeSpeechDaemon& operator=(FakeSpeechDaemon const&) = delete;

  bool listening() const { return listener >= 0; }
  std::string address() const {
    return tcp ? "inet_socket:127.0.0.1:" + std::to_string(port) : "unix_socket:" + path.string();
  }
  int connections() const { return accepted; }
  // Connections open now.
  int open() const { return live; }
  // How many times it failed as it was told to.
  int faults() const { return faulted; }
  std::vector<std::string> texts() const {
    std::lock_guard guard(lock);
    return received;
  }
  std::vector<std::string> commands() const {
    std::lock_guard guard(lock);
    return read;
  }
  // After dying: listens again on the same socket, answering well, once
  // this returns.
  void revive() {
    wantRevive = true;
    while (dead) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Client {
    bool faulty = false;
    std::string input;
    bool data = false;
    std::string text;
    bool stalled = false;
    bool endless = false;
    bool closeAfterReplies = false;
    std::string lastWords;
    std::deque<std::pair<Clock::time_point, std::string>> replies;
  };

  void begin() {
    if (listen()) worker = std::thread([this] { serve(); });
  }

  bool listen() {
    if (tcp) {
      listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t size = sizeof(address);
      if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 16) != 0 ||
          getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(listener);
        listener = -1;
        return false;
      }
      port = ntohs(address.sin_port);
      return true;
    }
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    std::filesystem::remove(path);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 16) != 0) {
      close(listener);
      listener = -1;
      return false;
    }
    return true;
  }

  void die() {
    for (auto& [fd, client] : clients) {
      (void)!write(fd, client.lastWords.data(), client.lastWords.size());
      close(fd);
    }
    clients.clear();
    close(listener);
    listener = -1;
    dead = true;
  }

  void serve() {
    while (!stopping) {
      if (dead && wantRevive) {
        wantRevive = false;
        fault = Fault::none;
        listen();
        dead = false;
      }
      std::vector<pollfd> fds{{listener, POLLIN, 0}};
      for (auto& [fd, client] : clients) fds.push_back({fd, POLLIN, 0});
      poll(fds.data(), fds.size(), 10);
      if (listener >= 0 && (fds[0].revents & POLLIN)) {
        int const fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
          clients[fd] = Client{};
          clients[fd].faulty = fault != Fault::none && (!firstOnly || accepted == 0);
          ++accepted;
        }
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        ssize_t const got = ::read(fds[i].fd, buffer, sizeof(buffer));
        if (got == 0 || (got < 0 && errno != EAGAIN)) {
          close(fds[i].fd);
          clients.erase(fds[i].fd);
          continue;
        }
        if (got < 0) continue;
        auto& client = clients[fds[i].fd];
        if (client.stalled) continue;
        client.input.append(buffer, static_cast<std::size_t>(got));
        for (auto end = client.input.find("\r\n"); end != std::string::npos && !dying && !client.stalled;
             end = client.input.find("\r\n")) {
          std::string const line = client.input.substr(0, end);
          client.input.erase(0, end + 2);
          take(client, line);
        }
        if (dying) break;
      }
      if (dying) {
        dying = false;
        die();
      }
      live = static_cast<int>(clients.size());
      if (dead) continue;
      auto const now = Clock::now();
      for (auto it = clients.begin(); it != clients.end();) {
        auto& [fd, client] = *it;
        while (!client.replies.empty() && client.replies.front().first <= now) {
          auto const& reply = client.replies.front().second;
          (void)!write(fd, reply.data(), reply.size());
          client.replies.pop_front();
        }
        if (client.endless) {
          std::string more;
          for (int n = 0; n < 64; ++n) more += "230-and more\r\n";
          (void)!write(fd, more.data(), more.size());
        }
        if (client.closeAfterReplies && client.replies.empty()) {
          close(fd);
          it = clients.erase(it);
        } else {
          ++it;
        }
      }
      live = static_cast<int>(clients.size());
    }
  }

  // Fails here, as told; true when it did.
  bool failHere(Client& client) {
    if (!client.faulty) return false;
    client.faulty = false;
    ++faulted;
    switch (fault) {
      case Fault::none:
        return false;
      case Fault::diesThere:
        client.lastWords = "23";
        dying = true;
        break;
      case Fault::hangsUpMidAnswer:
        client.replies.emplace_back(Clock::now(), "23");
        client.closeAfterReplies = true;
        break;
      case Fault::answersGarbage:
        client.replies.emplace_back(Clock::now(), "Segmentation fault (core dumped)\r\n");
        break;
      case Fault::stalls:
        client.replies.emplace_back(Clock::now(), "23");
        client.stalled = true;
        break;
      case Fault::endlessLines:
        client.endless = true;
        break;
    }
    return true;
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
    } else {
      {
        std::lock_guard guard(lock);
        read.push_back(line);
      }
      bool const speak = line.starts_with("SPEAK") || line.starts_with("speak");
      bool const greeting = line.starts_with("SET SELF CLIENT_NAME") || line.starts_with("SET self CLIENT_NAME");
      if (((at == At::speak && speak) || (at == At::greeting && greeting)) && failHere(client)) return;
      if (speak) {
        client.data = true;
        client.text.clear();
        reply = "230 OK RECEIVING DATA\r\n";
      } else {
        reply = "208 OK\r\n";
      }
    }
    if (answering) client.replies.emplace_back(Clock::now() + delay, reply);
  }

  std::filesystem::path path;
  bool tcp = false;
  int port = 0;
  bool answering = true;
  std::chrono::milliseconds delay{0};
  Fault fault = Fault::none;
  At at = At::speak;
  bool firstOnly = false;
  std::atomic<bool> dead{false};
  bool dying = false;
  std::atomic<bool> wantRevive{false};
  int listener = -1;
  std::atomic<bool> stopping{false};
  std::atomic<int> accepted{0};
  std::atomic<int> faulted{0};
  std::atomic<int> live{0};
  std::map<int, Client> clients;
  mutable std::mutex lock;
  std::vector<std::string> received;
  std::vector<std::string> read;
  std::thread worker;
};

}  // namespace talvoro::testing
