// Paper devices whose callbacks run when a test pulls or pushes frames.
#include "platform/audio/manual_backend.h"

#include <algorithm>
#include <atomic>

namespace talvoro::audio {

// The ManualDevice owns this through a shared_ptr while the backend's `live` map keeps a weak_ptr,
// so the entry goes dead when the device is destroyed.
struct ManualBackend::State {
  DeviceKind kind = DeviceKind::playback;
  std::string deviceName;  // the listed device it opened
  StreamFormat format;
  std::size_t period = 256;
  DeviceCallback callback;
  // Recursive, so a callback may take its own device's lock() again on the pulling thread without
  // deadlock.
  std::recursive_mutex lock;  // held while the callback runs
  bool running = false;
  bool closed = false;
  // Atomic because lose() sets it and lost() reads it without holding the state's lock.
  std::atomic<bool> lost{false};
};

namespace {

class ManualDevice : public BackendDevice {
 public:
  explicit ManualDevice(std::shared_ptr<ManualBackend::State> state) : state(std::move(state)) {}
  ~ManualDevice() override {
    // Waits for a pull or push running on another thread; one that has found the state but not yet
    // locked it then sees `closed` and leaves the callback alone.
    std::lock_guard guard(state->lock);
    state->closed = true;
  }
  StreamFormat format() const override { return state->format; }
  std::size_t periodFrames() const override { return state->period; }
  void lock() override { state->lock.lock(); }
  void unlock() override { state->lock.unlock(); }
  void run() override {
    std::lock_guard guard(state->lock);
    state->running = true;
  }
  bool lost() const override { return state->lost.load(); }

 private:
  std::shared_ptr<ManualBackend::State> state;
};

}  // namespace

ManualBackend::ManualBackend()
    : ManualBackend({Device{DeviceKind::playback, "Manual output", true, {48000, 2}, 256},
                     Device{DeviceKind::capture, "Manual input", true, {48000, 2}, 256}}) {}

ManualBackend::ManualBackend(std::vector<Device> list) : devices(std::move(list)) {}

void ManualBackend::setDevices(std::vector<Device> list) {
  // Devices already open keep the format and period copied into their state.
  std::lock_guard guard(lock);
  devices = std::move(list);
}

void ManualBackend::setAvailable(bool value) {
  std::lock_guard guard(lock);
  available = value;
}

std::optional<std::vector<DeviceInfo>> ManualBackend::enumerate(DeviceKind kind) {
  std::lock_guard guard(lock);
  if (!available) return std::nullopt;
  std::vector<DeviceInfo> out;
  for (auto const& d : devices) {
    if (d.kind == kind && !unplugged.contains({kind, d.name})) out.push_back(DeviceInfo{d.name, d.isDefault});
  }
  return out;
}

std::unique_ptr<BackendDevice> ManualBackend::open(DeviceKind kind, std::string const& name, DeviceCallback callback) {
  std::lock_guard guard(lock);
  if (!available) return nullptr;
  Device const* chosen = nullptr;
  for (auto const& d : devices) {
    if (d.kind != kind || unplugged.contains({kind, d.name})) continue;
    if (name.empty()) {
      // The first plugged device of the kind stands in until one marked default replaces it; of
      // several defaults the first wins.
      if (!chosen || (d.isDefault && !chosen->isDefault)) chosen = &d;
    } else if (d.name == name) {
      chosen = &d;
      break;
    }
  }
  if (!chosen) return nullptr;
  auto state = std::make_shared<State>();
  state->kind = kind;
  state->deviceName = chosen->name;
  state->format = chosen->format;
  state->period = chosen->period;
  state->callback = std::move(callback);
  // Filed under the name asked for, so a default opening sits under "". A second opening under the
  // same name takes over the entry, and pulls then reach the newer device.
  live[{kind, name}] = state;
  ++opened;
  return std::make_unique<ManualDevice>(state);
}

std::shared_ptr<ManualBackend::State> ManualBackend::find(DeviceKind kind, std::string const& name) {
  std::lock_guard guard(lock);
  auto found = live.find({kind, name});
  if (found == live.end()) return nullptr;
  // Null once the device is destroyed; otherwise the caller's shared_ptr keeps the state alive
  // after this lock is released.
  return found->second.lock();
}

std::vector<float> ManualBackend::pull(std::string const& name, std::size_t frames) {
  auto state = find(DeviceKind::playback, name);
  if (!state) return {};
  std::vector<float> out(frames * state->format.channels, 0.0f);
  // A device opened but not yet run() gives an empty vector too.
  if (!pullInto(name, out.data(), frames)) return {};
  return out;
}

bool ManualBackend::pullInto(std::string const& name, float* out, std::size_t frames) {
  auto state = find(DeviceKind::playback, name);
  if (!state) return false;
  // The backend's own lock is already released here, so a callback may call open() or enumerate()
  // without deadlock.
  std::lock_guard guard(state->lock);
  if (state->closed || !state->running) return false;
  std::size_t const channels = state->format.channels;
  // The callback starts from silence, and a lost device answers true with these zeros.
  std::fill_n(out, frames * channels, 0.0f);
  if (state->lost.load()) return true;
  for (std::size_t done = 0; done < frames;) {
    // With a period of 256, 600 frames run as 256, 256 and 88.
    std::size_t const n = std::min(state->period, frames - done);
    state->callback(out + done * channels, n);
    done += n;
  }
  return true;
}

bool ManualBackend::push(std::string const& name, std::vector<float> const& samples) {
  auto state = find(DeviceKind::capture, name);
  if (!state) return false;
  std::lock_guard guard(state->lock);
  // A lost device refuses input, whereas pullInto() still answers true for one.
  if (state->closed || !state->running || state->lost.load()) return false;
  std::size_t const channels = state->format.channels;
  // An incomplete last frame is dropped: 7 stereo samples make 3 frames.
  std::size_t const frames = samples.size() / channels;
  std::vector<float> period(state->period * channels);
  for (std::size_t done = 0; done < frames;) {
    std::size_t const n = std::min(state->period, frames - done);
    std::copy_n(samples.data() + done * channels, n * channels, period.data());
    state->callback(period.data(), n);
    done += n;
  }
  return true;
}

void ManualBackend::lose(DeviceKind kind, std::string const& name) {
  std::lock_guard guard(lock);
  for (auto const& [key, weak] : live) {
    if (key.first != kind) continue;
    // Matching the device's real name also reaches one opened as the default. The mark sits on the
    // state, so a later opening starts unmarked.
    if (auto state = weak.lock(); state && (key.second == name || state->deviceName == name)) state->lost.store(true);
  }
}

void ManualBackend::unplug(DeviceKind kind, std::string const& name) {
  {
    std::lock_guard guard(lock);
    // Listed as unplugged before lose() runs, so no opening can slip in between. The block ends
    // first because lose() takes the same non-recursive lock.
    unplugged.insert({kind, name});
  }
  lose(kind, name);
}

void ManualBackend::plugIn(DeviceKind kind, std::string const& name) {
  std::lock_guard guard(lock);
  // States already marked lost stay lost; the device has to be opened again.
  unplugged.erase({kind, name});
}

bool ManualBackend::isOpen(DeviceKind kind, std::string const& name) {
  auto state = find(kind, name);
  if (!state) return false;
  std::lock_guard guard(state->lock);
  // A lost device still counts as open until it is destroyed.
  return !state->closed;
}

std::size_t ManualBackend::openings() {
  std::lock_guard guard(lock);
  return opened;
}

}  // namespace talvoro::audio
