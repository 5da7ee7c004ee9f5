// The platform decoder: FFmpeg over our own byte reading (a local file or
// HTTP ranges). FFmpeg opens nothing itself: its input comes only through
// the custom I/O below, nested opens are refused, and only audio demuxers
// are allowed, so a playlist served as audio cannot reach other files or hosts.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include <spdlog/spdlog.h>

#include "audio/range_reader.h"
#include "audio/stream_decoder.h"

namespace talvoro::audio {
namespace {

constexpr char const* audioDemuxers = "wav,w64,flac,mp3,mov,aac,ogg,matroska,webm,caf,aiff,au";
constexpr int ioBufferSize = 65536;

int refuseOpen(AVFormatContext*, AVIOContext**, char const*, int, AVDictionary**) { return AVERROR(EPERM); }

// FFmpeg's own messages would go to stderr; failures are logged by us.
void quietFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

class PlatformDecoder final : public StreamDecoder {
 public:
  explicit PlatformDecoder(NetworkOptions network) : network(std::move(network)) { quietFfmpeg(); }
  ~PlatformDecoder() override { close(); }

  bool open(std::string const& source, std::string& error) override;
  std::size_t read(float* out, std::size_t frames) override;
  bool seek(double seconds) override;
  double duration() const override { return length; }
  std::uint32_t sampleRate() const override { return rate; }
  std::uint32_t channels() const override { return chans; }
  bool failed() const override { return failure; }

 private:
  bool fail(std::string& error, char const* text, int status) {
    spdlog::warn("audio: {} ({})", text, status);
    error = text;
    failure = true;
    close();
    return false;
  }
  void close();
  int openInput(AVInputFormat const* hint);
  bool decodeMore();
  bool convert();

  static int readPacket(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t seekPacket(void* opaque, std::int64_t offset, int whence);

  NetworkOptions network;
  std::unique_ptr<RangeReader> reader;
  FILE* file = nullptr;
  std::int64_t fileSize = 0;
  std::int64_t position = 0;
  bool sourceFailed = false;

  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int streamIndex = -1;
  bool inputEnded = false;
  std::int64_t skipUntil = -1;  // after a seek: drop frames before this one

  std::vector<float> pending;
  std::size_t pendingAt = 0;  // frames of `pending` already handed out

  std::uint32_t rate = 48000;
  std::uint32_t chans = 2;
  double length = 0;
  bool failure = false;
};

int PlatformDecoder::readPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* self = static_cast<PlatformDecoder*>(opaque);
  std::int64_t got = 0;
  if (self->reader) {
    got = self->reader->readAt(self->position, reinterpret_cast<char*>(buffer), size);
  } else if (self->file) {
    if (fseeko(self->file, self->position, SEEK_SET) != 0) {
      got = -1;
    } else {
      got = static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(size), self->file));
      if (got == 0 && std::ferror(self->file)) got = -1;
    }
  }
  if (got < 0) {
    self->sourceFailed = true;
    return AVERROR(EIO);
  }
  if (got == 0) return AVERROR_EOF;
  self->position += got;
  return static_cast<int>(got);
}

std::int64_t PlatformDecoder::seekPacket(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<PlatformDecoder*>(opaque);
  std::int64_t const size = self->reader ? self->reader->size() : self->fileSize;
  whence &= ~AVSEEK_FORCE;
  std::int64_t target = 0;
  switch (whence) {
    case AVSEEK_SIZE: return size > 0 ? size : AVERROR(ENOSYS);
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = self->position + offset; break;
    case SEEK_END: target = size + offset; break;
    default: return AVERROR(EINVAL);
  }
  if (target < 0) return AVERROR(EINVAL);
  self->position = target;
  return target;
}

