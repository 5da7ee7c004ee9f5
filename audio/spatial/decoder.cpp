// The Ogg Opus backend on opusfile and the FFmpeg backend behind one decoder,
// each followed by a converter to the engine's rate.
#include "audio/spatial/decoder.h"

#include <opusfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace talvoro::spatial {

namespace {

class MemoryBytes : public ByteSource {
 public:
  MemoryBytes(void const* bytes, std::size_t size)
      : data(static_cast<unsigned char const*>(bytes), static_cast<unsigned char const*>(bytes) + size) {}
  long read(unsigned char* dst, std::size_t n) override {
    std::size_t const left = data.size() - pos;
    n = std::min(n, left);
    std::memcpy(dst, data.data() + pos, n);
    pos += n;
    return static_cast<long>(n);
  }
  bool seek(std::int64_t offset, int whence) override {
    std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(pos)
                                                                   : static_cast<std::int64_t>(data.size());
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return false;
    std::int64_t const target = base + offset;
    if (target < 0 || target > static_cast<std::int64_t>(data.size())) return false;
    pos = static_cast<std::size_t>(target);
    return true;
  }
  std::int64_t tell() override { return static_cast<std::int64_t>(pos); }
  std::int64_t size() override { return static_cast<std::int64_t>(data.size()); }

 private:
  std::vector<unsigned char> data;
  std::size_t pos = 0;
};

class FileBytes : public ByteSource {
 public:
  explicit FileBytes(std::FILE* f) : file(f) {}
  ~FileBytes() override { std::fclose(file); }
  long read(unsigned char* dst, std::size_t n) override {
    std::size_t const got = std::fread(dst, 1, n, file);
    if (got == 0 && std::ferror(file)) return -1;
    return static_cast<long>(got);
  }
  bool seek(std::int64_t offset, int whence) override { return fseeko(file, offset, whence) == 0; }
  std::int64_t tell() override { return ftello(file); }
  std::int64_t size() override {
    off_t const here = ftello(file);
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    off_t const end = ftello(file);
    fseeko(file, here, SEEK_SET);
    return end;
  }

 private:
  std::FILE* file;
};

// Converts native-rate interleaved float to the engine's rate.
class RateConverter {
 public:
  ~RateConverter() { swr_free(&swr); }
  bool init(std::uint32_t channels, std::uint32_t from, std::uint32_t to, AVSampleFormat inFormat) {
    chans = channels;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, static_cast<int>(channels));
    int const r = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, static_cast<int>(to), &layout, inFormat,
                                      static_cast<int>(from), 0, nullptr);
    av_channel_layout_uninit(&layout);
    return r >= 0 && swr_init(swr) >= 0;
  }
  // Converts and appends to `out`.
  void convert(std::uint8_t const* const* in, int frames, std::vector<float>& out) {
    int const room = swr_get_out_samples(swr, frames);
    if (room <= 0) return;
    std::size_t const old = out.size();
    out.resize(old + static_cast<std::size_t>(room) * chans);
    auto* dst = reinterpret_cast<std::uint8_t*>(out.data() + old);
    int const got = swr_convert(swr, &dst, room, const_cast<std::uint8_t const**>(in), frames);
    out.resize(old + static_cast<std::size_t>(std::max(got, 0)) * chans);
  }
  void flush(std::vector<float>& out) { convert(nullptr, 0, out); }
  void reset() { swr_init(swr); }

 private:
  SwrContext* swr = nullptr;
  std::uint32_t chans = 0;
};

