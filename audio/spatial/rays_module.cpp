// The ray-casting module on Embree: one device for the process, one
// Embree scene of static triangle geometries per committed scene.
#include <embree3/rtcore.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/spatial/rays_module.h"

namespace talvoro::spatial {
namespace {

constexpr std::uint64_t kQuickBuildTriangles = 4096;

RTCDevice device() {
  static RTCDevice const d = rtcNewDevice("threads=1");
  return d;
}

void* build(RayMesh const* meshes, std::uint32_t count) {
  RTCDevice const dev = device();
  if (dev == nullptr) return nullptr;
  RTCScene scene = rtcNewScene(dev);
  if (scene == nullptr) return nullptr;
  // Rooms of barriers (a few hundred triangles, some of them large) trace
  // faster on the quick Morton build than on the SAH build with spatial
  // splits; larger meshes keep the thorough build.
  std::uint64_t triangles = 0;
  for (std::uint32_t i = 0; i < count; ++i) triangles += meshes[i].triangle_count;
  rtcSetSceneBuildQuality(scene, triangles <= kQuickBuildTriangles ? RTC_BUILD_QUALITY_LOW : RTC_BUILD_QUALITY_HIGH);
  for (std::uint32_t i = 0; i < count; ++i) {
    RayMesh const& m = meshes[i];
    if (m.vertex_count == 0 || m.triangle_count == 0) continue;
    RTCGeometry g = rtcNewGeometry(dev, RTC_GEOMETRY_TYPE_TRIANGLE);
    if (g == nullptr) {
      rtcReleaseScene(scene);
      return nullptr;
    }
    auto* v = static_cast<float*>(
        rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), m.vertex_count));
    auto* t = static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                  3 * sizeof(std::uint32_t), m.triangle_count));
    if (v == nullptr || t == nullptr) {
      rtcReleaseGeometry(g);
      rtcReleaseScene(scene);
      return nullptr;
    }
    std::memcpy(v, m.vertices, sizeof(float) * 3 * m.vertex_count);
    for (std::uint32_t k = 0; k < 3 * m.triangle_count; ++k) t[k] = static_cast<std::uint32_t>(m.triangles[k]);
    rtcCommitGeometry(g);
    rtcAttachGeometryByID(scene, g, i);
    rtcReleaseGeometry(g);
  }
  rtcCommitScene(scene);
  if (rtcGetDeviceError(dev) != RTC_ERROR_NONE) {
    rtcReleaseScene(scene);
    return nullptr;
  }
  return scene;
}

void release(void* scene) {
  if (scene != nullptr) rtcReleaseScene(static_cast<RTCScene>(scene));
}

// The geometric normal made unit and turned to face where the ray came from.
void unitFacing(float nx, float ny, float nz, float const* dir, float* out) {
  float n[3] = {nx, ny, nz};
  float const len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len > 0) {
    for (float& c : n) c /= len;
  }
  if (n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2] > 0) {
    for (float& c : n) c = -c;
  }
  std::memcpy(out, n, sizeof n);
}

void fillHit(RTCRayHit const& rh, float const* dir, RayHit* hit) {
  unitFacing(rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z, dir, hit->normal);
  hit->t = rh.ray.tfar;
  hit->mesh = rh.hit.geomID;
  hit->triangle = rh.hit.primID;
}

bool intersect(void const* scene, float const* origin, float const* dir, float tnear, float tfar, RayHit* hit) {
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  RTCRayHit rh{};
  rh.ray.org_x = origin[0];
  rh.ray.org_y = origin[1];
  rh.ray.org_z = origin[2];
  rh.ray.dir_x = dir[0];
  rh.ray.dir_y = dir[1];
  rh.ray.dir_z = dir[2];
  rh.ray.tnear = tnear;
  rh.ray.tfar = tfar;
  rh.ray.mask = 0xFFFFFFFFu;
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rtcIntersect1(static_cast<RTCScene>(const_cast<void*>(scene)), &context, &rh);
  if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return false;
  fillHit(rh, dir, hit);
  return true;
}

