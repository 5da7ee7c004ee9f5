// What the user sends into a hangout: the echo-cancelled microphone block
// plus the extra input devices the user added, each with its own gain, then
// a soft limiter and 16-bit samples for the media room. Keeps why a source
// failed, which started, stopped or came back, and a peak per source.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hangout/records.h"

namespace talvoro::audio {
class Hub;
class CaptureStream;
class PcmRing;
}  // namespace talvoro::audio

namespace talvoro::hangout {

// Capturing other applications' sound is not available on this system.
std::vector<std::string> appsPlayingSound();
std::optional<std::uint32_t> appProcessId(std::string const& name);
bool appCaptureSupported();

class SendMix {
 public:
  enum class Code : std::int32_t { Off = 0, Ready = 1, Opening = 2, Sending = 3, Failed = 4 };
  struct Status {
    Code code = Code::Off;
    std::string message;
    friend bool operator==(Status const&, Status const&) = default;
  };
  struct Polled {
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::string>> failed;
    std::vector<std::string> stopped;
    std::vector<std::string> resumed;
  };
  struct Retried {
    std::vector<std::string> reopened;
    std::vector<std::string> restartFailed;
  };

  struct Capture {
    Capture();
    ~Capture();
    std::string name;
    std::uint32_t state = 1;  // 0 not yet seen running, 1 running, 2 a problem, 3 stopped
    std::atomic<float> gain{1.0f};
    std::atomic<float> peak{0.0f};
    std::optional<std::uint32_t> pid;
    std::unique_ptr<audio::PcmRing> ring;
    std::unique_ptr<audio::CaptureStream> device;
  };

  SendMix(audio::Hub& hub, std::size_t channels);
  ~SendMix();
  SendMix(SendMix const&) = delete;
  SendMix& operator=(SendMix const&) = delete;

  void setInputs(std::vector<ExtraInput> list);
  bool add(ExtraInput input);
  void remove(std::string const& name);
  void setGain(std::string const& name, float gain);
  void setEnabled(std::string const& name, bool on);
  void setSending(bool on);
  bool isSending() const { return sending; }
  std::vector<ExtraInput> const& sources() const { return inputs; }

  Status status(std::string const& name) const;
  bool live() const;
  float peak(std::string const& name) const;
  void resetPeak(std::string const& name);
  Polled poll();
  Retried retry();
  void closeAll();

  // One microphone block (16-bit mono) of the microphone worker; the block
  // to send, `channels` x frames samples.
  std::vector<std::int16_t> const& mix(std::int16_t const* mic, std::size_t frames);

  std::atomic<float> micGain{1.0f};
  std::atomic<bool> micMuted{false};

 private:
  friend class SendMixTestPeer;

  std::optional<std::string> open(ExtraInput const& input);
  void close(std::string const& name);
  std::string fail(std::string const& name, std::string const& text);
  std::optional<std::string> openDevice(Capture& capture);
  Capture* find(std::string const& name) const;

  audio::Hub& hub;
  std::size_t channels;
  std::vector<ExtraInput> inputs;
  std::map<std::string, std::string> failures;
  std::set<std::string> reopened;
  bool sending = false;
  std::mutex capturesLock;
  std::vector<std::unique_ptr<Capture>> captures;
  std::vector<float> mixBuffer;
  std::vector<std::int16_t> output;
  float limiterGain = 1.0f;
};

}  // namespace talvoro::hangout
