// Ray-traced reflections at the listener and the direct path from a source.
//
// Rays leave the listener in all directions and bounce off the scene's
// triangles: a surface absorbs its share of each band and reflects the rest,
// diffusely (a cosine-weighted direction) with its scattering's probability,
// else like a mirror. Every ray segment after the first that passes through
// the listener's sphere leaves its energy there, at the time its path took
// and from the direction it travels from. The decay times come from the
// absorption met per metre of path between surfaces; beyond the depth the
// rays reach reliably, each band's energy continues along its decay. The
// responses are band-limited noises shaped by those energies: four
// ambisonic channels, and the ears' through six virtual loudspeakers whose
// noises were filtered by the loudspeakers' head-related filters once.
#include "audio/spatial/simulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/module.h"
#include "platform/hrtf/convolver.h"
#include "platform/hrtf/hrtf.h"

namespace talvoro::spatial {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSixtyDecibels = 13.815511f;  // ln(10^6)
// The speakers run right, left, up, down, front, back. kSpeakerDirs, the shares in receive() and
// the blocks of earNoise all depend on that order, so change them together.
constexpr std::uint32_t kSpeakers = 6;
constexpr float kLowCrossoverHz = 800.0f;
constexpr float kHighCrossoverHz = 8000.0f;
// Serves both as the cast limit and as the length of a segment that hits nothing, so an escaping
// ray can still cross the listener's sphere on its way out.
constexpr float kFar = 10000.0f;
// In the same unit as the positions. It lifts bounced rays off their surface and sets the nearest
// hit a cast accepts, so a ray does not hit the face it starts from.
constexpr float kEpsilon = 1e-4f;

// Six virtual loudspeakers along the listener's axes, in the head-related
// set's frame (x right, y up, z back).
constexpr float kSpeakerDirs[kSpeakers][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}};

// A small counter-based generator: the state advances by a fixed step and a mixed copy is
// returned. The same seed gives the same sequence, so the noises and the ray paths can be
// repeated.
struct Rng {
  std::uint64_t state;
  std::uint64_t next() {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Keeps the top 24 bits, as many as a float holds exactly, so rounding cannot lift the largest
  // value, 1 - 2^-24, to 1.
  float uniform() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }  // [0, 1)
};

float dot3(float const* a, float const* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void unitSphere(Rng& rng, float* d) {
  // Equal slices of a sphere's height have equal area, so a uniform z with a uniform angle covers
  // the sphere evenly.
  float const z = 1.0f - 2.0f * rng.uniform();
  float const r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  float const phi = 2.0f * kPi * rng.uniform();
  d[0] = r * std::cos(phi);
  d[1] = r * std::sin(phi);
  d[2] = z;
}

// A cosine-weighted direction around the unit normal n.
void diffuse(Rng& rng, float const* n, float* d) {
  // Builds a tangent as the cross product of an axis with n. The x axis serves unless n lies close
  // to it, where the product would shrink towards zero; then the y axis takes over, and the
  // division by tl stays well away from zero.
  float t[3];
  if (std::abs(n[0]) < 0.9f) {
    t[0] = 0;
    t[1] = -n[2];
    t[2] = n[1];
  } else {
    t[0] = n[2];
    t[1] = 0;
    t[2] = -n[0];
  }
  float const tl = std::sqrt(dot3(t, t));
  for (float& c : t) c /= tl;
  float const b[3] = {n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2], n[0] * t[1] - n[1] * t[0]};
  // Picks an even point on the unit disc and lifts it to the hemisphere, which gives the cosine
  // weighting. For example, u = 0.25 gives r = 0.5 and a height of about 0.866 along n.
  float const u = rng.uniform();
  float const r = std::sqrt(u);
  float const phi = 2.0f * kPi * rng.uniform();
  float const x = r * std::cos(phi);
  float const y = r * std::sin(phi);
  float const z = std::sqrt(std::max(0.0f, 1.0f - u));
  for (int i = 0; i < 3; ++i) d[i] = t[i] * x + b[i] * y + n[i] * z;
}

// Smoothing coefficient of a one-pole low-pass. The cutoff is held to 0.45 of the rate, so at
// 16000 Hz the 8000 Hz crossover becomes 7200 Hz and stays below half the rate.
float onePole(float hz, std::uint32_t rate) {
  float const r = static_cast<float>(rate);
  return 1.0f - std::exp(-2.0f * kPi * std::min(hz, r * 0.45f) / r);
}

