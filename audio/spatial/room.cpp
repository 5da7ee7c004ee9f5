// The room stage after each mixing step: the reverb (three-band parametric,
// or the convolution with the scene's simulated response at the ears), the
// echo on our Freeverb-style reverb, and the material presets.
#include <algorithm>
#include <cmath>
#include <new>

#include "audio/spatial/engine_state.h"
#include "platform/hrtf/convolver.h"
#include "platform/reverb/reverb.h"

namespace talvoro::spatial {

namespace {

// Adds reverberation and echo to the interleaved stereo mix in place, one block at a time. Control
// calls store their values in atomics of g_engine and the device thread reads them while it
// processes a block, so neither side locks. Each block is folded to mono and fed either to a
// convolver, whose filters arrive through a three-slot exchange filled by the simulator, or to an
// eight-line feedback network while the convolver has no filters. The echo then runs over the
// result, reverb included. sa_reverb_init has to succeed before processing starts, and
// sa_reverb_shutdown must not overlap it.
constexpr std::uint32_t kLines = 8;
// Line lengths at 48 kHz: mutually prime, 30 to 58 ms.
constexpr std::uint32_t kLineFrames[kLines] = {1433, 1601, 1867, 2053, 2251, 2399, 2617, 2797};
constexpr float kLowCrossoverHz = 800.0f;
constexpr float kHighCrossoverHz = 8000.0f;

// Coefficient a of the smoother y += a * (x - y). At 48 kHz, 800 Hz gives 1 - exp(-0.1047), about
// 0.099, and 8000 Hz about 0.65. The cutoff is held to 0.45 of the rate, so at 16 kHz the upper
// crossover becomes 7200 Hz.
float onePole(float hz, std::uint32_t rate) {
  float const r = static_cast<float>(rate);
  return 1.0f - std::exp(-2.0f * 3.14159265f * std::min(hz, r * 0.45f) / r);
}

}  // namespace

// State of one feedback delay network. Line i occupies length[i] floats of the shared block from
// offset[i], and pos[i], always below length[i], is both the oldest sample and the next one to
// overwrite. The times start at -1 so that the first real set differs from them and computes the
// gains, which are zero until then.
struct BandReverb {
  std::uint32_t rate = 0;
  float* lines = nullptr;  // one block holding every line
  std::uint32_t length[kLines] = {};
  std::uint32_t offset[kLines] = {};
  std::uint32_t pos[kLines] = {};
  float low[kLines] = {}, high[kLines] = {};  // crossover states
  float gain[kLines][3] = {};
  float times[3] = {-1, -1, -1};
  float aLow = 0, aHigh = 0;
};

BandReverb* sa_band_reverb_make(std::uint32_t rate) {
  if (rate == 0 || rate > 384000) return nullptr;
  auto* r = new (std::nothrow) BandReverb;
  if (r == nullptr) return nullptr;
  r->rate = rate;
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i < kLines; ++i) {
    // Scaled to the rate and rounded down: 1433 becomes 1316 at 44.1 kHz. The floor of 1 matters
    // at tiny rates, where a length of 0 would let the position run past the line, as it wraps
    // only on equality.
    r->length[i] = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(static_cast<std::uint64_t>(kLineFrames[i]) * rate / 48000));
    r->offset[i] = total;
    total += r->length[i];
  }
  // Zeroed, so the first pass through the lines reads silence. At 48 kHz the block holds 17018
  // floats.
  r->lines = new (std::nothrow) float[total]();
  if (r->lines == nullptr) {
    delete r;
    return nullptr;
  }
  r->aLow = onePole(kLowCrossoverHz, rate);
  r->aHigh = onePole(kHighCrossoverHz, rate);
  return r;
}

void sa_band_reverb_free(BandReverb* r) {
  if (r == nullptr) return;
  delete[] r->lines;
  delete r;
}

// Silences the tail but keeps the gains and times, so the reverb goes on with the same settings.
// The positions can stay where they are, since every line now holds zeros throughout.
void sa_band_reverb_clear(BandReverb* r) {
  std::uint32_t const total = r->offset[kLines - 1] + r->length[kLines - 1];
  std::fill(r->lines, r->lines + total, 0.0f);
  std::fill(std::begin(r->low), std::end(r->low), 0.0f);
  std::fill(std::begin(r->high), std::end(r->high), 0.0f);
}

