// The hub's backend for tests and benchmarks: devices that exist only on
// paper and run their callbacks when the test pulls output frames or pushes
// captured ones, on the test's own thread.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/hub.h"

namespace talvoro::audio {

class ManualBackend : public Backend {
 public:
  struct Device {
    DeviceKind kind = DeviceKind::playback;
    std::string name;
    bool isDefault = false;
    StreamFormat format{48000, 2};
    std::size_t period = 256;
  };

  // One default output "Manual output" and one default input "Manual input",
  // both 48 kHz stereo.
  ManualBackend();
  explicit ManualBackend(std::vector<Device> devices);

  void setDevices(std::vector<Device> devices);
  // False: the audio system cannot be started (no lists, no devices).
  void setAvailable(bool available);

  // Runs the playback device opened under `name` ("" for the one opened as
  // the default) for `frames` frames, in periods; answers the mixed output,
  // or nothing when no such device is open.
  std::vector<float> pull(std::string const& name, std::size_t frames);
  // The same into the caller's buffer (room for frames × channels), which
  // is overwritten; allocates nothing. False when no such device runs.
  bool pullInto(std::string const& name, float* out, std::size_t frames);
  // Hands interleaved captured samples to the capture device opened under
  // `name`; false when none is open.
  bool push(std::string const& name, std::vector<float> const& samples);
  // The device opened under `name` (or the device of that name opened as
  // the default) stops working, as when the system ends it; a new opening
  // gets a working device.
  void lose(DeviceKind kind, std::string const& name);
  // The device is unplugged: what was opened of it stops working, and it is
  // neither listed nor opened (by its name, or as the default) until it is
  // plugged in again.
  void unplug(DeviceKind kind, std::string const& name);
  void plugIn(DeviceKind kind, std::string const& name);
  bool isOpen(DeviceKind kind, std::string const& name);
  // Real devices opened so far.
  std::size_t openings();

  std::optional<std::vector<DeviceInfo>> enumerate(DeviceKind kind) override;
  std::unique_ptr<BackendDevice> open(DeviceKind kind, std::string const& name, DeviceCallback callback) override;

  struct State;

 private:
  std::shared_ptr<State> find(DeviceKind kind, std::string const& name);

  std::mutex lock;
  std::vector<Device> devices;
  bool available = true;
  std::size_t opened = 0;
  std::map<std::pair<DeviceKind, std::string>, std::weak_ptr<State>> live;
  std::set<std::pair<DeviceKind, std::string>> unplugged;
};

}  // namespace talvoro::audio
