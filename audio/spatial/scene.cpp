// Directivity, the scene's meshes and barriers, commits, and the reflection
// simulator thread that feeds the room stage.
#include "audio/spatial/scene.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <pthread.h>
#include <time.h>

#include "audio/spatial/engine_state.h"
#include "audio/spatial/simulator.h"
#include "platform/hrtf/hrtf.h"

namespace talvoro::spatial {

namespace {

// Keeps an editable description of the acoustic scene (a loaded mesh, a floor, a ceiling and box
// barriers) and turns it into a ray-casting scene on commit. While the simulator runs, a commit is
// handed to its thread and the caller waits, so the committed scene is replaced by the thread that
// traces it. That thread follows the listener, sends reflections to the room stage and stores
// direct-path gains for world objects. The editing functions take no lock among themselves, so
// they expect one controlling thread.
constexpr int kBarriers = 2048;
// A power of two, so positions wrap with a mask, and twice the barrier limit, so at least half the
// table is empty and every probe ends.
constexpr int kBarrierIndex = 4096;

// World coordinates are multiplied by this to become scene coordinates; a barrier 0.5 thick is
// about 0.167 thick in the scene.
constexpr float kSceneScale = 1.0f / 3.0f;
constexpr std::uint32_t kObjectSources = 7;  // with the reverb source, the simulator's 8

// One record of the fixed table; its index there is the slot kept in the hash. The coordinates
// stay as the caller gave them, while the corners are already scaled for building.
struct Barrier {
  std::uint64_t id;
  bool in_use;
  bool mesh;
  float coords[6];
  float amount;
  std::uint32_t wall;
  float material[7];
  float corners[24];  // scene coordinates
};

// A world object's direct-simulation source.
struct ObjectSource {
  // Set last with release when a source is created, so the simulator, reading it with acquire,
  // finds the id and position complete.
  std::atomic<bool> in_use{false};
  std::uint64_t id = 0;
  float position[3] = {0, 0, 0};  // scene coordinates
  std::atomic<float> gain[3];
  std::atomic<float> occlusion{0};
  // False until a run has filled the gains for the present holder of this record.
  std::atomic<bool> simulated{false};
};

// One place in the open-addressed index from barrier id to slot; a negative slot marks it empty.
struct Entry {
  std::uint64_t id;
  std::int32_t slot;
};

bool g_scene = false;
SimMesh g_loaded;  // the mesh of sa_scene_load; empty for barrier scenes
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
// Wakes the simulator thread between runs for a commit or a stop; the flags
// change under the mutex so the wake is not lost.
std::mutex g_sim_wake_mutex;
std::condition_variable g_sim_wake;
// Raised by every commit, even one that builds nothing; the simulator compares it to notice a
// changed scene.
std::atomic<std::uint64_t> g_commits{0};
std::thread g_sim_thread;
std::atomic<bool> g_sim_running{false};
std::atomic<bool> g_sim_alive{false};
// The committed scene: replaced by a commit, on the caller's thread while
// the simulator is stopped, else on the simulator's thread.
std::unique_ptr<SimScene> g_committed;
std::unique_ptr<Reflections> g_reflections;
std::unique_ptr<talvoro::hrtf::HrtfSet> g_sim_hrtf;
bool g_reverb_source = false;
ObjectSource g_objects[kObjectSources];
std::atomic<std::uint64_t> g_sim_runs{0};
// The simulator thread's turns, whether they ran the simulation or found
// nothing changed since the last run.
std::atomic<std::uint64_t> g_sim_turns{0};
// Raised whenever an object's source is added or removed.
std::atomic<std::uint64_t> g_sources_changed{0};
// Kept fixed, so unchanged inputs would only reproduce the previous result.
std::uint64_t g_seed = 0x5eed;

bool engineStarted() {
  return g_engine.started.load(std::memory_order_acquire) != 0;
}

// The 64-bit finaliser of MurmurHash3. It spreads ids whose low bits agree: multiples of 4096
// would otherwise all start probing at position 0.
std::uint64_t fmix64(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

// Static storage starts as zeros, which would read as slot 0 in use everywhere, and an insertion
// would then search for an empty place without end. This has to run before the first insertion.
void initIndex() {
  if (g_barrier_hash_initialized) return;
  for (auto& e : g_barrier_hash) e.slot = -1;
  g_barrier_hash_initialized = true;
}

// Returns a position in the hash, not a barrier slot. An empty place ends the search, which is
// right only because removeEntry leaves no gap between an entry and its home position.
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

// The id must not be present already, as no duplicate check is made here; sa_barrier_add makes it.
void insertEntry(std::uint64_t id, std::int32_t slot) {
  std::uint32_t pos = static_cast<std::uint32_t>(fmix64(id)) & (kBarrierIndex - 1);
  while (g_barrier_hash[pos].slot >= 0) pos = (pos + 1) & (kBarrierIndex - 1);
  g_barrier_hash[pos] = {id, slot};
}

// Closes the gap by moving later entries back instead of leaving a marker. Entries may change
// position, so positions found earlier are stale afterwards.
void removeEntry(int hole) {
  g_barrier_hash[hole].slot = -1;
  auto h = static_cast<std::uint32_t>(hole);
  std::uint32_t pos = (h + 1) & (kBarrierIndex - 1);
  while (g_barrier_hash[pos].slot >= 0) {
    std::uint32_t const home = static_cast<std::uint32_t>(fmix64(g_barrier_hash[pos].id)) & (kBarrierIndex - 1);
    // An entry moves only when the hole lies between its home and its present position, counted
    // around the table. With the hole at 11 and an entry at 12, home 10 gives 1 <= 2 and it moves;
    // home 12 gives 4095 <= 0 and it stays, since a search from 12 would never look at 11.
    if (((h - home) & (kBarrierIndex - 1)) <= ((pos - home) & (kBarrierIndex - 1))) {
      g_barrier_hash[h] = g_barrier_hash[pos];
      g_barrier_hash[pos].slot = -1;
      h = pos;
    }
    pos = (pos + 1) & (kBarrierIndex - 1);
  }
}

// Fixes the order of the seven-float materials used here: three absorptions, scattering, three
// transmissions.
SimMaterial toSim(float const* m) {
  return SimMaterial{{m[0], m[1], m[2]}, m[3], {m[4], m[5], m[6]}};
}

// A square at height y from (-100, -100) to (100, 100), with its material.
SimMesh squareMesh(float y, float const* material, bool floor) {
  SimMesh m;
  m.vertices = {-100, y, -100, 100, y, -100, 100, y, 100, -100, y, 100};
  if (floor) {
    m.triangles = {0, 1, 2, 0, 2, 3};
  } else {
    // The same corners in the opposite order, so the ceiling's triangles wind the other way from
    // the floor's.
    m.triangles = {0, 2, 1, 0, 3, 2};
  }
  m.materials = {toSim(material)};
  m.triangle_materials = {0, 0};
  return m;
}

// Two triangles for each of the six faces. The indices rely on the order barrierCorners writes: 0
// to 3 around the bottom, 4 to 7 directly above them.
constexpr std::int32_t kBoxTriangles[36] = {0, 1, 2, 0, 2, 3, 5, 4, 7, 5, 7, 6, 0, 4, 5, 0, 5, 1,
                                            3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2};

// The scene as it stands, built for ray casting. Null when the ray module
// is missing or the build fails; the scene then reflects nothing.
std::unique_ptr<SimScene> buildScene() {
  std::vector<SimMesh> owned;
  owned.reserve(2 + g_barrier_count);
  if (g_floor_mesh) owned.push_back(squareMesh(-0.5f, g_floor_material, true));
  if (g_ceiling_mesh) owned.push_back(squareMesh(g_ceiling_height, g_ceiling_material, false));
  for (auto const& b : g_barriers) {
    if (!b.in_use || !b.mesh) continue;
    SimMesh m;
    m.vertices.assign(b.corners, b.corners + 24);
    m.triangles.assign(kBoxTriangles, kBoxTriangles + 36);
    m.materials = {toSim(b.material)};
    m.triangle_materials.assign(12, 0);
    owned.push_back(std::move(m));
  }
  // Pointers are collected only after owned is full, because growth could move its elements. The
  // loaded mesh comes first, then floor, ceiling and barriers in slot order.
  std::vector<SimMesh const*> meshes;
  if (!g_loaded.triangles.empty()) meshes.push_back(&g_loaded);
  for (auto const& m : owned) meshes.push_back(&m);
  return SimScene::build(meshes);
}

// Replaces the scene on the calling thread, so it may run only on the simulator's thread or while
// that thread is stopped.
void commitNow() {
  g_committed = g_scene ? buildScene() : nullptr;
  g_commits.fetch_add(1);
}

// Commits the scene, through the simulator thread while it runs.
void commit() {
  // The caller is held until the simulator has built the scene. This keeps the barrier and
  // material records unchanged while the other thread reads them. A stop also ends the wait.
  if (g_sim_running.load()) {
    {
      std::lock_guard<std::mutex> lock(g_sim_wake_mutex);
      g_commit_pending.store(true);
    }
    g_sim_wake.notify_all();
    while (g_commit_pending.load() && g_sim_running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return;
  }
  commitNow();
}

// A larger amount absorbs more and lets less through. At 1 the absorption is 0.15, 0.17, 0.25 and
// nothing is transmitted; at 0.1 it is 0.06, 0.08, 0.115 with transmissions of 0.72, 0.45, 0.18.
void barrierMaterial(float a, float* m) {
  m[0] = 0.05f + 0.1f * a;
  m[1] = 0.07f + 0.1f * a;
  m[2] = 0.10f + 0.15f * a;
  m[3] = 0.05f;
  m[4] = 0.8f * (1.0f - a);
  m[5] = 0.5f * (1.0f - a);
  m[6] = 0.2f * (1.0f - a);
}

// The eight corners of a barrier, in scene coordinates.
void barrierCorners(int wall, float x1, float y1, float z1, float x2, float y2, float z2, float* c) {
  float lo[3];
  float hi[3];
  float p[8][3];
  // A horizontal slab between the two points in x and z, 0.5 thick around y1; y2 is not used.
  if (wall == 0) {
    lo[0] = std::min(x1, x2);
    hi[0] = std::max(x1, x2);
    lo[1] = y1 - 0.25f;
    hi[1] = y1 + 0.25f;
    lo[2] = std::min(z1, z2);
    hi[2] = std::max(z1, z2);
    float const box[8][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], lo[1], hi[2]},
                             {lo[0], lo[1], hi[2]}, {lo[0], hi[1], lo[2]}, {hi[0], hi[1], lo[2]},
                             {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}};
    std::memcpy(p, box, sizeof p);
  } else {
    // An upright wall along the line between the points, pushed out 0.25 to each side at right
    // angles to it. From (0, 0) to (4, 0) in x and z the offset is 0.25 in z. Points closer than
    // 0.001 have no direction, so the offset then falls along x.
    float const dx = x2 - x1;
    float const dz = z2 - z1;
    float const len = std::sqrt(dx * dx + dz * dz);
    float ox = 0.25f;
    float oz = 0.0f;
    if (len >= 0.001f) {
      ox = -dz / len * 0.25f;
      oz = dx / len * 0.25f;
    }
    float const yl = std::min(y1, y2);
    float const yh = std::max(y1, y2);
    float const box[8][3] = {{x1 - ox, yl, z1 - oz}, {x2 - ox, yl, z2 - oz}, {x2 + ox, yl, z2 + oz},
                             {x1 + ox, yl, z1 + oz}, {x1 - ox, yh, z1 - oz}, {x2 - ox, yh, z2 - oz},
                             {x2 + ox, yh, z2 + oz}, {x1 + ox, yh, z1 + oz}};
    std::memcpy(p, box, sizeof p);
  }
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 3; ++k) c[3 * i + k] = p[i][k] * kSceneScale;
  }
}