void sa_band_reverb_set(BandReverb* r, float const* times) {
  // Called for every block, so unchanged times return before the 24 powers are computed again.
  if (std::equal(times, times + 3, r->times)) return;
  std::copy(times, times + 3, r->times);
  // Each pass through a line of d seconds loses 60 dB × d / T of the band.
  for (std::uint32_t i = 0; i < kLines; ++i) {
    float const d = static_cast<float>(r->length[i]) / static_cast<float>(r->rate);
    // For a line of 1433 frames at 48 kHz, d is 0.02985 s; with T = 1 s the gain is 10^-0.0896,
    // about 0.81. A time of 0.01 s or less mutes the band and avoids a division by zero.
    for (int b = 0; b < 3; ++b) r->gain[i][b] = times[b] > 0.01f ? std::pow(10.0f, -3.0f * d / times[b]) : 0.0f;
  }
}

// Replaces the mono input with the reverb alone; the caller adds it to the mix. Gains must have
// been set first, otherwise the output is silent.
void sa_band_reverb_process(BandReverb* r, float* mono, std::uint32_t n) {
  constexpr float kMix = 0.35355339f;  // 1 / sqrt(8): the Hadamard matrix keeps energy
  for (std::uint32_t f = 0; f < n; ++f) {
    float y[kLines];
    for (std::uint32_t i = 0; i < kLines; ++i) {
      float const x = r->lines[r->offset[i] + r->pos[i]];
      r->low[i] += r->aLow * (x - r->low[i]);
      r->high[i] += r->aHigh * (x - r->high[i]);
      // The three bands are differences of the two smoothers, so they add up to x exactly: x = 1,
      // low = 0.2 and high = 0.7 give 0.2, 0.5 and 0.3. With equal gains the split therefore
      // leaves the spectrum alone.
      y[i] = r->gain[i][0] * r->low[i] + r->gain[i][1] * (r->high[i] - r->low[i]) + r->gain[i][2] * (x - r->high[i]);
    }
    // Summed before the transform, which overwrites y in place.
    float out = 0;
    for (float v : y) out += v;
    // Fast Walsh-Hadamard transform of the eight lines.
    for (std::uint32_t h = 1; h < kLines; h <<= 1) {
      // Each pass combines entries h apart: neighbours first, then pairs two apart, then four.
      // After the three passes every line holds a signed sum of all eight, so an echo in one line
      // spreads to the others.
      for (std::uint32_t i = 0; i < kLines; i += 2 * h) {
        for (std::uint32_t j = i; j < i + h; ++j) {
          float const a = y[j];
          float const b = y[j + h];
          y[j] = a + b;
          y[j + h] = a - b;
        }
      }
    }
    float const in = mono[f];
    for (std::uint32_t i = 0; i < kLines; ++i) {
      // Written to the slot just read, so the sample returns after exactly length[i] frames. The
      // input enters the odd lines with its sign turned.
      r->lines[r->offset[i] + r->pos[i]] = y[i] * kMix + ((i & 1) != 0 ? -in : in);
      if (++r->pos[i] == r->length[i]) r->pos[i] = 0;
    }
    mono[f] = out * kMix;
  }
}

// Picks a slot the simulator may overwrite: neither the newest published one nor the one the
// device thread is copying. At most two of the three are ruled out at once.
std::int32_t sa_scene_response_slot() {
  SceneResponse& r = g_engine.scene_response;
  std::int32_t const published = r.published.load();
  std::int32_t const reading = r.reading.load();
  for (std::int32_t s = 0; s < 3; ++s) {
    if (s != published && s != reading) return s;
  }
  return -1;
}

// The samples must already be in the slot. The length is stored first and the serial raised last,
// so a reader that sees the new serial also finds the slot and its length.
void sa_scene_response_publish(std::int32_t slot, std::uint32_t frames) {
  SceneResponse& r = g_engine.scene_response;
  r.frames[slot] = std::min(frames, r.capacity);
  r.published.store(slot);
  r.serial.fetch_add(1);
}

