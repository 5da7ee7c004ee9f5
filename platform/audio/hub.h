// The device hub: every output or capture "device" the program opens is a
// virtual stream of one hub, mixed onto (or fed from) one real device per
// distinct device name. Real devices come from a backend: SDL2 in the
// program, the manual-pull backend (manual_backend.h) in tests.
//
// What every stream guarantees:
// - its callback runs on the device's thread with interleaved 32-bit float
//   frames in the stream's own rate and channel count; the hub converts to
//   and from the device's format with buffers allocated when the stream opens;
// - the callback path allocates nothing and takes no lock of ours;
// - start() and stop() may be called from any thread but the stream's own
//   callback; stop() returns only once the callback cannot run again, so the
//   caller may then touch what the callback reads;
// - a stream whose device was lost reports started() false;
// - destroying a stream stops it; the real device closes with its last stream.
// The hub serialises every backend call it makes outside callbacks, so
// streams may be opened from any thread. A hub outlives its streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cancel.h"

namespace talvoro::audio {

enum class DeviceKind { playback, capture };

// Interleaved 32-bit float at this rate and channel count.
struct StreamFormat {
  std::uint32_t sampleRate = 48000;
  std::uint32_t channels = 2;
  friend bool operator==(StreamFormat, StreamFormat) = default;
};

struct DeviceInfo {
  std::string name;  // UTF-8 display name, compared byte for byte
  bool isDefault = false;
};

// Which device to open: a display name; no value opens the system default.
struct DeviceId {
  std::string name;
  friend bool operator==(DeviceId const&, DeviceId const&) = default;
};

// Device names of a listing with the system default first and the others in
// the order given.
std::vector<std::string> defaultFirst(std::vector<DeviceInfo> const& devices);

// ---- Backend: what a hub drives. Implemented by the SDL and manual backends.

// Called on the device's thread: for playback fill `frames` frames (the
// buffer holds silence); for capture read them.
using DeviceCallback = std::function<void(float* data, std::size_t frames)>;

class BackendDevice {
 public:
  virtual ~BackendDevice() = default;  // closes; the callback has ended when it returns
  virtual StreamFormat format() const = 0;
  virtual std::size_t periodFrames() const = 0;  // most frames one callback carries
  // Excludes the callback while held. May be taken again on the same thread.
  virtual void lock() = 0;
  virtual void unlock() = 0;
  virtual void run() = 0;  // starts calling back
  virtual bool lost() const = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Devices of a kind in the backend's own order; no value when the audio
  // system cannot be started or enumerated.
  virtual std::optional<std::vector<DeviceInfo>> enumerate(DeviceKind kind) = 0;
  // Opens the named device (empty: the default) in a format of the backend's
  // choosing; null on failure. Not yet running.
  virtual std::unique_ptr<BackendDevice> open(DeviceKind kind, std::string const& name, DeviceCallback callback) = 0;
};

std::shared_ptr<Backend> makeSdlBackend();

// ---- Streams

class Hub;
struct StreamCore;
struct HubDevice;

// What an output and a capture stream share: one virtual stream on one real
// device, stopped and detached from it when destroyed.
class HubStream {
 public:
  ~HubStream();
  HubStream(HubStream const&) = delete;
  HubStream& operator=(HubStream const&) = delete;

  bool start();
  void stop();
  bool started() const;
  // The real device stopped working (unplugged, or ended by the system): the
  // stream stays silent for good; a new stream gets a working device.
  bool lost() const;
  StreamFormat format() const;
  // The real device's own format.
  StreamFormat deviceFormat() const;

 protected:
  HubStream(Hub& hub, std::shared_ptr<HubDevice> device, std::unique_ptr<StreamCore> core);

 private:
  Hub& hub;
  std::shared_ptr<HubDevice> device;
  std::unique_ptr<StreamCore> core;
};

class OutputStream : public HubStream {
 public:
  // Fills `frames` frames at the stream's format; the buffer holds silence.
  using Callback = std::function<void(float* out, std::size_t frames)>;

 private:
  friend class Hub;
  using HubStream::HubStream;
};

class CaptureStream : public HubStream {
 public:
  // Receives `frames` captured frames at the stream's format.
  using Callback = std::function<void(float const* in, std::size_t frames)>;

 private:
  friend class Hub;
  using HubStream::HubStream;
};

// ---- The hub

class Hub {
 public:
  explicit Hub(std::shared_ptr<Backend> backend);
  ~Hub();
  Hub(Hub const&) = delete;
  Hub& operator=(Hub const&) = delete;

  // Devices of a kind in the backend's order, each marked when it is the
  // system default; no value when the audio system is unavailable.
  std::optional<std::vector<DeviceInfo>> devices(DeviceKind kind);

  // Opens a stream on the named device (no value: the system default). The
  // stream is stopped until start(). Errors: "device" when the real device
  // cannot be opened, "format" for a rate or channel count of 0 or a
  // conversion the hub cannot make.
  Result<std::unique_ptr<OutputStream>> openOutput(std::optional<DeviceId> const& device, StreamFormat format,
                                                   OutputStream::Callback callback);
  Result<std::unique_ptr<CaptureStream>> openCapture(std::optional<DeviceId> const& device, StreamFormat format,
                                                     CaptureStream::Callback callback);

  // Real devices open now (for tests and diagnostics).
  std::size_t openDeviceCount();

 private:
  friend class HubStream;
  template <typename Stream>
  Result<std::unique_ptr<Stream>> openStream(DeviceKind kind, std::optional<DeviceId> const& id, StreamFormat format,
                                             typename Stream::Callback callback);
  Result<std::shared_ptr<HubDevice>> acquire(DeviceKind kind, std::string const& name);
  Result<std::unique_ptr<StreamCore>> makeCore(HubDevice& device, StreamFormat format);
  void attach(HubDevice& device, StreamCore* core);
  void detach(std::shared_ptr<HubDevice> const& device, StreamCore* core);

  std::shared_ptr<Backend> backend;
  std::mutex lock;  // serialises backend calls and the device table
  std::map<std::pair<DeviceKind, std::string>, std::shared_ptr<HubDevice>> open;
};

// The process-wide hub over SDL2, made on first use and never destroyed, so
// that threads still finishing at exit never meet a destroyed hub.
Hub& defaultHub();

}  // namespace talvoro::audio
