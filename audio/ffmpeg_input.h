// What every FFmpeg decoder of ours shares: a demuxer that reads only
// through our own byte callbacks, and the conversion of decoded frames to
// interleaved float that follows each frame's own layout, sample format and
// rate.
#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/sound_limits.h"

struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVInputFormat;
struct SwrContext;

namespace talvoro::audio {

// Where a demuxer's bytes come from: FFmpeg's custom I/O callbacks, whose
// seek also answers AVSEEK_SIZE.
struct ByteCallbacks {
  void* opaque = nullptr;
  int (*read)(void* opaque, std::uint8_t* buffer, int size) = nullptr;
  std::int64_t (*seek)(void* opaque, std::int64_t offset, int whence) = nullptr;
};

// A demuxer over ByteCallbacks only: FFmpeg opens no protocol and no nested
// input (a playlist or concat list cannot reach other files or hosts), and
// only the demuxers named in `formats` (comma-separated) may take the data.
class DemuxerInput {
 public:
  DemuxerInput() = default;
  ~DemuxerInput() { close(); }
  DemuxerInput(DemuxerInput const&) = delete;
  DemuxerInput& operator=(DemuxerInput const&) = delete;

  // FFmpeg's status; on failure nothing stays open. `hint` is the demuxer to
  // try (null: probe among `formats`); `probeSize` 0 keeps FFmpeg's own.
  int open(ByteCallbacks bytes, char const* formats, AVInputFormat const* hint, std::int64_t probeSize = 0);
  void close();
  AVFormatContext* format() const { return context; }

 private:
  AVIOContext* io = nullptr;
  AVFormatContext* context = nullptr;
};

// Decoded frames to interleaved 32-bit float at one output rate and channel
// count. Each frame is taken as it says it is: when its layout, sample
// format or rate differs from the one before, what the resampler holds is
// drained and it is set up anew. A mono frame reaches every output channel
// at full level; a mono output is the average of a frame's channels. A frame
// outside the sound limits, or one whose planes are
// missing or short, is refused.
class FrameConverter {
 public:
  FrameConverter() = default;
  ~FrameConverter();
  FrameConverter(FrameConverter const&) = delete;
  FrameConverter& operator=(FrameConverter const&) = delete;

  // Drops any resampler; the next frame sets one up for this output.
  void setOutput(std::uint32_t rate, std::uint32_t channels);
  std::uint32_t outputChannels() const { return outChannels; }

  // Appends the frame's samples to `out`; false (nothing appended) when the
  // frame cannot be converted.
  bool convert(AVFrame const& frame, std::vector<float>& out);
  // The same for interleaved float samples of our own (`frames` × `channels`).
  bool convert(float const* samples, int frames, int channels, int rate, std::vector<float>& out);
  // Appends what the resampler still holds (at the end of the stream).
  bool flush(std::vector<float>& out);
  // Forgets what the resampler holds (after a seek).
  void reset();

 private:
  struct Input {
    std::uint8_t const* const* planes;
    int frames;
    AVChannelLayout const* layout;
    AVSampleFormat format;
    int rate;
  };
  bool convert(Input const& input, std::vector<float>& out);
  bool configure(Input const& input);
  bool run(std::uint8_t const* const* planes, int frames, std::vector<float>& out);
  void release();

  std::uint32_t outRate = 0;
  std::uint32_t outChannels = 0;
  SwrContext* resampler = nullptr;
  // What the resampler was set up for.
  AVChannelLayout inLayout{};
  AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
  int inRate = 0;
  std::uint32_t madeChannels = 0;  // what the resampler gives per frame: 1 for a mono input
};

}  // namespace talvoro::audio