// Shared by both backends: native chunks go through the converter into a
// pending vector that read() drains.
class ConvertingDecoder : public Decoder {
 public:
  std::uint32_t channels() const override { return chans; }
  std::uint32_t read(float* out, std::uint32_t frames) override {
    while (pending.size() - pendingPos < static_cast<std::size_t>(frames) * chans && !finished) {
      if (pendingPos > 0) {
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(pendingPos));
        pendingPos = 0;
      }
      if (!decodeMore()) {
        converter.flush(pending);
        finished = true;
      }
    }
    std::size_t const have = (pending.size() - pendingPos) / chans;
    auto const n = static_cast<std::uint32_t>(std::min<std::size_t>(have, frames));
    std::memcpy(out, pending.data() + pendingPos, sizeof(float) * n * chans);
    pendingPos += static_cast<std::size_t>(n) * chans;
    return n;
  }
  bool rewind() override {
    if (!seekStart()) return false;
    pending.clear();
    pendingPos = 0;
    finished = false;
    converter.reset();
    return true;
  }

 protected:
  virtual bool decodeMore() = 0;  // false at the end
  virtual bool seekStart() = 0;
  std::uint32_t chans = 1;
  RateConverter converter;
  std::vector<float> pending;
  std::size_t pendingPos = 0;
  bool finished = false;
};

// ---- Ogg Opus on opusfile

int opusRead(void* user, unsigned char* ptr, int nbytes) {
  long const got = static_cast<ByteSource*>(user)->read(ptr, static_cast<std::size_t>(std::max(nbytes, 0)));
  return got < 0 ? -1 : static_cast<int>(got);
}
int opusSeek(void* user, opus_int64 offset, int whence) {
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  return static_cast<ByteSource*>(user)->seek(offset, whence) ? 0 : -1;
}
opus_int64 opusTell(void* user) {
  return static_cast<ByteSource*>(user)->tell();
}

class OpusDecoder : public ConvertingDecoder {
 public:
  ~OpusDecoder() override {
    if (file != nullptr) op_free(file);
  }
  static std::unique_ptr<Decoder> open(std::unique_ptr<ByteSource>& source, std::uint32_t rate) {
    OpusFileCallbacks const callbacks{opusRead, opusSeek, opusTell, nullptr};
    int err = 0;
    OggOpusFile* f = op_open_callbacks(source.get(), &callbacks, nullptr, 0, &err);
    if (f == nullptr) {
      source->seek(0, SEEK_SET);  // refused: the next backend starts from the top
      return nullptr;
    }
    auto d = std::unique_ptr<OpusDecoder>(new OpusDecoder);
    d->file = f;
    d->bytes = std::move(source);
    d->chans = static_cast<std::uint32_t>(std::max(1, op_channel_count(f, -1)));
    if (!d->converter.init(d->chans, 48000, rate, AV_SAMPLE_FMT_FLT)) return nullptr;
    return d;
  }
  char const* backend() const override { return "opus"; }

 protected:
  bool decodeMore() override {
    float chunk[5760 * 2];
    int const perCall = static_cast<int>(sizeof(chunk) / sizeof(float));
    // op_read_float interleaves up to two channels here; more are downmixed by
    // reading in stereo.
    int const got = chans <= 2 ? op_read_float(file, chunk, perCall, nullptr)
                               : op_read_float_stereo(file, chunk, perCall);
    if (got <= 0) return false;
    auto const* in = reinterpret_cast<std::uint8_t const*>(chunk);
    converter.convert(&in, got, pending);
    return true;
  }
  bool seekStart() override { return op_pcm_seek(file, 0) == 0; }

 private:
  OpusDecoder() = default;
  OggOpusFile* file = nullptr;
  std::unique_ptr<ByteSource> bytes;
};

// ---- FFmpeg

int avRead(void* opaque, std::uint8_t* buf, int size) {
  long const got = static_cast<ByteSource*>(opaque)->read(buf, static_cast<std::size_t>(std::max(size, 0)));
  if (got < 0) return AVERROR(EIO);
  if (got == 0) return AVERROR_EOF;
  return static_cast<int>(got);
}

std::int64_t avSeek(void* opaque, std::int64_t offset, int whence) {
  auto* src = static_cast<ByteSource*>(opaque);
  if ((whence & AVSEEK_SIZE) != 0) return src->size();
  whence &= ~AVSEEK_FORCE;
  if (!src->seek(offset, whence)) return -1;
  return src->tell();
}

