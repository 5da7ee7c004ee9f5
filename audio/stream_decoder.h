// The decoders behind the content player: one interface yielding
// interleaved float frames at the source's own rate and channel count, an
// Opus decoder for the user's local recordings, and the platform decoder
// (FFmpeg) for every other file and every network address.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/http/http.h"

namespace talvoro::audio {

class StreamDecoder {
 public:
  StreamDecoder() = default;
  virtual ~StreamDecoder() = default;
  StreamDecoder(StreamDecoder const&) = delete;
  StreamDecoder& operator=(StreamDecoder const&) = delete;

  // On failure fills `error` with a sentence for the user and answers false.
  virtual bool open(std::string const& source, std::string& error) = 0;
  // Up to `frames` frames into `out` (room for frames × channels floats);
  // 0 at the end or after a failure, told apart by failed().
  virtual std::size_t read(float* out, std::size_t frames) = 0;
  virtual bool seek(double seconds) = 0;
  virtual double duration() const = 0;  // 0 when the source does not tell
  virtual std::uint32_t sampleRate() const = 0;
  virtual std::uint32_t channels() const = 0;
  virtual bool failed() const = 0;
};

// What network reading needs: the HTTP client, its limits, and the flag that
// ends a transfer at once when the session stops.
struct NetworkOptions {
  http::Client* client = nullptr;  // a kept-alive session of the decoder's own when null
  std::chrono::milliseconds connectTimeout{10000};
  // A transfer below 1 byte per second for this long is given up.
  std::chrono::seconds lowSpeedTime{20};
  std::shared_ptr<std::atomic<bool>> stop;
  // The longest one range request may take, so a host that trickles bytes
  // forever cannot hold the decoder; 0 means no limit.
  std::chrono::milliseconds transferTimeout{300000};
  // The most a host that ignores ranges may send as the whole file.
  std::int64_t wholeFileLimit = 128 * 1024 * 1024;
};

// Network address (contains "://") or local path; picks the decoder. Never opens.
std::unique_ptr<StreamDecoder> makeStreamDecoder(std::string const& source, NetworkOptions const& network = {});
std::unique_ptr<StreamDecoder> makeOpusFileDecoder();
std::unique_ptr<StreamDecoder> makePlatformDecoder(NetworkOptions const& network = {});

// The demuxer to try first for a source, from the extension of its path
// (query and fragment ignored); empty when the content must tell.
std::string typeHint(std::string const& source);

}  // namespace talvoro::audio
