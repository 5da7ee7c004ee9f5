// What a room and its host say over the network. Control messages are JSON
// objects with a "type"; audio travels as binary messages, one 10 ms Opus
// packet each:
//   'A', sequence (4 bytes, big-endian), level (1 byte: the frame's loudness
//   in -dBov, 0 loudest, 127 silent), identity length (1) and identity,
//   track sid length (1) and sid, then the packet.
// The sender leaves the identity empty; the host fills in the sender's.
// Everything read here comes from a peer: a malformed message is refused,
// never trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvoro::liveroom::wire {

inline constexpr int kSampleRate = 48000;
inline constexpr int kChannels = 2;
inline constexpr int kFrameSamples = 480;  // per channel, 10 ms
inline constexpr std::size_t kMaxPacket = 1275;  // Opus' own limit for one frame
inline constexpr std::size_t kMaxMessage = 64 * 1024;
inline constexpr std::uint8_t kSilent = 127;

struct AudioPacket {
  std::uint32_t sequence = 0;
  std::uint8_t level = kSilent;
  std::string identity;
  std::string sid;
  std::string packet;
};

std::string encodeAudio(AudioPacket const& audio);
// None when the message is not one audio packet within the bounds.
std::optional<AudioPacket> decodeAudio(std::string_view bytes);

// The loudness of 16-bit samples in -dBov (0 loudest .. 127 silent).
std::uint8_t levelOf(std::span<std::int16_t const> samples);

// One Opus stream of 10 ms 48 kHz stereo frames.
class Encoder {
 public:
  // Throws std::runtime_error when the encoder cannot be made.
  Encoder(int maxBitrate, bool dtx);
  ~Encoder();
  Encoder(Encoder const&) = delete;
  Encoder& operator=(Encoder const&) = delete;
  // Throws on a frame of the wrong size or an encoder failure.
  std::string encode(std::span<std::int16_t const> interleaved);

 private:
  void* state;
};

class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(Decoder const&) = delete;
  Decoder& operator=(Decoder const&) = delete;
  // Interleaved stereo samples; none for a packet that does not decode.
  std::optional<std::vector<std::int16_t>> decode(std::string_view packet);

 private:
  void* state;
};

}  // namespace talvoro::liveroom::wire
