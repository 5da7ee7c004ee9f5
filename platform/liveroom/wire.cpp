#include "platform/liveroom/wire.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opus.h>

namespace talvoro::liveroom::wire {

std::string encodeAudio(AudioPacket const& audio) {
  if (audio.identity.size() > 255 || audio.sid.size() > 255 || audio.packet.size() > kMaxPacket)
    throw std::length_error("audio packet out of bounds");
  std::string out;
  out.reserve(8 + audio.identity.size() + audio.sid.size() + audio.packet.size());
  out.push_back('A');
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((audio.sequence >> shift) & 0xff));
  out.push_back(static_cast<char>(audio.level));
  out.push_back(static_cast<char>(audio.identity.size()));
  out += audio.identity;
  out.push_back(static_cast<char>(audio.sid.size()));
  out += audio.sid;
  out += audio.packet;
  return out;
}

std::optional<AudioPacket> decodeAudio(std::string_view bytes) {
  if (bytes.size() < 8 || bytes.size() > kMaxMessage || bytes[0] != 'A') return std::nullopt;
  auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  AudioPacket audio;
  audio.sequence = (std::uint32_t{byte(1)} << 24) | (std::uint32_t{byte(2)} << 16) | (std::uint32_t{byte(3)} << 8) |
                   std::uint32_t{byte(4)};
  audio.level = std::min<std::uint8_t>(byte(5), kSilent);
  std::size_t at = 6;
  std::size_t const idLength = byte(at++);
  if (at + idLength + 1 > bytes.size()) return std::nullopt;
  audio.identity = bytes.substr(at, idLength);
  at += idLength;
  std::size_t const sidLength = byte(at++);
  if (at + sidLength > bytes.size()) return std::nullopt;
  audio.sid = bytes.substr(at, sidLength);
  at += sidLength;
  if (bytes.size() - at == 0 || bytes.size() - at > kMaxPacket) return std::nullopt;
  audio.packet = bytes.substr(at);
  return audio;
}

std::uint8_t levelOf(std::span<std::int16_t const> samples) {
  if (samples.empty()) return kSilent;
  double sum = 0;
  for (auto s : samples) sum += (static_cast<double>(s) / 32768.0) * (static_cast<double>(s) / 32768.0);
  double const rms = std::sqrt(sum / static_cast<double>(samples.size()));
  if (rms <= 0) return kSilent;
  double const dbov = -20.0 * std::log10(rms);
  return static_cast<std::uint8_t>(std::clamp(dbov, 0.0, static_cast<double>(kSilent)));
}

Encoder::Encoder(int maxBitrate, bool dtx) {
  int error = 0;
  auto* encoder = opus_encoder_create(kSampleRate, kChannels, OPUS_APPLICATION_VOIP, &error);
  if (error != OPUS_OK || !encoder) throw std::runtime_error("the audio encoder cannot start");
  if (maxBitrate > 0) opus_encoder_ctl(encoder, OPUS_SET_BITRATE(std::min(maxBitrate, 128000)));
  opus_encoder_ctl(encoder, OPUS_SET_DTX(dtx ? 1 : 0));
  state = encoder;
}

Encoder::~Encoder() { opus_encoder_destroy(static_cast<OpusEncoder*>(state)); }

std::string Encoder::encode(std::span<std::int16_t const> interleaved) {
  if (interleaved.size() != static_cast<std::size_t>(kFrameSamples * kChannels))
    throw std::invalid_argument("an audio frame is 10 ms of 48 kHz stereo");
  unsigned char out[kMaxPacket];
  int const length = opus_encode(static_cast<OpusEncoder*>(state), interleaved.data(), kFrameSamples, out, sizeof out);
  if (length < 0) throw std::runtime_error("the audio encoder failed");
  return std::string(reinterpret_cast<char const*>(out), static_cast<std::size_t>(length));
}

Decoder::Decoder() {
  int error = 0;
  state = opus_decoder_create(kSampleRate, kChannels, &error);
  if (error != OPUS_OK) state = nullptr;
}

Decoder::~Decoder() {
  if (state) opus_decoder_destroy(static_cast<OpusDecoder*>(state));
}

std::optional<std::vector<std::int16_t>> Decoder::decode(std::string_view packet) {
  if (!state || packet.empty() || packet.size() > kMaxPacket) return std::nullopt;
  // At most 120 ms fits one packet; a 10 ms stream never sends more.
  std::vector<std::int16_t> out(static_cast<std::size_t>(5760 * kChannels));
  int const frames = opus_decode(static_cast<OpusDecoder*>(state), reinterpret_cast<unsigned char const*>(packet.data()),
                                 static_cast<opus_int32>(packet.size()), out.data(), 5760, 0);
  if (frames != kFrameSamples) return std::nullopt;
  out.resize(static_cast<std::size_t>(frames * kChannels));
  return out;
}

}  // namespace talvoro::liveroom::wire