// The height is taken in scene coordinates, without kSceneScale. The material is replaced as well,
// so a surface set earlier does not outlast a change of height.
void makeCeiling(float h) {
  float const m[7] = {0.12f, 0.06f, 0.04f, 0.3f, 0.01f, 0.01f, 0.01f};
  std::copy(m, m + 7, g_ceiling_material);
  g_ceiling_height = h;
  g_ceiling_mesh = true;
}

// A vector of 1e-6 or shorter has no usable direction and is left as it is.
void normalise(float* v) {
  float const len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 1e-6f) {
    for (int i = 0; i < 3; ++i) v[i] /= len;
  }
}

// The listener as the scene sees it.
SimFrame listenerFrame() {
  sa_engine& g = g_engine;
  SimFrame f{};
  for (int i = 0; i < 3; ++i) {
    f.origin[i] = g.listener[i].load(kRelaxed) * kSceneScale;
    f.ahead[i] = g.ahead[i].load(kRelaxed);
    f.up[i] = g.up[i].load(kRelaxed);
  }
  // Object sources are raised by the same 2, so positions relative to the listener are kept.
  f.origin[1] += 2.0f;
  normalise(f.ahead);
  normalise(f.up);
  // The cross product of ahead and up: (0, 0, -1) and (0, 1, 0) give (1, 0, 0). It is normalised
  // below because the two inputs need not be at right angles.
  f.right[0] = f.ahead[1] * f.up[2] - f.ahead[2] * f.up[1];
  f.right[1] = f.ahead[2] * f.up[0] - f.ahead[0] * f.up[2];
  f.right[2] = f.ahead[0] * f.up[1] - f.ahead[1] * f.up[0];
  normalise(f.right);
  return f;
}