// Every lane's normal made unit and turned to face where its ray came from,
// four lanes at a time and without branches: a ray meets a face from either
// side about as often. The same operations as unitFacing, so the same bits.
void unitFacingLanes(RTCRayHit16 const& packet, float (*normal)[16]) {
  __m128 const zero = _mm_setzero_ps();
  __m128 const sign = _mm_set1_ps(-0.0f);
  for (std::uint32_t j = 0; j < 16; j += 4) {
    __m128 const x = _mm_load_ps(packet.hit.Ng_x + j);
    __m128 const y = _mm_load_ps(packet.hit.Ng_y + j);
    __m128 const z = _mm_load_ps(packet.hit.Ng_z + j);
    __m128 const len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    __m128 const scale = _mm_cmpgt_ps(len, zero);
    __m128 const ux = _mm_or_ps(_mm_and_ps(scale, _mm_div_ps(x, len)), _mm_andnot_ps(scale, x));
    __m128 const uy = _mm_or_ps(_mm_and_ps(scale, _mm_div_ps(y, len)), _mm_andnot_ps(scale, y));
    __m128 const uz = _mm_or_ps(_mm_and_ps(scale, _mm_div_ps(z, len)), _mm_andnot_ps(scale, z));
    __m128 const facing = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ux, _mm_load_ps(packet.ray.dir_x + j)),
                                                _mm_mul_ps(uy, _mm_load_ps(packet.ray.dir_y + j))),
                                     _mm_mul_ps(uz, _mm_load_ps(packet.ray.dir_z + j)));
    __m128 const flip = _mm_and_ps(_mm_cmpgt_ps(facing, zero), sign);
    _mm_store_ps(normal[0] + j, _mm_xor_ps(ux, flip));
    _mm_store_ps(normal[1] + j, _mm_xor_ps(uy, flip));
    _mm_store_ps(normal[2] + j, _mm_xor_ps(uz, flip));
  }
}

// Rays in packets of sixteen: the hits' arrays are read out lane by lane.
constexpr std::uint32_t kPacket = 16;

void intersectBatch(void const* scene, RayBatch const* rays, std::uint32_t count, float tnear, float tfar,
                    bool coherent, RayBatchHits const* hits) {
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  context.flags = coherent ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
  auto* const rtcScene = static_cast<RTCScene>(const_cast<void*>(scene));
  alignas(64) RTCRayHit16 packet;
  alignas(64) int valid[kPacket];
  for (std::uint32_t j = 0; j < kPacket; ++j) {
    // A lane that misses keeps whatever normal it had: start from finite ones.
    packet.hit.Ng_x[j] = packet.hit.Ng_y[j] = packet.hit.Ng_z[j] = 0;
    packet.hit.primID[j] = 0;
    packet.ray.time[j] = 0;
    packet.ray.mask[j] = 0xFFFFFFFFu;
    packet.ray.flags[j] = 0;
    packet.ray.id[j] = j;
  }
  for (std::uint32_t base = 0; base < count; base += kPacket) {
    std::uint32_t const n = std::min(kPacket, count - base);
    for (std::uint32_t j = 0; j < kPacket; ++j) {
      // Lanes past the end repeat the first ray and are masked off.
      std::uint32_t const i = base + (j < n ? j : 0);
      valid[j] = j < n ? -1 : 0;
      packet.ray.org_x[j] = rays->origin[0][i];
      packet.ray.org_y[j] = rays->origin[1][i];
      packet.ray.org_z[j] = rays->origin[2][i];
      packet.ray.dir_x[j] = rays->dir[0][i];
      packet.ray.dir_y[j] = rays->dir[1][i];
      packet.ray.dir_z[j] = rays->dir[2][i];
      packet.ray.tnear[j] = tnear;
      packet.ray.tfar[j] = tfar;
      packet.hit.geomID[j] = RTC_INVALID_GEOMETRY_ID;
      packet.hit.instID[0][j] = RTC_INVALID_GEOMETRY_ID;
    }
    rtcIntersect16(valid, rtcScene, &context, &packet);
    alignas(64) float normal[3][kPacket];
    unitFacingLanes(packet, normal);
    for (std::uint32_t j = 0; j < n; ++j) {
      std::uint32_t const i = base + j;
      bool const hit = packet.hit.geomID[j] != RTC_INVALID_GEOMETRY_ID;
      hits->mesh[i] = hit ? packet.hit.geomID[j] : UINT32_MAX;
      hits->triangle[i] = packet.hit.primID[j];
      hits->t[i] = packet.ray.tfar[j];
      for (int c = 0; c < 3; ++c) hits->normal[c][i] = normal[c][j];
    }
  }
}

SpatialRayModule const kModule{build, release, intersect, intersectBatch};

}  // namespace
}  // namespace talvoro::spatial

extern "C" __attribute__((visibility("default"))) talvoro::spatial::SpatialRayModule const*
talvoro_spatial_ray_module() {
  return &talvoro::spatial::kModule;
}
