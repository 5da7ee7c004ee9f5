/*
 * Turns audio packets, reports and hellos into the byte strings that cross the network and back,
 * and wraps the Opus encoder and decoder that make and play their frames. A sealed datagram is
 * built by header, filled field by field and closed by seal. On receipt, sessionOf finds the key,
 * opened checks the seal, and only then should readAudio or readReport parse the body, since those
 * two don't check the seal themselves. Codec calls go through a function table that may be
 * missing; the calls that need it then answer with an error, false or none.
 */
#include "platform/liveroom/wire.h"

#include <algorithm>
#include <cmath>

#include <sodium.h>

#include "base/module.h"
#include "platform/liveroom/opus_module.h"

namespace talvoro::liveroom::wire {
namespace {

// The static is set once, on the first call, and its answer is kept, a null one included: a codec
// that could not be loaded then is not looked for again in this process.
OpusModule const* opusModule() {
  static OpusModule const* const module =
      moduleTable<OpusModule>("libplatform_liveroom_opus.so", TALVORO_LIVEROOM_OPUS_MODULE, kOpusModuleEntry);
  return module;
}

// Only reached with an encoder or decoder, which only the module makes.
OpusModule const& opus() { return *opusModule(); }

Error datagramError(char const* message) { return Error{0, "datagram", message, {}}; }
Error encoderError(char const* message) { return Error{0, "encoder", message, {}}; }

}  // namespace

Result<std::string> encodeAudio(AudioPacket const& audio) {
  // Both names are written behind a one-byte length, so 255 is the longest that can be told.
  // Without this check a 256-byte name would be written with length 0 and the reader would take
  // its text for the next fields.
  if (audio.identity.size() > 255 || audio.sid.size() > 255 || audio.packet.size() > kMaxPacket)
    return datagramError("audio packet out of bounds");
  std::string out;
  // The 8 fixed bytes are the kind, four of sequence, the level and the two length bytes.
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
  // Eight bytes are the least a message with two empty names needs before its packet, so the reads
  // of bytes 1 to 6 below stay inside the view.
  if (bytes.size() < 8 || bytes.size() > kMaxMessage || bytes[0] != 'A') return std::nullopt;
  auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  AudioPacket audio;
  // Each byte is widened to 32 bits before its shift; a plain uint8_t would be promoted to int,
  // and a top byte of 0x80 or more would shift into the sign bit.
  audio.sequence = (std::uint32_t{byte(1)} << 24) | (std::uint32_t{byte(2)} << 16) | (std::uint32_t{byte(3)} << 8) |
                   std::uint32_t{byte(4)};
  audio.level = std::min<std::uint8_t>(byte(5), kSilent);
  std::size_t at = 6;
  std::size_t const idLength = byte(at++);
  // The extra 1 is the sid's length byte, which is read straight after the identity. With 8 bytes
  // and an empty identity, 7 + 0 + 1 just fits.
  if (at + idLength + 1 > bytes.size()) return std::nullopt;
  audio.identity = bytes.substr(at, idLength);
  at += idLength;
  std::size_t const sidLength = byte(at++);
  if (at + sidLength > bytes.size()) return std::nullopt;
  audio.sid = bytes.substr(at, sidLength);
  at += sidLength;
  // The packet has no length of its own: it is whatever follows the sid, so an empty rest or one
  // above the Opus limit refuses the message.
  if (bytes.size() - at == 0 || bytes.size() - at > kMaxPacket) return std::nullopt;
  audio.packet = bytes.substr(at);
  return audio;
}

bool isFrame(std::string_view packet) {
  if (packet.empty() || packet.size() > kMaxPacket) return false;
  // Without the codec no packet is taken for a frame (the log says why).
  auto const* codec = opusModule();
  // Opus works out the duration from the packet's first bytes and answers a negative code for a
  // malformed one. A 20 ms packet gives 960 and is refused too; only 480 passes.
  return codec != nullptr && codec->opus_packet_get_nb_samples(reinterpret_cast<unsigned char const*>(packet.data()),
                                    static_cast<opus_int32>(packet.size()), kSampleRate) == kFrameSamples;
}

bool carriesRedundancy(std::string const& packet) {
  // The table of contents' configuration: 0-11 speech only, 12-15 hybrid.
  return !packet.empty() && (static_cast<std::uint8_t>(packet[0]) >> 3) < 16;
}

namespace {

// Big-endian whatever the machine: 0x01020304 goes out as 01 02 03 04, which Reader::u32 puts
// together again.
void put32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// False when the text is too long for its length byte.
bool putText(std::string& out, std::string const& text) {
  if (text.size() > 255) return false;
  out.push_back(static_cast<char>(text.size()));
  out += text;
  return true;
}

constexpr char const* kNameTooLong = "a name in a datagram is too long";

// Called before each hash is computed; the static makes the initialisation run once even when
// several threads arrive together.
void startSodium() {
  static bool const started = sodium_init() >= 0;
  (void)started;
}

Result<std::string> seal(std::string out, ByteView key) {
  startSodium();
  if (key.size() != kKeyBytes) return datagramError("a datagram key is 32 bytes");
  // The seal counts towards the limit, so header and body together may take at most 1400 - 16 =
  // 1384 bytes.
  if (out.size() + kSealBytes > kMaxDatagram) return datagramError("a datagram is too long");
  unsigned char tag[kSealBytes];
  // The hash covers all bytes so far, kind and counter included, so it has to be taken before the
  // tag is appended. Nothing may be added to the datagram after this.
  crypto_generichash(tag, sizeof tag, reinterpret_cast<unsigned char const*>(out.data()), out.size(), key.data(),
                     key.size());
  out.append(reinterpret_cast<char const*>(tag), sizeof tag);
  return out;
}

// Kind, session and counter: what every datagram starts with.
constexpr std::size_t kHeaderBytes = 9;

// bodyBytes only sizes the reservation, with room for the seal, to save reallocations; a caller
// that leaves it at 0 gets the same bytes.
std::string header(char kind, std::uint32_t session, std::uint32_t counter, std::size_t bodyBytes = 0) {
  std::string out;
  out.reserve(kHeaderBytes + bodyBytes + kSealBytes);
  out.push_back(kind);
  put32(out, session);
  put32(out, counter);
  return out;
}

// Reads a datagram's fields in order; any read past the end fails it.
class Reader {
 public:
  // Holds a view, not a copy: the datagram's storage must outlive the reader. Strings returned by
  // text are copies and may outlive both.
  explicit Reader(std::string_view bytes) : bytes(bytes) {}
  bool ok() const { return good; }
  bool atEnd() const { return at == bytes.size(); }
  std::uint8_t byte() {
    if (at + 1 > bytes.size()) return fail<std::uint8_t>();
    return static_cast<std::uint8_t>(bytes[at++]);
  }
  // The high byte is read in a statement of its own, because the operands of | have no fixed order
  // of evaluation. Bytes 01 2c give 300.
  std::uint16_t u16() {
    std::uint16_t value = byte();
    return static_cast<std::uint16_t>((value << 8) | byte());
  }
  std::uint32_t u32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | byte();
    return value;
  }
  std::string text(std::size_t length) {
    if (!good || at + length > bytes.size()) return fail<std::string>();
    auto out = std::string(bytes.substr(at, length));
    at += length;
    return out;
  }