// What a run's result depends on besides its fixed settings and seed: the
// same inputs give the same reflections and direct paths, so the simulator
// runs again only when one of them changed.
struct RunInputs {
  SimFrame frame{};
  std::uint64_t commits = 0;
  std::uint64_t sources = 0;
};

bool sameInputs(RunInputs const& a, RunInputs const& b) {
  // The frame is compared byte by byte, so the smallest movement of the listener or turn of the
  // head calls for a new run.
  return a.commits == b.commits && a.sources == b.sources && std::memcmp(&a.frame, &b.frame, sizeof a.frame) == 0;
}

// One run: the reflections at the listener for the room stage, and the
// direct path of every object's source. False when the room stage had no
// free slot for the response, so the run must be made again.
bool simulateOnce(SimFrame const& frame) {
  // Counted as delivered, otherwise the thread would try again on every turn with nothing to
  // trace.
  if (!g_committed || !g_reflections) return true;
  SimSettings settings;
  settings.seed = g_seed;
  g_reflections->run(*g_committed, frame, settings);
  sa_engine& g = g_engine;
  std::int32_t const slot = sa_scene_response_slot();
  std::uint32_t const frames = std::min(g_reflections->length(), g.scene_response.capacity);
  // With no buffer or an empty response there is nothing to hand over, so only a missing slot asks
  // for a repeat.
  bool const delivered = slot >= 0 || g.scene_response.slots == nullptr || frames == 0;
  if (slot >= 0 && g.scene_response.slots != nullptr && frames > 0) {
    std::copy(g_reflections->ear(0), g_reflections->ear(0) + frames, g.scene_response.left(slot));
    std::copy(g_reflections->ear(1), g_reflections->ear(1) + frames, g.scene_response.right(slot));
    // The decay also goes to the parametric reverb, which covers the time until the convolver has
    // filters and takes over again after a stop.
    for (std::uint32_t b = 0; b < 3; ++b) g.reverb_times[b].store(g_reflections->decay(b), kRelaxed);
    sa_scene_response_publish(slot, frames);
    // The device thread reads this with acquire before it looks for a response.
    g.scene_reverb.store(1, std::memory_order_release);
  }
  for (auto& o : g_objects) {
    if (!o.in_use.load(std::memory_order_acquire)) continue;
    DirectPath const d = sa_sim_direct(*g_committed, o.position, frame.origin, 16, 0.1f);
    for (int b = 0; b < 3; ++b) o.gain[b].store(d.gain[b], kRelaxed);
    o.occlusion.store(d.occlusion, kRelaxed);
    // Stored after the gains and with release, so a reader that sees it true also sees gains from
    // a run.
    o.simulated.store(true, std::memory_order_release);
  }
  g_sim_runs.fetch_add(1);
  return delivered;
}

