// Ray casting over triangle meshes, as a module the engine opens when the
// first scene is committed, so the ray tracer is not loaded at start: its
// one entry point hands out the scene and query functions.
#pragma once

#include <cstdint>

namespace talvoro::spatial {

struct RayMesh {
  float const* vertices;         // x, y, z triples
  std::uint32_t vertex_count;
  std::int32_t const* triangles;  // three vertex indices each
  std::uint32_t triangle_count;
};

struct RayHit {
  float t;           // distance along the (unit) direction
  float normal[3];   // unit geometric normal, facing the ray's origin
  std::uint32_t mesh;      // index in the list the scene was built from
  std::uint32_t triangle;
};

// Rays as arrays of each coordinate.
struct RayBatch {
  float const* origin[3];
  float const* dir[3];
};

// Where each ray of a batch ends; mesh is UINT32_MAX where it hits nothing
// (the other fields are then meaningless).
struct RayBatchHits {
  float* t;
  float* normal[3];  // unit geometric normal, facing the ray's origin
  std::uint32_t* mesh;
  std::uint32_t* triangle;
};

struct SpatialRayModule {
  // A committed scene of the meshes in order; null when it cannot be built.
  void* (*build)(RayMesh const* meshes, std::uint32_t count);
  void (*release)(void* scene);
  // The nearest hit from `origin` along the unit `dir` between tnear and
  // tfar; false when nothing is hit. Any thread, concurrently.
  bool (*intersect)(void const* scene, float const* origin, float const* dir, float tnear, float tfar, RayHit* hit);
  // The same for `count` rays at once, traced in packets; the rays' and the
  // hits' fields are arrays of `count`. `coherent` when the rays share an
  // origin. One thread per scene at a time.
  void (*intersect_batch)(void const* scene, RayBatch const* rays, std::uint32_t count, float tnear, float tfar,
                          bool coherent, RayBatchHits const* hits);
};

inline constexpr char kSpatialRayModuleEntry[] = "talvoro_spatial_ray_module";

// The module's table; null, after a warning in the log, when it cannot be
// opened.
SpatialRayModule const* sa_ray_module();

}  // namespace talvoro::spatial

extern "C" talvoro::spatial::SpatialRayModule const* talvoro_spatial_ray_module();