 private:
  template <typename T>
  T fail() {
    // Failure sticks: moving to the end makes every later byte read fail as well, yielding zeros.
    // A parser can thus read a run of fields without checks and ask ok() once before it relies on
    // them.
    good = false;
    at = bytes.size();
    return T{};
  }
  std::string_view bytes;
  std::size_t at = 0;
  bool good = true;
};

// The datagram without its seal, past its kind.
std::optional<Reader> body(std::string_view datagram, char kind) {
  // The least size is a bare header and its seal, 9 + 16 = 25 bytes, which also keeps the
  // subtraction below from wrapping round.
  if (datagram.size() < kHeaderBytes + kSealBytes || datagram.size() > kMaxDatagram || datagram[0] != kind) return std::nullopt;
  // The seal is cut off here, so atEnd() means that the body was used up exactly.
  Reader reader(datagram.substr(0, datagram.size() - kSealBytes));
  reader.byte();
  return reader;
}

}  // namespace

Result<std::string> sealAudio(AudioDatagram const& audio, ByteView key) {
  if (audio.frames.empty() || audio.frames.size() > kMaxFramesPerDatagram)
    return datagramError("a datagram carries one to four frames");
  // 11 is sequence (4), sent (4), level (1) and the two name lengths; the last 1 is the frame
  // count byte. Each frame adds its two length bytes.
  std::size_t bytes = 11 + audio.identity.size() + audio.sid.size() + 1;
  for (auto const& frame : audio.frames) bytes += 2 + frame.size();
  auto out = header('M', audio.session, audio.counter, bytes);
  put32(out, audio.sequence);
  put32(out, audio.sent);
  out.push_back(static_cast<char>(audio.level));
  if (!putText(out, audio.identity) || !putText(out, audio.sid)) return datagramError(kNameTooLong);
  // At most four frames leave the top bit free for the flag: three redundant frames are written as
  // 0x83, which readAudio splits with 0x80 and 0x7f.
  out.push_back(static_cast<char>(audio.frames.size() | (audio.redundant ? 0x80 : 0)));
  for (auto const& frame : audio.frames) {
    if (frame.empty() || frame.size() > kMaxPacket) return datagramError("an audio frame is out of bounds");
    out.push_back(static_cast<char>(frame.size() >> 8));
    out.push_back(static_cast<char>(frame.size() & 0xff));
    out += frame;
  }
  // Each frame may be in bounds and the whole still too long: two frames of 1275 bytes pass the
  // loop, and seal then refuses them against the 1400-byte limit.
  return seal(std::move(out), key);
}

