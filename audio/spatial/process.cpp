// What one source does in one mixing step on the device thread: reading and
// resampling, envelopes, range culling, the direct path (occlusion, distance,
// air absorption, directivity) and the binaural placement.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/spatial/engine_state.h"
#include "base/vector_clones.h"

namespace talvoro::spatial {

namespace {

struct Ramp {
  float value, end, step;
  std::int32_t frames;
  void advance() {
    if (frames > 0) {
      --frames;
      if (frames == 0) {
        value = end;
      } else {
        value += step;
      }
    }
  }
};

struct Ramps {
  Ramp pitch, volume;
  bool pitchRamping, volumeRamping;
};

Ramps loadRamps(sa_source const& s) {
  Ramps r{};
  r.pitch = {s.pitch.load(kRelaxed), s.pitch_end.load(kRelaxed), s.pitch_step.load(kRelaxed),
             s.pitch_frames.load(kRelaxed)};
  r.volume = {s.volume.load(kRelaxed), s.volume_end.load(kRelaxed), s.volume_step.load(kRelaxed),
              s.volume_frames.load(kRelaxed)};
  r.pitchRamping = r.pitch.frames > 0;
  r.volumeRamping = r.volume.frames > 0;
  return r;
}

void storeRamps(sa_source& s, Ramps const& r) {
  if (r.pitchRamping) {
    s.pitch.store(r.pitch.value, kRelaxed);
    s.pitch_frames.store(r.pitch.frames, kRelaxed);
  }
  if (r.volumeRamping) {
    s.volume.store(r.volume.value, kRelaxed);
    s.volume_frames.store(r.volume.frames, kRelaxed);
  }
}

// The per-frame envelope. False when the fade-out has completed.
inline bool envelope(sa_source& s, float& gain) {
  gain = 1.0f;
  if (s.fade_in_pos < s.fade_in_len) {
    gain = static_cast<float>(s.fade_in_pos) / static_cast<float>(s.fade_in_len);
    ++s.fade_in_pos;
  }
  if (s.fade_out != 0) {
    if (s.fade_out_pos + 1 >= s.fade_out_len) return false;
    float const out = std::max(0.0f, 1.0f - static_cast<float>(s.fade_out_pos) / static_cast<float>(s.fade_out_len));
    gain = std::min(gain, out);
    ++s.fade_out_pos;
  }
  return true;
}

inline void beginFadeOut(sa_source& s) {
  if (s.fade_out == 0) {
    s.fade_out = 1;
    s.fade_out_pos = 0;
  }
}

// Stereo buffer frames straight into the mix. False when the source ended.
bool fillStationaryStereo(sa_source& s, sa_buffer const& b, float* mix, std::uint32_t n) {
  Ramps r = loadRamps(s);
  std::uint32_t const frames = b.frames;
  std::uint32_t const ch = b.channels;
  float const* data = b.interleaved;
  for (std::uint32_t f = 0; f < n; ++f) {
    auto i = static_cast<std::uint32_t>(s.cursor);
    if (s.loop != 0 && i >= frames) {
      s.cursor -= static_cast<float>(frames);
      i = static_cast<std::uint32_t>(std::max(0.0f, s.cursor));
    }
    float left = 0;
    float right = 0;
    if (i < frames) {
      std::uint32_t const next = i + 1 < frames ? i + 1 : (s.loop != 0 ? 0 : i);
      float const t = s.cursor - static_cast<float>(i);
      float const l0 = data[i * ch];
      float const r0 = data[i * ch + 1];
      left = l0 + (data[next * ch] - l0) * t;
      right = r0 + (data[next * ch + 1] - r0) * t;
    }
    float gain = 0;
    if (!envelope(s, gain)) {
      storeRamps(s, r);
      return false;
    }
    float const v = r.volume.value * gain;
    mix[2 * f] += left * v;
    mix[2 * f + 1] += right * v;
    s.cursor += r.pitch.value;
    r.pitch.advance();
    r.volume.advance();
  }
  storeRamps(s, r);
  if (s.cursor >= static_cast<float>(frames) && s.loop == 0) beginFadeOut(s);
  return true;
}

// A stereo feed read straight into the mix. False when the source ended.
bool fillStereoFeed(sa_source& s, sa_stream* stream, float* mix, std::uint32_t n) {
  float* frames = g_engine.source_work + 2 * g_engine.block_size;  // left and right parts hold n stereo frames
  sa_stream_read(stream, frames, n);
  Ramps r = loadRamps(s);
  for (std::uint32_t f = 0; f < n; ++f) {
    float gain = 0;
    if (!envelope(s, gain)) {
      storeRamps(s, r);
      return false;
    }
    float const v = r.volume.value * gain;
    mix[2 * f] += frames[2 * f] * v;
    mix[2 * f + 1] += frames[2 * f + 1] * v;
    r.pitch.advance();
    r.volume.advance();
  }
  storeRamps(s, r);
  return true;
}

// One-pole crossovers of the air-absorption bands.
constexpr float kLowCrossoverHz = 800.0f;
constexpr float kHighCrossoverHz = 8000.0f;

float onePole(float hz) {
  float const rate = static_cast<float>(g_engine.sample_rate);
  return 1.0f - std::exp(-2.0f * 3.14159265f * std::min(hz, rate * 0.45f) / rate);
}

float airBand(float k, float d) {
  float const x = -k * d;
  if (x < -4.0f) return 0.0f;
  if (x > 0.0f) return 1.0f;
  return 1.0f + x + x * x / 2.0f + x * x * x / 6.0f + x * x * x * x / 24.0f;
}

using v8 = float __attribute__((vector_size(32)));
// Eight floats read or written where they lie, at any float's alignment.
using v8u = float __attribute__((vector_size(32), aligned(4), may_alias));

// A one-pole low-pass y[i] = c y[i-1] + b x[i], eight samples a step: each
// output is c^(k+1) y[-1] plus the inputs so far, weighted by b c^(k-j),
// so the chain from step to step is one multiply-add instead of eight.
struct OnePole {
  v8 carry;    // c^(k+1)
  v8 from[8];  // from[j][k]: b c^(k-j) where k >= j, else 0
  float c, b;
  OnePole(float pole, float gain) : c(pole), b(gain) {
    float power[9];
    power[0] = 1.0f;
    for (int m = 1; m <= 8; ++m) power[m] = power[m - 1] * pole;
    for (int k = 0; k < 8; ++k) {
      carry[k] = power[k + 1];
      for (int j = 0; j < 8; ++j) from[j][k] = k >= j ? gain * power[k - j] : 0.0f;
    }
  }
  __attribute__((always_inline)) void eight(v8 const& x, v8& out, float& y) const {
    // The inputs' part first: only the last step waits for the previous y.
    out = from[0] * x[0];
    for (int j = 1; j < 8; ++j) out += from[j] * x[j];
    out += carry * y;
    y = out[7];
  }
  float one(float x, float& y) const {
    y = c * y + b * x;
    return y;
  }
};

TALVORO_VECTOR_CLONES void lowPassInPlace(OnePole const& f, float* v, float& state, std::uint32_t n) {
  float y = state;  // in a register, not where the samples are written
  std::uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    v8 const x = *reinterpret_cast<v8u const*>(v + i);
    v8 y8;
    f.eight(x, y8, y);
    *reinterpret_cast<v8u*>(v + i) = y8;
  }
  for (; i < n; ++i) v[i] = f.one(v[i], y);
  state = y;
}

// The bands below 800 Hz, between 800 Hz and 8 kHz and above 8 kHz of
// `mono`, each weighted by its gain as the gains move in steps of `step`
// from `from` (from + step at the first sample), summed into `direct`.
TALVORO_VECTOR_CLONES void bandsInto(OnePole const& lowFilter, OnePole const& highFilter, float const* mono,
                                     float* direct, float& lowState, float& highState, float const* from,
                                     float const* step, std::uint32_t n) {
  float low = lowState;  // in registers, not where the samples are written
  float high = highState;
  float const f0 = from[0], f1 = from[1], f2 = from[2];
  float const s0 = step[0], s1 = step[1], s2 = step[2];
  std::uint32_t i = 0;
  v8 const ramp = {1, 2, 3, 4, 5, 6, 7, 8};
  for (; i + 8 <= n; i += 8) {
    v8 const x = *reinterpret_cast<v8u const*>(mono + i);
    v8 l, h;
    lowFilter.eight(x, l, low);
    highFilter.eight(x, h, high);
    v8 const t = ramp + static_cast<float>(i);
    v8 const g0 = f0 + s0 * t;
    v8 const g1 = f1 + s1 * t;
    v8 const g2 = f2 + s2 * t;
    *reinterpret_cast<v8u*>(direct + i) = g0 * l + g1 * (h - l) + g2 * (x - h);
  }
  for (; i < n; ++i) {
    float const x = mono[i];
    float const l = lowFilter.one(x, low);
    float const h = highFilter.one(x, high);
    float const t = static_cast<float>(i + 1);
    direct[i] = (f0 + s0 * t) * l + (f1 + s1 * t) * (h - l) + (f2 + s2 * t) * (x - h);
  }
  lowState = low;
  highState = high;
}

void applyDirect(sa_source& s, float const* effective, float d, std::uint32_t n) {
  sa_engine& g = g_engine;
  float* mono = g.source_work;
  float* direct = g.source_work + g.block_size;
  float const o = s.occlusion.load(kRelaxed);
  if (o > 0.001f) {
    float const a = 0.05f + 0.95f * std::pow(1.0f - o, 4.0f);
    float const k = (1.0f - 0.6f * o) * a;
    lowPassInPlace(OnePole(1.0f - a, k), mono, s.occlusion_state, n);
  } else if (n > 0) {
    s.occlusion_state = mono[n - 1];
  }
  float const range = s.range < 0.01f ? 25.0f : s.range;
  float gain = std::clamp(1.0f - d / range, 0.0f, 1.0f);
  float const w = s.dir_weight.load(kRelaxed);
  if (d > 0.001f && w > 0.001f) {
    float const c = (s.dir_axis[0].load(kRelaxed) * (g.listener[0].load(kRelaxed) - effective[0]) +
                     s.dir_axis[1].load(kRelaxed) * (g.listener[1].load(kRelaxed) - effective[1]) +
                     s.dir_axis[2].load(kRelaxed) * (g.listener[2].load(kRelaxed) - effective[2])) /
                    d;
    float v = std::max(0.0f, w * c + 1.0f - w);
    float const power = s.dir_power.load(kRelaxed);
    if (power != 1.0f) v = std::pow(v, power);
    gain *= v;
  }
  float const target[3] = {gain * airBand(0.0005f, d), gain * airBand(0.001f, d), gain * airBand(0.002f, d)};
  DirectState& st = s.direct;
  if (!st.primed) {
    std::copy(target, target + 3, st.gains);
    st.primed = true;
  }
  float const aLow = onePole(kLowCrossoverHz);
  float const aHigh = onePole(kHighCrossoverHz);
  float const inv = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
  float const step[3] = {(target[0] - st.gains[0]) * inv, (target[1] - st.gains[1]) * inv,
                         (target[2] - st.gains[2]) * inv};
  bandsInto(OnePole(1.0f - aLow, aLow), OnePole(1.0f - aHigh, aHigh), mono, direct, st.low, st.high, st.gains,
            step, n);
  std::copy(target, target + 3, st.gains);
}

// The direct signal added into both sides of the stereo mix, which it does
// not overlap, so the loop runs vectorised.
void addDry(float* __restrict mix, float const* __restrict direct, float dry, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    mix[2 * i] += direct[i] * dry;
    mix[2 * i + 1] += direct[i] * dry;
  }
}

