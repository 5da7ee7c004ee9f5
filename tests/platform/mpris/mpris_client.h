// A desktop media client for tests: its own session-bus connection and event
// loop, calling the player and recording every change signal it hears.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/mpris/mpris.h"

namespace talvoro::mpris::testing {

inline constexpr char const* kPlayerIface = "org.mpris.MediaPlayer2.Player";
inline constexpr char const* kRootIface = "org.mpris.MediaPlayer2";
using Metadata = std::map<std::string, sdbus::Variant>;

inline bool nameHasOwner(sdbus::IConnection& connection, std::string const& name) {
  auto bus = sdbus::createProxy(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  bool owned = false;
  bus->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(owned);
  return owned;
}

// A desktop client: its own connection with its own event loop, recording
// every PropertiesChanged and Seeked it hears.
class Client {
 public:
  explicit Client(std::string const& name) : connection(sdbus::createSessionBusConnection()) {
    proxy = sdbus::createProxy(*connection, name, kObjectPath);
    proxy->uponSignal("PropertiesChanged")
        .onInterface("org.freedesktop.DBus.Properties")
        .call([this](std::string const& iface, std::map<std::string, sdbus::Variant> const& changed,
                     std::vector<std::string> const& invalidated) {
          std::lock_guard guard(lock);
          for (auto const& [key, value] : changed) heard.push_back(iface + ":" + key);
          for (auto const& key : invalidated) heard.push_back(iface + ":" + key);
          if (changed.count("PlaybackStatus")) lastStatus = changed.at("PlaybackStatus").get<std::string>();
          arrived.notify_all();
        });
    proxy->uponSignal("Seeked").onInterface(kPlayerIface).call([this](std::int64_t position) {
      std::lock_guard guard(lock);
      heard.push_back("Seeked:" + std::to_string(position));
      arrived.notify_all();
    });
    proxy->finishRegistration();
    connection->enterEventLoopAsync();
  }
  ~Client() { connection->leaveEventLoop(); }

  template <typename T>
  T property(char const* iface, char const* name) {
    return proxy->getProperty(name).onInterface(iface).get<T>();
  }
  void call(char const* method) { proxy->callMethod(method).onInterface(kPlayerIface); }

  // Waits until `piece` was heard; returns everything heard so far.
  bool waitFor(std::string const& piece) {
    std::unique_lock guard(lock);
    return arrived.wait_for(guard, std::chrono::seconds(5), [&] {
      for (auto const& h : heard) {
        if (h == piece) return true;
      }
      return false;
    });
  }
  // Waits until the last PlaybackStatus change heard is `status`.
  bool waitForStatus(std::string const& status) {
    std::unique_lock guard(lock);
    return arrived.wait_for(guard, std::chrono::seconds(5), [&] { return lastStatus == status; });
  }
  std::vector<std::string> heardSoFar() {
    std::lock_guard guard(lock);
    return heard;
  }

  std::unique_ptr<sdbus::IConnection> connection;
  std::unique_ptr<sdbus::IProxy> proxy;
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::string> heard;
  std::string lastStatus;
};

}  // namespace talvoro::mpris::testing