Result<std::string> sealReport(ReportDatagram const& report, ByteView key) {
  auto out = header('R', report.session, report.counter);
  if (!putText(out, report.identity) || !putText(out, report.sid)) return datagramError(kNameTooLong);
  out.push_back(static_cast<char>(report.loss));
  out.push_back(static_cast<char>(report.queueingMs >> 8));
  out.push_back(static_cast<char>(report.queueingMs & 0xff));
  return seal(std::move(out), key);
}

Result<std::string> sealHello(HelloDatagram const& hello, ByteView key) {
  // A hello has no body, so it is exactly the 25 bytes the readers accept as the shortest
  // datagram.
  return seal(header('H', hello.session, hello.counter), key);
}

// Read before the seal is checked, since the key must be found first. Until opened accepts the
// datagram, this number is only the sender's claim.
std::optional<std::uint32_t> sessionOf(std::string_view datagram) {
  if (datagram.size() < kHeaderBytes + kSealBytes || datagram.size() > kMaxDatagram) return std::nullopt;
  Reader reader(datagram);
  reader.byte();
  return reader.u32();
}

// Skips the kind and the session to reach the counter. The seal is not checked here, so a replay
// window should be moved on only by a datagram that opened has accepted.
std::optional<std::uint32_t> counterOf(std::string_view datagram) {
  if (datagram.size() < kHeaderBytes + kSealBytes || datagram.size() > kMaxDatagram) return std::nullopt;
  Reader reader(datagram);
  reader.byte();
  reader.u32();
  return reader.u32();
}

std::optional<char> opened(std::string_view datagram, ByteView key) {
  if (key.size() != kKeyBytes || datagram.size() < kHeaderBytes + kSealBytes || datagram.size() > kMaxDatagram)
    return std::nullopt;
  startSodium();
  auto const signedPart = datagram.substr(0, datagram.size() - kSealBytes);
  unsigned char tag[kSealBytes];
  crypto_generichash(tag, sizeof tag, reinterpret_cast<unsigned char const*>(signedPart.data()), signedPart.size(),
                     key.data(), key.size());
  // Compares in constant time, so the duration does not tell how many bytes matched. The function
  // is fixed to 16 bytes and must change along with kSealBytes.
  if (crypto_verify_16(tag, reinterpret_cast<unsigned char const*>(datagram.data() + signedPart.size())) != 0)
    return std::nullopt;
  char const kind = datagram[0];
  if (kind != 'M' && kind != 'R' && kind != 'H') return std::nullopt;
  return kind;
}