// White noise split into the three bands, each scaled to unit power.
void bandNoise(Rng& rng, std::uint32_t rate, std::uint32_t frames, float* low, float* mid, float* high) {
  float const aLow = onePole(kLowCrossoverHz, rate);
  float const aHigh = onePole(kHighCrossoverHz, rate);
  float l = 0;
  float h = 0;
  double power[3] = {0, 0, 0};
  for (std::uint32_t i = 0; i < frames; ++i) {
    float const x = 2.0f * rng.uniform() - 1.0f;
    // Two low-passes on the same input make the split: low is below the first crossover, mid the
    // difference between the two, high what the second leaves. Before scaling, the three add up to
    // x again.
    l += aLow * (x - l);
    h += aHigh * (x - h);
    low[i] = l;
    mid[i] = h - l;
    high[i] = x - h;
    power[0] += static_cast<double>(low[i]) * low[i];
    power[1] += static_cast<double>(mid[i]) * mid[i];
    power[2] += static_cast<double>(high[i]) * high[i];
  }
  float* bands[3] = {low, mid, high};
  for (int b = 0; b < 3; ++b) {
    // Makes the mean square of each band 1, so that a gain applied later is directly the band's
    // RMS level. A silent or empty band gets 0 instead of a division by zero.
    float const scale = power[b] > 0 ? static_cast<float>(std::sqrt(frames / power[b])) : 0.0f;
    for (std::uint32_t i = 0; i < frames; ++i) bands[b][i] *= scale;
  }
}

// dst[start, end) = (dst or 0) + the three bands of `bands` (each `stride`
// frames apart) at their gains, in one pass. A band at gain 0 adds exact
// zeros, so it changes nothing.
void mixBands(float* dst, float const* bands, std::uint32_t stride, float const* gains, std::uint32_t start,
              std::uint32_t end, bool accumulate) {
  float const* b0 = bands;
  float const* b1 = bands + stride;
  float const* b2 = bands + 2 * static_cast<std::size_t>(stride);
  float const g0 = gains[0];
  float const g1 = gains[1];
  float const g2 = gains[2];
  if (accumulate) {
    for (std::uint32_t i = start; i < end; ++i) dst[i] = ((dst[i] + g0 * b0[i]) + g1 * b1[i]) + g2 * b2[i];
  } else {
    // Starting from 0.0f gives the same result as accumulating onto a cleared buffer, even in the
    // sign of zero, so the first layer needs no separate clearing pass.
    for (std::uint32_t i = start; i < end; ++i) dst[i] = ((0.0f + g0 * b0[i]) + g1 * b1[i]) + g2 * b2[i];
  }
}

}  // namespace

// The rays go back to the module that built them. A scene whose build failed has null rays and
// releases nothing.
SimScene::~SimScene() {
  if (module != nullptr && rays != nullptr) module->release(rays);
}

// Returns null when the ray module is absent or cannot build its structure. The mesh order is kept
// throughout, because a hit's mesh number indexes both the materials and surfaceBase.
std::unique_ptr<SimScene> SimScene::build(std::vector<SimMesh const*> const& meshes) {
  SpatialRayModule const* module = sa_ray_module();
  if (module == nullptr) return nullptr;
  std::unique_ptr<SimScene> scene(new SimScene);
  scene->module = module;
  // The views point into the caller's vertex and triangle arrays, which must stay alive and
  // unchanged until the module's build call below. The scene itself keeps only the materials and
  // each triangle's material index.
  std::vector<RayMesh> views;
  views.reserve(meshes.size());
  scene->meshes.reserve(meshes.size());
  for (SimMesh const* m : meshes) {
    views.push_back({m->vertices.data(), static_cast<std::uint32_t>(m->vertices.size() / 3), m->triangles.data(),
                     static_cast<std::uint32_t>(m->triangles.size() / 3)});
    SimMesh materials;
    materials.materials = m->materials;
    materials.triangle_materials = m->triangle_materials;
    scene->meshes.push_back(std::move(materials));
  }
  // Surface 0 stands in for a triangle without a valid material: it reflects nothing and counts as
  // 60 dB of absorption. Real materials therefore start at 1.
  scene->surfaces.push_back({{0, 0, 0}, {kSixtyDecibels, kSixtyDecibels, kSixtyDecibels}, 0});
  for (SimMesh const* m : meshes) {
    auto const first = static_cast<std::uint32_t>(scene->surfaces.size());
    for (SimMaterial const& mat : m->materials) {
      SimScene::Surface sf{};
      for (std::uint32_t b = 0; b < kSimBands; ++b) {
        float const a = std::clamp(mat.absorption[b], 0.0f, 1.0f);
        sf.keep[b] = 1.0f - a;
        // Nepers are what a hit adds to the decay sums. Absorption 0.5 gives keep 0.5 and about
        // 0.693 nepers; the 1e-6 floor keeps full absorption finite, at the same 60 dB as surface
        // 0.
        sf.nepers[b] = -std::log(std::max(1e-6f, 1.0f - a));
      }
      sf.scattering = mat.scattering;
      scene->surfaces.push_back(sf);
    }
    // Where this mesh's triangles begin in the flat surfaceIndex. Two meshes of 12 and 2 triangles
    // give 0, 12 and, with the closing entry added after the loop, 14.
    scene->surfaceBase.push_back(static_cast<std::uint32_t>(scene->surfaceIndex.size()));
    std::size_t const triangles = m->triangles.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
      // A triangle with no entry uses the mesh's first material, while an entry beyond the
      // material list falls back to surface 0. With first = 1 and two materials, index 1 maps to
      // surface 2 and index 5 to surface 0. material() follows the same rule.
      std::uint32_t const index = t < m->triangle_materials.size() ? m->triangle_materials[t] : 0;
      scene->surfaceIndex.push_back(index < m->materials.size() ? first + index : 0);
    }
  }
  scene->surfaceBase.push_back(static_cast<std::uint32_t>(scene->surfaceIndex.size()));
  scene->rays = module->build(views.data(), static_cast<std::uint32_t>(views.size()));
  if (scene->rays == nullptr) return nullptr;
  return scene;
}

