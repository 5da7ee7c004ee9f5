// The room stage after each mixing step: the parametric reverb and the echo,
// both on our Freeverb-style reverb, and the material presets.
#include <algorithm>
#include <cmath>

#include "audio/spatial/engine_state.h"
#include "platform/reverb/reverb.h"

namespace talvoro::spatial {

namespace {

// Mean comb delay of the reverb in seconds, for turning a decay time into a
// comb feedback.
constexpr float kCombSeconds = 1366.0f / 44100.0f;

float roomSizeForDecay(float seconds) {
  float const feedback = std::pow(10.0f, -3.0f * kCombSeconds / std::max(seconds, 0.01f));
  return std::clamp((feedback - 0.7f) / 0.28f, 0.0f, 1.0f);
}

}  // namespace

sa_result sa_reverb_init() {
  sa_engine& g = g_engine;
  g.room_work = new (std::nothrow) float[2 * static_cast<std::size_t>(g.block_size)]();
  if (g.room_work == nullptr) return SA_ERROR_OUT_OF_MEMORY;
  g.parametric = reverb::Reverb::make(g.sample_rate);
  if (!g.parametric) {
    delete[] g.room_work;
    g.room_work = nullptr;
    return SA_ERROR_PHONON_FAILED;
  }
  g.parametric->setWet(1.0f);
  g.parametric->setDry(0.0f);
  g.parametric->setWidth(1.0f);
  g.reverb_enabled.store(0);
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

void sa_reverb_process(float* mix, std::uint32_t n) {
  sa_engine& g = g_engine;
  float const wet = g.reverb_wet.load(kRelaxed);
  float const echoMix = g.echo_mix.load(kRelaxed);
  if (g.reverb_reset.exchange(0, kRelaxed) != 0 && g.parametric) g.parametric->clear();
  if (g.reverb_enabled.load(kRelaxed) != 0 && g.parametric && wet >= 0.001f) {
    float* work = g.room_work;
    for (std::uint32_t i = 0; i < n; ++i) {
      float const mono = (mix[2 * i] + mix[2 * i + 1]) * 0.5f;
      work[2 * i] = mono;
      work[2 * i + 1] = mono;
    }
    float const dry = 1.0f / (1.0f + wet + echoMix);
    for (std::uint32_t i = 0; i < 2 * n; ++i) mix[i] *= dry;
    float const low = g.reverb_times[0].load(kRelaxed);
    float const mid = g.reverb_times[1].load(kRelaxed);
    float const high = g.reverb_times[2].load(kRelaxed);
    // The scene's convolution reverb never has an impulse response here, so
    // the parametric path always serves.
    if (low > 0.01f || mid > 0.01f) {
      float const t = std::max(low, mid);
      g.parametric->setRoomSize(roomSizeForDecay(t));
      g.parametric->setDamping(t > 0.0f ? std::clamp(1.0f - high / t, 0.0f, 1.0f) : 0.0f);
      g.parametric->process(work, n);
      for (std::uint32_t i = 0; i < n; ++i) {
        float const v = (work[2 * i] + work[2 * i + 1]) * 0.5f * wet;
        mix[2 * i] += v;
        mix[2 * i + 1] += v;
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

void sa_reverb_shutdown() {
  sa_engine& g = g_engine;
  g.parametric.reset();
  g.echo.reset();
  delete[] g.room_work;
  g.room_work = nullptr;
  g.echo_room.store(0);
  g.reverb_enabled.store(0);
}

float sa_echo_dry_level() {
  return 0.5f - 0.3f * g_engine.echo_mix.load(kRelaxed);
}

}  // namespace talvoro::spatial

using namespace talvoro::spatial;

namespace {

bool engineStarted() {
  return g_engine.started.load(std::memory_order_acquire) != 0;
}

constexpr float kPresets[11][7] = {
    {0.10f, 0.20f, 0.30f, 0.05f, 0.100f, 0.050f, 0.030f}, {0.03f, 0.04f, 0.07f, 0.05f, 0.015f, 0.015f, 0.015f},
    {0.05f, 0.07f, 0.08f, 0.05f, 0.015f, 0.002f, 0.001f}, {0.01f, 0.02f, 0.02f, 0.05f, 0.060f, 0.044f, 0.011f},
    {0.60f, 0.70f, 0.80f, 0.05f, 0.031f, 0.012f, 0.008f}, {0.24f, 0.69f, 0.73f, 0.05f, 0.020f, 0.005f, 0.003f},
    {0.06f, 0.03f, 0.02f, 0.05f, 0.060f, 0.044f, 0.011f}, {0.12f, 0.06f, 0.04f, 0.05f, 0.056f, 0.056f, 0.004f},
    {0.11f, 0.07f, 0.06f, 0.05f, 0.070f, 0.014f, 0.005f}, {0.20f, 0.07f, 0.06f, 0.05f, 0.200f, 0.025f, 0.010f},
    {0.13f, 0.20f, 0.24f, 0.05f, 0.015f, 0.002f, 0.001f},
};

}  // namespace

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
  g_engine.reverb_reset.store(1, kRelaxed);
  return SA_OK;
}

sa_result sa_set_echo(float room_size, float damping, float mix) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  g_engine.echo_room.store(std::clamp(room_size, 0.0f, 2.0f), kRelaxed);
  g_engine.echo_damping.store(std::clamp(damping, 0.0f, 0.85f), kRelaxed);
  g_engine.echo_mix.store(std::clamp(mix, 0.0f, 1.0f), kRelaxed);
  return SA_OK;
}

float const* sa_material_preset(int index) {
  if (index < 0 || index > 10) return nullptr;
  return kPresets[index];
}
