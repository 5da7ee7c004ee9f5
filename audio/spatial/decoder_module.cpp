// The Ogg Opus backend on opusfile and the FFmpeg backend behind one decoder,
// each followed by a converter to the engine's rate: the module's one entry.
#include "audio/spatial/decoder.h"
#include "audio/spatial/decoder_module.h"

#include <opusfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "audio/ffmpeg_input.h"

namespace talvoro::spatial {

namespace {

using audio::FrameConverter;

// Shared by both backends: native chunks go through the converter into a
// pending vector that read() drains.
class ConvertingDecoder : public Decoder {
 public:
  std::uint32_t channels() const override { return chans; }
  bool failed() const override { return failure; }
  // Decodes until `frames` whole frames are pending or the stream is finished, then copies out
  // what there is. With 75 frames left and 100 asked for, it returns 75, and the next call returns
  // 0. Samples decoded before a failure are still delivered.
  std::uint32_t read(float* out, std::uint32_t frames) override {
    while (pending.size() - pendingPos < static_cast<std::size_t>(frames) * chans && !finished) {
      if (pendingPos > 0) {
        // Drops the samples already handed out before more are appended, so the vector does not
        // grow with the length of the sound.
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(pendingPos));
        pendingPos = 0;
      }
      if (!decodeMore()) {
        // At a normal end the converter may still hold samples; the flush moves them into pending.
        // After a decoding failure it is skipped.
        if (!failure && !converter.flush(pending)) failure = true;
        finished = true;
      }
    }
    // pending counts floats, so dividing by the channel count gives frames: 300 floats in stereo
    // are 150 frames.
    std::size_t const have = (pending.size() - pendingPos) / chans;
    auto const n = static_cast<std::uint32_t>(std::min<std::size_t>(have, frames));
    std::memcpy(out, pending.data() + pendingPos, sizeof(float) * n * chans);
    pendingPos += static_cast<std::size_t>(n) * chans;
    return n;
  }
  // The seek comes first: if it fails, the pending samples and flags stay as they were. After it,
  // samples and converter state from the old position must go, or they would sound before the
  // first frame.
  bool rewind() override {
    if (!seekStart()) return false;
    pending.clear();
    pendingPos = 0;
    finished = false;
    failure = false;
    converter.reset();
    return true;
  }

