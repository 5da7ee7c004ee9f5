// One UDP socket connected to a room host's address, with a thread of its
// own that hands each datagram from there to a callback. Sending never
// waits: a datagram the socket cannot take now is dropped, as the network
// would drop it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"

namespace talvoro::liveroom::detail {

class DatagramSocket {
 public:
  // The datagram's bytes are valid for the call alone.
  using Receive = std::function<void(std::string_view datagram)>;
  // Connected to host:port from a fresh local port; an error when it cannot
  // be.
  static Result<std::unique_ptr<DatagramSocket>> open(std::string const& host, std::string const& port,
                                                      Receive receive);
  // Stops the thread; never call it from the callback.
  ~DatagramSocket();
  DatagramSocket(DatagramSocket const&) = delete;
  DatagramSocket& operator=(DatagramSocket const&) = delete;

  // False when the datagram was dropped.
  bool send(std::string const& datagram);

 private:
  DatagramSocket(int fd, int stopper, Receive receive);
  void run();
  int fd = -1;
  int stopper = -1;  // an event that wakes the thread to end
  Receive receive;
  std::atomic<bool> stopping{false};
  std::thread thread;
};

}  // namespace talvoro::liveroom::detail