bool SimScene::cast(float const* origin, float const* dir, float tnear, float tfar, RayHit& hit) const {
  return module->intersect(rays, origin, dir, tnear, tfar, &hit);
}

void SimScene::castBatch(RayBatch const& batch, std::uint32_t count, float tfar, bool coherent,
                         RayBatchHits const& hits) const {
  module->intersect_batch(rays, &batch, count, kEpsilon, tfar, coherent, &hits);
}

// The reference points into the scene or to a static material that absorbs everything and
// transmits nothing, so it must not outlive the scene.
SimMaterial const& SimScene::material(RayHit const& hit) const {
  static SimMaterial const kNone{{1, 1, 1}, 0, {0, 0, 0}};
  if (hit.mesh >= meshes.size()) return kNone;
  SimMesh const& m = meshes[hit.mesh];
  std::uint32_t const index = hit.triangle < m.triangle_materials.size() ? m.triangle_materials[hit.triangle] : 0;
  return index < m.materials.size() ? m.materials[index] : kNone;
}

// Allocates the buffers and prepares the noises, so that run() only has to shape them. It must
// succeed before run(). Without an HRTF set only the ambisonic response is made.
bool Reflections::init(std::uint32_t sampleRate, float maxSeconds, hrtf::HrtfSet* hrtf) {
  if (sampleRate == 0 || maxSeconds <= 0) return false;
  rate = sampleRate;
  capacity = static_cast<std::uint32_t>(maxSeconds * static_cast<float>(rate));
  // Rounded up, so a last, partly filled bin still has its slot.
  bins = (capacity + kSimBinFrames - 1) / kSimBinFrames;
  try {
    binEnergy.assign(static_cast<std::size_t>(kSimBands) * bins, 0.0f);
    binVector.assign(static_cast<std::size_t>(kSimBands) * bins * 3, 0.0f);
    binSpeaker.assign(static_cast<std::size_t>(kSimBands) * bins * kSpeakers, 0.0f);
    noise.assign(static_cast<std::size_t>(kSimBands) * capacity, 0.0f);
    ambi.assign(4 * static_cast<std::size_t>(capacity), 0.0f);
    ears.assign(2 * static_cast<std::size_t>(capacity), 0.0f);
    // Room for 4096 rays up front; run() allocates for its rays only when the settings ask for
    // more.
    reserveRays(4096);
    // A fixed seed, so the same rate and length give the same noises each time.
    Rng rng{0x6e6f697365ULL};
    bandNoise(rng, rate, capacity, noise.data(), noise.data() + capacity, noise.data() + 2 * capacity);
    haveEars = false;
    earNoise.clear();
    if (hrtf != nullptr) {
      std::uint32_t const taps = hrtf->filterLength();
      auto plan = hrtf::FftPlan::make(256);
      hrtf::Convolver conv;
      if (!plan || !conv.init(plan.get(), taps)) return false;
      earNoise.assign(static_cast<std::size_t>(kSpeakers) * 2 * kSimBands * capacity, 0.0f);
      std::vector<float> hl(taps), hr(taps), bands(static_cast<std::size_t>(kSimBands) * capacity);
      for (std::uint32_t k = 0; k < kSpeakers; ++k) {
        hrtf->filter(kSpeakerDirs[k][0], kSpeakerDirs[k][1], kSpeakerDirs[k][2], hrtf::Interpolation::nearest,
                     hl.data(), hr.data());
        // Each speaker gets fresh noise. Were they all to play the same one, their signals would
        // add by amplitude and colour each other instead of adding by energy.
        bandNoise(rng, rate, capacity, bands.data(), bands.data() + capacity, bands.data() + 2 * capacity);
        for (std::uint32_t b = 0; b < kSimBands; ++b) {
          // One convolver serves all 18 speaker and band passes, so it is reset to keep the end of
          // one noise out of the next.
          conv.reset();
          conv.setFilters(hl.data(), hr.data(), taps);
          // earNoise is laid out by speaker, then ear, then band, each block capacity frames long.
          // Speaker 2, right ear, band 1 is block (2 * 2 + 1) * 3 + 1 = 16.
          float* left = earNoise.data() + ((static_cast<std::size_t>(k) * 2 + 0) * kSimBands + b) * capacity;
          float* right = earNoise.data() + ((static_cast<std::size_t>(k) * 2 + 1) * kSimBands + b) * capacity;
          float const* in = bands.data() + static_cast<std::size_t>(b) * capacity;
          for (std::uint32_t i = 0; i < capacity; i += 256) {
            std::uint32_t const n = std::min<std::uint32_t>(256, capacity - i);
            conv.process(in + i, left + i, right + i, n);
          }
        }
      }
      // The sum of all six speakers' noises, by ear and then band. It lets run() mix the even tail
      // in one pass per ear instead of six.
      tailNoise.assign(2 * static_cast<std::size_t>(kSimBands) * capacity, 0.0f);
      for (std::uint32_t k = 0; k < kSpeakers; ++k) {
        for (std::size_t i = 0; i < tailNoise.size(); ++i) {
          tailNoise[i] += earNoise[static_cast<std::size_t>(k) * 2 * kSimBands * capacity + i];
        }
      }
      haveEars = true;
    }
  } catch (std::bad_alloc const&) {
    return false;
  }
  return true;
}

