// The feed queue's pushing, reading, trimming and drift control.
#include "audio/spatial/feed_queue.h"

#include "base/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace talvoro::spatial {

namespace {

constexpr std::uint32_t kTaps = 32;
constexpr std::uint32_t kPhases = 256;
constexpr std::uint32_t kFade = 120;
// A feed that ran dry wants more lead than it was given: on a busy machine
// its pushing thread (or the device thread) can be held off for longer than
// the target. Each underrun raises the target by this step, up to the high
// mark less the room a burst needs; after each long stretch without one,
// the target steps back by half a step, never below the one asked for.
constexpr std::uint32_t kLeadStepMs = 20;
constexpr std::uint32_t kBurstRoomMs = 20;
constexpr std::uint32_t kRelaxAfterSeconds = 30;

// The kernel, the step from each phase to the next (so a frame's taps are
// one multiply-add from the table), and both again with every value twice
// for interleaved stereo.
alignas(64) float s_kernel[(kPhases + 1) * kTaps];
alignas(64) float s_delta[kPhases * kTaps];
alignas(64) float s_kernel2[kPhases * 2 * kTaps];
alignas(64) float s_delta2[kPhases * 2 * kTaps];
std::atomic<bool> s_kernel_ready{false};

double besselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int m = 1; m <= 63; ++m) {
    term *= (x / 2.0) / m;
    double const add = term * term;
    sum += add;
    if (add < 1e-12 * sum) break;
  }
  return sum;
}

void buildKernel() {
  if (s_kernel_ready.load(std::memory_order_acquire)) return;
  double const i0b = besselI0(8.0);
  for (std::uint32_t k = 0; k <= kPhases; ++k) {
    double const p = static_cast<double>(k) / kPhases;
    double coeffs[kTaps];
    double sum = 0;
    for (std::uint32_t j = 0; j < kTaps; ++j) {
      double const t = static_cast<double>(j) - 15.0 - p;
      double const a = 3.14159265358979323846 * 0.9 * t;
      double const h = std::abs(0.9 * t) < 1e-12 ? 0.9 : 0.9 * std::sin(a) / a;
      double const r = t / 16.0;
      double const w = std::abs(r) >= 1.0 ? 0.0 : besselI0(8.0 * std::sqrt(1.0 - r * r)) / i0b;
      coeffs[j] = h * w;
      sum += coeffs[j];
    }
    for (std::uint32_t j = 0; j < kTaps; ++j) s_kernel[k * kTaps + j] = static_cast<float>(coeffs[j] / sum);
  }
  for (std::uint32_t k = 0; k < kPhases; ++k) {
    for (std::uint32_t j = 0; j < kTaps; ++j) {
      float const k0 = s_kernel[k * kTaps + j];
      float const d = s_kernel[(k + 1) * kTaps + j] - k0;
      s_delta[k * kTaps + j] = d;
      s_kernel2[k * 2 * kTaps + 2 * j] = s_kernel2[k * 2 * kTaps + 2 * j + 1] = k0;
      s_delta2[k * 2 * kTaps + 2 * j] = s_delta2[k * 2 * kTaps + 2 * j + 1] = d;
    }
  }
  s_kernel_ready.store(true, std::memory_order_release);
}