// Formats read from a byte source never open further inputs.
int refuseOpen(AVFormatContext*, AVIOContext**, char const*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

constexpr char kFormats[] = "wav,flac,mp3,ogg,mov,mp4,m4a,matroska,webm,aac,aiff,caf";

class FfmpegDecoder : public ConvertingDecoder {
 public:
  ~FfmpegDecoder() override {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
  static std::unique_ptr<Decoder> open(std::unique_ptr<ByteSource> source, std::uint32_t rate) {
    auto d = std::unique_ptr<FfmpegDecoder>(new FfmpegDecoder);
    d->bytes = std::move(source);
    constexpr int kBuffer = 65536;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    if (buffer == nullptr) return nullptr;
    d->io = avio_alloc_context(buffer, kBuffer, 0, d->bytes.get(), avRead, nullptr, avSeek);
    if (d->io == nullptr) {
      av_free(buffer);
      return nullptr;
    }
    d->format = avformat_alloc_context();
    if (d->format == nullptr) return nullptr;
    d->format->pb = d->io;
    d->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    d->format->io_open = refuseOpen;
    d->format->format_whitelist = av_strdup(kFormats);
    d->format->protocol_whitelist = av_strdup("none");
    if (avformat_open_input(&d->format, nullptr, nullptr, nullptr) < 0) {
      d->format = nullptr;  // freed by the failed open
      return nullptr;
    }
    if (avformat_find_stream_info(d->format, nullptr) < 0) return nullptr;
    AVCodec const* decoder = nullptr;
    d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (d->stream < 0 || decoder == nullptr) return nullptr;
    d->codec = avcodec_alloc_context3(decoder);
    if (d->codec == nullptr) return nullptr;
    if (avcodec_parameters_to_context(d->codec, d->format->streams[d->stream]->codecpar) < 0) return nullptr;
    if (avcodec_open2(d->codec, decoder, nullptr) < 0) return nullptr;
    int const channels = d->codec->ch_layout.nb_channels;
    if (channels < 1 || d->codec->sample_rate <= 0) return nullptr;
    d->chans = static_cast<std::uint32_t>(channels);
    d->frame = av_frame_alloc();
    d->packet = av_packet_alloc();
    if (d->frame == nullptr || d->packet == nullptr) return nullptr;
    d->rate = rate;
    if (!d->converter.init(d->chans, static_cast<std::uint32_t>(d->codec->sample_rate), rate, d->codec->sample_fmt))
      return nullptr;
    return d;
  }
  char const* backend() const override { return "ffmpeg"; }

 protected:
  bool decodeMore() override {
    for (;;) {
      int r = avcodec_receive_frame(codec, frame);
      if (r == 0) {
        converter.convert(const_cast<std::uint8_t const* const*>(frame->extended_data), frame->nb_samples, pending);
        av_frame_unref(frame);
        return true;
      }
      if (r == AVERROR_EOF) return false;
      if (r != AVERROR(EAGAIN)) return false;
      if (drained) return false;
      r = av_read_frame(format, packet);
      if (r < 0) {
        avcodec_send_packet(codec, nullptr);
        drained = true;
        continue;
      }
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
  }
  bool seekStart() override {
    if (av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codec);
    drained = false;
    return true;
  }

 private:
  FfmpegDecoder() = default;
  std::unique_ptr<ByteSource> bytes;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  std::uint32_t rate = 0;
  bool drained = false;
};

}  // namespace

std::unique_ptr<ByteSource> memoryBytes(void const* bytes, std::size_t size) {
  return std::make_unique<MemoryBytes>(bytes, size);
}

std::unique_ptr<ByteSource> fileBytes(std::string const& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return nullptr;
  return std::make_unique<FileBytes>(f);
}

std::unique_ptr<Decoder> openDecoder(std::unique_ptr<ByteSource> source, std::uint32_t rate) {
  if (!source || rate == 0) return nullptr;
  if (auto opus = OpusDecoder::open(source, rate)) return opus;
  if (!source) return nullptr;
  av_log_set_level(AV_LOG_QUIET);
  return FfmpegDecoder::open(std::move(source), rate);
}

}  // namespace talvoro::spatial