 protected:
  virtual bool decodeMore() = 0;  // false at the end, or with `failure` set
  virtual bool seekStart() = 0;
  std::uint32_t chans = 1;
  FrameConverter converter;
  std::vector<float> pending;
  std::size_t pendingPos = 0;
  bool finished = false;
  bool failure = false;
};

// ---- Ogg Opus on opusfile

int opusRead(void* user, unsigned char* ptr, int nbytes) {
  long const got = static_cast<ByteSource*>(user)->read(ptr, static_cast<std::size_t>(std::max(nbytes, 0)));
  return got < 0 ? -1 : static_cast<int>(got);
}
int opusSeek(void* user, opus_int64 offset, int whence) {
  // Only the three stdio origins reach the source; opusfile takes any nonzero result as a failed
  // seek.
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
  // Takes the source by reference and moves from it only on success, so after a refusal the caller
  // still owns it and can offer it to the next backend.
  static std::unique_ptr<Decoder> open(std::unique_ptr<ByteSource>& source, std::uint32_t rate) {
    // The close callback is null because the decoder owns the source through `bytes`, and opusfile
    // must not release it.
    OpusFileCallbacks const callbacks{opusRead, opusSeek, opusTell, nullptr};
    int err = 0;
    OggOpusFile* f = op_open_callbacks(source.get(), &callbacks, nullptr, 0, &err);
    if (f == nullptr) {
      source->seek(0, SEEK_SET);  // refused: the next backend starts from the top
      return nullptr;
    }
    auto d = std::unique_ptr<OpusDecoder>(new OpusDecoder);
    d->file = f;
    // opusfile keeps the raw pointer given at opening. Moving the unique_ptr leaves the object at
    // the same address, and the destructor calls op_free before this member is destroyed.
    d->bytes = std::move(source);
    // Mono stays mono; anything wider is read as stereo.
    d->chans = op_channel_count(f, -1) == 1 ? 1 : 2;
    d->converter.setOutput(rate, d->chans);
    return d;
  }
  char const* backend() const override { return "opus"; }

 protected:
  bool decodeMore() override {
    float chunk[5760 * 2];
    // opusfile expects the buffer's capacity in floats across all channels, not in frames: 11520
    // here, which is at most 5760 stereo frames.
    int const perCall = static_cast<int>(sizeof(chunk) / sizeof(float));
    for (;;) {
      // A chained stream's links may differ in channels: a stereo read takes
      // any of them; a mono one gives each link's own channels to the converter.
      int link = -1;
      int const got = chans == 2 ? op_read_float_stereo(file, chunk, perCall)
                                 : op_read_float(file, chunk, perCall, &link);
      // A hole is a gap in the stream, not its end, so decoding goes on with the data after it.
      if (got == OP_HOLE) continue;
      if (got == 0) return false;
      int const linkChannels = chans == 2 ? 2 : op_channel_count(file, link);
      // opusfile decodes at 48 kHz whatever the rate of the original recording, hence the fixed
      // input rate. `got` counts samples per channel.
      if (got < 0 || !converter.convert(chunk, got, linkChannels, 48000, pending)) {
        failure = true;
        return false;
      }
      return true;
    }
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
  // FFmpeg wants the end of input as AVERROR_EOF; a plain 0 is not its end marker.
  if (got == 0) return AVERROR_EOF;
  return static_cast<int>(got);
}

std::int64_t avSeek(void* opaque, std::int64_t offset, int whence) {
  auto* src = static_cast<ByteSource*>(opaque);
  // AVSEEK_SIZE is a question about the total size, so it is answered without moving the position.
  if ((whence & AVSEEK_SIZE) != 0) return src->size();
  // The force flag may be combined with the origin; the sources compare whence for equality and
  // would refuse it with the flag set.
  whence &= ~AVSEEK_FORCE;
  if (!src->seek(offset, whence)) return -1;
  return src->tell();
}

constexpr char kFormats[] = "wav,flac,mp3,ogg,mov,mp4,m4a,matroska,webm,aac,aiff,caf";

class FfmpegDecoder : public ConvertingDecoder {
 public:
  // Runs before the members are destroyed, so the codec goes first, then the input, then the
  // bytes. The FFmpeg free functions accept null pointers, which lets open() give up at any stage.
  ~FfmpegDecoder() override {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
  }
  static std::unique_ptr<Decoder> open(std::unique_ptr<ByteSource> source, std::uint32_t rate) {
    auto d = std::unique_ptr<FfmpegDecoder>(new FfmpegDecoder);
    d->bytes = std::move(source);
    if (d->input.open({d->bytes.get(), avRead, avSeek}, kFormats, nullptr) < 0) return nullptr;
    AVFormatContext* format = d->input.format();
    if (avformat_find_stream_info(format, nullptr) < 0) return nullptr;
    AVCodec const* decoder = nullptr;
    // Picks one audio stream; decodeMore() drops the packets of the others, such as cover art or
    // video.
    d->stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (d->stream < 0 || decoder == nullptr) return nullptr;
    auto const* params = format->streams[d->stream]->codecpar;
    // A header may leave the channel count at 0, so it is checked here as at least 1; take()
    // checks the count of the decoded frame.
    if (!audio::playableFormat(params->sample_rate, std::max(1, params->ch_layout.nb_channels))) return nullptr;
    d->codec = avcodec_alloc_context3(decoder);
    if (d->codec == nullptr) return nullptr;
    if (avcodec_parameters_to_context(d->codec, params) < 0) return nullptr;
    if (avcodec_open2(d->codec, decoder, nullptr) < 0) return nullptr;
    d->frame = av_frame_alloc();
    d->packet = av_packet_alloc();
    if (d->frame == nullptr || d->packet == nullptr) return nullptr;
    d->rate = rate;
    // The first frame's channels are the decoder's (a header may claim
    // others); bytes that decode to nothing are refused.
    d->chans = 0;
    // The samples of this first frame stay in pending, so the first read() returns them and
    // nothing is lost by the check.
    if (!d->decodeMore()) return nullptr;
    return d;
  }
  char const* backend() const override { return "ffmpeg"; }

 protected:
  // Asks the codec for a frame first and feeds it a packet only when it answers EAGAIN, since one
  // packet may give several frames or none. Returns after one converted frame.
  bool decodeMore() override {
    for (;;) {
      int r = avcodec_receive_frame(codec, frame);
      if (r == 0) {
        bool const ok = take();
        av_frame_unref(frame);
        if (!ok) failure = true;
        return ok;
      }
      if (r == AVERROR_EOF) return false;
      if (r != AVERROR(EAGAIN)) return false;
      // Once drained, the codec has been told that no input follows, so another request for input
      // ends the stream instead of reading again.
      if (drained) return false;
      r = av_read_frame(input.format(), packet);
      if (r < 0) {
        // A null packet starts draining: frames the codec still holds back come out through the
        // next rounds of the loop.
        avcodec_send_packet(codec, nullptr);
        drained = true;
        continue;
      }
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      // av_read_frame hands over a reference each time, so it is released whether or not the
      // packet was for this stream.
      av_packet_unref(packet);
    }
  }
  bool seekStart() override {
    if (av_seek_frame(input.format(), stream, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // Drops frames buffered from the old position and takes the codec out of draining, without
    // which it would accept no new packets. `drained` has to be cleared along with it.
    avcodec_flush_buffers(codec);
    drained = false;
    return true;
  }

 private:
  FfmpegDecoder() = default;

  // Converts the decoded frame, which sets the channel count when it is the first.
  bool take() {
    // Zero marks the channel count as not yet known, which holds only while open() decodes the
    // first frame. From then on the output layout stays fixed, and the converter has to bring
    // later frames to it.
    if (chans == 0) {
      if (!audio::playableFormat(frame->sample_rate, frame->ch_layout.nb_channels)) return false;
      chans = static_cast<std::uint32_t>(frame->ch_layout.nb_channels);
      converter.setOutput(rate, chans);
    }
    return converter.convert(*frame, pending);
  }

  std::unique_ptr<ByteSource> bytes;  // read by the input, so released after it
  audio::DemuxerInput input;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  std::uint32_t rate = 0;
  bool drained = false;
};

std::unique_ptr<Decoder> openBackend(std::unique_ptr<ByteSource> source, std::uint32_t rate) {
  if (!source || rate == 0) return nullptr;
  // Opus goes first. When it refuses, the source is still owned here and has been asked to return
  // to its start, ready for FFmpeg.
  if (auto opus = OpusDecoder::open(source, rate)) return opus;
  if (!source) return nullptr;
  return FfmpegDecoder::open(std::move(source), rate);
}

constexpr SpatialDecoderModule kModule{&openBackend};

}  // namespace

}  // namespace talvoro::spatial

// C linkage keeps the symbol's name equal to kSpatialDecoderModuleEntry, and default visibility
// exports it for the lookup. The table is a static constant, so the pointer holds while the module
// stays loaded.
extern "C" __attribute__((visibility("default"))) talvoro::spatial::SpatialDecoderModule const*
talvoro_spatial_decoder_module() {
  return &talvoro::spatial::kModule;
}