std::uint32_t nextPowerOfTwo(std::uint32_t v) {
  std::uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

std::uint32_t usedFrames(sa_feedq const& q, std::uint32_t write, std::uint32_t read) {
  return (write - read) & (q.capacity - 1);
}

std::uint32_t leadOf(std::uint32_t used) {
  return used >= kTaps - 1 ? used - (kTaps - 1) : 0;
}

void raiseTarget(sa_feedq& q) {
  auto const step = static_cast<std::uint32_t>(std::uint64_t{kLeadStepMs} * q.rate / 1000);
  auto const room = static_cast<std::uint32_t>(std::uint64_t{kBurstRoomMs} * q.rate / 1000);
  std::uint32_t const ceiling = q.high > room ? std::max(q.asked, q.high - room) : q.asked;
  q.target = std::min(ceiling, q.target + step);
  q.steady = 0;
}

// While playing: `n` more frames without running dry.
void relaxTarget(sa_feedq& q, std::uint32_t n) {
  if (q.target <= q.asked) return;
  q.steady += n;
  if (q.steady < std::uint64_t{kRelaxAfterSeconds} * q.rate) return;
  q.steady = 0;
  auto const half = static_cast<std::uint32_t>(std::uint64_t{kLeadStepMs} * q.rate / 2000);
  q.target = q.target - q.asked > half ? q.target - half : q.asked;
}

using v8 = float __attribute__((vector_size(32)));
// Eight floats read where they lie, at any float's alignment.
using v8u = float __attribute__((vector_size(32), aligned(4), may_alias));

inline v8u const& at8(float const* p) {
  return *reinterpret_cast<v8u const*>(p);
}

// The phase's table row and the fraction towards the next row.
struct PhaseTaps {
  std::uint32_t row;
  float frac;
};

inline PhaseTaps phaseTaps(double phase) {
  double const scaled = phase * kPhases;
  auto row = static_cast<std::uint32_t>(scaled);
  float frac = static_cast<float>(scaled - row);
  if (row >= kPhases) {
    row = kPhases - 1;
    frac = 1.0f;
  }
  return {row, frac};
}

// Σ samples[j] × (k0[j] + d[j] × frac) over `count` values (a multiple of
// 32), eight lanes at a time with four independent sums.
inline void dot(float const* samples, float const* k0, float const* d, float frac, std::uint32_t count, v8& sum) {
  v8 const f = {frac, frac, frac, frac, frac, frac, frac, frac};
  v8 acc[4] = {};
  for (std::uint32_t j = 0; j < count; j += 32) {
    for (std::uint32_t l = 0; l < 4; ++l) {
      std::uint32_t const at = j + 8 * l;
      acc[l] += at8(samples + at) * (at8(k0 + at) + at8(d + at) * f);
    }
  }
  sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

inline void tapRun(float const* at, std::uint32_t ch, PhaseTaps t, float* frame) {
  if (ch == 1) {
    v8 s;
    dot(at, s_kernel + t.row * kTaps, s_delta + t.row * kTaps, t.frac, kTaps, s);
    frame[0] = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
  } else {
    v8 s;
    dot(at, s_kernel2 + t.row * 2 * kTaps, s_delta2 + t.row * 2 * kTaps, t.frac, 2 * kTaps, s);
    frame[0] = (s[0] + s[2]) + (s[4] + s[6]);
    frame[1] = (s[1] + s[3]) + (s[5] + s[7]);
  }
}

// The 32 frames wrap around the ring's end: gathered in one run first.
__attribute__((noinline)) TALVORO_VECTOR_CLONES void tapWrapped(sa_feedq const& q, PhaseTaps t, std::uint32_t pos, float* frame) {
  std::uint32_t const mask = q.capacity - 1;
  std::uint32_t const ch = q.channels;
  float linear[2 * kTaps];
  for (std::uint32_t j = 0; j < kTaps; ++j) {
    std::memcpy(linear + j * ch, q.ring.get() + static_cast<std::size_t>((pos + j) & mask) * ch, sizeof(float) * ch);
  }
  tapRun(linear, ch, t, frame);
}

// The resampled frame at ring position `pos`.
inline void tapFrame(sa_feedq const& q, PhaseTaps t, std::uint32_t pos, float* frame) {
  pos &= q.capacity - 1;
  if (pos + kTaps > q.capacity) {
    tapWrapped(q, t, pos, frame);
    return;
  }
  tapRun(q.ring.get() + static_cast<std::size_t>(pos) * q.channels, q.channels, t, frame);
}

using v8i = std::int32_t __attribute__((vector_size(32)));

// Pairwise sums within each half of a and b, as one horizontal add does.
__attribute__((always_inline)) inline v8 pairSums(v8 a, v8 b) {
  v8i const even = {0, 2, 8, 10, 4, 6, 12, 14};
  v8i const odd = {1, 3, 9, 11, 5, 7, 13, 15};
  return __builtin_shuffle(a, b, even) + __builtin_shuffle(a, b, odd);
}

using v4d = double __attribute__((vector_size(32)));
using v4f = float __attribute__((vector_size(16)));
using v4i = std::int32_t __attribute__((vector_size(16)));

// Where the frames of a steady run read and with which taps: frame j at
// `phase + (k + j) × step` frames past the run's start, worked out four
// frames at a time with the arithmetic phaseTaps() does for one, for up to
// kRunChunk frames before any of them is made so that the conversions of
// one frame need not wait for the last.
constexpr std::uint32_t kRunChunk = 64;

struct RunTaps {
  alignas(32) std::int32_t advanced[kRunChunk];  // whole frames past the run's start
  alignas(32) std::int32_t row[kRunChunk];
  alignas(32) float frac[kRunChunk];
};

__attribute__((always_inline)) inline void runTaps(double phase, double step, std::uint32_t k, std::uint32_t count,
                                                   RunTaps& t) {
  v4d at = {static_cast<double>(k), static_cast<double>(k + 1), static_cast<double>(k + 2),
            static_cast<double>(k + 3)};
  for (std::uint32_t i = 0; i < count; i += 4, at += 4.0) {
    v4d const x = phase + at * step;
    v4i const whole = __builtin_convertvector(x, v4i);  // x is never negative
    v4d const scaled = (x - __builtin_convertvector(whole, v4d)) * static_cast<double>(kPhases);
    v4i const row = __builtin_convertvector(scaled, v4i);
    v4f const frac = __builtin_convertvector(scaled - __builtin_convertvector(row, v4d), v4f);
    v4i const past = row >= static_cast<std::int32_t>(kPhases);
    v4i const kept = past ? static_cast<std::int32_t>(kPhases - 1) : row;
    v4f const f = past ? v4f{1.0f, 1.0f, 1.0f, 1.0f} : frac;
    std::memcpy(t.advanced + i, &whole, sizeof(whole));
    std::memcpy(t.row + i, &kept, sizeof(kept));
    std::memcpy(t.frac + i, &f, sizeof(f));
  }
}

// The eight partial sums of eight frames added across their lanes in the
// order tapRun() adds one frame's: the eight frames, in order.
__attribute__((always_inline)) inline v8 eightFrameSums(v8 const* sums) {
  v8 const low = pairSums(pairSums(sums[0], sums[1]), pairSums(sums[2], sums[3]));
  v8 const high = pairSums(pairSums(sums[4], sums[5]), pairSums(sums[6], sums[7]));
  v8i const halvesFirst = {0, 1, 2, 3, 8, 9, 10, 11};
  v8i const halvesSecond = {4, 5, 6, 7, 12, 13, 14, 15};
  return __builtin_shuffle(low, high, halvesFirst) + __builtin_shuffle(low, high, halvesSecond);
}

// Eight frames reading from consecutive positions (frame j from `at` + j):
// a row's taps are loaded once for the frames that use it, which near a
// ratio of 1 is most often all eight. Each frame's taps, products and
// partial sums are the ones dot() makes, so the frames are the same to the
// bit.
__attribute__((noinline)) TALVORO_VECTOR_CLONES void framesInStep(float const* at, std::int32_t const* rows,
                                                                  float const* fracs, float* out) {
  v8 const fracs8 = at8(fracs);
  std::int32_t row = -1;
  v8 k[4] = {}, step[4] = {};
  v8 sums[8];
  for (std::uint32_t j = 0; j < 8; ++j) {
    if (rows[j] != row) {
      row = rows[j];
      float const* k0 = s_kernel + static_cast<std::uint32_t>(row) * kTaps;
      float const* d = s_delta + static_cast<std::uint32_t>(row) * kTaps;
      for (std::uint32_t l = 0; l < 4; ++l) {
        k[l] = at8(k0 + 8 * l);
        step[l] = at8(d + 8 * l);
      }
    }
    v8 const f = __builtin_shuffle(fracs8, v8i{} + static_cast<std::int32_t>(j));
    v8 acc[4];
    for (std::uint32_t l = 0; l < 4; ++l) acc[l] = v8{} + at8(at + j + 8 * l) * (k[l] + step[l] * f);
    sums[j] = (acc[0] + acc[1]) + (acc[2] + acc[3]);
  }
  v8 const frames = eightFrameSums(sums);
  std::memcpy(out, &frames, sizeof(frames));
}

// Eight frames each with its own row and read position (a phase wrap among
// them), frame by frame: each frame's eight partial sums are added in the
// order tapRun() adds them, so the frames are the same to the bit.
__attribute__((noinline)) TALVORO_VECTOR_CLONES void framesAlong(float const* at, std::int32_t const* advanced,
                                                                 std::int32_t const* rows, float const* fracs,
                                                                 float* out) {
  v8 sums[8];
  for (std::uint32_t j = 0; j < 8; ++j) {
    auto const row = static_cast<std::uint32_t>(rows[j]);
    dot(at + (advanced[j] - advanced[0]), s_kernel + row * kTaps, s_delta + row * kTaps, fracs[j], kTaps, sums[j]);
  }
  v8 const frames = eightFrameSums(sums);
  std::memcpy(out, &frames, sizeof(frames));
}

// Eight mono frames of a steady run at once, with the taps at `i` of `t`
// and reading from `start` on. False, with nothing written, when the eight
// frames' taps run past what is queued or round the ring's end.
__attribute__((always_inline)) inline bool eightMonoFrames(sa_feedq const& q, std::uint32_t write, std::uint32_t start,
                                                           RunTaps const& t, std::uint32_t i, float* out) {
  std::uint32_t const mask = q.capacity - 1;
  auto const first = static_cast<std::uint32_t>(t.advanced[i]);
  auto const last = static_cast<std::uint32_t>(t.advanced[i + 7]);
  std::uint32_t const read0 = (start + first) & mask;
  if (usedFrames(q, write, (start + last) & mask) < kTaps) return false;
  if (read0 + (last - first) + kTaps > q.capacity) return false;
  float const* at = q.ring.get() + read0;
  // Without a phase wrap among them the frames read from consecutive
  // positions.
  if (last - first == 7) {
    framesInStep(at, t.row + i, t.frac + i, out);
  } else {
    framesAlong(at, t.advanced + i, t.row + i, t.frac + i, out);
  }
  return true;
}

void fadingFrame(sa_feedq& q, float* out) {
  for (std::uint32_t c = 0; c < q.channels; ++c) {
    out[c] = q.fade_out_left > 0 ? q.last[c] * (static_cast<float>(q.fade_out_left) / 121.0f) : 0.0f;
  }
  if (q.fade_out_left > 0) --q.fade_out_left;
}

// Frames from `f` on while the feed plays with neither a trim's crossfade
// nor a fade-in, up to `n` or until fewer than the taps are queued. Each
// frame's read position and phase come from the block's start (start +
// frames × ratio), not from the frame before, so one frame's taps need not
// wait for the last frame's position. Returns where it stopped.
TALVORO_VECTOR_CLONES std::uint32_t steadyFrames(sa_feedq& q, std::uint32_t write, float ratio, float* out,
                                                 std::uint32_t f, std::uint32_t n) {
  std::uint32_t const mask = q.capacity - 1;
  std::uint32_t const ch = q.channels;
  std::uint32_t const start = q.read;
  double const phase = q.phase;
  double const step = ratio;
  std::uint32_t const first = f;
  std::uint32_t advanced = 0;  // whole frames read past `start`
  double x = phase;
  RunTaps taps;
  while (f < n) {
    if (ch == 1 && f + 8 <= n) {
      // Eight frames at a time while they can be; the frame that cannot
      // is made on its own below.
      std::uint32_t const count = std::min(kRunChunk, (n - f) & ~7u);
      runTaps(phase, step, f - first, count, taps);
      std::uint32_t i = 0;
      while (i < count && eightMonoFrames(q, write, start, taps, i, out + f + i)) i += 8;
      f += i;
      if (i == count) continue;
    }
    x = phase + static_cast<double>(f - first) * step;
    advanced = static_cast<std::uint32_t>(x);  // x is never negative
    std::uint32_t const read = (start + advanced) & mask;
    if (usedFrames(q, write, read) < kTaps) break;
    tapFrame(q, phaseTaps(x - advanced), read, out + static_cast<std::size_t>(f) * ch);
    ++f;
  }
  // Where the next frame starts: the frame that stopped the run, or the
  // one after the last.
  x = phase + static_cast<double>(f - first) * step;
  advanced = static_cast<std::uint32_t>(x);
  if (f > first) {
    for (std::uint32_t c = 0; c < ch; ++c) q.last[c] = out[static_cast<std::size_t>(f - 1) * ch + c];
  }
  q.read = (start + advanced) & mask;
  q.xfade_pos = (q.xfade_pos + advanced) & mask;
  q.phase = x - advanced;
  return f;
}

}  // namespace

int sa_feedq_init(sa_feedq& q, std::uint32_t rate, std::uint32_t channels, std::uint32_t high_ms,
                  std::uint32_t target_ms) {
  if (rate == 0 || (channels != 1 && channels != 2) || rate > (1u << 29)) return -1;
  buildKernel();
  q.capacity = nextPowerOfTwo(2 * rate);
  q.ring.reset(new (std::nothrow) float[static_cast<std::size_t>(q.capacity) * channels]());
  if (!q.ring) return -1;
  q.channels = channels;
  q.rate = rate;
  std::uint64_t high = static_cast<std::uint64_t>(high_ms) * rate / 1000;
  if (high == 0 || high >= q.capacity / 2) high = q.capacity / 2;
  q.high = static_cast<std::uint32_t>(high);
  std::uint64_t target = static_cast<std::uint64_t>(target_ms) * rate / 1000;
  if (target >= q.high) target = q.high / 2;
  q.target = static_cast<std::uint32_t>(target);
  q.asked = q.target;
  q.ratio.store(1.0f, std::memory_order_relaxed);
  return 0;
}

void sa_feedq_push(sa_feedq& q, float const* frames, std::uint32_t n) {
  std::uint32_t const mask = q.capacity - 1;
  std::uint32_t write = q.write.load(std::memory_order_relaxed);
  std::uint32_t const oldest = q.oldest.load(std::memory_order_acquire);
  std::uint32_t const free = q.capacity - 1 - ((write - oldest) & mask);
  if (n > free) {
    q.dropped.fetch_add(n - free, std::memory_order_relaxed);
    n = free;
  }
  // In at most two runs: up to the ring's end, then from its start.
  float* ring = q.ring.get();
  std::uint32_t const ch = q.channels;
  std::uint32_t const first = std::min(n, q.capacity - write);
  std::memcpy(ring + static_cast<std::size_t>(write) * ch, frames, sizeof(float) * ch * first);
  std::memcpy(ring, frames + static_cast<std::size_t>(first) * ch, sizeof(float) * ch * (n - first));
  write = (write + n) & mask;
  q.write.store(write, std::memory_order_release);
  q.pushed.fetch_add(n, std::memory_order_relaxed);
  std::uint32_t const lead = leadOf(usedFrames(q, write, q.published_read.load(std::memory_order_acquire)));
  if (lead > q.high && q.over_high.load(std::memory_order_acquire) == 0) {
    q.over_high.store(1, std::memory_order_release);
    q.over_high_events.fetch_add(1, std::memory_order_relaxed);
  }
}

void sa_feedq_read(sa_feedq& q, FeedShared shared, float* out, std::uint32_t n) {
  std::uint32_t const mask = q.capacity - 1;
  std::uint32_t const write = q.write.load(std::memory_order_acquire);
  std::uint32_t used = usedFrames(q, write, q.read);

  std::uint32_t const epoch = shared.epoch->load(std::memory_order_acquire);
  if (epoch != q.epoch_seen) {
    q.epoch_seen = epoch;
    q.integral = shared.drift->load(std::memory_order_relaxed);
    q.settle = 0;
    q.smoothed = static_cast<float>(leadOf(used));
  }
  if (q.over_high.load(std::memory_order_acquire) != 0) {
    q.over_high.store(0, std::memory_order_release);
    if (used >= kTaps - 1 && used - (kTaps - 1) > q.target) {
      std::uint32_t const excess = used - (kTaps - 1) - q.target;
      if (q.playing && q.xfade_left == 0) {
        q.xfade_pos = q.read;
        q.xfade_len = std::min<std::uint32_t>(excess, kFade);
        q.xfade_left = q.xfade_len;
      }
      q.read = (q.read + excess) & mask;
      q.skipped.fetch_add(excess, std::memory_order_relaxed);
      q.smoothed = static_cast<float>(q.target);
      used = usedFrames(q, write, q.read);
    }
  }
  std::uint32_t const lead = leadOf(used);
  if (!q.playing && used >= kTaps && lead >= q.target) {
    q.playing = true;
    q.fade_in_left = kFade;
    q.smoothed = static_cast<float>(lead);
    q.settle = 0;
  }
  if (q.playing) {
    float const rate = static_cast<float>(q.rate);
    float const dt = static_cast<float>(n) / rate;
    q.smoothed += dt / (dt + 0.5f) * (static_cast<float>(lead) - q.smoothed);
    float const e = (q.smoothed - static_cast<float>(q.target)) / rate;
    q.integral = std::clamp(q.integral + 0.125f * e * dt, -0.02f, 0.02f);
    q.ratio.store(1.0f + std::clamp(0.5f * e + q.integral, -0.02f, 0.02f), std::memory_order_relaxed);
    relaxTarget(q, n);
    if (q.settle < 10 * q.rate) {
      q.settle += n;
    } else if (shared.epoch->load(std::memory_order_acquire) == q.epoch_seen) {
      shared.drift->store(q.integral, std::memory_order_relaxed);
    }
  }
  float const ratio = q.ratio.load(std::memory_order_relaxed);
  std::uint32_t const ch = q.channels;
  for (std::uint32_t f = 0; f < n; ++f) {
    if (q.playing && q.xfade_left == 0 && q.fade_in_left == 0) {
      f = steadyFrames(q, write, ratio, out, f, n);
      if (f == n) break;
    }
    float* frame = out + static_cast<std::size_t>(f) * ch;
    if (!q.playing) {
      fadingFrame(q, frame);
      continue;
    }
    if (usedFrames(q, write, q.read) < kTaps) {
      q.underrun_frames.fetch_add(n - f, std::memory_order_relaxed);
      q.underruns.fetch_add(1, std::memory_order_relaxed);
      raiseTarget(q);
      q.playing = false;
      q.xfade_left = 0;
      q.fade_out_left = kFade;
      fadingFrame(q, frame);
      continue;
    }
    PhaseTaps const taps = phaseTaps(q.phase);
    tapFrame(q, taps, q.read, frame);
    if (q.xfade_left > 0) {
      float old[2] = {0, 0};
      tapFrame(q, taps, q.xfade_pos, old);
      float const g = static_cast<float>(q.xfade_len - q.xfade_left + 1) / static_cast<float>(q.xfade_len + 1);
      for (std::uint32_t c = 0; c < ch; ++c) frame[c] = frame[c] * g + old[c] * (1.0f - g);
      --q.xfade_left;
    }
    if (q.fade_in_left > 0) {
      float const g = static_cast<float>(121 - q.fade_in_left) / 121.0f;
      for (std::uint32_t c = 0; c < ch; ++c) frame[c] *= g;
      --q.fade_in_left;
    }
    for (std::uint32_t c = 0; c < ch; ++c) q.last[c] = frame[c];
    double const x = q.phase + ratio;
    auto const k = static_cast<std::uint32_t>(x);  // x is never negative
    q.phase = x - k;
    q.read = (q.read + k) & mask;
    q.xfade_pos = (q.xfade_pos + k) & mask;
  }
  q.published_read.store(q.read, std::memory_order_release);
  q.oldest.store(q.xfade_left > 0 ? q.xfade_pos : q.read, std::memory_order_release);
}

void sa_feedq_resample(sa_feedq const& q, double phase, std::uint32_t pos, float* frame) {
  tapFrame(q, phaseTaps(phase), pos, frame);
}

float const* sa_feedq_kernel() {
  return s_kernel_ready.load(std::memory_order_acquire) ? s_kernel : nullptr;
}

std::uint32_t sa_feedq_lead(sa_feedq const& q) {
  return leadOf(usedFrames(q, q.write.load(std::memory_order_acquire),
                           q.published_read.load(std::memory_order_acquire)));
}

void sa_feedq_stats(sa_feedq const& q, sa_feed_stats& out) {
  out.pushed = q.pushed.load(std::memory_order_relaxed);
  out.dropped = q.dropped.load(std::memory_order_relaxed);
  out.skipped = q.skipped.load(std::memory_order_relaxed);
  out.underrun_frames = q.underrun_frames.load(std::memory_order_relaxed);
  out.trims = q.over_high_events.load(std::memory_order_relaxed);
  out.lead = sa_feedq_lead(q);
  out.channels = q.channels;
  out.underruns = q.underruns.load(std::memory_order_relaxed);
  out.rate_offset_ppm =
      static_cast<std::int32_t>(std::lround((q.ratio.load(std::memory_order_relaxed) - 1.0) * 1e6));
}

}  // namespace talvoro::spatial
