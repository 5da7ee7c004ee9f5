// Device listing, the chosen output name and name lookup over the hub.
#include "audio/devices.h"

#include <mutex>
#include <utility>

#include <spdlog/spdlog.h>

namespace talvoro::audio {
namespace {

// Built on first use, so it exists even for a call made during static initialization.
std::mutex& chosenLock() {
  static std::mutex lock;
  return lock;
}

// Hold chosenLock() while using the reference. Starts empty, which means the default output.
std::string& chosen() {
  static std::string name;
  return name;
}

}  // namespace

std::vector<std::string> listDevices(Hub& hub, DeviceKind kind) {
  auto devices = hub.devices(kind);
  if (!devices) return {};
  return defaultFirst(*devices);
}

// An empty name returns before the hub is asked and without a warning. A failed listing ends like
// a name that isn't there, with the warning and the default.
std::optional<DeviceId> deviceIdFor(Hub& hub, DeviceKind kind, std::string const& name) {
  if (name.empty()) return std::nullopt;
  auto devices = hub.devices(kind);
  if (devices) {
    for (auto const& device : *devices) {
      if (device.name == name) return DeviceId{device.name};
    }
  }
  spdlog::warn("audio: \"{}\" isn't there, using the default", name);
  return std::nullopt;
}

std::vector<std::string> inputDevices() { return listDevices(defaultHub(), DeviceKind::capture); }
std::vector<std::string> outputDevices() { return listDevices(defaultHub(), DeviceKind::playback); }

std::optional<DeviceId> deviceIdFor(DeviceKind kind, std::string const& name) {
  return deviceIdFor(defaultHub(), kind, name);
}

// Changes only the stored name; an open stream stays where it is until something opens it again.
void setOutputDevice(std::string name) {
  std::lock_guard guard(chosenLock());
  chosen() = std::move(name);
}

// The copy is made before the lock is released.
std::string outputDevice() {
  std::lock_guard guard(chosenLock());
  return chosen();
}

}  // namespace talvoro::audio
