// The reflection simulator's work, apart from the scene tables and its
// thread: a committed snapshot of the scene's meshes and materials for ray
// casting, the energy-based reflection simulation at the listener (energy
// per band and direction, three decay times, an order-1 ambisonic response
// and its rendering to the two ears), and the direct path from a source.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/spatial/rays_module.h"

namespace talvoro::hrtf {
class HrtfSet;
}

namespace talvoro::spatial {

// Absorption for the low, middle and high band, scattering, transmission
// for the three bands.
struct SimMaterial {
  float absorption[3];
  float scattering;
  float transmission[3];
};

// One mesh as the scene keeps it.
struct SimMesh {
  std::vector<float> vertices;           // x, y, z triples
  std::vector<std::int32_t> triangles;   // three vertex indices each
  std::vector<SimMaterial> materials;
  std::vector<std::uint32_t> triangle_materials;  // per triangle, into materials
};

// What the rays are cast against: built at a commit, read by the simulator.
class SimScene {
 public:
  ~SimScene();
  SimScene(SimScene const&) = delete;
  SimScene& operator=(SimScene const&) = delete;
  // Null when the ray module cannot be opened or the scene cannot be built.
  static std::unique_ptr<SimScene> build(std::vector<SimMesh const*> const& meshes);

  // What a reflection off a triangle does to a ray.
  struct Surface {
    float keep[3];    // 1 - absorption per band: the energy share reflected
    float nepers[3];  // -ln(1 - absorption): the energy nepers a reflection costs
    float scattering;
  };

  bool cast(float const* origin, float const* dir, float tnear, float tfar, RayHit& hit) const;
  // `count` rays at once; hits.mesh[i] is UINT32_MAX for a miss.
  void castBatch(RayBatch const& rays, std::uint32_t count, float tfar, bool coherent, RayBatchHits const& hits) const;
  SimMaterial const& material(RayHit const& hit) const;
  // The surface of a hit triangle; one that absorbs everything for a mesh
  // or triangle the scene does not have.
  Surface const& surface(std::uint32_t mesh, std::uint32_t triangle) const {
    if (mesh + 1 >= surfaceBase.size()) return surfaces[0];
    std::uint32_t const first = surfaceBase[mesh];
    return surfaces[triangle < surfaceBase[mesh + 1] - first ? surfaceIndex[first + triangle] : 0];
  }

 private:
  SimScene() = default;
  SpatialRayModule const* module = nullptr;
  void* rays = nullptr;
  std::vector<SimMesh> meshes;  // materials only
  // Surfaces of every material, the first absorbing everything; per mesh
  // (and one past the last), where its triangles start in the index of
  // their surfaces.
  std::vector<Surface> surfaces;
  std::vector<std::uint32_t> surfaceBase;
  std::vector<std::uint32_t> surfaceIndex;
};

struct SimFrame {
  float origin[3];
  float right[3], up[3], ahead[3];  // unit vectors
};

struct SimSettings {
  std::uint32_t rays = 4096;
  std::uint32_t bounces = 8;
  float duration = 1.0f;          // seconds of response
  float receiver_radius = 1.0f;   // the listener's sphere
  std::uint64_t seed = 0x5eed;
};

inline constexpr float kSpeedOfSound = 343.0f;
inline constexpr std::uint32_t kSimBands = 3;
inline constexpr std::uint32_t kSimBinFrames = 256;

// The reflection simulation at one listener. init() allocates everything
// for up to 4096 rays; run() allocates only for more.
class Reflections {
 public:
  // `rate` frames per second, responses of at most `max_seconds`; `hrtf`
  // (may be null: no ear responses) gives the six virtual loudspeakers'
  // filters. False when memory runs out.
  bool init(std::uint32_t rate, float max_seconds, hrtf::HrtfSet* hrtf);

  // Simulates with the listener at `frame`: fills the decay times, the
  // energy per band and bin, the ambisonic response (W, Y, Z, X in the
  // listener's frame) and the ear responses. The same scene, frame and
  // seed give the same result.
  void run(SimScene const& scene, SimFrame const& frame, SimSettings const& settings);

  float decay(std::uint32_t band) const { return decayTimes[band]; }
  std::uint32_t length() const { return frames; }  // frames of the responses after the last run
  float const* ambisonic(std::uint32_t channel) const { return ambi.data() + channel * capacity; }
  float const* ear(std::uint32_t side) const { return ears.data() + side * capacity; }
  // Energy of band b reaching the listener in bin i (kSimBinFrames frames).
  float energy(std::uint32_t band, std::uint32_t bin) const { return binEnergy[band * bins + bin]; }
  std::uint32_t binCount() const { return bins; }

 private:
  std::uint32_t rate = 0;
  std::uint32_t capacity = 0;  // frames per response
  std::uint32_t bins = 0;
  std::uint32_t frames = 0;
  float decayTimes[kSimBands] = {0, 0, 0};
  bool haveEars = false;
  std::vector<float> binEnergy;   // [band][bin]
  std::vector<float> binVector;   // [band][bin][3]: energy × arrival direction, world frame
  std::vector<float> binSpeaker;  // [band][bin][6]
  std::vector<float> noise;       // [band][frame], unit power per band
  std::vector<float> earNoise;    // [speaker][side][band][frame]
  std::vector<float> tailNoise;   // [side][band][frame]: the six speakers' sum, for the even tail
  std::vector<float> ambi;        // [4][frame]
  std::vector<float> ears;        // [2][frame]
  // The rays still travelling, in the order they left the listener, as
  // arrays the ray caster reads whole, and where their next segments end.
  std::uint32_t rayCapacity = 0;
  std::vector<float> rayPos[3], rayDir[3], rayEnergy[kSimBands], rayTravelled;
  std::vector<float> hitT, hitNormal[3];
  std::vector<std::uint32_t> hitMesh, hitTriangle;
  void reserveRays(std::uint32_t rays);
  // Leaves ray k's energy in the listener's sphere if its segment of
  // length `len` passes through it: `tc` along the ray is the point nearest
  // the listener, at squared distance `miss2`, less than r2.
  void receive(SimFrame const& frame, std::uint32_t k, float tc, float miss2, float const* dir, float len, float r2,
               float scale, float binsPerMetre, std::uint32_t usedBins);
};

// The direct path from `source` to `listener`: per band, the share that
// arrives, from the visible part of the source's sphere (`samples` points)
// and the transmission of what blocks the rest.
struct DirectPath {
  float occlusion;        // 0 when every sample is visible, 1 when none is
  float transmission[3];  // through what lies on the straight line
  float gain[3];          // (1 - occlusion) + occlusion × transmission
};
DirectPath sa_sim_direct(SimScene const& scene, float const* source, float const* listener, std::uint32_t samples,
                         float radius);

}  // namespace talvoro::spatial
