// The reflection simulator against a shoebox room's known decay, its
// determinism, the direct path through barriers, the three-band parametric
// reverb's decay times, and the room stage playing the simulated response.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "audio/spatial/engine_state.h"
#include "audio/spatial/scene.h"
#include "audio/spatial/simulator.h"
#include "tests/audio/spatial/manual_output.h"

namespace talvoro::spatial {
namespace {

using testing::EngineFixture;

// Twelve triangles, two for each face, as indices into the corners of boxVertices: floor, ceiling,
// low z, high z, low x, high x. The numbers hold only for that corner order.
constexpr std::int32_t kBox[36] = {0, 1, 2, 0, 2, 3, 5, 4, 7, 5, 7, 6, 0, 4, 5, 0, 5, 1,
                                   3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2};

// Corners 0 to 3 go around the floor and 4 to 7 around the ceiling, each ceiling corner standing
// above the floor corner numbered four less.
std::vector<float> boxVertices(float const* lo, float const* hi) {
  return {lo[0], lo[1], lo[2], hi[0], lo[1], lo[2], hi[0], lo[1], hi[2], lo[0], lo[1], hi[2],
          lo[0], hi[1], lo[2], hi[0], hi[1], lo[2], hi[0], hi[1], hi[2], lo[0], hi[1], hi[2]};
}

// A box with a single material that all 12 triangles name by index 0. Tests change the two
// material lists afterwards to try other mappings.
SimMesh boxMesh(float const* lo, float const* hi, SimMaterial m) {
  SimMesh mesh;
  mesh.vertices = boxVertices(lo, hi);
  mesh.triangles.assign(kBox, kBox + 36);
  mesh.materials = {m};
  mesh.triangle_materials.assign(12, 0);
  return mesh;
}

// The axes are fixed at +x, +y and -z, so only the position differs between the tests' listeners.
SimFrame frameAt(float x, float y, float z) {
  return SimFrame{{x, y, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
}

// Eyring: T = 0.161 V / (-S ln(1 - a)).
float eyring(float w, float h, float d, float a) {
  // For 10 x 4 x 8 m and absorption 0.2, v is 320 and s is 304, giving 51.52 / 67.8, about 0.76 s.
  // The absorption must lie strictly between 0 and 1: at 0 the divisor vanishes.
  float const v = w * h * d;
  float const s = 2 * (w * h + w * d + h * d);
  return 0.161f * v / (-s * std::log(1.0f - a));
}

TEST(ReflectionSimulator, ShoeboxDecayFollowsEyring) {
  struct Room {
    float w, h, d;
    float absorption[3];
    float scattering;
  };
  Room const rooms[] = {
      {10, 4, 8, {0.10f, 0.20f, 0.40f}, 0.5f},
      {10, 4, 8, {0.20f, 0.40f, 0.80f}, 0.5f},  // the first room's absorption doubled
      {20, 6, 15, {0.05f, 0.15f, 0.30f}, 0.7f},
      {5, 3, 4, {0.30f, 0.30f, 0.30f}, 0.3f},
  };
  // One simulator runs all the rooms in turn, so anything a run kept from the room before would
  // show up in the later decays.
  Reflections sim;
  ASSERT_TRUE(sim.init(48000, 1.5f, nullptr));
  std::vector<float> first(3);
  for (auto const& r : rooms) {
    // Rooms are centred on x and z with the floor at y = 0. The listener at (1, 1.7, -0.5) is
    // therefore inside even the smallest, which reaches 2.5 m in x and 2 m in z.
    float const lo[3] = {-r.w / 2, 0, -r.d / 2};
    float const hi[3] = {r.w / 2, r.h, r.d / 2};
    SimMesh const mesh = boxMesh(lo, hi, {{r.absorption[0], r.absorption[1], r.absorption[2]}, r.scattering, {0, 0, 0}});
    auto scene = SimScene::build({&mesh});
    ASSERT_NE(scene, nullptr);
    sim.run(*scene, frameAt(1.0f, 1.7f, -0.5f), SimSettings{});
    for (std::uint32_t b = 0; b < 3; ++b) {
      float const want = eyring(r.w, r.h, r.d, r.absorption[b]);
      std::printf("room %gx%gx%g band %u absorption %.2f: simulated %.3f s, Eyring %.3f s (%+.1f %%)\n", r.w, r.h,
                  r.d, b, r.absorption[b], sim.decay(b), want, 100.0 * (sim.decay(b) - want) / want);
      EXPECT_NEAR(sim.decay(b), want, 0.15f * want) << r.w << "x" << r.h << "x" << r.d << " band " << b;
    }
    // The loop variable is a reference, so comparing addresses tells which room this is. The first
    // room's decays are kept for the comparison with the second.
    if (&r == &rooms[0]) {
      for (std::uint32_t b = 0; b < 3; ++b) first[b] = sim.decay(b);
    }
    if (&r == &rooms[1]) {
      // Eyring's formula puts the ratio of doubled to single absorption at about 0.47, 0.44 and
      // 0.32 for the three bands, so 0.6 bounds them all with some room for the simulation's
      // error.
      for (std::uint32_t b = 0; b < 3; ++b) EXPECT_LT(sim.decay(b), 0.6f * first[b]) << "band " << b;
    }
  }
}

TEST(ReflectionSimulator, AFixedSeedGivesTheSameResponse) {
  float const lo[3] = {-4, 0, -3};
  float const hi[3] = {4, 3, 3};
  SimMesh const mesh = boxMesh(lo, hi, {{0.1f, 0.2f, 0.3f}, 0.5f, {0, 0, 0}});
  auto scene = SimScene::build({&mesh});
  ASSERT_NE(scene, nullptr);
  // Two separate simulators get the same scene, frame and seed, so the exact comparison also shows
  // that nothing depends on the instance.
  Reflections a;
  Reflections b;
  ASSERT_TRUE(a.init(48000, 1.5f, nullptr));
  ASSERT_TRUE(b.init(48000, 1.5f, nullptr));
  SimSettings settings;
  settings.seed = 42;
  a.run(*scene, frameAt(0.5f, 1.5f, 0.5f), settings);
  b.run(*scene, frameAt(0.5f, 1.5f, 0.5f), settings);
  // With these settings the response is 48000 samples, 1 s at 48 kHz, shorter than the 1.5 given
  // to init.
  ASSERT_EQ(a.length(), 48000u);
  for (std::uint32_t c = 0; c < 4; ++c) {
    EXPECT_EQ(std::vector<float>(a.ambisonic(c), a.ambisonic(c) + a.length()),
              std::vector<float>(b.ambisonic(c), b.ambisonic(c) + b.length()))
        << "channel " << c;
  }
  for (std::uint32_t band = 0; band < 3; ++band) EXPECT_EQ(a.decay(band), b.decay(band));
  // Two silent responses would also compare equal, so the first channel must carry some energy.
  double energy = 0;
  for (std::uint32_t i = 0; i < a.length(); ++i) energy += a.ambisonic(0)[i] * a.ambisonic(0)[i];
  EXPECT_GT(energy, 0.0);
  // Another seed traces other rays.
  settings.seed = 43;
  // Only the seed differs from the earlier run; the first 4800 samples, 0.1 s, must already
  // differ.
  b.run(*scene, frameAt(0.5f, 1.5f, 0.5f), settings);
  EXPECT_NE(std::vector<float>(a.ambisonic(0), a.ambisonic(0) + 4800),
            std::vector<float>(b.ambisonic(0), b.ambisonic(0) + 4800));
}

TEST(ReflectionSimulator, RaysCastTogetherEndWhereEachCastAloneEnds) {
  // A room with a pillar: rays from inside hit walls, floor, ceiling or the
  // pillar, from both sides; rays from outside going away hit nothing.
  // Counts around the packet size catch a lost or repeated last ray.
  float const lo[3] = {-5, 0, -4};
  float const hi[3] = {5, 3, 4};
  float const plo[3] = {1, 0, -0.5f};
  float const phi[3] = {2, 3, 0.5f};
  SimMesh const room = boxMesh(lo, hi, {{0.1f, 0.1f, 0.1f}, 0.5f, {0, 0, 0}});
  SimMesh const pillar = boxMesh(plo, phi, {{0.3f, 0.3f, 0.3f}, 0.5f, {0, 0, 0}});
  auto scene = SimScene::build({&room, &pillar});
  ASSERT_NE(scene, nullptr);
  // 37 is two full packets of 16 and a remainder of 5.
  for (std::uint32_t const count : {1u, 15u, 16u, 17u, 37u}) {
    SCOPED_TRACE(count);
    std::vector<float> origin[3];
    std::vector<float> dir[3];
    for (std::uint32_t i = 0; i < count; ++i) {
      float const a = 0.7f * static_cast<float>(i);
      // z and r satisfy z * z + r * r = 1, so each direction has unit length. Ray 0 has z = 1 and
      // r = 0: it goes straight up from (0, 1.5, 0) and meets the 3 m ceiling at t = 1.5.
      float const z = std::cos(1.3f * static_cast<float>(i));
      float const r = std::sqrt(1 - z * z);
      // Every fifth ray, from index 4 on, starts at x = 20 and heads further along +x, so misses
      // lie between hits in the same packet.
      bool const outside = i % 5 == 4;
      float const o[3] = {outside ? 20.0f : 0.2f * static_cast<float>(i % 3), 1.5f, 0};
      float const d[3] = {outside ? 1.0f : r * std::cos(a), outside ? 0.0f : z, outside ? 0.0f : r * std::sin(a)};
      for (int c = 0; c < 3; ++c) {
        origin[c].push_back(o[c]);
        dir[c].push_back(d[c]);
      }
    }
    // The start values are neither a hit nor a miss: there is no mesh 7 with only two meshes, and
    // a miss is reported as UINT32_MAX. A ray the batch skips therefore fails the comparison.
    std::vector<float> t(count, -1), normal[3] = {t, t, t};
    std::vector<std::uint32_t> mesh(count, 7), triangle(count, 7);
    // The batch and its hits hold bare pointers into the vectors, so they are made only once the
    // vectors have their final size.
    RayBatch const batch{{origin[0].data(), origin[1].data(), origin[2].data()},
                         {dir[0].data(), dir[1].data(), dir[2].data()}};
    RayBatchHits const hits{t.data(), {normal[0].data(), normal[1].data(), normal[2].data()}, mesh.data(),
                            triangle.data()};
    scene->castBatch(batch, count, 10000.0f, false, hits);
    for (std::uint32_t i = 0; i < count; ++i) {
      float const o[3] = {origin[0][i], origin[1][i], origin[2][i]};
      float const d[3] = {dir[0][i], dir[1][i], dir[2][i]};
      RayHit one{};
      // The single cast is the reference. A ray that misses here must be marked as a miss in the
      // batch too, and its other results are not looked at.
      if (!scene->cast(o, d, 1e-4f, 10000.0f, one)) {
        EXPECT_EQ(mesh[i], UINT32_MAX) << "ray " << i;
        continue;
      }
      EXPECT_EQ(mesh[i], one.mesh) << "ray " << i;
      EXPECT_EQ(triangle[i], one.triangle) << "ray " << i;
      EXPECT_NEAR(t[i], one.t, 1e-4f) << "ray " << i;
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(normal[c][i], one.normal[c], 1e-6f) << "ray " << i;
      // The normal faces where the ray came from.
      EXPECT_LT(normal[0][i] * d[0] + normal[1][i] * d[1] + normal[2][i] * d[2], 0.0f) << "ray " << i;
    }
  }
}

TEST(ReflectionSimulator, EachTriangleReflectsWithItsOwnMaterial) {
  // The room's decay with one material of absorption 0.2 everywhere; the
  // same room reached through other mappings must decay the same.
  float const lo[3] = {-4, 0, -3};
  float const hi[3] = {4, 3, 3};
  // Eyring's formula gives this 8 x 3 x 6 m room about 0.58 s at absorption 0.2 but 0.06 s at 0.9,
  // so picking the wrong material changes the decay about tenfold.
  SimMaterial const absorbing{{0.9f, 0.9f, 0.9f}, 0.5f, {0, 0, 0}};
  SimMaterial const wanted{{0.2f, 0.2f, 0.2f}, 0.5f, {0, 0, 0}};
  SimMesh const plain = boxMesh(lo, hi, wanted);
  // The wanted material second, named by every triangle.
  SimMesh second = boxMesh(lo, hi, absorbing);
  second.materials = {absorbing, wanted};
  second.triangle_materials.assign(12, 1);
  // No per-triangle list: every triangle takes the first material.
  SimMesh unlisted = boxMesh(lo, hi, wanted);
  unlisted.triangle_materials.clear();
  // Another mesh with other materials before the room, out of the rays' reach.
  float const flo[3] = {50, 0, 50};
  float const fhi[3] = {51, 1, 51};
  SimMesh far = boxMesh(flo, fhi, absorbing);
  // Three materials come before the room's own. If the room's index 0 were looked up in one joined
  // list without an offset, it would find the absorbing material.
  far.materials = {absorbing, absorbing, absorbing};
  far.triangle_materials = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};

  Reflections sim;
  ASSERT_TRUE(sim.init(48000, 1.5f, nullptr));
  auto reference = SimScene::build({&plain});
  ASSERT_NE(reference, nullptr);
  sim.run(*reference, frameAt(0.5f, 1.5f, 0.5f), SimSettings{});
  float const want = sim.decay(1);
  // The tolerance below is a share of this value; at zero it would shrink to nothing and the cases
  // would compare nothing useful.
  ASSERT_GT(want, 0.0f);
  struct Case {
    char const* name;
    std::vector<SimMesh const*> meshes;
  };
  Case const cases[] = {{"second material", {&second}}, {"no per-triangle list", {&unlisted}},
                        {"after another mesh", {&far, &plain}}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = SimScene::build(c.meshes);
    ASSERT_NE(scene, nullptr);
    sim.run(*scene, frameAt(0.5f, 1.5f, 0.5f), SimSettings{});
    // All runs use the same default settings and frame, so the tolerance can be 0.1 % of the
    // reference, far tighter than the 15 % allowed against Eyring's formula.
    EXPECT_NEAR(sim.decay(1), want, 1e-3f * want);
  }
}

TEST(ReflectionSimulator, ABarrierLowersTheDirectPathAndAFullOneStopsIt) {
  // A 0.5 m thick wall, 4 m wide and 3 m high, between listener and source.
  float const lo[3] = {-2, 0, -0.25f};
  float const hi[3] = {2, 3, 0.25f};
  float const listener[3] = {0, 1.5f, -2};
  float const source[3] = {0, 1.5f, 2};
  struct Case {
    float amount;  // -1: no wall
    float low, high;  // expected gain range, every band
  };
  // The last triple of the wall's material sets what to expect. Amount 0.1 makes it 0.72, 0.45 and
  // 0.18, within 0.05 to 0.75; 0.5 makes it 0.4, 0.25 and 0.1, below 0.45; 1 makes it 0, so the
  // gain is exactly 0.
  Case const cases[] = {{-1, 1, 1}, {0.1f, 0.05f, 0.75f}, {0.5f, 0.0f, 0.45f}, {1.0f, 0, 0}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.amount);
    // The amount of -1 only marks the case without a wall. Clamping keeps the material computed
    // from it in range, though that wall is not added to the scene.
    float const a = std::max(c.amount, 0.1f);
    SimMaterial const m{{0.05f + 0.1f * a, 0.07f + 0.1f * a, 0.1f + 0.15f * a},
                        0.05f,
                        {0.8f * (1 - a), 0.5f * (1 - a), 0.2f * (1 - a)}};
    SimMesh const wall = boxMesh(lo, hi, m);
    float const flo[3] = {-50, -0.1f, -50};
    float const fhi[3] = {50, 0, 50};
    // The floor's top is 1.5 m below the path, so it blocks nothing, and it keeps the scene from
    // being empty when there is no wall.
    SimMesh const floor = boxMesh(flo, fhi, {{0.9f, 0.9f, 0.9f}, 0.8f, {0.01f, 0.01f, 0.01f}});
    std::vector<SimMesh const*> meshes{&floor};
    if (c.amount >= 0) meshes.push_back(&wall);
    auto scene = SimScene::build(meshes);
    ASSERT_NE(scene, nullptr);
    DirectPath const d = sa_sim_direct(*scene, source, listener, 16, 0.1f);
    for (int b = 0; b < 3; ++b) {
      EXPECT_GE(d.gain[b], c.low) << "band " << b;
      EXPECT_LE(d.gain[b], c.high) << "band " << b;
    }
    if (c.amount >= 0) {
      // Occlusion is full for every wall, however thin: the wall covers the path entirely, and
      // what still gets through appears only in the gain.
      EXPECT_EQ(d.occlusion, 1.0f);
    }
  }
}

// The decay time of an impulse response: the Schroeder integral's slope
// from -5 to -25 dB, extended to 60 dB.
float decayTime(std::vector<float> const& ir, float rate) {
  std::vector<double> tail(ir.size() + 1, 0.0);
  // Summed from the end, tail[i] is the energy from sample i onwards. The extra last element is
  // the zero the sum starts from.
  for (std::size_t i = ir.size(); i-- > 0;) tail[i] = tail[i + 1] + static_cast<double>(ir[i]) * ir[i];
  double const total = tail[0];
  std::size_t at5 = 0;
  std::size_t at25 = 0;
  for (std::size_t i = 0; i < ir.size(); ++i) {
    double const db = 10 * std::log10(tail[i] / total);
    // Index 0 doubles as not found yet. The level starts at 0 dB and never rises, so the first
    // sample at or below each level is the crossing.
    if (at5 == 0 && db <= -5) at5 = i;
    if (db <= -25) {
      at25 = i;
      break;
    }
  }
  // The crossings are 20 dB apart, and three times that is 60 dB. At 48 kHz, crossings at samples
  // 1000 and 9000 give 3 * 8000 / 48000 = 0.5 s. A response that never falls to -25 dB gives 0.
  return at25 > at5 ? 3.0f * static_cast<float>(at25 - at5) / rate : 0.0f;
}

TEST(ParametricReverb, EachBandDecaysInItsOwnTime) {
  struct Case {
    float times[3];
    float lowPassed, highPassed;  // expected decay of the output below 300 Hz and above 10 kHz
  };
  // A highPassed of -1 means there is no absolute value to expect; the high part is then compared
  // with the measured low part.
  Case const cases[] = {
      {{0.3f, 0.3f, 0.3f}, 0.3f, 0.3f},
      {{0.5f, 0.5f, 0.5f}, 0.5f, 0.5f},
      {{1.5f, 1.5f, 1.5f}, 1.5f, 1.5f},
      {{2.0f, 1.0f, 0.4f}, 2.0f, -1},  // the high band: well under the low band's
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.times[0]);
    BandReverb* r = sa_band_reverb_make(48000);
    ASSERT_NE(r, nullptr);
    sa_band_reverb_set(r, c.times);
    std::vector<float> ir(48000 * 3, 0.0f);
    ir[0] = 1.0f;
    // The impulse is replaced in place by the response. The 144000 samples divide evenly into 576
    // blocks of 250, so no block runs past the end.
    for (std::size_t i = 0; i < ir.size(); i += 250) sa_band_reverb_process(r, ir.data() + i, 250);
    sa_band_reverb_free(r);
    // Split the response with one-pole filters at 300 Hz and 10 kHz.
    std::vector<float> low(ir.size());
    std::vector<float> high(ir.size());
    // The one-pole coefficient is 1 - exp(-2 pi f / rate): about 0.038 for 300 Hz and 0.73 for 10
    // kHz.
    float const aLow = 1 - std::exp(-2 * 3.14159265f * 300 / 48000.0f);
    float const aHigh = 1 - std::exp(-2 * 3.14159265f * 10000 / 48000.0f);
    float l = 0;
    float h = 0;
    for (std::size_t i = 0; i < ir.size(); ++i) {
      l += aLow * (ir[i] - l);
      h += aHigh * (ir[i] - h);
      low[i] = l;
      // The high part is what the 10 kHz low-pass leaves over.
      high[i] = ir[i] - h;
    }
    float const tl = decayTime(low, 48000);
    float const th = decayTime(high, 48000);
    std::printf("set %.2f/%.2f/%.2f s: below 300 Hz %.3f s, above 10 kHz %.3f s\n", c.times[0], c.times[1],
                c.times[2], tl, th);
    EXPECT_NEAR(tl, c.lowPassed, 0.2f * c.lowPassed);
    if (c.highPassed > 0) {
      EXPECT_NEAR(th, c.highPassed, 0.25f * c.highPassed);
    } else {
      // A one-pole filter falls off gently, so the slower lower bands still leak into the high
      // part; the bound is therefore loose, half the low part's decay.
      EXPECT_LT(th, 0.5f * tl);
    }
  }
}

template <typename F>
bool waitUntil(F f, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // The condition is checked before the clock, so it runs at least once and again after the last
  // sleep. It may run many times, so it must bear repeating. False means the limit passed.
  auto const end = std::chrono::steady_clock::now() + limit;
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(SpatialScene, TheSimulatedRoomIsHeardAndObjectsBehindBarriersAreStopped) {
  EngineFixture e;
  // A 12 x 4 x 10 room around the listener, who stands at (0, 2, 0) in the scene.
  float const lo[3] = {-6, 0, -5};
  float const hi[3] = {6, 4, 5};
  auto const vertices = boxVertices(lo, hi);
  float const absorption[3] = {0.1f, 0.2f, 0.3f};
  float const scattering = 0.5f;
  ASSERT_EQ(sa_scene_load(vertices.data(), 8, kBox, 12, absorption, &scattering, nullptr, 1, nullptr), SA_OK);
  // The run counter is read before the start, so the wait ends only on a run made after this
  // point, not on one counted earlier.
  std::uint64_t const before = sa_simulator_runs();
  ASSERT_EQ(sa_simulator_start(), SA_OK);
  ASSERT_TRUE(waitUntil([&] { return sa_simulator_runs() > before; }));
  EXPECT_EQ(g_engine.scene_reverb.load(), 1u);
  for (int b = 0; b < 3; ++b) {
    float const want = eyring(12, 4, 10, absorption[b]);
    EXPECT_NEAR(g_engine.reverb_times[b].load(), want, 0.15f * want) << "band " << b;
  }
  // A short tone rings on in the room once the reverb is on.
  auto const wav = testing::wavBytes(testing::sine(2400, 1, 1000, 0.5f, 48000), 1, 48000);
  ASSERT_EQ(sa_load_bytes("tone", wav.data(), wav.size()), SA_OK);
  ASSERT_EQ(sa_set_reverb_wet(0.5f), SA_OK);
  sa_handle h = -1;
  ASSERT_EQ(sa_play_stationary("tone", 0, 0, &h, 1, 1), SA_OK);
  // These blocks contain the tone itself and are dropped, so the peak below measures only what the
  // room adds after it.
  e.output->pullBlocks(20);
  auto const later = e.output->pullBlocks(10);  // 0.05 to 0.1 s after the tone
  EXPECT_TRUE(g_engine.scene_convolver->hasFilters());  // the simulated response, not the parametric reverb
  EXPECT_GT(testing::peak(later), 1e-4);
  // Stopping the simulator must turn the scene reverb off without committing the scene again.
  std::uint64_t const commits = sa_scene_commits();
  ASSERT_EQ(sa_simulator_stop(), SA_OK);
  EXPECT_EQ(g_engine.scene_reverb.load(), 0u);
  EXPECT_EQ(sa_scene_commits(), commits);
  // The box's walls at z = -5 and 5 would stand between the listener and the objects at -18 and
  // 18, so it goes before the barriers are tried.
  ASSERT_EQ(sa_scene_clear(), SA_OK);

  // Barriers: a wall across the room between the listener and an object.
  ASSERT_EQ(sa_barrier_add(1, 1, -12, 0, 9, 12, 15, 9, 1.0f), SA_OK);
  ASSERT_EQ(sa_barrier_add(2, 1, -12, 0, -9, 12, 15, -9, 0.1f), SA_OK);
  ASSERT_EQ(sa_barrier_commit(), SA_OK);
  ASSERT_EQ(sa_simulator_start(), SA_OK);
  ASSERT_EQ(sa_simulator_create_source_for_object(10, 0, 0, 18), SA_OK);   // behind the full wall
  ASSERT_EQ(sa_simulator_create_source_for_object(11, 0, 0, -18), SA_OK);  // behind the thin wall
  ASSERT_EQ(sa_simulator_create_source_for_object(12, 6, 0, 0), SA_OK);    // in the open
  // An object has one source at most; a second one under the same id is refused.
  EXPECT_EQ(sa_simulator_create_source_for_object(12, 6, 0, 0), SA_ERROR_INVALID_ARGS);
  float full[3];
  float thin[3];
  float open[3];
  // Each try fills the arrays again, and the wait ends only when all three objects have a result
  // in the same pass.
  ASSERT_TRUE(waitUntil([&] {
    return sa_simulator_object_direct(10, full, nullptr) && sa_simulator_object_direct(11, thin, nullptr) &&
           sa_simulator_object_direct(12, open, nullptr);
  }));
  for (int b = 0; b < 3; ++b) {
    // The ends of the range are exact: a full barrier lets nothing through and an open path loses
    // nothing. Only the thin wall gets a range.
    EXPECT_EQ(full[b], 0.0f) << "band " << b;
    EXPECT_GT(thin[b], 0.0f) << "band " << b;
    EXPECT_LT(thin[b], 0.8f) << "band " << b;
    EXPECT_EQ(open[b], 1.0f) << "band " << b;
  }
  EXPECT_EQ(sa_simulator_release_source_for_object(10), SA_OK);
  EXPECT_FALSE(sa_simulator_object_direct(10, full, nullptr));
  ASSERT_EQ(sa_simulator_stop(), SA_OK);
  // Object 11 was never released, so it is the stop that takes its result away.
  EXPECT_FALSE(sa_simulator_object_direct(11, thin, nullptr));
}

// Each turn of the simulator thread (every 50 ms) runs the simulation only
// when something it depends on changed: the same inputs give the same
// response, and a run costs milliseconds of a core.
TEST(SpatialScene, TheSimulatorRunsAgainOnlyWhenSomethingChanged) {
  EngineFixture e;
  ASSERT_EQ(sa_barrier_add(1, 1, -12, 0, 9, 12, 15, 9, 0.5f), SA_OK);
  ASSERT_EQ(sa_barrier_commit(), SA_OK);
  std::uint64_t const before = sa_simulator_runs();
  ASSERT_EQ(sa_simulator_start(), SA_OK);
  struct Case {
    char const* change;
    std::function<void()> make;
    std::uint64_t runs;  // the runs it brings about
  };
  // The order matters: the third row repeats the position set by the second, the barrier row
  // changes the barrier added above, and the last row releases the source added just before it.
  Case const cases[] = {
      {"nothing", [] {}, 0},
      {"the listener moves", [] { ASSERT_EQ(sa_set_listener_position(3, 0, 1), SA_OK); }, 1},
      {"the listener is set where it stands", [] { ASSERT_EQ(sa_set_listener_position(3, 0, 1), SA_OK); }, 0},
      {"the listener turns", [] { ASSERT_EQ(sa_set_listener_orientation(1, 0, 0, 0, 1, 0), SA_OK); }, 1},
      {"a barrier is committed", [] { ASSERT_EQ(sa_barrier_update_thickness(1, 1.0f), SA_OK);
                                      ASSERT_EQ(sa_barrier_commit(), SA_OK); }, 1},
      {"an object's source is added", [] { ASSERT_EQ(sa_simulator_create_source_for_object(7, 0, 0, 18), SA_OK); }, 1},
      {"an object's source is removed", [] { ASSERT_EQ(sa_simulator_release_source_for_object(7), SA_OK); }, 1},
  };
  // The first run after the start has to be over, or it would be counted against the row that
  // changes nothing.
  ASSERT_TRUE(waitUntil([&] { return sa_simulator_runs() > before; }));
  for (auto const& c : cases) {
    // Two whole turns after the change: the first may have begun before it.
    std::uint64_t const runs = sa_simulator_runs();
    c.make();
    // Read after the change, so that turns passing while the change is made do not count towards
    // the two.
    std::uint64_t const turns = sa_simulator_turns();
    ASSERT_TRUE(waitUntil([&] { return sa_simulator_turns() >= turns + 2; })) << c.change;
    // The count must match exactly, so a change that is missed fails, and so does one that causes
    // a run in both turns.
    EXPECT_EQ(sa_simulator_runs() - runs, c.runs) << c.change;
  }
  ASSERT_EQ(sa_simulator_stop(), SA_OK);
}

}  // namespace
}  // namespace talvoro::spatial
