// Per-source directivity, the scene (a loaded mesh or barriers with a floor
// and a ceiling, ray cast on Embree) and the reflection simulator thread,
// which every 50 ms hands the room stage the listener's decay times and the
// ears' response, and the direct path of each object's simulation source.
#pragma once

#include <cstdint>

#include "audio/spatial/spatial.h"

sa_result sa_set_source_directivity(sa_handle h, float ax, float ay, float az, float weight, float power);
sa_result sa_clear_source_directivity(sa_handle h);
sa_result sa_scene_load(float const* vertices, std::int32_t vertex_count, std::int32_t const* triangles,
                        std::int32_t triangle_count, float const* absorption, float const* scattering,
                        float const* transmission, std::int32_t material_count, std::int32_t const* material_indices);
sa_result sa_scene_clear();
sa_result sa_simulator_start();
sa_result sa_simulator_stop();
sa_result sa_barrier_add(std::uint64_t id, int wall, float x1, float y1, float z1, float x2, float y2, float z2,
                         float amount);
sa_result sa_barrier_remove(std::uint64_t id);
sa_result sa_barrier_update_thickness(std::uint64_t id, float amount);
sa_result sa_barrier_commit();
sa_result sa_barrier_clear();

namespace talvoro::spatial {
// For tests: the stored barrier's amount and material (seven floats); false
// when absent. Scene commits so far.
bool sa_barrier_material(std::uint64_t id, float* amount, float* material);
bool sa_scene_exists();
std::uint64_t sa_scene_commits();
float const* sa_floor_material();
float const* sa_ceiling_material();
// Simulation runs so far; the thread's turns so far (a turn runs the
// simulation only when the listener, the committed scene or the objects'
// sources changed since the last run); whether the thread has looped once.
std::uint64_t sa_simulator_runs();
std::uint64_t sa_simulator_turns();
bool sa_simulator_alive();
// CPU seconds the running simulator thread has used; 0 when it does not run.
double sa_simulator_cpu_seconds();
// A direct-simulation source for a world object at (x, y, z) while the
// simulator runs (2 when it does not, 1 for an id that has one, 8 when all
// are taken); its per-band direct gains and occlusion once simulated.
sa_result sa_simulator_create_source_for_object(std::uint64_t id, float x, float y, float z);
sa_result sa_simulator_release_source_for_object(std::uint64_t id);
bool sa_simulator_object_direct(std::uint64_t id, float* gain, float* occlusion);
}  // namespace talvoro::spatial