// Works in four stages: trace the rays into energy bins, derive the decay times, replace the late
// bins with a smooth tail, then shape the stored noises into ambi and ears.
void Reflections::run(SimScene const& scene, SimFrame const& frame, SimSettings const& settings) {
  std::fill(binEnergy.begin(), binEnergy.end(), 0.0f);
  std::fill(binVector.begin(), binVector.end(), 0.0f);
  std::fill(binSpeaker.begin(), binSpeaker.end(), 0.0f);
  // A duration longer than init() allowed for is cut to the capacity, which keeps every bin and
  // sample index below inside the buffers.
  frames = std::min(capacity, static_cast<std::uint32_t>(settings.duration * static_cast<float>(rate)));
  std::uint32_t const usedBins = (frames + kSimBinFrames - 1) / kSimBinFrames;
  float const r = settings.receiver_radius;
  float const r2 = r * r;
  // Dividing by the sphere's volume turns the chord lengths into an energy density, so a larger
  // receiver catches more rays without sounding louder.
  float const sphere = 4.0f / 3.0f * kPi * r * r * r;
  // At least one ray, since scale divides by the count.
  std::uint32_t const rays = std::max<std::uint32_t>(1, settings.rays);
  // Energy relative to the direct sound at 1 m from the listener.
  float const scale = 4.0f * kPi / (static_cast<float>(rays) * sphere);
  float const binsPerMetre = static_cast<float>(rate) / (kSpeedOfSound * kSimBinFrames);
  double sumLog[kSimBands] = {0, 0, 0};
  double sumLen = 0;
  std::uint64_t segments = 0;
  Rng rng{settings.seed};
  float const* o = frame.origin;

  // Must come before the raw pointers below are taken, because growing the vectors can move their
  // storage.
  reserveRays(rays);
  for (std::uint32_t ray = 0; ray < rays; ++ray) {
    float d[3];
    unitSphere(rng, d);
    for (int c = 0; c < 3; ++c) {
      rayPos[c][ray] = o[c];
      rayDir[c][ray] = d[c];
    }
    for (auto& e : rayEnergy) e[ray] = 1.0f;
    rayTravelled[ray] = 0;
  }
  RayBatch const batch{{rayPos[0].data(), rayPos[1].data(), rayPos[2].data()},
                       {rayDir[0].data(), rayDir[1].data(), rayDir[2].data()}};
  RayBatchHits const batchHits{hitT.data(),
                               {hitNormal[0].data(), hitNormal[1].data(), hitNormal[2].data()},
                               hitMesh.data(),
                               hitTriangle.data()};
  float* const px = rayPos[0].data();
  float* const py = rayPos[1].data();
  float* const pz = rayPos[2].data();
  float* const qx = rayDir[0].data();
  float* const qy = rayDir[1].data();
  float* const qz = rayDir[2].data();
  float* const e0 = rayEnergy[0].data();
  float* const e1 = rayEnergy[1].data();
  float* const e2 = rayEnergy[2].data();
  float* const travelled = rayTravelled.data();
  std::uint32_t count = rays;
  // One segment more than the bounces: with two bounces, segments 0, 1 and 2 are traced. The first
  // batch is marked coherent because all its rays share one origin.
  for (std::uint32_t seg = 0; seg <= settings.bounces && count > 0; ++seg) {
    scene.castBatch(batch, count, kFar, seg == 0, batchHits);
    // The rays that go on move down over those that ended, keeping their order.
    std::uint32_t kept = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
      // Copied before anything is written, because slot kept can be slot k itself.
      float const x = px[k];
      float const y = py[k];
      float const z = pz[k];
      float dx = qx[k];
      float dy = qy[k];
      float dz = qz[k];
      bool const hitSomething = hitMesh[k] != UINT32_MAX;
      float const len = hitSomething ? hitT[k] : kFar;
      // The first segment starts at the sphere's centre and has met no surface yet, so counting it
      // would add energy that is no reflection.
      if (seg > 0) {
        // Through the listener's sphere?
        float const wx = o[0] - x;
        float const wy = o[1] - y;
        float const wz = o[2] - z;
        // Signed distance along the ray to its closest point to the listener; miss2 is the squared
        // distance from that point to the listener.
        float const tc = wx * dx + wy * dy + wz * dz;
        float const miss2 = (wx * wx + wy * wy + wz * wz) - tc * tc;
        if (miss2 < r2) {
          float const dir[3] = {dx, dy, dz};
          // Has to run before slot k is rewritten below: receive() reads the energy and path
          // length the ray had at the start of this segment.
          receive(frame, k, tc, miss2, dir, len, r2, scale, binsPerMetre, usedBins);
        }
      }
      if (!hitSomething) {
        // Escaped into the open: its energy is gone for the room.
        if (seg > 0) {
          // An escape counts as a 60 dB loss but adds no length, so openings shorten the decay
          // times.
          for (double& l : sumLog) l += kSixtyDecibels;
        }
        continue;
      }
      SimScene::Surface const& surface = scene.surface(hitMesh[k], hitTriangle[k]);
      // The first segment runs from the listener to a surface, not between two surfaces, so it
      // would distort the mean free path.
      if (seg > 0) {
        sumLen += len;
        ++segments;
        for (std::uint32_t b = 0; b < kSimBands; ++b) sumLog[b] += surface.nepers[b];
      }
      // Since kept never exceeds k, packing in place cannot overwrite a ray still to be read. If
      // ray 1 of 0 to 3 ends, ray 2 moves to slot 1 and ray 3 to slot 2. The hit arrays are not
      // packed and stay indexed by k.
      e0[kept] = e0[k] * surface.keep[0];
      e1[kept] = e1[k] * surface.keep[1];
      e2[kept] = e2[k] * surface.keep[2];
      travelled[kept] = travelled[k] + len;
      float const nx = hitNormal[0][k];
      float const ny = hitNormal[1][k];
      float const nz = hitNormal[2][k];
      // The small step along the normal keeps the next cast off this surface. Both it and the
      // diffuse bounce rely on the normal facing the side the ray came from.
      px[kept] = x + (dx * len + nx * kEpsilon);
      py[kept] = y + (dy * len + ny * kEpsilon);
      pz[kept] = z + (dz * len + nz * kEpsilon);
      // As uniform() stays below 1, scattering 0 is always a mirror and 1 always diffuse.
      if (rng.uniform() < surface.scattering) {
        float const normal[3] = {nx, ny, nz};
        float d[3];
        diffuse(rng, normal, d);
        dx = d[0];
        dy = d[1];
        dz = d[2];
      } else {
        // Mirrors the direction about the surface. On a floor with normal (0, 1, 0), (0.6, -0.8,
        // 0) gives d = -1.6 and becomes (0.6, 0.8, 0).
        float const d = 2.0f * (dx * nx + dy * ny + dz * nz);
        dx -= d * nx;
        dy -= d * ny;
        dz -= d * nz;
      }
      qx[kept] = dx;
      qy[kept] = dy;
      qz[kept] = dz;
      ++kept;
    }
    count = kept;
  }

  // Decay per band: the absorption met per metre between surfaces.
  float rates[kSimBands];
  // With 0.693 nepers per hit and 5 m between hits, the rate is about 0.139 per metre, so 60 dB
  // are lost over about 100 m of path; dividing by the speed of sound gives the time. A time of 0
  // means no absorption was measured, and 20 s is the ceiling.
  for (std::uint32_t b = 0; b < kSimBands; ++b) {
    rates[b] = sumLen > 0 ? static_cast<float>(sumLog[b] / sumLen) : 0.0f;  // nepers of energy per metre
    decayTimes[b] = rates[b] > 0 ? std::min(20.0f, kSixtyDecibels / (rates[b] * kSpeedOfSound)) : 0.0f;
  }

  // Beyond half the depth the rays reach, the energy follows the decay,
  // arriving evenly from every direction.
  std::uint32_t tailFrom = usedBins;
  if (segments > 0) {
    float const freePath = static_cast<float>(sumLen / static_cast<double>(segments));
    // Half the path an average ray covers in its bounces. At 20 bounces and 5 m between surfaces
    // the tail starts at 50 m of path; later bins would lack the energy of rays that had already
    // stopped.
    float const fitTime = 0.5f * static_cast<float>(settings.bounces) * freePath / kSpeedOfSound;
    auto const fitBin = static_cast<std::uint32_t>(fitTime * static_cast<float>(rate) / kSimBinFrames);
    // The fit averages the bins from fitBin / 2 up to fitBin, so a fit at bin 0 would have nothing
    // to average and would divide by zero. One at or past the end leaves no tail to write.
    if (fitBin >= 2 && fitBin < usedBins) {
      tailFrom = fitBin;
      float const binSeconds = static_cast<float>(kSimBinFrames) / static_cast<float>(rate);
      for (std::uint32_t b = 0; b < kSimBands; ++b) {
        float const perBin = rates[b] * kSpeedOfSound * binSeconds;  // energy nepers per bin
        double level = 0;
        std::uint32_t const from = fitBin / 2;
        for (std::uint32_t i = from; i < fitBin; ++i) {
          // Each bin is decayed forward to the fit point before averaging, which smooths out
          // single strong arrivals. For fitBin 10, bins 5 to 9 are used, and bin 7 is decayed by
          // three bins.
          level += binEnergy[b * bins + i] * std::exp(-perBin * static_cast<float>(fitBin - i));
        }
        level /= static_cast<double>(fitBin - from);
        // Overwrites whatever the rays left in these bins; the first gets the averaged level
        // itself.
        for (std::uint32_t i = fitBin; i < usedBins; ++i) {
          float const e = static_cast<float>(level) * std::exp(-perBin * static_cast<float>(i - fitBin));
          binEnergy[b * bins + i] = e;
          float* v = &binVector[(b * bins + i) * 3];
          // A zero vector leaves only the W channel sounding, and the equal speaker shares are
          // what allows the tailNoise shortcut further down.
          v[0] = v[1] = v[2] = 0;
          float* s = &binSpeaker[(b * bins + i) * kSpeakers];
          for (std::uint32_t k = 0; k < kSpeakers; ++k) s[k] = e / kSpeakers;
        }
      }
    }
  }

  // The responses.
  float const inv = 1.0f / static_cast<float>(kSimBinFrames);
  // Nothing past frames is written, so samples there may remain from a longer run; readers must
  // stop at frames.
  for (std::uint32_t bin = 0; bin < usedBins; ++bin) {
    std::uint32_t const start = bin * kSimBinFrames;
    std::uint32_t const end = std::min(frames, start + kSimBinFrames);
    float amp[kSimBands][4];
    float spk[kSimBands][kSpeakers];
    for (std::uint32_t b = 0; b < kSimBands; ++b) {
      float const e = binEnergy[b * bins + bin];
      // The noise has unit power, so an amplitude of sqrt(e / kSimBinFrames) spreads the energy e
      // over a whole bin.
      float const a = std::sqrt(std::max(0.0f, e) * inv);
      float const* v = &binVector[(b * bins + bin) * 3];
      // The mean arrival direction weighted by energy: length near 1 when all comes from one side,
      // near 0 when it comes evenly from around. An empty bin gets 0 rather than a division by
      // zero.
      float const m[3] = {e > 0 ? v[0] / e : 0, e > 0 ? v[1] / e : 0, e > 0 ? v[2] / e : 0};
      amp[b][0] = a;                           // W
      amp[b][1] = -a * dot3(m, frame.right);   // Y: left
      amp[b][2] = a * dot3(m, frame.up);       // Z: up
      amp[b][3] = a * dot3(m, frame.ahead);    // X: front
      float const* s = &binSpeaker[(b * bins + bin) * kSpeakers];
      for (std::uint32_t k = 0; k < kSpeakers; ++k) spk[b][k] = std::sqrt(std::max(0.0f, s[k]) * inv);
    }
    // All four channels shape the same noise, so their ratios carry the direction; separate noises
    // would lose it.
    for (std::uint32_t c = 0; c < 4; ++c) {
      float const gains[kSimBands] = {amp[0][c], amp[1][c], amp[2][c]};
      mixBands(ambi.data() + static_cast<std::size_t>(c) * capacity, noise.data(), capacity, gains, start, end, false);
    }
    if (haveEars) {
      for (std::uint32_t side = 0; side < 2; ++side) {
        float* dst = ears.data() + static_cast<std::size_t>(side) * capacity;
        if (bin >= tailFrom) {
          // Every speaker plays the same level: their noises' sum once.
          float const gains[kSimBands] = {spk[0][0], spk[1][0], spk[2][0]};
          mixBands(dst, tailNoise.data() + static_cast<std::size_t>(side) * kSimBands * capacity, capacity, gains,
                   start, end, false);
          continue;
        }
        for (std::uint32_t k = 0; k < kSpeakers; ++k) {
          float const gains[kSimBands] = {spk[0][k], spk[1][k], spk[2][k]};
          // The first speaker overwrites what the last run left in this bin, and the other five
          // add to it.
          mixBands(dst, earNoise.data() + (static_cast<std::size_t>(k) * 2 + side) * kSimBands * capacity, capacity,
                   gains, start, end, k > 0);
        }
      }
    }
  }
}