sa_result sa_reverb_init() {
  sa_engine& g = g_engine;
  // Three blocks in a row: the mono input, then the left and right outputs of the convolver.
  g.room_work = new (std::nothrow) float[3 * static_cast<std::size_t>(g.block_size)]();
  std::uint32_t const irFrames = g.sample_rate + g.sample_rate / 2;  // 1.5 s
  g.scene_response.capacity = irFrames;
  // Three slots of two ears each; at 48 kHz that is 6 × 72000 floats.
  g.scene_response.slots = new (std::nothrow) float[6 * static_cast<std::size_t>(irFrames)]();
  g.scene_convolver = new (std::nothrow) hrtf::Convolver;
  if (g.room_work == nullptr || g.scene_response.slots == nullptr || g.scene_convolver == nullptr ||
      !g.scene_convolver->init(g.fft.get(), irFrames)) {
    // The shutdown copes with a half-built state, as deleting null does nothing, so it serves each
    // failure here.
    sa_reverb_shutdown();
    return SA_ERROR_OUT_OF_MEMORY;
  }
  g.scene_response.published.store(-1);
  g.scene_response.reading.store(-1);
  g.scene_response.serial.store(0);
  g.scene_response.taken = 0;
  g.parametric = sa_band_reverb_make(g.sample_rate);
  if (g.parametric == nullptr) {
    sa_reverb_shutdown();
    return SA_ERROR_PHONON_FAILED;
  }
  g.reverb_enabled.store(0);
  g.scene_reverb.store(0);
  g.reverb_wet.store(0);
  for (auto& t : g.reverb_times) t.store(0);
  g.echo = reverb::Reverb::make(g.sample_rate);  // no echo when the rate is refused
  if (g.echo) {
    g.echo->setRoomSize(0.5f);
    g.echo->setDamping(0.25f);
    g.echo->setWidth(1.0f);
    g.echo->setWet(0.0f);
    g.echo->setDry(1.0f);
  }
  g.echo_room.store(0);
  g.echo_damping.store(0);
  g.echo_mix.store(0);
  return SA_OK;
}

namespace {

// The device thread takes over the newest published response, if any.
void takeSceneResponse(sa_engine& g) {
  // The slot is announced in reading before published is checked again. If the simulator published
  // another slot in between, it may already be refilling this one, so the copy is dropped and,
  // with taken unchanged, tried again on the next block.
  SceneResponse& r = g.scene_response;
  std::uint32_t const serial = r.serial.load();
  if (serial == r.taken) return;
  std::int32_t const slot = r.published.load();
  if (slot < 0) return;
  r.reading.store(slot);
  if (r.published.load() == slot) {
    g.scene_convolver->setFilters(r.left(slot), r.right(slot), r.frames[slot]);
    r.taken = serial;
  }
  r.reading.store(-1);
}

}  // namespace

// Here n counts stereo frames and must not exceed block_size, the size of each work buffer.
void sa_reverb_process(float* mix, std::uint32_t n) {
  sa_engine& g = g_engine;
  float const wet = g.reverb_wet.load(kRelaxed);
  float const echoMix = g.echo_mix.load(kRelaxed);
  // The exchange consumes the request, so one call to sa_disable_reverb clears the tails once.
  // Clearing happens here because this thread works on the lines and the convolver.
  if (g.reverb_reset.exchange(0, kRelaxed) != 0) {
    if (g.parametric != nullptr) sa_band_reverb_clear(g.parametric);
    if (g.scene_convolver != nullptr) {
      g.scene_convolver->reset();
      // Any published response has a serial above 0, so it counts as new again and is reloaded.
      g.scene_response.taken = 0;
    }
  }
  if (g.reverb_enabled.load(kRelaxed) != 0 && g.parametric != nullptr && wet >= 0.001f) {
    float* mono = g.room_work;
    float* left = mono + g.block_size;
    float* right = left + g.block_size;
    for (std::uint32_t i = 0; i < n; ++i) mono[i] = (mix[2 * i] + mix[2 * i + 1]) * 0.5f;
    // Makes room for what is added: wet 0.5 and echo 0.5 halve the direct sound. The mono copy was
    // taken before, so the reverb is fed at full level.
    float const dry = 1.0f / (1.0f + wet + echoMix);
    for (std::uint32_t i = 0; i < 2 * n; ++i) mix[i] *= dry;
    bool scene = false;
    if (g.scene_reverb.load(std::memory_order_acquire) != 0 && g.scene_convolver != nullptr) {
      takeSceneResponse(g);
      // Until a first response has been taken over, the parametric reverb below fills in.
      scene = g.scene_convolver->hasFilters();
    }
    if (scene) {
      g.scene_convolver->process(mono, left, right, n);
      for (std::uint32_t i = 0; i < n; ++i) {
        mix[2 * i] += left[i] * wet;
        mix[2 * i + 1] += right[i] * wet;
      }
    } else {
      float const times[3] = {g.reverb_times[0].load(kRelaxed), g.reverb_times[1].load(kRelaxed),
                              g.reverb_times[2].load(kRelaxed)};
      if (times[0] > 0.01f || times[1] > 0.01f) {
        sa_band_reverb_set(g.parametric, times);
        sa_band_reverb_process(g.parametric, mono, n);
        for (std::uint32_t i = 0; i < n; ++i) {
          float const v = mono[i] * wet;
          mix[2 * i] += v;
          mix[2 * i + 1] += v;
        }
      }
    }
  }
  if (echoMix > 0.001f && g.echo) {
    g.echo->setRoomSize(g.echo_room.load(kRelaxed));
    g.echo->setDamping(g.echo_damping.load(kRelaxed));
    g.echo->setWet(echoMix);
    g.echo->setDry(0.5f - 0.3f * echoMix);
    g.echo->process(mix, n);
  }
}

