/*
 * Turns an encoded sound in memory into interleaved float samples with FFmpeg. decodeSound refuses
 * an empty output format and runs a Decoder once: open picks demuxer, stream and codec, run feeds
 * that stream's packets to the codec, and drain passes each finished frame through the converter
 * into one growing vector. FFmpeg pulls its input through Source, which only refers to the
 * caller's bytes, so they must stay alive until the call returns. Inside Decoder an Error with an
 * empty message means success.
 */
#include "audio/sound_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "audio/ffmpeg_input.h"

namespace talvoro::audio {

namespace {

Error failure(std::string message) { return Error{0, "decode", std::move(message), ""}; }

// av_strerror writes a generic text even for a code it doesn't know, so its result needs no check.
std::string describe(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The bytes the format reader pulls from.
struct Source {
  std::span<unsigned char const> bytes;
  std::size_t position = 0;

  static int read(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<Source*>(opaque);
    auto const left = self->bytes.size() - self->position;
    // FFmpeg expects the end of input as AVERROR_EOF, not as a count of 0. Shorter reads are fine:
    // with 10 bytes left and 4096 asked for, this call returns 10 and the next one the end.
    if (left == 0) return AVERROR_EOF;
    auto const n = std::min<std::size_t>(left, static_cast<std::size_t>(size));
    std::memcpy(buffer, self->bytes.data() + self->position, n);
    self->position += n;
    return static_cast<int>(n);
  }

  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<Source*>(opaque);
    auto const size = static_cast<std::int64_t>(self->bytes.size());
    // A question about the length, not a move: position must stay as it is.
    if (whence & AVSEEK_SIZE) return size;
    std::int64_t base = 0;
    // AVSEEK_FORCE is a flag added to whence; left in, it would match no case.
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: base = 0; break;
      case SEEK_CUR: base = static_cast<std::int64_t>(self->position); break;
      case SEEK_END: base = size; break;
      default: return AVERROR(EINVAL);
    }
    auto const target = base + offset;
    // A target equal to size is allowed and makes the next read report the end. Position therefore
    // never passes size, and the subtraction in read can't wrap. With 100 bytes, SEEK_END and -20
    // give 80, while +1 gives 101 and is refused with position unchanged.
    if (target < 0 || target > size) return AVERROR(EINVAL);
    self->position = static_cast<std::size_t>(target);
    return target;
  }
};

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

constexpr char const* acceptedFormats = "wav,flac,mp3";

// The demuxer the leading bytes name, so opening need not try every one;
// none lets the library probe.
AVInputFormat const* formatHint(std::span<unsigned char const> bytes) {
  auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
  };
  // RIFF also wraps other kinds of data, so the form type at byte 8 has to match too; this takes
  // at least 12 bytes.
  if (starts("RIFF") && starts("WAVE", 8)) return av_find_input_format("wav");
  if (starts("fLaC")) return av_find_input_format("flac");
  // An MP3 without an ID3 tag starts right at a frame header, whose first 11 bits are set: 0xff
  // 0xfb matches, as 0xfb & 0xe0 is 0xe0, but 0xff 0x1f doesn't.
  if (starts("ID3") || (bytes.size() >= 2 && bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0))
    return av_find_input_format("mp3");
  return nullptr;
}

// A WAV file can carry many codecs. The plain PCM variants share the name prefix "pcm_"; a
// compressed one such as "adpcm_ms" doesn't begin with it and is refused.
bool acceptedCodec(AVCodecID id) {
  if (id == AV_CODEC_ID_FLAC || id == AV_CODEC_ID_MP3) return true;
  auto const* descriptor = avcodec_descriptor_get(id);
  return descriptor && std::string_view(descriptor->name).starts_with("pcm_");
}

class Decoder {
 public:
  Decoder(std::span<unsigned char const> bytes, std::uint32_t rate, std::uint32_t channels)
      : source{bytes, 0}, channels(channels) {
    converter.setOutput(rate, channels);
  }