std::optional<AudioDatagram> readAudio(std::string_view datagram) {
  auto reader = body(datagram, 'M');
  if (!reader) return std::nullopt;
  AudioDatagram audio;
  audio.session = reader->u32();
  audio.counter = reader->u32();
  audio.sequence = reader->u32();
  audio.sent = reader->u32();
  // A level above the scale is held at silent: 200 is read as 127.
  audio.level = std::min<std::uint8_t>(reader->byte(), kSilent);
  audio.identity = reader->text(reader->byte());
  audio.sid = reader->text(reader->byte());
  std::uint8_t const countByte = reader->byte();
  audio.redundant = (countByte & 0x80) != 0;
  std::size_t const count = countByte & 0x7f;
  // Checked before the loop, so the count is known to be 1 to 4 and a failed read above never gets
  // as far as the frames.
  if (!reader->ok() || count == 0 || count > kMaxFramesPerDatagram) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t const length = reader->u16();
    if (length == 0 || length > kMaxPacket) return std::nullopt;
    audio.frames.push_back(reader->text(length));
  }
  // Catches a last frame cut short as well as bytes left over after it; both refuse the whole
  // datagram.
  if (!reader->ok() || !reader->atEnd()) return std::nullopt;
  return audio;
}

std::optional<ReportDatagram> readReport(std::string_view datagram) {
  auto reader = body(datagram, 'R');
  if (!reader) return std::nullopt;
  ReportDatagram report;
  report.session = reader->u32();
  report.counter = reader->u32();
  report.identity = reader->text(reader->byte());
  report.sid = reader->text(reader->byte());
  report.loss = reader->byte();
  report.queueingMs = reader->u16();
  if (!reader->ok() || !reader->atEnd()) return std::nullopt;
  return report;
}

// Root mean square over all samples, relative to full scale, as decibels below it. Samples all at
// 16384 give 0.5, thus 6.02, and the cast cuts that to 6.
std::uint8_t levelOf(std::span<std::int16_t const> samples) {
  if (samples.empty()) return kSilent;
  double sum = 0;
  for (auto s : samples) sum += (static_cast<double>(s) / 32768.0) * (static_cast<double>(s) / 32768.0);
  double const rms = std::sqrt(sum / static_cast<double>(samples.size()));
  // All-zero samples must leave here, as the logarithm of 0 is minus infinity.
  if (rms <= 0) return kSilent;
  double const dbov = -20.0 * std::log10(rms);
  return static_cast<std::uint8_t>(std::clamp(dbov, 0.0, static_cast<double>(kSilent)));
}

Result<std::unique_ptr<Encoder>> Encoder::make(int maxBitrate, bool dtx) {
  auto const* codec = opusModule();
  if (codec == nullptr) return encoderError("the audio encoder cannot start");
  int error = 0;
  auto* encoder = codec->opus_encoder_create(kSampleRate, kChannels, OPUS_APPLICATION_VOIP, &error);
  if (error != OPUS_OK || !encoder) {
    if (encoder) codec->opus_encoder_destroy(encoder);
    return encoderError("the audio encoder cannot start");
  }
  // Zero or a negative rate leaves Opus to choose its own; a higher one is capped at 128000.
  if (maxBitrate > 0) codec->setInt(encoder, OPUS_SET_BITRATE_REQUEST, std::min(maxBitrate, 128000));
  codec->setInt(encoder, OPUS_SET_DTX_REQUEST, dtx ? 1 : 0);
  // Only permits redundancy in the packets; how much is spent on it depends on the loss given to
  // setExpectedLoss.
  codec->setInt(encoder, OPUS_SET_INBAND_FEC_REQUEST, 1);
  return std::unique_ptr<Encoder>(new Encoder(encoder));
}

Encoder::~Encoder() { opus().opus_encoder_destroy(static_cast<OpusEncoder*>(state)); }