void Reflections::receive(SimFrame const& frame, std::uint32_t k, float tc, float miss2, float const* dir, float len,
                          float r2, float scale, float binsPerMetre, std::uint32_t usedBins) {
  // Half the chord through the sphere; the caller has checked miss2 < r2, so the root is real. A
  // ray passing 0.6 from the centre of a sphere of radius 1 has half = 0.8 and a chord of 1.6.
  float const half = std::sqrt(r2 - miss2);
  // The chord is clipped to the segment, so a wall that ends the ray at the closest point leaves
  // only the first half of it.
  float const t0 = std::max(0.0f, tc - half);
  float const t1 = std::min(len, tc + half);
  if (t1 <= t0) return;
  // The whole chord goes into the bin of the closest point, even where it spans a bin edge.
  // Arrivals beyond the response are dropped.
  auto const bin = static_cast<std::uint32_t>((rayTravelled[k] + tc) * binsPerMetre);
  if (bin >= usedBins) return;
  float const chord = (t1 - t0) * scale;
  // Arrives from where the ray comes from, in the listener's frame.
  float const lx = -dot3(dir, frame.right);
  float const ly = -dot3(dir, frame.up);
  float const lz = dot3(dir, frame.ahead);  // back = -ahead, arrival = -dir
  // The squares of a unit direction sum to 1, so the six shares split the energy without changing
  // it. An arrival of (0.6, 0, -0.8) gives 0.36 to the right speaker and 0.64 to the front one.
  // This needs the frame's axes to be perpendicular and of unit length.
  float const share[kSpeakers] = {lx > 0 ? lx * lx : 0, lx < 0 ? lx * lx : 0, ly > 0 ? ly * ly : 0,
                                  ly < 0 ? ly * ly : 0, lz < 0 ? lz * lz : 0, lz > 0 ? lz * lz : 0};
  for (std::uint32_t b = 0; b < kSimBands; ++b) {
    float const e = rayEnergy[b][k] * chord;
    binEnergy[b * bins + bin] += e;
    float* v = &binVector[(b * bins + bin) * 3];
    // Subtracted because dir is the way the ray travels, while the sum holds where the sound comes
    // from.
    v[0] -= e * dir[0];
    v[1] -= e * dir[1];
    v[2] -= e * dir[2];
    float* s = &binSpeaker[(b * bins + bin) * kSpeakers];
    for (std::uint32_t j = 0; j < kSpeakers; ++j) s[j] += e * share[j];
  }
}

