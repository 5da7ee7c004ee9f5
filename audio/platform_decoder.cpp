// The platform decoder: FFmpeg over our own byte reading (a local file or
// HTTP ranges). FFmpeg opens nothing itself: its input comes only through
// our byte callbacks below, nested opens are refused, and only audio demuxers
// are allowed, so a playlist served as audio cannot reach other files or hosts.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include <spdlog/spdlog.h>

#include "audio/ffmpeg_input.h"
#include "audio/range_reader.h"
#include "audio/stream_decoder.h"

namespace talvoro::audio {
namespace {

// Given to DemuxerInput as its format whitelist, so a demuxer not named here is refused even when
// the content or the hint matches it.
constexpr char const* audioDemuxers = "wav,w64,flac,mp3,mov,aac,ogg,matroska,webm,caf,aiff,au";

// Bytes come in through readPacket and seekPacket, are split into packets by the demuxer, decoded
// by the codec, turned into interleaved float by the converter and kept in pending until read
// copies them out. open already decodes the first frame, so rate and chans are known before the
// first read. The callbacks hold a bare pointer to this object, so it must stay in place while
// input is open.
class PlatformDecoder final : public StreamDecoder {
 public:
  explicit PlatformDecoder(NetworkOptions network) : network(std::move(network)) {}
  ~PlatformDecoder() override { close(); }

  bool open(std::string const& source, std::string& error) override;
  std::size_t read(float* out, std::size_t frames) override;
  bool seek(double seconds) override;
  double duration() const override { return length; }
  std::uint32_t sampleRate() const override { return rate; }
  std::uint32_t channels() const override { return chans; }
  bool failed() const override { return failure; }

 private:
  // Returns false so that a caller can return its result directly. It closes everything, so
  // format, codec, packet and frame are null afterwards; the status goes only to the log.
  bool fail(std::string& error, char const* text, int status) {
    spdlog::warn("audio: {} ({})", text, status);
    error = text;
    failure = true;
    close();
    return false;
  }
  void close();
  int openInput(AVInputFormat const* hint);
  bool openCodec(std::string& error);
  bool decodeMore();
  bool take();