Result<std::string> Encoder::encode(std::span<std::int16_t const> interleaved) {
  // The span counts both channels, 480 * 2 = 960 samples, while opus_encode below is told the 480
  // of one channel.
  if (interleaved.size() != static_cast<std::size_t>(kFrameSamples * kChannels))
    return encoderError("an audio frame is 10 ms of 48 kHz stereo");
  unsigned char out[kMaxPacket];
  int const length = opus().opus_encode(static_cast<OpusEncoder*>(state), interleaved.data(), kFrameSamples, out, sizeof out);
  if (length < 0) return encoderError("the audio encoder failed");
  return std::string(reinterpret_cast<char const*>(out), static_cast<std::size_t>(length));
}

void Encoder::setBitrate(int bitsPerSecond) {
  // Unlike in make, 0 does not mean the codec's choice here: it is raised to 6000.
  opus().setInt(static_cast<OpusEncoder*>(state), OPUS_SET_BITRATE_REQUEST, std::clamp(bitsPerSecond, 6000, 128000));
}

void Encoder::setExpectedLoss(int percent) {
  opus().setInt(static_cast<OpusEncoder*>(state), OPUS_SET_PACKET_LOSS_PERC_REQUEST, std::clamp(percent, 0, 100));
}

Decoder::Decoder() : state(nullptr) {
  // Without the codec nothing decodes (the log says why).
  auto const* codec = opusModule();
  if (codec == nullptr) return;
  int error = 0;
  state = codec->opus_decoder_create(kSampleRate, kChannels, &error);
  if (error != OPUS_OK) state = nullptr;
}

Decoder::~Decoder() {
  // A decoder without state may mean that the codec table is null, so opus() must not be called
  // for it.
  if (state) opus().opus_decoder_destroy(static_cast<OpusDecoder*>(state));
}

namespace {

// One 10 ms frame of `packet` (none: concealed), with its redundancy when
// `fec`; false unless exactly one frame came.
bool decodeFrame(void* state, std::string_view packet, int fec, std::int16_t* out) {
  if (!state) return false;
  // A null pointer is how Opus is told that a packet was lost, which makes it conceal the gap.
  auto const* data = packet.empty() ? nullptr : reinterpret_cast<unsigned char const*>(packet.data());
  // The size passed is both the room in `out`, per channel, and, when concealing or recovering,
  // the length of audio to make up: one 10 ms frame.
  int const frames = opus().opus_decode(static_cast<OpusDecoder*>(state), data, static_cast<opus_int32>(packet.size()),
                                        out, kFrameSamples, fec);
  return frames == kFrameSamples;
}

std::optional<std::vector<std::int16_t>> frameOf(bool (Decoder::*into)(std::string_view, std::int16_t*), Decoder& d,
                                                 std::string_view packet) {
  // Room for 10 ms alone: a longer packet does not decode into it, and is
  // not one of this stream's.
  std::vector<std::int16_t> out(static_cast<std::size_t>(kFrameSamples * kChannels));
  if (!(d.*into)(packet, out.data())) return std::nullopt;
  return out;
}

}  // namespace

bool Decoder::decodeInto(std::string_view packet, std::int16_t* out) {
  // An empty packet must stop here, or decodeFrame would take it for a request to conceal and
  // report success.
  if (packet.empty() || packet.size() > kMaxPacket) return false;
  return decodeFrame(state, packet, 0, out);
}

// The decoder carries its state from frame to frame, so for a lost frame call this with the packet
// after it first, and then decodeInto with that same packet.
bool Decoder::recoverInto(std::string_view next, std::int16_t* out) {
  if (next.empty() || next.size() > kMaxPacket) return false;
  return decodeFrame(state, next, 1, out);
}

bool Decoder::concealInto(std::int16_t* out) { return decodeFrame(state, {}, 0, out); }

std::optional<std::vector<std::int16_t>> Decoder::decode(std::string_view packet) {
  return frameOf(&Decoder::decodeInto, *this, packet);
}

std::optional<std::vector<std::int16_t>> Decoder::recover(std::string_view next) {
  return frameOf(&Decoder::recoverInto, *this, next);
}

std::optional<std::vector<std::int16_t>> Decoder::conceal() {
  // Allocates for itself instead of using frameOf, whose member pointer expects a packet argument.
  std::vector<std::int16_t> out(static_cast<std::size_t>(kFrameSamples * kChannels));
  if (!concealInto(out.data())) return std::nullopt;
  return out;
}

}  // namespace talvoro::liveroom::wire