// Frees what processing uses without a lock, so no block may be in progress. Pointers are nulled,
// which makes a second call harmless.
void sa_reverb_shutdown() {
  sa_engine& g = g_engine;
  sa_band_reverb_free(g.parametric);
  g.parametric = nullptr;
  g.echo.reset();
  delete g.scene_convolver;
  g.scene_convolver = nullptr;
  delete[] g.scene_response.slots;
  g.scene_response.slots = nullptr;
  g.scene_response.capacity = 0;
  g.scene_response.published.store(-1);
  g.scene_reverb.store(0);
  delete[] g.room_work;
  g.room_work = nullptr;
  g.echo_room.store(0);
  g.reverb_enabled.store(0);
}

// The dry level sa_reverb_process gives the echo, by the same formula, so the two must change
// together: a mix of 0.5 gives 0.35.
float sa_echo_dry_level() {
  return 0.5f - 0.3f * g_engine.echo_mix.load(kRelaxed);
}

}  // namespace talvoro::spatial

using namespace talvoro::spatial;

namespace {

bool engineStarted() {
  return g_engine.started.load(std::memory_order_acquire) != 0;
}

// Each row holds three absorptions, low to high, then the scattering and three transmissions, the
// order toSim reads in the scene code.
constexpr float kPresets[11][7] = {
    {0.10f, 0.20f, 0.30f, 0.05f, 0.100f, 0.050f, 0.030f}, {0.03f, 0.04f, 0.07f, 0.05f, 0.015f, 0.015f, 0.015f},
    {0.05f, 0.07f, 0.08f, 0.05f, 0.015f, 0.002f, 0.001f}, {0.01f, 0.02f, 0.02f, 0.05f, 0.060f, 0.044f, 0.011f},
    {0.60f, 0.70f, 0.80f, 0.05f, 0.031f, 0.012f, 0.008f}, {0.24f, 0.69f, 0.73f, 0.05f, 0.020f, 0.005f, 0.003f},
    {0.06f, 0.03f, 0.02f, 0.05f, 0.060f, 0.044f, 0.011f}, {0.12f, 0.06f, 0.04f, 0.05f, 0.056f, 0.056f, 0.004f},
    {0.11f, 0.07f, 0.06f, 0.05f, 0.070f, 0.014f, 0.005f}, {0.20f, 0.07f, 0.06f, 0.05f, 0.200f, 0.025f, 0.010f},
    {0.13f, 0.20f, 0.24f, 0.05f, 0.015f, 0.002f, 0.001f},
};

}  // namespace

// Enabling alone is not audible: the wet level must also reach 0.001. A running simulator
// overwrites these times with its own decay whenever it delivers a response.
sa_result sa_set_reverb(float t_low, float t_mid, float t_high) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  g_engine.reverb_times[0].store(t_low, kRelaxed);
  g_engine.reverb_times[1].store(t_mid, kRelaxed);
  g_engine.reverb_times[2].store(t_high, kRelaxed);
  g_engine.reverb_enabled.store(1, kRelaxed);
  return SA_OK;
}

sa_result sa_set_reverb_wet(float w) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  float const wet = std::clamp(w, 0.0f, 1.0f);
  g_engine.reverb_wet.store(wet, kRelaxed);
  g_engine.reverb_enabled.store(wet > 0.001f ? 1 : 0, kRelaxed);
  return SA_OK;
}

float sa_get_reverb_wet() {
  return g_engine.reverb_wet.load(kRelaxed);
}

sa_result sa_disable_reverb() {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  g_engine.reverb_enabled.store(0, kRelaxed);
  g_engine.reverb_wet.store(0, kRelaxed);
  // The tail is cleared by the device thread at its next block, so that enabling again does not
  // replay old sound.
  g_engine.reverb_reset.store(1, kRelaxed);
  return SA_OK;
}

sa_result sa_set_echo(float room_size, float damping, float mix) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  // Takes effect at the next block. The mix also lowers the dry level in the reverb stage, not
  // just inside the echo.
  g_engine.echo_room.store(std::clamp(room_size, 0.0f, 2.0f), kRelaxed);
  g_engine.echo_damping.store(std::clamp(damping, 0.0f, 0.85f), kRelaxed);
  g_engine.echo_mix.store(std::clamp(mix, 0.0f, 1.0f), kRelaxed);
  return SA_OK;
}

float const* sa_material_preset(int index) {
  // The pointer leads to seven floats in static storage, which the caller must not free.
  if (index < 0 || index > 10) return nullptr;
  return kPresets[index];
}