void simulatorThread() {
  std::optional<RunInputs> last;  // those of the last run that was delivered
  while (g_sim_running.load()) {
    if (g_commit_pending.load()) {
      commitNow();
      // Cleared only after the build, since clearing it releases the caller waiting in commit, who
      // may then edit the records.
      g_commit_pending.store(false);
    }
    // Read before the run: a change made while it runs is seen next turn.
    RunInputs const inputs{listenerFrame(), g_commits.load(), g_sources_changed.load()};
    if (!last || !sameInputs(*last, inputs)) {
      if (simulateOnce(inputs.frame)) {
        last = inputs;
      } else {
        // Forgetting the inputs makes the next turn run again even if nothing has moved.
        last.reset();
      }
    }
    g_sim_turns.fetch_add(1);
    g_sim_alive.store(true);
    // One run per 50 ms, sooner for a commit: one wait, not a poll, since
    // every wake-up costs this thread's time.
    std::unique_lock<std::mutex> lock(g_sim_wake_mutex);
    // The condition is tested under the mutex before sleeping, so a flag raised during the run
    // ends the wait at once.
    g_sim_wake.wait_for(lock, std::chrono::milliseconds(50),
                        [] { return !g_sim_running.load() || g_commit_pending.load(); });
  }
}

// Does nothing when the simulator is not running. Object sources are dropped, so they must be
// created again after a restart.
void stopSimulator() {
  {
    std::lock_guard<std::mutex> lock(g_sim_wake_mutex);
    if (!g_sim_running.exchange(false)) return;
  }
  g_sim_wake.notify_all();
  // The thread uses the reflections and the object sources, so they are touched only once it has
  // ended.
  if (g_sim_thread.joinable()) g_sim_thread.join();
  g_commit_pending.store(false);
  for (auto& o : g_objects) o.in_use.store(false);
  g_reverb_source = false;
  // Released before the HRTF set, to which it was given a bare pointer.
  g_reflections.reset();
  g_sim_hrtf.reset();
  // The room stage goes back to the parametric reverb.
  g_engine.scene_reverb.store(0, std::memory_order_release);
}

