// Directivity, scene tables, barriers and the simulator thread.
#include "audio/spatial/scene.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/spatial/engine_state.h"

namespace talvoro::spatial {

namespace {

constexpr int kBarriers = 2048;
constexpr int kBarrierIndex = 4096;

struct Barrier {
  std::uint64_t id;
  bool in_use;
  bool mesh;
  float coords[6];
  float amount;
  std::uint32_t wall;
  float material[7];
};

struct Entry {
  std::uint64_t id;
  std::int32_t slot;
};

bool g_scene = false;
bool g_floor_mesh = false;
bool g_ceiling_mesh = false;
float g_floor_material[7];
float g_ceiling_material[7];
float g_ceiling_height = 0;
Barrier g_barriers[kBarriers];
Entry g_barrier_hash[kBarrierIndex];
bool g_barrier_hash_initialized = false;
std::uint32_t g_barrier_count = 0;
std::atomic<bool> g_commit_pending{false};
std::atomic<std::uint64_t> g_commits{0};
std::thread g_sim_thread;
std::atomic<bool> g_sim_running{false};
std::atomic<bool> g_sim_alive{false};

bool engineStarted() {
  return g_engine.started.load(std::memory_order_acquire) != 0;
}

std::uint64_t fmix64(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

void initIndex() {
  if (g_barrier_hash_initialized) return;
  for (auto& e : g_barrier_hash) e.slot = -1;
  g_barrier_hash_initialized = true;
}

int findEntry(std::uint64_t id) {
  if (!g_barrier_hash_initialized) return -1;
  std::uint32_t pos = static_cast<std::uint32_t>(fmix64(id)) & (kBarrierIndex - 1);
  for (int i = 0; i < kBarrierIndex; ++i) {
    if (g_barrier_hash[pos].slot < 0) return -1;
    if (g_barrier_hash[pos].id == id) return static_cast<int>(pos);
    pos = (pos + 1) & (kBarrierIndex - 1);
  }
  return -1;
}

void insertEntry(std::uint64_t id, std::int32_t slot) {
  std::uint32_t pos = static_cast<std::uint32_t>(fmix64(id)) & (kBarrierIndex - 1);
  while (g_barrier_hash[pos].slot >= 0) pos = (pos + 1) & (kBarrierIndex - 1);
  g_barrier_hash[pos] = {id, slot};
}

void removeEntry(int hole) {
  g_barrier_hash[hole].slot = -1;
  auto h = static_cast<std::uint32_t>(hole);
  std::uint32_t pos = (h + 1) & (kBarrierIndex - 1);
  while (g_barrier_hash[pos].slot >= 0) {
    std::uint32_t const home = static_cast<std::uint32_t>(fmix64(g_barrier_hash[pos].id)) & (kBarrierIndex - 1);
    if (((h - home) & (kBarrierIndex - 1)) <= ((pos - home) & (kBarrierIndex - 1))) {
      g_barrier_hash[h] = g_barrier_hash[pos];
      g_barrier_hash[pos].slot = -1;
      h = pos;
    }
    pos = (pos + 1) & (kBarrierIndex - 1);
  }
}

void commitNow() {
  g_commits.fetch_add(1);
}

// Commits the scene, through the simulator thread while it runs.
void commit() {
  if (g_sim_running.load()) {
    g_commit_pending.store(true);
    while (g_commit_pending.load() && g_sim_running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return;
  }
  commitNow();
}

void barrierMaterial(float a, float* m) {
  m[0] = 0.05f + 0.1f * a;
  m[1] = 0.07f + 0.1f * a;
  m[2] = 0.10f + 0.15f * a;
  m[3] = 0.05f;
  m[4] = 0.8f * (1.0f - a);
  m[5] = 0.5f * (1.0f - a);
  m[6] = 0.2f * (1.0f - a);
}

void makeCeiling(float h) {
  float const m[7] = {0.12f, 0.06f, 0.04f, 0.3f, 0.01f, 0.01f, 0.01f};
  std::copy(m, m + 7, g_ceiling_material);
  g_ceiling_height = h;
  g_ceiling_mesh = true;
}

void simulatorThread() {
  while (g_sim_running.load()) {
    if (g_commit_pending.load()) {
      commitNow();
      g_commit_pending.store(false);
    }
    // No reflection simulation runs here: the scene reverb flag stays clear.
    g_sim_alive.store(true);
    for (int i = 0; i < 10 && g_sim_running.load() && !g_commit_pending.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void stopSimulator() {
  if (!g_sim_running.exchange(false)) return;
  if (g_sim_thread.joinable()) g_sim_thread.join();
  g_commit_pending.store(false);
}

void removeScene() {
  stopSimulator();
  g_scene = false;
}

}  // namespace

bool sa_barrier_material(std::uint64_t id, float* amount, float* material) {
  int const e = findEntry(id);
  if (e < 0) return false;
  Barrier const& b = g_barriers[g_barrier_hash[e].slot];
  if (amount != nullptr) *amount = b.amount;
  if (material != nullptr) std::copy(b.material, b.material + 7, material);
  return true;
}

bool sa_scene_exists() {
  return g_scene;
}

std::uint64_t sa_scene_commits() {
  return g_commits.load();
}

float const* sa_floor_material() {
  return g_floor_mesh ? g_floor_material : nullptr;
}

}  // namespace talvoro::spatial

using namespace talvoro::spatial;

void sa_scene_shutdown_all() {
  sa_barrier_clear();
  removeScene();
  g_floor_mesh = false;
  g_ceiling_mesh = false;
}

sa_result sa_set_source_directivity(sa_handle h, float ax, float ay, float az, float weight, float power) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  sa_source* s = sa_source_for(h);
  if (s == nullptr || s->state.load(std::memory_order_acquire) == kFree) return SA_OK;
  float const len = std::sqrt(ax * ax + ay * ay + az * az);
  if (len > 0.001f) {
    s->dir_axis[0].store(ax / len, kRelaxed);
    s->dir_axis[1].store(ay / len, kRelaxed);
    s->dir_axis[2].store(az / len, kRelaxed);
  } else {
    s->dir_axis[0].store(0, kRelaxed);
    s->dir_axis[1].store(0, kRelaxed);
    s->dir_axis[2].store(1, kRelaxed);
  }
  s->dir_weight.store(std::clamp(weight, 0.0f, 1.0f), kRelaxed);
  s->dir_power.store(std::max(0.1f, power), kRelaxed);
  return SA_OK;
}

sa_result sa_clear_source_directivity(sa_handle h) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  sa_source* s = sa_source_for(h);
  if (s != nullptr && s->state.load(std::memory_order_acquire) != kFree) s->dir_weight.store(0, kRelaxed);
  return SA_OK;
}

sa_result sa_scene_load(float const* vertices, std::int32_t vertex_count, std::int32_t const* triangles,
                        std::int32_t triangle_count, float const*, float const*, float const*, std::int32_t,
                        std::int32_t const*) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  if (triangle_count < 1 || vertex_count < 3 || vertices == nullptr || triangles == nullptr)
    return SA_ERROR_INVALID_ARGS;
  // A triangle naming a vertex that does not exist is no mesh.
  for (std::int64_t i = 0; i < 3 * static_cast<std::int64_t>(triangle_count); ++i) {
    if (triangles[i] < 0 || triangles[i] >= vertex_count) return SA_ERROR_PHONON_FAILED;
  }
  removeScene();
  g_scene = true;
  commit();
  return SA_OK;
}

sa_result sa_scene_clear() {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  removeScene();
  return SA_OK;
}

sa_result sa_simulator_start() {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  if (!g_scene) return SA_ERROR_INVALID_ARGS;
  if (g_sim_running.load()) return SA_OK;
  commitNow();
  g_sim_running.store(true);
  try {
    g_sim_thread = std::thread(simulatorThread);
  } catch (...) {
    g_sim_running.store(false);
    return SA_ERROR_DEVICE_FAILED;
  }
  return SA_OK;
}

sa_result sa_simulator_stop() {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  stopSimulator();
  return SA_OK;
}

sa_result sa_barrier_add(std::uint64_t id, int wall, float x1, float y1, float z1, float x2, float y2, float z2,
                         float amount) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  initIndex();
  if (findEntry(id) >= 0) return SA_ERROR_INVALID_ARGS;
  if (!g_scene) {
    g_scene = true;
    g_floor_mesh = true;
    float const floor[7] = {0.9f, 0.9f, 0.9f, 0.8f, 0.01f, 0.01f, 0.01f};
    std::copy(floor, floor + 7, g_floor_material);
    makeCeiling(12.0f);
  }
  int slot = -1;
  for (int i = 0; i < kBarriers; ++i) {
    if (!g_barriers[i].in_use) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return SA_ERROR_NO_FREE_SOURCE;
  float const a = std::clamp(amount, 0.1f, 1.0f);
  Barrier& b = g_barriers[slot];
  b = Barrier{};
  b.id = id;
  b.in_use = true;
  b.mesh = true;
  float const coords[6] = {x1, y1, z1, x2, y2, z2};
  std::copy(coords, coords + 6, b.coords);
  b.amount = a;
  b.wall = wall != 0 ? 1 : 0;
  barrierMaterial(a, b.material);
  insertEntry(id, slot);
  ++g_barrier_count;
  return SA_OK;
}

sa_result sa_barrier_remove(std::uint64_t id) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  int const e = findEntry(id);
  if (e < 0) return SA_ERROR_INVALID_ARGS;
  g_barriers[g_barrier_hash[e].slot] = Barrier{};
  removeEntry(e);
  --g_barrier_count;
  return SA_OK;
}

sa_result sa_barrier_update_thickness(std::uint64_t id, float amount) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  int const e = findEntry(id);
  if (e < 0 || !g_scene) return SA_ERROR_INVALID_ARGS;
  Barrier& b = g_barriers[g_barrier_hash[e].slot];
  if (!b.mesh) return SA_ERROR_INVALID_ARGS;
  b.amount = std::clamp(amount, 0.1f, 1.0f);
  barrierMaterial(b.amount, b.material);
  return SA_OK;
}

sa_result sa_barrier_commit() {
  if (!engineStarted() || !g_scene) return SA_ERROR_NOT_INITIALIZED;
  commit();
  return SA_OK;
}

sa_result sa_barrier_clear() {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  for (auto& b : g_barriers) b = Barrier{};
  for (auto& e : g_barrier_hash) e.slot = -1;
  g_barrier_hash_initialized = true;
  g_barrier_count = 0;
  if (g_scene) commit();
  return SA_OK;
}

sa_result sa_set_reverb_surface(float absorption_low, float absorption_mid, float absorption_high, float scattering) {
  if (!g_scene) return SA_OK;
  float const m[7] = {absorption_low, absorption_mid, absorption_high, scattering, 0.01f, 0.01f, 0.01f};
  if (g_floor_mesh) std::copy(m, m + 7, g_floor_material);
  if (g_ceiling_mesh) std::copy(m, m + 7, g_ceiling_material);
  commit();
  return SA_OK;
}

sa_result sa_set_ceiling_height(float h) {
  if (!g_scene) return SA_ERROR_NOT_INITIALIZED;
  makeCeiling(h);
  commit();
  return SA_OK;
}
