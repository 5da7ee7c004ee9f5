// What a room and its host say over the network. Control messages are JSON
// objects with a "type" on the WebSocket. Audio travels one of two ways:
//
// As binary WebSocket messages, one 10 ms Opus packet each (a host that
// offers no datagrams):
//   'A', sequence (4 bytes, big-endian), level (1 byte: the frame's loudness
//   in -dBov, 0 loudest, 127 silent), identity length (1) and identity,
//   track sid length (1) and sid, then the packet.
//
// Or as UDP datagrams to the host's WebSocket port, when its "joined" answer
// gives a "media" object: a session number and a 32-byte key (base64) for
// this connection alone. Every datagram is sealed with that key: it ends in
// a 16-byte keyed BLAKE2b of all before it, and one that does not verify is
// dropped unread. The session, given in answer to the join's token, binds
// every datagram to the participant it was given to. Each side counts the
// datagrams it sends on a connection (1 up), and the counter after the
// session lets the other take each one once: a datagram seen before, or
// older than the receiver's window can tell, is a replay and dropped
// (replay_window.h).
//   audio:  'M', session (4), counter (4), sequence of the first frame (4),
//           sent (4: the sender's clock in ms), level (1), identity length
//           (1) and identity, sid length (1) and sid, frame count (1: 1..4,
//           with the top bit set when each frame carries the one before it
//           again), then per frame its length (2) and its packet, then the
//           seal.
//   report: 'R', session (4), counter (4), identity length (1) and
//           identity, sid length (1) and sid, loss (1: 0..255 of all),
//           queueing (2: ms), then the seal. The host tells each sender how
//           its own audio came to the host, which steers it; a listener
//           tells the host how a sender's audio came to it, which the host
//           keeps to itself.
//   hello:  'H', session (4), counter (4), then the seal: sent about every
//           second, so that the host knows (and follows) the address the
//           participant is at, and a NAT on the way keeps it open.
// The sender leaves the identity empty; the host fills in the sender's.
// Everything read here comes from a peer: a malformed message is refused,
// never trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/result.h"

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

// An error when a field is out of the bounds above.
Result<std::string> encodeAudio(AudioPacket const& audio);
// None when the message is not one audio packet within the bounds.
std::optional<AudioPacket> decodeAudio(std::string_view bytes);
// Whether a packet is one 10 ms Opus frame, without decoding it.
bool isFrame(std::string_view packet);
// Whether a packet can carry the frame before it again (only the speech
// coder's packets can, not the music coder's), when its encoder expects loss.
bool carriesRedundancy(std::string const& packet);

inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kSealBytes = 16;
inline constexpr std::size_t kMaxDatagram = 1400;  // within one Ethernet frame
inline constexpr std::size_t kMaxFramesPerDatagram = 4;

struct AudioDatagram {
  std::uint32_t session = 0;
  std::uint32_t sequence = 0;  // of the first frame; the others follow it
  std::uint32_t sent = 0;
  std::uint8_t level = kSilent;
  std::string identity;
  std::string sid;
  std::vector<std::string> frames;
  bool redundant = false;  // each frame carries the one before it again
  std::uint32_t counter = 0;  // the sender's, for this datagram
};

struct ReportDatagram {
  std::uint32_t session = 0;
  std::string identity;  // whose audio it is about
  std::string sid;
  std::uint8_t loss = 0;  // 0..255 of all
  std::uint16_t queueingMs = 0;
  std::uint32_t counter = 0;
};

struct HelloDatagram {
  std::uint32_t session = 0;
  std::uint32_t counter = 0;
};

// The datagram, sealed with `key` (kKeyBytes); an error ("datagram") when it
// would not fit the bounds or the key is not one.
Result<std::string> sealAudio(AudioDatagram const& audio, ByteView key);
Result<std::string> sealReport(ReportDatagram const& report, ByteView key);
Result<std::string> sealHello(HelloDatagram const& hello, ByteView key);
// The session a datagram names, to find its key; none when it is too short
// to be one.
std::optional<std::uint32_t> sessionOf(std::string_view datagram);
// The sender's counter of a datagram; none when it is too short to be one.
std::optional<std::uint32_t> counterOf(std::string_view datagram);
// The datagram's kind ('M', 'R' or 'H') once its seal verified with `key`;
// none for one that does not.
std::optional<char> opened(std::string_view datagram, ByteView key);
// Read an opened datagram; none when it is malformed.
std::optional<AudioDatagram> readAudio(std::string_view datagram);
std::optional<ReportDatagram> readReport(std::string_view datagram);

// The loudness of 16-bit samples in -dBov (0 loudest .. 127 silent).
std::uint8_t levelOf(std::span<std::int16_t const> samples);

// One Opus stream of 10 ms 48 kHz stereo frames.
class Encoder {
 public:
  // An error ("encoder") when the codec cannot make one.
  static Result<std::unique_ptr<Encoder>> make(int maxBitrate, bool dtx);
  ~Encoder();
  Encoder(Encoder const&) = delete;
  Encoder& operator=(Encoder const&) = delete;
  // An error ("encoder") for a frame of the wrong size or a codec failure.
  Result<std::string> encode(std::span<std::int16_t const> interleaved);
  // From the next frame on; the rate is held within the encoder's bounds.
  void setBitrate(int bitsPerSecond);
  // The share of packets the path loses (0..100): the encoder carries that
  // much of each frame again in the next one, for the listener to recover.
  void setExpectedLoss(int percent);

 private:
  explicit Encoder(void* state) : state(state) {}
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
  // The frame before `next` from the redundancy `next` carries (or, when it
  // carries none, concealed).
  std::optional<std::vector<std::int16_t>> recover(std::string_view next);
  // A made-up frame that follows on from the last.
  std::optional<std::vector<std::int16_t>> conceal();
  // The same into `out`, which holds kFrameSamples * kChannels samples;
  // false when nothing was written. They allocate nothing.
  bool decodeInto(std::string_view packet, std::int16_t* out);
  bool recoverInto(std::string_view next, std::int16_t* out);
  bool concealInto(std::int16_t* out);

 private:
  void* state;
};

}  // namespace talvoro::liveroom::wire