// The simulator goes first because it reads the committed scene. The floor, ceiling and barrier
// records are not touched.
void removeScene() {
  stopSimulator();
  g_committed.reset();
  g_loaded = SimMesh{};
  g_scene = false;
}

}  // namespace

// Either output may be null. The values are those of the latest edit, whether or not it has been
// committed.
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

// Points at the live array, so later changes to the surface show through it.
float const* sa_floor_material() {
  return g_floor_mesh ? g_floor_material : nullptr;
}

float const* sa_ceiling_material() {
  return g_ceiling_mesh ? g_ceiling_material : nullptr;
}

std::uint64_t sa_simulator_runs() {
  return g_sim_runs.load();
}

std::uint64_t sa_simulator_turns() {
  return g_sim_turns.load();
}

bool sa_simulator_alive() {
  return g_sim_alive.load();
}

// Reads the CPU clock of the simulator's own thread, which counts time spent working and not
// waiting. Gives 0 when there is no thread or its clock cannot be read.
double sa_simulator_cpu_seconds() {
  if (!g_sim_running.load() || !g_sim_thread.joinable()) return 0;
  clockid_t clock{};
  if (pthread_getcpuclockid(g_sim_thread.native_handle(), &clock) != 0) return 0;
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

sa_result sa_simulator_create_source_for_object(std::uint64_t id, float x, float y, float z) {
  if (!g_sim_running.load()) return SA_ERROR_NOT_INITIALIZED;
  // The whole table is searched for the id before a place is taken, as a duplicate may sit behind
  // the first free one.
  for (auto& o : g_objects) {
    if (o.in_use.load() && o.id == id) return SA_ERROR_INVALID_ARGS;
  }
  for (auto& o : g_objects) {
    if (o.in_use.load()) continue;
    o.id = id;
    // Objects share the listener's scene coordinates.
    o.position[0] = x * kSceneScale;
    o.position[1] = y * kSceneScale + 2.0f;
    o.position[2] = z * kSceneScale;
    // Cleared before the source becomes visible, so gains left by an earlier object are not
    // reported for this one.
    o.simulated.store(false);
    o.in_use.store(true, std::memory_order_release);
    // Makes the simulator run again even when the listener stands still.
    g_sources_changed.fetch_add(1);
    return SA_OK;
  }
  return SA_ERROR_NO_FREE_SOURCE;
}

sa_result sa_simulator_release_source_for_object(std::uint64_t id) {
  for (auto& o : g_objects) {
    if (o.in_use.load() && o.id == id) {
      o.in_use.store(false, std::memory_order_release);
      g_sources_changed.fetch_add(1);
      return SA_OK;
    }
  }
  return SA_ERROR_INVALID_ARGS;
}

// False for an unknown id and also until the first run has covered the source, in which case the
// outputs are left alone. The occlusion pointer may be null, the gain pointer may not.
bool sa_simulator_object_direct(std::uint64_t id, float* gain, float* occlusion) {
  for (auto& o : g_objects) {
    if (!o.in_use.load(std::memory_order_acquire) || o.id != id || !o.simulated.load(std::memory_order_acquire))
      continue;
    for (int b = 0; b < 3; ++b) gain[b] = o.gain[b].load(kRelaxed);
    if (occlusion != nullptr) *occlusion = o.occlusion.load(kRelaxed);
    return true;
  }
  return false;
}

}  // namespace talvoro::spatial