  // Call it once per Decoder: it reads the input to its end and moves the result out.
  Result<DecodedSound> run() {
    if (auto error = open(); !error.message.empty()) return error;
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame) return failure("out of memory");
    for (;;) {
      int const got = av_read_frame(input.format(), packet.get());
      if (got < 0) break;  // the end, or damage past what decoded
      if (packet->stream_index == stream) {
        if (int const sent = avcodec_send_packet(codec.get(), packet.get()); sent < 0 && sent != AVERROR(EAGAIN)) {
          av_packet_unref(packet.get());
          return failure(describe(sent));
        }
        if (auto error = drain(frame.get()); !error.message.empty()) return error;
      }
      av_packet_unref(packet.get());
    }
    // A null packet tells the codec that no more input comes, so it hands out the frames it still
    // holds back; the drain below then ends with AVERROR_EOF.
    avcodec_send_packet(codec.get(), nullptr);
    if (auto error = drain(frame.get()); !error.message.empty()) return error;
    if (!converter.flush(out.samples)) return failure("can't convert the sound");
    // Counted after the flush, which may still append samples. With 2 channels, 96000 floats are
    // 48000 frames.
    out.frames = out.samples.size() / channels;
    if (out.frames == 0) return failure("no audio in the data");
    return std::move(out);
  }

 private:
  Error open() {
    if (source.bytes.empty()) return failure("no data");
    if (int const opened = input.open({&source, &Source::read, &Source::seek}, acceptedFormats,
                                      formatHint(source.bytes));
        opened < 0)
      return failure(opened == AVERROR_INVALIDDATA ? "not a WAV, FLAC or MP3 sound" : describe(opened));
    AVFormatContext* format = input.format();
    // The headers of these formats name rate and channels; probing packets
    // for them is needed only when they don't (and costs most of a play).
    stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // The negative check comes first because stream indexes the array in the other two tests.
    if (stream < 0 || format->streams[stream]->codecpar->sample_rate <= 0 ||
        format->streams[stream]->codecpar->ch_layout.nb_channels <= 0) {
      if (int const found = avformat_find_stream_info(format, nullptr); found < 0) return failure(describe(found));
      // Probing can turn up streams the header didn't show, so the choice is made again.
      stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    if (stream < 0) return failure("no audio in the data");
    auto const* parameters = format->streams[stream]->codecpar;
    if (!acceptedCodec(parameters->codec_id)) return failure("not a WAV, FLAC or MP3 sound");
    if (!playableFormat(parameters->sample_rate, parameters->ch_layout.nb_channels))
      return failure("a rate or channel count no sound has");
    auto const* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder) return failure("no decoder for the data");
    codec.reset(avcodec_alloc_context3(decoder));
    if (!codec) return failure("out of memory");
    if (int const copied = avcodec_parameters_to_context(codec.get(), parameters); copied < 0)
      return failure(describe(copied));
    if (int const ready = avcodec_open2(codec.get(), decoder, nullptr); ready < 0) return failure(describe(ready));
    return {};
  }

  // Takes frames until the codec wants another packet or is fully drained; both count as success.
  // Emptying it after each packet leaves it room for the next one.
  Error drain(AVFrame* frame) {
    for (;;) {
      int const got = avcodec_receive_frame(codec.get(), frame);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
      if (got < 0) return failure(describe(got));
      bool const converted = converter.convert(*frame, out.samples);
      av_frame_unref(frame);
      if (!converted) return failure("can't convert the sound");
    }
  }

  // The input gets a pointer to this member, so a Decoder must not be moved once open has run.
  Source source;
  std::uint32_t channels;
  // The codec is released before the input it decodes.
  DemuxerInput input;
  std::unique_ptr<AVCodecContext, CodecDeleter> codec;
  FrameConverter converter;
  int stream = -1;
  DecodedSound out;
};

}  // namespace

Result<DecodedSound> decodeSound(std::span<unsigned char const> bytes, std::uint32_t sampleRate,
                                 std::uint32_t channels) {
  // Zero channels would also make the frame count in run divide by zero.
  if (sampleRate == 0 || channels == 0) return failure("no output format");
  return Decoder(bytes, sampleRate, channels).run();
}

}  // namespace talvoro::audio