  static int readPacket(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t seekPacket(void* opaque, std::int64_t offset, int whence);

  NetworkOptions network;
  std::unique_ptr<RangeReader> reader;
  FILE* file = nullptr;
  std::int64_t fileSize = 0;
  // The offset of the next byte to read, for both kinds of source. seekPacket only changes this
  // number; readPacket does the actual positioning.
  std::int64_t position = 0;
  // Set by readPacket on a real read error, so that open and decodeMore can tell a broken source
  // from unsuitable data or a plain end.
  bool sourceFailed = false;

  DemuxerInput input;
  AVFormatContext* format = nullptr;  // the input's
  AVCodecContext* codec = nullptr;
  FrameConverter converter;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int streamIndex = -1;
  bool inputEnded = false;
  bool flushed = false;  // the converter's tail is out
  std::int64_t skipUntil = -1;  // after a seek: drop frames before this one

  std::vector<float> pending;
  std::size_t pendingAt = 0;  // frames of `pending` already handed out

  // Those of the first decoded frame; every later frame is converted to them.
  std::uint32_t rate = 0;
  // 0 until take accepts the first frame, which is how take and decodeMore know that no output
  // format is set yet.
  std::uint32_t chans = 0;
  double length = 0;
  bool failure = false;
};

// FFmpeg's read callback: it returns the bytes read and moves position on by that many, so a short
// read is simply continued by the next call.
int PlatformDecoder::readPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* self = static_cast<PlatformDecoder*>(opaque);
  std::int64_t got = 0;
  if (self->reader) {
    got = self->reader->readAt(self->position, reinterpret_cast<char*>(buffer), size);
  } else if (self->file) {
    // Done before every read because seekPacket leaves the C stream where it was.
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
  // FFmpeg wants its own end code here; 0 is not a valid way to say that the data has ended.
  if (got == 0) return AVERROR_EOF;
  self->position += got;
  return static_cast<int>(got);
}

std::int64_t PlatformDecoder::seekPacket(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<PlatformDecoder*>(opaque);
  std::int64_t const size = self->reader ? self->reader->size() : self->fileSize;
  // FFmpeg may add this flag to whence. Left in, it would match none of the cases below and the
  // seek would be refused.
  whence &= ~AVSEEK_FORCE;
  std::int64_t target = 0;
  switch (whence) {
    // This asks for the size without moving. An unknown size is answered with an error, so that
    // FFmpeg does not take 0 for the length.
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
  // A second attempt with another demuxer has to start at the first byte again, wherever the
  // failed one stopped reading.
  position = 0;
  int const status = input.open({this, &PlatformDecoder::readPacket, &PlatformDecoder::seekPacket}, audioDemuxers,
                                hint, RangeReader::blockSize);
  // Borrowed from input, which frees it. It is null after a failed open.
  format = input.format();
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
    // The first block is fetched before FFmpeg is involved, so that an unreachable source is
    // reported as one that couldn't be opened, not as an unsupported format.
    if (!reader->block(0)) {
      error = "Couldn't open the audio";
      failure = true;
      return false;
    }
  } else {
    file = std::fopen(path.c_str(), "rb");
    struct stat info {};
    // On some systems fopen succeeds on a directory and only reading fails, hence the explicit
    // check.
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

  if (!openCodec(error)) return false;
  AVStream* stream = format->streams[streamIndex];
  // The container's duration counts in AV_TIME_BASE units, so 2,500,000 is 2.5 seconds. The
  // stream's own duration counts in its time base: 441,000 at 1/44100 is 10 seconds. With neither
  // known, length stays 0.
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    length = static_cast<double>(format->duration) / AV_TIME_BASE;
  } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    length = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  }
  // Ignore stream types we do not play so the demuxer skips their packets.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != streamIndex) format->streams[i]->discard = AVDISCARD_ALL;
  }
  // The first frame sets the rate and channels heard (a header may claim
  // others); a source that decodes to nothing does not open.
  if (!decodeMore()) {
    // The source is checked first because decodeMore sets failure for a read error too, and that
    // would otherwise be reported as an unsupported format.
    if (sourceFailed) return fail(error, "Couldn't open the audio", AVERROR(EIO));
    if (failure) return fail(error, "This audio format isn't supported", AVERROR_INVALIDDATA);
    return fail(error, "The file has no audio", AVERROR_INVALIDDATA);
  }
  return true;
}

// Finds the audio stream and opens its decoder, once the header's rate and
// channel count are ones a sound can have.
bool PlatformDecoder::openCodec(std::string& error) {
  AVCodec const* decoderDef = nullptr;
  streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoderDef, 0);
  // Probing the stream info reads and may decode packets, so it is done only when the header gives
  // no audio stream or leaves out its rate or channel count.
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
  auto const* params = stream->codecpar;
  if (params->sample_rate <= 0) return fail(error, "The file has no audio", AVERROR_INVALIDDATA);
  // A header with no channel count is let through as if it were mono; the real count is checked
  // when take sees the first frame.
  if (!playableFormat(params->sample_rate, std::max(1, params->ch_layout.nb_channels))) {
    return fail(error, "This audio format isn't supported", AVERROR_INVALIDDATA);
  }

  codec = avcodec_alloc_context3(decoderDef);
  if (!codec) return fail(error, "Couldn't open the audio", AVERROR(ENOMEM));
  int status = avcodec_parameters_to_context(codec, params);
  if (status >= 0) {
    // Tells the decoder the unit of the packets' timestamps, which it needs when it has to adjust
    // them.
    codec->pkt_timebase = stream->time_base;
    status = avcodec_open2(codec, decoderDef, nullptr);
  }
  if (status < 0) return fail(error, "This audio format isn't supported", status);
  packet = av_packet_alloc();
  frame = av_frame_alloc();
  if (!packet || !frame) return fail(error, "Couldn't open the audio", AVERROR(ENOMEM));
  return true;
}

// May run on a half-opened decoder and more than once, as after fail and again from the
// destructor: the FFmpeg calls accept null and reset the pointers they free. Clearing format also
// makes read and seek refuse from then on.
void PlatformDecoder::close() {
  av_packet_free(&packet);
  av_frame_free(&frame);
  converter.setOutput(0, 0);
  avcodec_free_context(&codec);
  input.close();
  format = nullptr;
  if (file) {
    std::fclose(file);
    file = nullptr;
  }
}