// Only ever grows, so a run with fewer rays reuses the storage. Pointers taken before a call may
// no longer be valid after it.
void Reflections::reserveRays(std::uint32_t rays) {
  if (rayCapacity >= rays) return;
  for (auto* v : {&rayPos[0], &rayPos[1], &rayPos[2], &rayDir[0], &rayDir[1], &rayDir[2], &rayEnergy[0],
                  &rayEnergy[1], &rayEnergy[2], &rayTravelled, &hitT, &hitNormal[0], &hitNormal[1], &hitNormal[2]})
    v->resize(rays);
  hitMesh.resize(rays);
  hitTriangle.resize(rays);
  rayCapacity = rays;
}

// Gathers two things separately, what the surfaces on the straight line let through and how much
// of the source's sphere is hidden, and then blends them into the gain per band.
DirectPath sa_sim_direct(SimScene const& scene, float const* source, float const* listener, std::uint32_t samples,
                         float radius) {
  DirectPath out{0, {1, 1, 1}, {1, 1, 1}};
  // Transmission along the straight line: every surface crossed passes its share.
  float const d[3] = {source[0] - listener[0], source[1] - listener[1], source[2] - listener[2]};
  float const dist = std::sqrt(dot3(d, d));
  // A source at the listener has no direction to cast in, so it counts as fully open, with all
  // gains 1.
  if (dist < 1e-4f) return out;
  float const dir[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
  // A closed mesh (a barrier's box) is crossed through two faces but passes
  // its transmission once.
  constexpr int kCrossings = 64;
  // Each turn of the loop adds at most one mesh, so the list cannot overflow.
  std::uint32_t crossed[kCrossings];
  int crossedCount = 0;
  float t = 0;
  for (int crossings = 0; crossings < kCrossings; ++crossings) {
    RayHit hit{};
    float const from[3] = {listener[0] + dir[0] * t, listener[1] + dir[1] * t, listener[2] + dir[2] * t};
    if (!scene.cast(from, dir, kEpsilon, dist - t, hit)) break;
    // The material of the first face met decides for the whole mesh. Two separate walls that each
    // pass 0.5 leave 0.25.
    bool const seen = std::find(crossed, crossed + crossedCount, hit.mesh) != crossed + crossedCount;
    if (!seen) {
      crossed[crossedCount++] = hit.mesh;
      SimMaterial const& m = scene.material(hit);
      for (int b = 0; b < 3; ++b) out.transmission[b] *= std::clamp(m.transmission[b], 0.0f, 1.0f);
    }
    // Restarts just behind the hit; t is the distance from the listener, so the next cast reaches
    // only dist - t.
    t += hit.t + kEpsilon;
    if (t >= dist) break;
  }
  // Occlusion: points spread over the source's sphere, seen or not.
  std::uint32_t blocked = 0;
  std::uint32_t const n = std::max<std::uint32_t>(1, samples);
  for (std::uint32_t i = 0; i < n; ++i) {
    float p[3] = {source[0], source[1], source[2]};
    if (n > 1) {
      // Heights are evenly spaced along the y axis: four samples give 0.75, 0.25, -0.25 and -0.75,
      // each turned by the golden angle so they do not line up. A single sample uses the source's
      // centre.
      float const z = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
      float const rr = std::sqrt(std::max(0.0f, 1.0f - z * z));
      float const phi = static_cast<float>(i) * 2.39996323f;  // golden angle
      p[0] += radius * rr * std::cos(phi);
      p[1] += radius * z;
      p[2] += radius * rr * std::sin(phi);
    }
    float const e[3] = {p[0] - listener[0], p[1] - listener[1], p[2] - listener[2]};
    float const len = std::sqrt(dot3(e, e));
    // A sample point at the listener itself counts as seen.
    if (len < 1e-4f) continue;
    float const u[3] = {e[0] / len, e[1] / len, e[2] / len};
    RayHit hit{};
    if (scene.cast(listener, u, kEpsilon, len, hit)) ++blocked;
  }
  out.occlusion = static_cast<float>(blocked) / static_cast<float>(n);
  // The open part passes in full and the hidden part through the surfaces. Occlusion 0.25 with
  // transmission 0.2 gives 0.75 + 0.05 = 0.8.
  for (int b = 0; b < 3; ++b) out.gain[b] = (1.0f - out.occlusion) + out.occlusion * out.transmission[b];
  return out;
}

SpatialRayModule const* sa_ray_module() {
  // Looked up once, on the first call, and the result is kept even when it is null, so callers
  // must check for null and a later call does not try again.
  static SpatialRayModule const* const module = moduleTable<SpatialRayModule>(
      "libaudio_spatial_rays.so", TALVORO_SPATIAL_RAY_MODULE, kSpatialRayModuleEntry);
  return module;
}

}  // namespace talvoro::spatial