// Where a placed voice is heard from and, when that changed (the direction
// moved, the set was replaced, or it has no filters yet), the table's
// spectra blended around the new direction.
struct Placement {
  float dir[3];
  std::uint32_t serial;
  bool retake;
  hrtf::FilterTable::Blend blend;
};

Placement placement(sa_source const& s, float const* offset, float d, float inv) {
  sa_engine& g = g_engine;
  Placement p{{0, 0, 1}, 0, false, {}};
  if (d > 0.001f) {
    float const u[3] = {offset[0] * inv, offset[1] * inv, offset[2] * inv};
    float const a[3] = {g.ahead[0].load(kRelaxed), g.ahead[1].load(kRelaxed), g.ahead[2].load(kRelaxed)};
    float const up[3] = {g.up[0].load(kRelaxed), g.up[1].load(kRelaxed), g.up[2].load(kRelaxed)};
    float const r[3] = {a[1] * up[2] - a[2] * up[1], a[2] * up[0] - a[0] * up[2], a[0] * up[1] - a[1] * up[0]};
    p.dir[0] = u[0] * r[0] + u[1] * r[1] + u[2] * r[2];
    p.dir[1] = u[0] * up[0] + u[1] * up[1] + u[2] * up[2];
    p.dir[2] = -(u[0] * a[0] + u[1] * a[1] + u[2] * a[2]);
  }
  p.serial = g.hrtf_serial.load(std::memory_order_acquire);
  float const dot = p.dir[0] * s.last_dir[0] + p.dir[1] * s.last_dir[1] + p.dir[2] * s.last_dir[2];
  if (p.serial != s.hrtf_serial || !s.binaural.hasFilters() || dot < 0.99999f) {
    hrtf::FilterTable const* table = g.hrtf_table.load(std::memory_order_acquire);
    if (table != nullptr && table->fits(s.binaural.pairValues())) {
      p.blend = table->blend(p.dir[0], p.dir[1], p.dir[2]);
      p.retake = true;
    }
  }
  return p;
}