int PlatformDecoder::openInput(AVInputFormat const* hint) {
  position = 0;
  auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
  if (!buffer) return AVERROR(ENOMEM);
  io = avio_alloc_context(buffer, ioBufferSize, 0, this, &PlatformDecoder::readPacket, nullptr,
                          &PlatformDecoder::seekPacket);
  if (!io) {
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  format = avformat_alloc_context();
  if (!format) return AVERROR(ENOMEM);
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->io_open = &refuseOpen;
  format->probesize = RangeReader::blockSize;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", audioDemuxers, 0);
  av_dict_set(&options, "protocol_whitelist", "none", 0);
  int const status = avformat_open_input(&format, nullptr, hint, &options);
  av_dict_free(&options);
  if (status < 0) {
    // avformat_open_input freed the format context; the custom I/O is ours.
    format = nullptr;
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
  return status;
}

bool PlatformDecoder::open(std::string const& source, std::string& error) {
  std::string path;
  bool network_ = false;
  if (source.find("://") == std::string::npos) {
    path = source;
  } else if (source.rfind("file://", 0) == 0) {
    path = source.substr(7);
  } else {
    network_ = true;
  }

  if (network_) {
    reader = std::make_unique<RangeReader>(source, network);
    if (!reader->block(0)) {
      error = "Couldn't open the audio";
      failure = true;
      return false;
    }
  } else {
    file = std::fopen(path.c_str(), "rb");
    struct stat info {};
    if (!file || fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
      return fail(error, "This audio format isn't supported", AVERROR(ENOENT));
    }
    fileSize = static_cast<std::int64_t>(info.st_size);
  }

  std::string const hintName = typeHint(network_ ? source : path);
  AVInputFormat const* hint = hintName.empty() ? nullptr : av_find_input_format(hintName.c_str());
  int status = openInput(hint);
  // The extension is only a hint: let the content speak when it was wrong.
  if (status < 0 && hint && !sourceFailed) status = openInput(nullptr);
  if (status < 0) return fail(error, "This audio format isn't supported", status);

  AVCodec const* decoderDef = nullptr;
  streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoderDef, 0);
  bool needInfo = streamIndex < 0;
  if (!needInfo) {
    auto const* params = format->streams[streamIndex]->codecpar;
    needInfo = params->sample_rate <= 0 || params->ch_layout.nb_channels <= 0;
  }
  if (needInfo) {
    avformat_find_stream_info(format, nullptr);
    streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoderDef, 0);
  }
  if (streamIndex < 0 || !decoderDef) return fail(error, "The file has no audio", streamIndex);
  AVStream* stream = format->streams[streamIndex];
  if (stream->codecpar->sample_rate <= 0) return fail(error, "The file has no audio", AVERROR_INVALIDDATA);

  codec = avcodec_alloc_context3(decoderDef);
  if (!codec) return fail(error, "Couldn't open the audio", AVERROR(ENOMEM));
  status = avcodec_parameters_to_context(codec, stream->codecpar);
  if (status >= 0) {
    codec->pkt_timebase = stream->time_base;
    status = avcodec_open2(codec, decoderDef, nullptr);
  }
  if (status < 0) return fail(error, "This audio format isn't supported", status);
  packet = av_packet_alloc();
  frame = av_frame_alloc();
  if (!packet || !frame) return fail(error, "Couldn't open the audio", AVERROR(ENOMEM));

  rate = static_cast<std::uint32_t>(stream->codecpar->sample_rate);
  chans = static_cast<std::uint32_t>(std::max(1, codec->ch_layout.nb_channels));
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    length = static_cast<double>(format->duration) / AV_TIME_BASE;
  } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    length = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  }
  // Ignore stream types we do not play so the demuxer skips their packets.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != streamIndex) format->streams[i]->discard = AVDISCARD_ALL;
  }
  return true;
}