using namespace talvoro::spatial;

void sa_scene_shutdown_all() {
  sa_barrier_clear();
  removeScene();
  // The floor and ceiling flags outlive removeScene, so they are dropped here.
  g_floor_mesh = false;
  g_ceiling_mesh = false;
}

sa_result sa_set_source_directivity(sa_handle h, float ax, float ay, float az, float weight, float power) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  sa_source* s = sa_source_for(h);
  // A handle without a live source is accepted quietly and changes nothing.
  if (s == nullptr || s->state.load(std::memory_order_acquire) == kFree) return SA_OK;
  float const len = std::sqrt(ax * ax + ay * ay + az * az);
  if (len > 0.001f) {
    s->dir_axis[0].store(ax / len, kRelaxed);
    s->dir_axis[1].store(ay / len, kRelaxed);
    s->dir_axis[2].store(az / len, kRelaxed);
  } else {
    // An axis too short to give a direction falls back to +z.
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
  // A zero weight is all that is stored; the axis and power keep their values.
  if (s != nullptr && s->state.load(std::memory_order_acquire) != kFree) s->dir_weight.store(0, kRelaxed);
  return SA_OK;
}

sa_result sa_scene_load(float const* vertices, std::int32_t vertex_count, std::int32_t const* triangles,
                        std::int32_t triangle_count, float const* absorption, float const* scattering,
                        float const* transmission, std::int32_t material_count, std::int32_t const* material_indices) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  if (triangle_count < 1 || vertex_count < 3 || vertices == nullptr || triangles == nullptr)
    return SA_ERROR_INVALID_ARGS;
  // A triangle naming a vertex or a material that does not exist is no mesh.
  std::int32_t const materials = std::max(1, material_count);
  // Counted in 64 bits, since three times a large triangle count can exceed 32 bits.
  for (std::int64_t i = 0; i < 3 * static_cast<std::int64_t>(triangle_count); ++i) {
    if (triangles[i] < 0 || triangles[i] >= vertex_count) return SA_ERROR_PHONON_FAILED;
  }
  if (material_indices != nullptr) {
    for (std::int32_t i = 0; i < triangle_count; ++i) {
      if (material_indices[i] < 0 || material_indices[i] >= materials) return SA_ERROR_PHONON_FAILED;
    }
  }
  // Reached only after every index has been checked, so a bad mesh leaves the old scene running.
  // From here on the old scene is gone, even if a later step fails.
  removeScene();
  // Filled as a local and moved into place at the end, so running out of memory leaves no partial
  // mesh behind.
  SimMesh mesh;
  try {
    // Vertices are taken as scene coordinates, without the scaling barriers receive.
    mesh.vertices.assign(vertices, vertices + 3 * static_cast<std::size_t>(vertex_count));
    mesh.triangles.assign(triangles, triangles + 3 * static_cast<std::size_t>(triangle_count));
    mesh.materials.resize(static_cast<std::size_t>(materials));
    // Without materials a single default one is used, and the earlier check has then allowed no
    // index but 0.
    if (material_count < 1) {
      mesh.materials[0] = SimMaterial{{0.10f, 0.20f, 0.30f}, 0.5f, {0.10f, 0.05f, 0.01f}};
    } else {
      for (std::int32_t i = 0; i < material_count; ++i) {
        SimMaterial& m = mesh.materials[static_cast<std::size_t>(i)];
        for (int b = 0; b < 3; ++b) {
          // Absorption and transmission hold three values per material, scattering one; a missing
          // array counts as zeros.
          m.absorption[b] = absorption != nullptr ? absorption[3 * i + b] : 0.0f;
          m.transmission[b] = transmission != nullptr ? transmission[3 * i + b] : 0.0f;
        }
        m.scattering = scattering != nullptr ? scattering[i] : 0.0f;
      }
    }
    mesh.triangle_materials.assign(static_cast<std::size_t>(triangle_count), 0);
    if (material_indices != nullptr) {
      for (std::int32_t i = 0; i < triangle_count; ++i)
        mesh.triangle_materials[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(material_indices[i]);
    }
  } catch (std::bad_alloc const&) {
    return SA_ERROR_OUT_OF_MEMORY;
  }
  g_loaded = std::move(mesh);
  g_scene = true;
  // Built directly on this thread, which is allowed because removeScene has stopped the simulator.
  commitNow();
  if (!g_committed) {
    g_loaded = SimMesh{};
    g_scene = false;
    return SA_ERROR_PHONON_FAILED;
  }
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
  // Takes in barrier edits not yet committed and shows whether the scene can be built before
  // anything else is set up.
  commitNow();
  if (!g_committed) return SA_ERROR_PHONON_FAILED;
  g_sim_hrtf = talvoro::hrtf::HrtfSet::openBuiltin(g_engine.sample_rate);
  g_reflections = std::make_unique<Reflections>();
  // The 1.5 s matches the length sa_reverb_init reserves for each response slot.
  if (!g_reflections->init(g_engine.sample_rate, 1.5f, g_sim_hrtf.get())) {
    g_reflections.reset();
    g_sim_hrtf.reset();
    return SA_ERROR_PHONON_FAILED;
  }
  g_reverb_source = true;
  commitNow();
  // Raised before the thread exists, because its loop ends as soon as it reads false.
  g_sim_running.store(true);
  try {
    g_sim_thread = std::thread(simulatorThread);
  } catch (...) {
    g_sim_running.store(false);
    g_reverb_source = false;
    g_reflections.reset();
    g_sim_hrtf.reset();
    return SA_ERROR_DEVICE_FAILED;
  }
  return SA_OK;
}

