#include "platform/liveroom/datagram_socket.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/liveroom/wire.h"

namespace talvoro::liveroom::detail {

namespace {
Error unreachable(char const* message) { return Error{0, "network", message, {}}; }
}  // namespace

Result<std::unique_ptr<DatagramSocket>> DatagramSocket::open(std::string const& host, std::string const& port,
                                                             Receive receive) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    if (found) freeaddrinfo(found);
    return unreachable("the room host's address does not resolve");
  }
  int fd = -1;
  for (auto* at = found; at && fd < 0; at = at->ai_next) {
    int const candidate = socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (candidate < 0) continue;
    if (connect(candidate, at->ai_addr, at->ai_addrlen) == 0) {
      fd = candidate;
    } else {
      close(candidate);
    }
  }
  freeaddrinfo(found);
  if (fd < 0) return unreachable("no datagram socket to the room host");
  int const stopper = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stopper < 0) {
    close(fd);
    return unreachable("no datagram socket to the room host");
  }
  return std::unique_ptr<DatagramSocket>(new DatagramSocket(fd, stopper, std::move(receive)));
}

DatagramSocket::DatagramSocket(int fd, int stopper, Receive callback)
    : fd(fd), stopper(stopper), receive(std::move(callback)) {
  thread = std::thread([this] { run(); });
}

DatagramSocket::~DatagramSocket() {
  stopping = true;
  std::uint64_t const one = 1;
  // Cannot fail but when the counter is full, which wakes the thread too.
  (void)!write(stopper, &one, sizeof one);
  if (thread.joinable()) thread.join();
  close(stopper);
  close(fd);
}

bool DatagramSocket::send(std::string const& datagram) {
  return ::send(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
         static_cast<ssize_t>(datagram.size());
}

void DatagramSocket::run() {
  // Each wake takes every datagram waiting, up to a burst, in one call;
  // one past the longest of ours is read so that a longer one is told.
  constexpr unsigned kBurst = 8;
  std::vector<char> buffer(kBurst * (wire::kMaxDatagram + 1));
  mmsghdr messages[kBurst];
  iovec parts[kBurst];
  while (!stopping) {
    // Asleep until a datagram comes or the socket is ended.
    pollfd ready[2] = {{fd, POLLIN, 0}, {stopper, POLLIN, 0}};
    if (poll(ready, 2, -1) <= 0 || stopping) continue;
    for (;;) {
      for (unsigned i = 0; i < kBurst; ++i) {
        parts[i] = {buffer.data() + i * (wire::kMaxDatagram + 1), wire::kMaxDatagram + 1};
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
      }
      int const n = recvmmsg(fd, messages, kBurst, MSG_DONTWAIT, nullptr);
      if (n <= 0) break;  // drained, or an error the host's address caused: keep listening
      for (int i = 0; i < n; ++i) {
        std::size_t const length = messages[i].msg_len;
        // Longer than any datagram of ours: not one.
        if (length > wire::kMaxDatagram) continue;
        try {
          receive(std::string_view(static_cast<char const*>(parts[i].iov_base), length));
        } catch (...) {
          // A listener's failure must not end the thread.
        }
      }
      // Fewer than a burst: nothing more was waiting; poll tells of the next.
      if (n < static_cast<int>(kBurst)) break;
    }
  }
}

}  // namespace talvoro::liveroom::detail
