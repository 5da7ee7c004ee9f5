// Where the spatial engine's output goes: a provider lists output devices
// and opens one stereo float stream at the engine's rate with a period of
// one block. The program's provider sits on the device hub; tests pull
// callbacks by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvoro::spatial {

struct OutputDeviceFacts {
  std::uint32_t nativeRate = 0;
  std::uint32_t periodFrames = 0;
  std::uint32_t periodCount = 0;
  std::string backend;
};

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;  // stops; no callback runs once it returns
  virtual bool start() = 0;
  virtual OutputDeviceFacts facts() const = 0;
};

struct OutputDeviceName {
  std::string name;
  bool isDefault = false;
};

class OutputProvider {
 public:
  // Fills `frames` interleaved stereo frames on the device thread.
  using Callback = std::function<void(float* out, std::uint32_t frames)>;
  virtual ~OutputProvider() = default;
  // No value when the audio system cannot be reached ("no device context").
  virtual std::optional<std::vector<OutputDeviceName>> list() = 0;
  // Empty name: the system default. Null on failure; not yet started.
  virtual std::unique_ptr<OutputDevice> open(std::string const& name, std::uint32_t rate, std::uint32_t period,
                                             Callback callback) = 0;
};

}  // namespace talvoro::spatial