sa_result sa_simulator_stop() {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  stopSimulator();
  return SA_OK;
}

// Only records the barrier; it is heard after sa_barrier_commit or another call that commits. An
// id already in use is refused.
sa_result sa_barrier_add(std::uint64_t id, int wall, float x1, float y1, float z1, float x2, float y2, float z2,
                         float amount) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  initIndex();
  if (findEntry(id) >= 0) return SA_ERROR_INVALID_ARGS;
  // Without a scene, the first barrier creates one with a floor and a ceiling at 12. A loaded
  // scene receives the barrier without either being added.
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
  // The material is computed from the clamped value, so an amount of 0 acts as 0.1.
  float const a = std::clamp(amount, 0.1f, 1.0f);
  Barrier& b = g_barriers[slot];
  b = Barrier{};
  barrierCorners(wall, x1, y1, z1, x2, y2, z2, b.corners);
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
  // The slot is read before removeEntry runs, because that call may put another barrier's entry at
  // this position.
  g_barriers[g_barrier_hash[e].slot] = Barrier{};
  removeEntry(e);
  --g_barrier_count;
  return SA_OK;
}

// Changes the material only; the box stays 0.5 thick. A commit is needed before the simulator uses
// it.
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

// While the simulator runs, this blocks until its thread reaches the commit, which can take as
// long as the run in progress.
sa_result sa_barrier_commit() {
  if (!engineStarted() || !g_scene) return SA_ERROR_NOT_INITIALIZED;
  commit();
  return SA_OK;
}

sa_result sa_barrier_clear() {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  for (auto& b : g_barriers) b = Barrier{};
  // Emptying the whole table needs no shifting and also counts as its initialisation.
  for (auto& e : g_barrier_hash) e.slot = -1;
  g_barrier_hash_initialized = true;
  g_barrier_count = 0;
  // A loaded mesh, the floor and the ceiling remain, so the scene is rebuilt without the barriers.
  if (g_scene) commit();
  return SA_OK;
}

sa_result sa_set_reverb_surface(float absorption_low, float absorption_mid, float absorption_high, float scattering) {
  // Without a scene there is nothing to change, and that counts as success.
  if (!g_scene) return SA_OK;
  float const m[7] = {absorption_low, absorption_mid, absorption_high, scattering, 0.01f, 0.01f, 0.01f};
  // Only the floor and ceiling take the surface, with a fixed transmission of 0.01 per band;
  // barriers and a loaded mesh keep their own.
  if (g_floor_mesh) std::copy(m, m + 7, g_floor_material);
  if (g_ceiling_mesh) std::copy(m, m + 7, g_ceiling_material);
  commit();
  return SA_OK;
}

sa_result sa_set_ceiling_height(float h) {
  if (!g_scene) return SA_ERROR_NOT_INITIALIZED;
  // Also adds a ceiling to a scene that had none, such as a loaded mesh.
  makeCeiling(h);
  commit();
  return SA_OK;
}