// Appends the decoded frame, as interleaved float at the first frame's rate
// and channel count, to `pending`.
bool PlatformDecoder::take() {
  if (chans == 0) {
    if (!playableFormat(frame->sample_rate, frame->ch_layout.nb_channels)) return false;
    rate = static_cast<std::uint32_t>(frame->sample_rate);
    chans = static_cast<std::uint32_t>(frame->ch_layout.nb_channels);
    converter.setOutput(rate, chans);
  }
  // Frames already waiting in pending. The trimming below must leave them alone and cut only what
  // this call adds.
  std::size_t const kept = pending.size() / chans;
  if (!converter.convert(*frame, pending)) return false;
  auto const got = static_cast<std::int64_t>(pending.size() / chans - kept);
  // A seek lands at or before the target, so the frames in between are cut here. With skipUntil at
  // 480,000 and a 1024-frame block starting at 479,520, 480 frames go and 544 stay. A block that
  // lies wholly before the target is dropped and the skipping goes on; one that starts after it
  // loses nothing.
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
      // Without a timestamp the frame can't be placed, so playback starts with it rather than
      // dropping sound without end.
      skipUntil = -1;
    }
  }
  return true;
}

// Decodes until some frames are pending; false at the end or on failure.
bool PlatformDecoder::decodeMore() {
  // The codec is emptied before it is fed: a new packet is read only when it answers EAGAIN. One
  // packet may give several frames or none, so the loop goes round until something is pending.
  for (;;) {
    int status = avcodec_receive_frame(codec, frame);
    if (status == 0) {
      bool const ok = take();
      if (!ok) {
        spdlog::warn("audio: a decoded frame can't be played ({} Hz, {} channels, format {})", frame->sample_rate,
                     frame->ch_layout.nb_channels, frame->format);
        av_frame_unref(frame);
        failure = true;
        return false;
      }
      av_frame_unref(frame);
      // A frame may add nothing, when the resampler holds it back or the seek trimming removes it,
      // and then decoding goes on.
      if (pending.size() > pendingAt * chans) return true;
      continue;
    }
    if (status == AVERROR_EOF) {
      // What the resampler still holds ends the stream.
      if (flushed || chans == 0) return false;
      flushed = true;
      if (!converter.flush(pending)) {
        failure = true;
        return false;
      }
      return pending.size() > pendingAt * chans;
    }
    if (status != AVERROR(EAGAIN)) continue;  // a damaged frame: skip it
    if (inputEnded) return false;
    status = av_read_frame(format, packet);
    if (status < 0) {
      // Some demuxers report a cut-off file as an error other than the end. If the bytes have run
      // out it still counts as the end, and the frames the codec holds are played. A failed source
      // does not.
      if (sourceFailed || (status != AVERROR_EOF && !avio_feof(format->pb))) {
        spdlog::warn("audio: decoder read failed {}", status);
        failure = true;
        return false;
      }
      inputEnded = true;
      // A null packet starts draining: the codec gives out its delayed frames and then answers
      // AVERROR_EOF.
      avcodec_send_packet(codec, nullptr);
      continue;
    }
    if (packet->stream_index == streamIndex) avcodec_send_packet(codec, packet);
    // Sending does not take over the packet, so it is released here, as are packets of other
    // streams.
    av_packet_unref(packet);
  }
}

// Counts in frames, not samples. Fewer than asked means the end or a failure, which failed tells
// apart.
std::size_t PlatformDecoder::read(float* out, std::size_t frames) {
  if (!format || !codec || frames == 0 || failure) return 0;
  std::size_t done = 0;
  while (done < frames) {
    // 2048 stereo floats are 1024 frames; with pendingAt at 1000, 24 are left. A request for 512
    // copies those, decodes more and needs another 488.
    std::size_t const have = pending.size() / chans - pendingAt;
    if (have > 0) {
      std::size_t const n = std::min(have, frames - done);
      std::memcpy(out + done * chans, pending.data() + pendingAt * chans, n * chans * sizeof(float));
      pendingAt += n;
      done += n;
      continue;
    }
    // Both are reset before decoding, because decodeMore compares the two to see whether it has
    // produced anything.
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
  // In the stream's own units: 12.5 seconds with a time base of 1/1000 is 12,500.
  auto const ts = static_cast<std::int64_t>(target / av_q2d(stream->time_base));
  // A refused seek returns before the codec, converter or pending frames are touched.
  if (av_seek_frame(format, streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
  // Everything decoded from the old place is dropped: frames inside the codec, the resampler's
  // remainder and pending. Flushing also ends the codec's draining, and with inputEnded and
  // flushed cleared, a seek back after the end plays again.
  avcodec_flush_buffers(codec);
  converter.reset();
  pending.clear();
  pendingAt = 0;
  inputEnded = false;
  flushed = false;
  // In output frames, the unit take compares in.
  skipUntil = static_cast<std::int64_t>(target * rate);
  return true;
}

}  // namespace

std::unique_ptr<StreamDecoder> makePlatformDecoder(NetworkOptions const& network) {
  return std::make_unique<PlatformDecoder>(network);
}

}  // namespace talvoro::audio