void PlatformDecoder::close() {
  av_packet_free(&packet);
  av_frame_free(&frame);
  swr_free(&resampler);
  avcodec_free_context(&codec);
  if (format) avformat_close_input(&format);
  if (io) {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
  if (file) {
    std::fclose(file);
    file = nullptr;
  }
}

// Appends the decoded frame, as interleaved float at the source's rate and
// channel count, to `pending`.
bool PlatformDecoder::convert() {
  if (!resampler) {
    AVChannelLayout out{};
    av_channel_layout_default(&out, static_cast<int>(chans));
    AVChannelLayout in{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame->ch_layout) == 0) {
      av_channel_layout_default(&in, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels
                                                                        : static_cast<int>(chans));
    } else {
      av_channel_layout_copy(&in, &frame->ch_layout);
    }
    int const status = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_FLT, static_cast<int>(rate), &in,
                                           static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                           nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (status < 0 || swr_init(resampler) < 0) {
      swr_free(&resampler);
      return false;
    }
  }
  int const room = swr_get_out_samples(resampler, frame->nb_samples);
  if (room <= 0) return true;
  std::size_t const kept = pending.size() / chans;
  pending.resize((kept + static_cast<std::size_t>(room)) * chans);
  auto* target = reinterpret_cast<std::uint8_t*>(pending.data() + kept * chans);
  int const got = swr_convert(resampler, &target, room, const_cast<std::uint8_t const**>(frame->extended_data),
                              frame->nb_samples);
  if (got < 0) {
    pending.resize(kept * chans);
    return false;
  }
  pending.resize((kept + static_cast<std::size_t>(got)) * chans);
  if (skipUntil >= 0) {
    std::int64_t const pts = frame->best_effort_timestamp;
    if (pts != AV_NOPTS_VALUE) {
      double const seconds = static_cast<double>(pts) * av_q2d(format->streams[streamIndex]->time_base);
      auto const first = static_cast<std::int64_t>(seconds * rate);
      std::int64_t const drop = std::clamp<std::int64_t>(skipUntil - first, 0, got);
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(kept * chans),
                    pending.begin() + static_cast<std::ptrdiff_t>((kept + static_cast<std::size_t>(drop)) * chans));
      if (drop < got) skipUntil = -1;
    } else {
      skipUntil = -1;
    }
  }
  return true;
}

// Decodes until some frames are pending; false at the end or on failure.
bool PlatformDecoder::decodeMore() {
  for (;;) {
    int status = avcodec_receive_frame(codec, frame);
    if (status == 0) {
      bool const ok = convert();
      av_frame_unref(frame);
      if (!ok) {
        spdlog::warn("audio: decoder read failed {}", AVERROR(EINVAL));
        failure = true;
        return false;
      }
      if (pending.size() > pendingAt * chans) return true;
      continue;
    }
    if (status == AVERROR_EOF) return false;
    if (status != AVERROR(EAGAIN)) continue;  // a damaged frame: skip it
    if (inputEnded) return false;
    status = av_read_frame(format, packet);
    if (status < 0) {
      if (sourceFailed || (status != AVERROR_EOF && !avio_feof(format->pb))) {
        spdlog::warn("audio: decoder read failed {}", status);
        failure = true;
        return false;
      }
      inputEnded = true;
      avcodec_send_packet(codec, nullptr);
      continue;
    }
    if (packet->stream_index == streamIndex) avcodec_send_packet(codec, packet);
    av_packet_unref(packet);
  }
}

std::size_t PlatformDecoder::read(float* out, std::size_t frames) {
  if (!format || !codec || frames == 0 || failure) return 0;
  std::size_t done = 0;
  while (done < frames) {
    std::size_t const have = pending.size() / chans - pendingAt;
    if (have > 0) {
      std::size_t const n = std::min(have, frames - done);
      std::memcpy(out + done * chans, pending.data() + pendingAt * chans, n * chans * sizeof(float));
      pendingAt += n;
      done += n;
      continue;
    }
    pending.clear();
    pendingAt = 0;
    if (!decodeMore()) break;
  }
  return done;
}

bool PlatformDecoder::seek(double seconds) {
  if (!format || !codec || failure) return false;
  double const target = std::max(seconds, 0.0);
  AVStream* stream = format->streams[streamIndex];
  auto const ts = static_cast<std::int64_t>(target / av_q2d(stream->time_base));
  if (av_seek_frame(format, streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
  avcodec_flush_buffers(codec);
  if (resampler) swr_init(resampler);
  pending.clear();
  pendingAt = 0;
  inputEnded = false;
  skipUntil = static_cast<std::int64_t>(target * rate);
  return true;
}

}  // namespace

std::unique_ptr<StreamDecoder> makePlatformDecoder(NetworkOptions const& network) {
  return std::make_unique<PlatformDecoder>(network);
}

}  // namespace talvoro::audio
