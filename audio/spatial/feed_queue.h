// The live-feed queue: a ring of pushed frames read out through a 32-tap
// windowed-sinc resampler whose playout ratio a PI controller steers so
// the buffered lead holds the target; bursts over the high mark are trimmed
// with a short crossfade, underruns fade out and back in and raise the
// target, which falls back after a long stretch without one. One pushing thread
// writes, the device thread reads; neither locks or allocates.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/spatial/spatial.h"

namespace talvoro::spatial {

// The engine-wide device epoch and the drift learnt by settled feeds.
struct FeedShared {
  std::atomic<std::uint32_t>* epoch;
  std::atomic<float>* drift;
};

struct sa_feedq {
  std::unique_ptr<float[]> ring;
  std::uint32_t capacity = 0;
  std::uint32_t channels = 0;
  std::uint32_t rate = 0;
  std::uint32_t high = 0;
  // The lead held now: the one asked for, raised after underruns (device
  // thread only).
  std::uint32_t target = 0;
  std::uint32_t asked = 0;
  std::uint32_t steady = 0;  // frames played since the target last rose or fell
  std::atomic<std::uint32_t> write{0};
  std::atomic<std::uint32_t> oldest{0};
  std::atomic<std::uint32_t> published_read{0};
  std::atomic<std::uint32_t> over_high{0};
  std::uint32_t read = 0;
  double phase = 0;
  std::uint32_t xfade_pos = 0, xfade_left = 0, xfade_len = 0;
  bool playing = false;
  std::uint32_t fade_in_left = 0, fade_out_left = 0;
  float last[2] = {0, 0};
  std::atomic<float> ratio{1.0f};
  float smoothed = 0, integral = 0;
  std::uint32_t settle = 0;
  std::uint32_t epoch_seen = 0;
  std::atomic<std::uint64_t> pushed{0}, dropped{0}, skipped{0}, underrun_frames{0};
  std::atomic<std::uint32_t> underruns{0}, over_high_events{0};
};

// -1 for a rate of 0, channels other than 1 and 2, or no memory.
int sa_feedq_init(sa_feedq& q, std::uint32_t rate, std::uint32_t channels, std::uint32_t high_ms,
                  std::uint32_t target_ms);
void sa_feedq_push(sa_feedq& q, float const* frames, std::uint32_t n);
void sa_feedq_read(sa_feedq& q, FeedShared shared, float* out, std::uint32_t n);
std::uint32_t sa_feedq_lead(sa_feedq const& q);
// One resampled frame (q.channels values) from the 32 ring frames at `pos`
// with the taps of `phase` (0 <= phase < 1), as the reader makes it.
void sa_feedq_resample(sa_feedq const& q, double phase, std::uint32_t pos, float* frame);
// The kernel, 257 phases of 32 taps; null before the first feed is made.
float const* sa_feedq_kernel();
void sa_feedq_stats(sa_feedq const& q, sa_feed_stats& out);

}  // namespace talvoro::spatial
