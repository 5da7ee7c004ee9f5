#include "audio/ffmpeg_input.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <mutex>

namespace talvoro::audio {

namespace {

constexpr int ioBufferSize = 65536;

int refuseOpen(AVFormatContext*, AVIOContext**, char const*, int, AVDictionary**) { return AVERROR(EPERM); }

// FFmpeg's own messages would go to stderr; failures are logged by us.
void quietFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// The layout the resampler is given: the input's own, or the default one for
// its channel count when it names no order.
void effectiveLayout(AVChannelLayout const& in, AVChannelLayout& out) {
  if (in.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&in) == 0) {
    av_channel_layout_default(&out, in.nb_channels);
  } else if (av_channel_layout_copy(&out, &in) < 0) {
    av_channel_layout_default(&out, in.nb_channels);
  }
}

}  // namespace

int DemuxerInput::open(ByteCallbacks bytes, char const* formats, AVInputFormat const* hint, std::int64_t probeSize) {
  close();
  quietFfmpeg();
  auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
  if (!buffer) return AVERROR(ENOMEM);
  io = avio_alloc_context(buffer, ioBufferSize, 0, bytes.opaque, bytes.read, nullptr, bytes.seek);
  if (!io) {
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  context = avformat_alloc_context();
  if (!context) {
    close();
    return AVERROR(ENOMEM);
  }
  context->pb = io;
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  context->io_open = &refuseOpen;
  if (probeSize > 0) context->probesize = probeSize;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", formats, 0);
  av_dict_set(&options, "protocol_whitelist", "none", 0);
  int const status = avformat_open_input(&context, nullptr, hint, &options);
  av_dict_free(&options);
  if (status < 0) {
    context = nullptr;  // freed by the failed open; the custom I/O is ours
    close();
  }
  return status;
}

void DemuxerInput::close() {
  if (context) avformat_close_input(&context);
  if (io) {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
}

FrameConverter::~FrameConverter() { release(); }

void FrameConverter::release() {
  swr_free(&resampler);
  av_channel_layout_uninit(&inLayout);
  inFormat = AV_SAMPLE_FMT_NONE;
  inRate = 0;
  madeChannels = 0;
}

void FrameConverter::setOutput(std::uint32_t rate, std::uint32_t channels) {
  release();
  outRate = rate;
  outChannels = channels;
}

void FrameConverter::reset() { release(); }

bool FrameConverter::convert(AVFrame const& frame, std::vector<float>& out) {
  auto const format = static_cast<AVSampleFormat>(frame.format);
  int const channels = frame.ch_layout.nb_channels;
  if (format <= AV_SAMPLE_FMT_NONE || format >= AV_SAMPLE_FMT_NB || channels < 1 || frame.nb_samples < 0 ||
      !frame.extended_data)
    return false;
  // Every plane the format and channel count name must be there, as long as
  // the frame says.
  bool const planar = av_sample_fmt_is_planar(format) != 0;
  int const planes = planar ? channels : 1;
  std::int64_t const needed =
      static_cast<std::int64_t>(frame.nb_samples) * av_get_bytes_per_sample(format) * (planar ? 1 : channels);
  if (frame.linesize[0] < needed) return false;
  for (int i = 0; i < planes; ++i) {
    if (!frame.extended_data[i]) return false;
  }
  return convert(Input{frame.extended_data, frame.nb_samples, &frame.ch_layout, format, frame.sample_rate}, out);
}

bool FrameConverter::convert(float const* samples, int frames, int channels, int rate, std::vector<float>& out) {
  if (!samples || frames < 0 || channels < 1) return false;
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  auto const* data = reinterpret_cast<std::uint8_t const*>(samples);
  return convert(Input{&data, frames, &layout, AV_SAMPLE_FMT_FLT, rate}, out);
}

bool FrameConverter::convert(Input const& input, std::vector<float>& out) {
  if (outChannels == 0 || !playableFormat(input.rate, input.layout->nb_channels)) return false;
  AVChannelLayout layout{};
  effectiveLayout(*input.layout, layout);
  bool const same = resampler && input.format == inFormat && input.rate == inRate &&
                    av_channel_layout_compare(&layout, &inLayout) == 0;
  av_channel_layout_uninit(&layout);
  if (!same) {
    // What the old set-up still holds belongs before this frame.
    if (resampler && !flush(out)) return false;
    if (!configure(input)) return false;
  }
  return run(input.planes, input.frames, out);
}

bool FrameConverter::configure(Input const& input) {
  release();
  effectiveLayout(*input.layout, inLayout);
  inFormat = input.format;
  inRate = input.rate;
  // A mono input is resampled as mono and then copied to every channel,
  // rather than panned down as the resampler's own mixing would.
  madeChannels = inLayout.nb_channels == 1 || outChannels == 1 ? 1 : outChannels;
  AVChannelLayout outLayout{};
  av_channel_layout_default(&outLayout, static_cast<int>(madeChannels));
  int const made = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_FLT, static_cast<int>(outRate),
                                       &inLayout, inFormat, inRate, 0, nullptr);
  av_channel_layout_uninit(&outLayout);
  // Folded into one channel, the input's channels are averaged: equal ones
  // keep their level and none clips.
  bool matrixSet = true;
  if (made >= 0 && madeChannels == 1 && inLayout.nb_channels > 1) {
    std::vector<double> const matrix(static_cast<std::size_t>(inLayout.nb_channels), 1.0 / inLayout.nb_channels);
    matrixSet = swr_set_matrix(resampler, matrix.data(), inLayout.nb_channels) >= 0;
  }
  if (made < 0 || !matrixSet || swr_init(resampler) < 0) {
    release();
    return false;
  }
  return true;
}

bool FrameConverter::flush(std::vector<float>& out) {
  if (!resampler) return true;
  return run(nullptr, 0, out);
}

bool FrameConverter::run(std::uint8_t const* const* planes, int frames, std::vector<float>& out) {
  int const room = swr_get_out_samples(resampler, frames);
  if (room < 0) return false;
  if (room == 0) return true;
  std::size_t const start = out.size();
  out.resize(start + static_cast<std::size_t>(room) * outChannels);
  auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
  int const got = swr_convert(resampler, &target, room, const_cast<std::uint8_t const**>(planes), frames);
  if (got < 0) {
    out.resize(start);
    return false;
  }
  auto const count = static_cast<std::size_t>(got);
  if (madeChannels != outChannels) {
    // Spread in place from the back: frame f's one sample to all its channels.
    float* data = out.data() + start;
    for (std::size_t f = count; f-- > 0;) {
      for (std::uint32_t c = outChannels; c-- > 0;) data[f * outChannels + c] = data[f];
    }
  }
  out.resize(start + count * outChannels);
  return true;
}

}  // namespace talvoro::audio
