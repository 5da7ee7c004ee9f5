// The feed queue on its own: start, trim, drop, underrun, statistics, the
// epoch rules and the drift controller against a fast sender.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "audio/spatial/feed_queue.h"

namespace talvoro::spatial {
namespace {

struct Shared {
  std::atomic<std::uint32_t> epoch{1};
  std::atomic<float> drift{0.0f};
  FeedShared view() { return {&epoch, &drift}; }
};

struct Feed {
  sa_feedq q;
  Shared shared;
  explicit Feed(std::uint32_t channels = 1) { EXPECT_EQ(sa_feedq_init(q, 48000, channels, 150, 60), 0); }
  void push(std::uint32_t n, float value = 0.5f) {
    std::vector<float> v(static_cast<std::size_t>(n) * q.channels, value);
    sa_feedq_push(q, v.data(), n);
  }
  std::vector<float> read(std::uint32_t n) {
    std::vector<float> out(static_cast<std::size_t>(n) * q.channels, 9.0f);
    sa_feedq_read(q, shared.view(), out.data(), n);
    return out;
  }
  sa_feed_stats stats() {
    sa_feed_stats s{};
    sa_feedq_stats(q, s);
    return s;
  }
};

TEST(FeedQueue, SizesForTheHangoutSettings) {
  Feed f;
  EXPECT_EQ(f.q.capacity, 131072u);
  EXPECT_EQ(f.q.high, 7200u);
  EXPECT_EQ(f.q.target, 2880u);
  sa_feedq bad;
  EXPECT_EQ(sa_feedq_init(bad, 0, 1, 150, 60), -1);
  EXPECT_EQ(sa_feedq_init(bad, 48000, 3, 150, 60), -1);
  sa_feedq odd;
  ASSERT_EQ(sa_feedq_init(odd, 48000, 1, 0, 5000), 0);  // high 0: half the ring; target above it: half of that
  EXPECT_EQ(odd.high, 65536u);
  EXPECT_EQ(odd.target, 32768u);
}

TEST(FeedQueue, StaysSilentUntilTheTargetIsQueuedThenFadesIn) {
  Feed f;
  f.push(2880 + 30);
  for (float v : f.read(256)) ASSERT_EQ(v, 0.0f);
  f.push(1);
  auto const out = f.read(256);
  EXPECT_NEAR(out[0], 0.5f / 121, 1e-4f);
  EXPECT_LT(out[60], 0.5f * 0.6f);
  EXPECT_NEAR(out[200], 0.5f, 1e-3f);
}

TEST(FeedQueue, ABurstOverTheHighMarkIsTrimmedToTheTarget) {
  Feed f;
  f.push(2911);
  f.read(256);
  // Keep the lead at the target, then a burst.
  f.push(256);
  f.read(256);
  std::uint32_t const lead = sa_feedq_lead(f.q);
  f.push(20000);
  EXPECT_EQ(f.stats().trims, 1u);
  f.push(10);  // a second push over the mark before the read counts nothing more
  EXPECT_EQ(f.stats().trims, 1u);
  f.read(256);
  auto const s = f.stats();
  EXPECT_EQ(s.skipped, static_cast<std::uint64_t>(lead) + 20010 - 2880);
  EXPECT_NEAR(static_cast<double>(s.lead), 2880.0 - 256.0, 2.0);
  EXPECT_EQ(f.q.xfade_len, 120u);
}

TEST(FeedQueue, AFullRingDropsTheSurplusAndCountsIt) {
  Feed f;
  f.push(200000);
  auto const s = f.stats();
  EXPECT_EQ(s.pushed, 131071u);
  EXPECT_EQ(s.dropped, 200000u - 131071u);
}

TEST(FeedQueue, RunningDryFadesOutAndCountsTheUnderrun) {
  Feed f;
  f.push(2911);
  f.read(256);  // starts, fading in
  // Then another level: the fade-out must start from the last frame played,
  // not from one before it.
  f.push(600, -0.5f);
  std::uint32_t read = 256;
  std::vector<float> out;
  while (f.q.playing) {
    out = f.read(256);
    read += 256;
    ASSERT_LT(read, 48000u);
  }
  for (std::size_t i = 1; i < out.size(); ++i) ASSERT_NEAR(out[i], out[i - 1], 0.01f) << "frame " << i;
  auto const s = f.stats();
  EXPECT_EQ(s.underruns, 1u);
  EXPECT_GT(s.underrun_frames, 0u);
  EXPECT_LE(s.underrun_frames, 256u);
  // After the 120-frame fade, silence.
  f.read(256);
  for (float v : f.read(256)) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(f.stats().underruns, 1u);
}

// A feed that ran dry starts again only with more lead than before, 20 ms
// more per underrun up to 20 ms below the high mark; half a minute without
// one takes 10 ms of it back, down to the lead asked for.
TEST(FeedQueue, EachUnderrunBuysMoreLeadWhichALongSteadyStretchGivesBack) {
  Feed f;
  auto runDry = [&] {
    while (f.q.playing) f.read(256);
  };
  // Whether the feed, dry, starts again once `lead` frames are buffered
  // (and not one frame before).
  auto startsAt = [&](std::uint32_t lead) {
    // The lead counts 31 frames fewer than are queued.
    std::uint32_t const used = (f.q.write.load() - f.q.read) & (f.q.capacity - 1);
    f.push(lead + 31 - used - 1);
    f.read(0);
    if (f.q.playing) return false;
    f.push(1);
    f.read(0);
    return f.q.playing;
  };
  ASSERT_TRUE(startsAt(2880));
  std::uint32_t const want[] = {2880 + 960, 2880 + 1920, 2880 + 2880, 6240, 6240};  // high mark 7200
  for (std::uint32_t lead : want) {
    runDry();
    EXPECT_TRUE(startsAt(lead)) << lead;
  }
  EXPECT_EQ(f.stats().underruns, 5u);
  // Thirty seconds, pushed as played.
  for (std::uint32_t played = 0; played <= 30 * 48000; played += 480) {
    f.push(480);
    f.read(480);
  }
  EXPECT_EQ(f.q.target, 6240u - 480u);
  EXPECT_EQ(f.stats().underruns, 5u);
}

TEST(FeedQueue, StereoFramesKeepTheirChannels) {
  Feed f(2);
  std::vector<float> frames(2 * 4000);
  for (std::size_t i = 0; i < 4000; ++i) {
    frames[2 * i] = 0.25f;
    frames[2 * i + 1] = -0.5f;
  }
  sa_feedq_push(f.q, frames.data(), 4000);
  f.read(256);
  auto const out = f.read(256);
  EXPECT_NEAR(out[100], 0.25f, 1e-3f);
  EXPECT_NEAR(out[101], -0.5f, 1e-3f);
  EXPECT_EQ(f.stats().channels, 2u);
}

// A sender whose clock runs 1 % fast pushes 10 ms packets; the device reads
// 256-frame blocks. Simulated for 30 seconds.
TEST(FeedQueue, AOnePercentFastSenderSettlesNearPlusTenThousandPpm) {
  Feed f;
  double sent = 0;
  double due = 0;
  float minRatio = 2;
  float maxRatio = 0;
  std::vector<float> packet(480, 0.1f);
  for (std::uint32_t block = 0; block < 30 * 48000 / 256; ++block) {
    due += 256 * 1.01;
    while (sent + 480 <= due) {
      sa_feedq_push(f.q, packet.data(), 480);
      sent += 480;
    }
    f.read(256);
    float const ratio = f.q.ratio.load();
    minRatio = std::min(minRatio, ratio);
    maxRatio = std::max(maxRatio, ratio);
  }
  auto const s = f.stats();
  EXPECT_NEAR(s.rate_offset_ppm, 10000, 1500);
  EXPECT_GE(minRatio, 0.98f);
  EXPECT_LE(maxRatio, 1.02f);
  EXPECT_EQ(s.dropped, 0u);
  // Settled for over 10 s: the shared estimate holds the learnt drift.
  EXPECT_NEAR(f.shared.drift.load(), f.q.integral, 1e-6f);
  EXPECT_GT(f.shared.drift.load(), 0.005f);

  // A feed made now starts from the shared estimate.
  sa_feedq late;
  ASSERT_EQ(sa_feedq_init(late, 48000, 1, 150, 60), 0);
  std::vector<float> out(256);
  sa_feedq_read(late, f.shared.view(), out.data(), 256);
  EXPECT_EQ(late.integral, f.shared.drift.load());

  // A new device epoch (with the estimate zeroed by the device start) makes
  // every feed learn again from zero.
  f.shared.drift.store(0.0f);
  f.shared.epoch.store(2);
  f.read(256);
  EXPECT_LT(std::abs(f.q.integral), 0.001f);
  EXPECT_EQ(f.q.settle, 256u);
}

// Noise in [-0.5, 0.5), the same for the same seed.
struct Noise {
  std::uint32_t seed;
  float next() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
};

// The reader's frames between trims and fades against the resampler frame
// by frame, each at the read position and phase its block's start and
// ratio give: near a ratio of 1 eight frames share a row of taps or cross
// into the next, a sender 1 % off wraps the phase within eight frames, and
// twelve seconds go round the ring's end several times.
TEST(FeedQueue, SteadyFramesMatchTheResamplerFrameByFrame) {
  struct Case {
    char const* name;
    double senderRate;
  };
  Case const cases[] = {
      {"on time", 1.0}, {"20 ppm fast", 1.00002}, {"0.05 % slow", 0.9995}, {"1 % fast", 1.01}, {"1.5 % slow", 0.985},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Feed f;
    Noise noise{7};
    std::vector<float> packet(480);
    double sent = 0;
    double due = 0;
    std::uint32_t compared = 0;
    for (std::uint32_t block = 0; block < 12 * 48000 / 256; ++block) {
      due += 256 * c.senderRate;
      while (sent + 480 <= due + 480) {
        for (float& v : packet) v = noise.next();
        sa_feedq_push(f.q, packet.data(), 480);
        sent += 480;
      }
      bool const steady = f.q.playing && f.q.fade_in_left == 0 && f.q.xfade_left == 0;
      std::uint32_t const start = f.q.read;
      double const phase = f.q.phase;
      auto const before = f.stats();
      auto const out = f.read(256);
      auto const after = f.stats();
      if (!steady || after.skipped != before.skipped || after.underruns != before.underruns) continue;
      double const ratio = f.q.ratio.load();
      for (std::uint32_t i = 0; i < 256; ++i) {
        double const x = phase + i * ratio;
        auto const advanced = static_cast<std::uint32_t>(x);
        float want = 0;
        sa_feedq_resample(f.q, x - advanced, start + advanced, &want);
        ASSERT_NEAR(out[i], want, 1e-5f) << "block " << block << ", frame " << i;
      }
      ++compared;
    }
    EXPECT_GT(compared, 2000u);
  }
}

// A feed whose ratio moves off 1 and settles back (its sender falls 10 ms
// behind and catches up) changes no step between consecutive samples by more
// than the ratio changes the tone: the same tone, sent on time so the
// ratio stays exactly 1, sets the steps it may take.
TEST(FeedQueue, LeavingARatioOfOneAndComingBackMakesNoStep) {
  auto largestStep = [](bool stumbles, bool& exact) {
    Feed f;
    std::uint32_t sent = 0;
    auto send = [&](std::uint32_t n) {
      std::vector<float> tone(n);
      for (std::uint32_t i = 0; i < n; ++i) tone[i] = 0.5f * std::sin(2 * 3.14159265 * 1000 * (sent + i) / 48000.0);
      sa_feedq_push(f.q, tone.data(), n);
      sent += n;
    };
    send(2880 + 31 - 256);  // with each block's frames, exactly the target: a ratio of exactly 1
    float largest = 0;
    float last = 0;
    exact = true;
    for (std::uint32_t block = 0; block < 400; ++block) {
      if (!stumbles || block < 100 || block >= 110) send(256);
      if (stumbles && block == 115) send(256 * 10);
      auto const out = f.read(256);
      exact = exact && f.q.ratio.load() == 1.0f;
      for (std::uint32_t i = 0; i < 256; ++i) {
        if (block > 0) largest = std::max(largest, std::abs(out[i] - last));
        last = out[i];
      }
    }
    EXPECT_EQ(f.stats().underruns, 0u);
    EXPECT_EQ(f.stats().skipped, 0u);
    return largest;
  };
  bool exact = false;
  float const steady = largestStep(false, exact);
  EXPECT_TRUE(exact);
  float const moved = largestStep(true, exact);
  EXPECT_FALSE(exact);
  EXPECT_GT(steady, 0.06f);
  EXPECT_LE(moved, steady * 1.01f);
}

// The reader's resampled frame against the straightforward per-tap form:
// taps interpolated between the two nearest phases, then one running sum.
TEST(FeedQueue, ResampledFramesMatchThePerTapSum) {
  struct Case {
    std::uint32_t channels;
    double phase;
    std::uint32_t pos;
  };
  std::uint32_t const end = 131072;
  Case const cases[] = {
      {1, 0.0, 100},         {1, 0.5 / 256, 4000},  {1, 0.37, 9},         {1, 0.99999999, 77},
      {1, 0.62, end - 5},    {1, 0.25, end - 31},   {2, 0.0, 100},        {2, 0.37, 4001},
      {2, 0.99999999, 12},   {2, 0.81, end - 17},   {2, 0.5, end - 1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.channels << " channels, phase " << c.phase << ", at " << c.pos);
    sa_feedq q;
    ASSERT_EQ(sa_feedq_init(q, 48000, c.channels, 150, 60), 0);
    // Fill the whole ring with a reproducible noise so every position holds data.
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < static_cast<std::size_t>(q.capacity) * c.channels; ++i) {
      seed = seed * 1664525u + 1013904223u;
      q.ring[i] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    float const* kernel = sa_feedq_kernel();
    ASSERT_NE(kernel, nullptr);
    double const scaled = c.phase * 256;
    auto row = static_cast<std::uint32_t>(scaled);
    float frac = static_cast<float>(scaled - row);
    if (row >= 256) {
      row = 255;
      frac = 1.0f;
    }
    float got[2] = {0, 0};
    sa_feedq_resample(q, c.phase, c.pos, got);
    for (std::uint32_t ch = 0; ch < c.channels; ++ch) {
      float want = 0;
      double magnitude = 0;
      for (std::uint32_t j = 0; j < 32; ++j) {
        float const k0 = kernel[row * 32 + j];
        float const tap = k0 + (kernel[(row + 1) * 32 + j] - k0) * frac;
        float const sample = q.ring[((c.pos + j) & (q.capacity - 1)) * c.channels + ch];
        want += sample * tap;
        magnitude += std::abs(static_cast<double>(sample) * tap);
      }
      EXPECT_NEAR(got[ch], want, 4e-6 * magnitude + 1e-9) << "channel " << ch;
    }
  }
}

}  // namespace
}  // namespace talvoro::spatial