void applyBinaural(sa_source& s, Placement const& p, float d, float* mix, std::uint32_t n) {
  sa_engine& g = g_engine;
  float* direct = g.source_work + g.block_size;
  // A new direction blends the table's ready spectra around it; the
  // convolver crossfades to them over this block.
  if (p.retake) {
    s.binaural.setBlend(p.blend.pairs, p.blend.weights, p.blend.count);
    std::copy(p.dir, p.dir + 3, s.last_dir);
    s.hrtf_serial = p.serial;
  }
  float const blend = d > 2.0f ? 1.0f : 0.5f + d / 4.0f;
  float const gain = g.hrtf_gain.load(kRelaxed);
  // The ears join the other placed sources' in the engine's sum, which the
  // step adds into the mix once all sources are in.
  if (!s.binaural.processInto(direct, n, blend * gain, *g.ears)) return;
  float const dry = (1.0f - blend) * gain;
  if (dry != 0.0f) addDry(mix, direct, dry, n);  // beyond 2 m the voice is all placed
}

}  // namespace

void sa_source_process(sa_source& s, std::uint32_t index, float* mix, std::uint32_t n) {
  sa_engine& g = g_engine;
  sa_buffer const* buffer = nullptr;
  if (s.buffer_index >= 0) {
    buffer = &g.buffers[s.buffer_index];
    if (buffer->in_use.load(std::memory_order_seq_cst) == 0 || buffer->mono == nullptr) {
      sa_source_end(s, index);
      return;
    }
  }
  sa_stream* stream = s.stream.load(std::memory_order_acquire);
  bool const placed = s.stationary == 0;

  float effective[3] = {s.x.load(kRelaxed), s.y.load(kRelaxed), s.z.load(kRelaxed)};
  float const listener[3] = {g.listener[0].load(kRelaxed), g.listener[1].load(kRelaxed),
                             g.listener[2].load(kRelaxed)};
  if (s.box.load(std::memory_order_acquire) != 0) {
    for (int k = 0; k < 3; ++k) {
      effective[k] = std::clamp(listener[k], s.box_min[k].load(kRelaxed), s.box_max[k].load(kRelaxed));
    }
  }
  float const offset[3] = {effective[0] - listener[0], effective[1] - listener[1], effective[2] - listener[2]};
  float const dist2 = offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2];

  if (placed) {
    float const cull = s.range * (stream != nullptr ? 1.25f : 1.0f);
    if (dist2 > cull * cull) {
      if (s.stop_requested.load(kRelaxed) != 0) {
        sa_source_end(s, index);
      } else if (s.loop != 0) {
        // resumes where it was once the listener comes back
      } else if (buffer != nullptr) {
        s.cursor += static_cast<float>(n) * s.pitch.load(kRelaxed);
        if (s.cursor >= static_cast<float>(buffer->frames)) sa_source_end(s, index);
      } else if (stream != nullptr && sa_stream_drained(stream)) {
        sa_source_end(s, index);
      }
      return;
    }
  }
  float const d = std::sqrt(dist2);
  float const inv = d > 0.01f ? 1.0f / d : 1.0f;
  float readStep = 1.0f;
  float const behind = g.behind_pitch.load(kRelaxed);
  if (placed && behind < 0.999f) {
    float const dot = g.ahead[0].load(kRelaxed) * offset[0] + g.ahead[1].load(kRelaxed) * offset[1] +
                      g.ahead[2].load(kRelaxed) * offset[2];
    if (dot < 0.0f) readStep = behind;
  }

  // The placement is known before the samples are read, so the memory can
  // bring its spectra in while they are.
  Placement place{};
  if (placed) {
    place = placement(s, offset, d, inv);
    s.binaural.prefetch(place.retake ? place.blend.pairs : nullptr, place.blend.count);
  }

  if (!placed) {
    if (stream != nullptr && sa_stream_is_feed(stream) && sa_stream_channels(stream) == 2) {
      if (!fillStereoFeed(s, stream, mix, n)) sa_source_end(s, index);
      return;
    }
    if (buffer != nullptr && buffer->interleaved != nullptr && buffer->channels >= 2) {
      if (!fillStationaryStereo(s, *buffer, mix, n)) sa_source_end(s, index);
      return;
    }
  }

  float* mono = g.source_work;
  Ramps r = loadRamps(s);
  if (stream != nullptr) {
    sa_stream_read(stream, mono, n);
    if (r.pitchRamping || r.volumeRamping) {
      for (std::uint32_t i = 0; i < n; ++i) {
        mono[i] *= r.volume.value;
        r.pitch.advance();
        r.volume.advance();
      }
    } else {
      float const v = r.volume.value;
      for (std::uint32_t i = 0; i < n; ++i) mono[i] *= v;
    }
    if (s.loop == 0 && s.fade_out == 0 && sa_stream_drained(stream)) beginFadeOut(s);
  } else if (buffer != nullptr) {
    std::uint32_t const frames = buffer->frames;
    float const* data = buffer->mono;
    for (std::uint32_t f = 0; f < n; ++f) {
      auto i = static_cast<std::uint32_t>(s.cursor);
      float sample = 0.0f;
      if (i >= frames && s.loop != 0) {
        s.cursor -= static_cast<float>(frames);
        i = static_cast<std::uint32_t>(std::max(0.0f, s.cursor));
      }
      if (i < frames) {
        float const s0 = data[i];
        float const s1 = i + 1 < frames ? data[i + 1] : (s.loop != 0 ? data[0] : s0);
        sample = (s0 + (s1 - s0) * (s.cursor - static_cast<float>(i))) * r.volume.value;
      }
      mono[f] = sample;
      s.cursor += r.pitch.value * readStep;
      r.pitch.advance();
      r.volume.advance();
    }
    if (s.cursor >= static_cast<float>(frames)) {
      if (s.loop != 0) {
        while (s.cursor >= static_cast<float>(frames)) s.cursor -= static_cast<float>(frames);
      } else {
        beginFadeOut(s);
      }
    }
  } else {
    std::memset(mono, 0, sizeof(float) * n);
  }
  storeRamps(s, r);

  // Past the fade-in and with no fade-out under way the envelope is 1.
  bool const enveloped = s.fade_in_pos < s.fade_in_len || s.fade_out != 0;
  for (std::uint32_t f = 0; enveloped && f < n; ++f) {
    float gain = 0;
    if (!envelope(s, gain)) {
      sa_source_end(s, index);
      return;
    }
    mono[f] *= gain;
  }

  if (!placed) {
    for (std::uint32_t f = 0; f < n; ++f) {
      mix[2 * f] += mono[f];
      mix[2 * f + 1] += mono[f];
    }
    return;
  }
  applyDirect(s, effective, d, n);
  applyBinaural(s, place, d, mix, n);
}

}  // namespace talvoro::spatial
