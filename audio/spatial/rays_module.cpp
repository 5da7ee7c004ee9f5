// The ray-casting module on Embree: one device for the process, one
// Embree scene of static triangle geometries per committed scene.
#include <embree3/rtcore.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/spatial/rays_module.h"

namespace talvoro::spatial {
namespace {

RTCDevice device() {
  static RTCDevice const d = rtcNewDevice("threads=1");
  return d;
}

void* build(RayMesh const* meshes, std::uint32_t count) {
  RTCDevice const dev = device();
  if (dev == nullptr) return nullptr;
  RTCScene scene = rtcNewScene(dev);
  if (scene == nullptr) return nullptr;
  rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);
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

void fillHit(RTCRayHit const& rh, float const* dir, RayHit* hit) {
  float n[3] = {rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z};
  float const len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len > 0) {
    for (float& c : n) c /= len;
  }
  if (n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2] > 0) {
    for (float& c : n) c = -c;
  }
  hit->t = rh.ray.tfar;
  std::memcpy(hit->normal, n, sizeof n);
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

void intersectMany(void const* scene, float const* origins, float const* dirs, std::uint32_t count, float tnear,
                   float tfar, bool coherent, RayHit* hits) {
  thread_local std::vector<RTCRayHit> rays;
  if (rays.size() < count) rays.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    RTCRayHit& rh = rays[i];
    rh.ray.time = 0;
    rh.ray.flags = 0;
    rh.ray.id = i;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rh.ray.org_x = origins[3 * i];
    rh.ray.org_y = origins[3 * i + 1];
    rh.ray.org_z = origins[3 * i + 2];
    rh.ray.dir_x = dirs[3 * i];
    rh.ray.dir_y = dirs[3 * i + 1];
    rh.ray.dir_z = dirs[3 * i + 2];
    rh.ray.tnear = tnear;
    rh.ray.tfar = tfar;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  }
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  context.flags = coherent ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
  rtcIntersect1M(static_cast<RTCScene>(const_cast<void*>(scene)), &context, rays.data(), count, sizeof(RTCRayHit));
  for (std::uint32_t i = 0; i < count; ++i) {
    if (rays[i].hit.geomID == RTC_INVALID_GEOMETRY_ID) {
      hits[i].mesh = UINT32_MAX;
      continue;
    }
    fillHit(rays[i], dirs + 3 * i, &hits[i]);
  }
}

SpatialRayModule const kModule{build, release, intersect, intersectMany};

}  // namespace
}  // namespace talvoro::spatial

extern "C" __attribute__((visibility("default"))) talvoro::spatial::SpatialRayModule const*
talvoro_spatial_ray_module() {
  return &talvoro::spatial::kModule;
}
