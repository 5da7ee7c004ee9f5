// Source controls: pause, behind-pitch, box sources, HRTF replacement, a
// voice moving round the listener.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/hrtf/hrtf.h"
#include "tests/audio/spatial/manual_output.h"

namespace talvoro::spatial {
namespace {

using testing::EngineFixture;

TEST(SpatialControls, APausedSourceKeepsItsPlace) {
  EngineFixture e;
  ASSERT_EQ(testing::loadTone("t"), SA_OK);
  sa_handle h = -1;
  ASSERT_EQ(sa_play_stationary("t", 0, 0, &h, 1, 1), SA_OK);
  e.output->pullBlocks(2);
  ASSERT_EQ(sa_pause(h), SA_OK);
  auto const paused = e.output->pullBlocks(4);
  EXPECT_EQ(testing::peak(paused), 0.0);
  EXPECT_EQ(g_engine.pool[h & 0xFFFF].cursor, 512.0f);
  EXPECT_EQ(sa_is_playing(h), 1);
  ASSERT_EQ(sa_resume(h), SA_OK);
  e.output->pull(256);
  EXPECT_EQ(g_engine.pool[h & 0xFFFF].cursor, 768.0f);
}

TEST(SpatialControls, SourcesBehindTheListenerReadSlower) {
  EngineFixture e;
  ASSERT_EQ(testing::loadTone("t"), SA_OK);
  struct Case {
    float factor, z, wantStep;
  };
  Case const cases[] = {
      {0.8f, 2, 0.8f},    // behind (the listener faces -z)
      {0.8f, -2, 1.0f},   // ahead
      {0.1f, 2, 0.5f},    // the factor is kept at 0.5 or more
      {1.5f, 2, 1.0f},
  };
  for (auto const& c : cases) {
    ASSERT_EQ(sa_set_behind_pitch(c.factor), SA_OK);
    sa_handle h = -1;
    ASSERT_EQ(sa_play_3d("t", 1, 0, &h, 0, 0, c.z, 1, 1, 10), SA_OK);
    e.output->pull(256);
    EXPECT_NEAR(g_engine.pool[h & 0xFFFF].cursor, 256 * c.wantStep, 0.01) << c.factor << " " << c.z;
    sa_stop(h);
    e.output->pullBlocks(2);
  }
}

TEST(SpatialControls, ABoxSourceSoundsFromItsNearestPoint) {
  EngineFixture e;
  ASSERT_EQ(testing::loadTone("t"), SA_OK);
  sa_handle h = -1;
  // Its point is 50 units away, beyond its range of 10.
  ASSERT_EQ(sa_play_3d("t", 1, 0, &h, 50, 0, 0, 1, 1, 10), SA_OK);
  EXPECT_EQ(testing::peak(e.output->pullBlocks(4)), 0.0);
  ASSERT_EQ(sa_set_source_aabb(h, 2, -1, -1, 60, 1, 1), SA_OK);
  EXPECT_GT(testing::rms(e.output->pullBlocks(4), 1), 0.01);
  ASSERT_EQ(sa_clear_source_aabb(h), SA_OK);
  e.output->pull(256);
  EXPECT_EQ(testing::peak(e.output->pullBlocks(2)), 0.0);
}

TEST(SpatialControls, ReplacingTheHrtf) {
  EXPECT_EQ(sa_reinit_hrtf(""), SA_ERROR_NOT_INITIALIZED);
  EngineFixture e;
  std::uint32_t const serial = g_engine.hrtf_serial.load();
  EXPECT_EQ(sa_reinit_hrtf("/nonexistent.sofa"), SA_ERROR_PHONON_FAILED);
  EXPECT_EQ(g_engine.hrtf_serial.load(), serial);  // the current set stays
  std::ifstream in(hrtf::HrtfSet::builtinPath(), std::ios::binary);
  std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(sa_reinit_hrtf_data(bytes.data(), bytes.size()), SA_OK);
  EXPECT_EQ(g_engine.sofa.load(), 1u);
  EXPECT_EQ(sa_reinit_hrtf_data("not sofa", 8), SA_ERROR_PHONON_FAILED);
  ASSERT_EQ(sa_reinit_hrtf(nullptr), SA_OK);
  EXPECT_EQ(g_engine.sofa.load(), 0u);
  EXPECT_EQ(g_engine.hrtf_serial.load(), serial + 2);
  // Placed sources keep playing across the change.
  ASSERT_EQ(testing::loadTone("t"), SA_OK);
  sa_handle h = -1;
  ASSERT_EQ(sa_play_3d("t", 1, 0, &h, 1, 0, 0, 1, 1, 10), SA_OK);
  e.output->pullBlocks(4);
  ASSERT_EQ(sa_reinit_hrtf(""), SA_OK);
  EXPECT_GT(testing::rms(e.output->pullBlocks(4), 1), 0.01);
}

// The largest step between consecutive samples of either ear.
double largestStep(std::vector<float> const& interleaved) {
  double step = 0;
  for (std::size_t i = 2; i < interleaved.size(); ++i)
    step = std::max(step, static_cast<double>(std::abs(interleaved[i] - interleaved[i - 2])));
  return step;
}

// A low tone changes little from one sample to the next, so a filter
// change that jumps from one direction's output to the next one's stands
// out against the steps the tone makes standing at each direction.
TEST(SpatialControls, AVoiceMovingRoundTheHeadDoesNotClick) {
  EngineFixture e;
  auto const wav = testing::wavBytes(testing::sine(48000, 1, 100, 0.5f, 48000), 1, 48000);
  ASSERT_EQ(sa_load_bytes("low", wav.data(), wav.size()), SA_OK);
  // 20 degrees apart round the head, 3 m away and half a metre up: between
  // the cells of the set's direction grid.
  constexpr int kPlaces = 18;
  auto at = [](int place, float* xyz) {
    float const a = (static_cast<float>(place) * 20.0f + 7.0f) * 3.14159265f / 180.0f;
    xyz[0] = 3 * std::sin(a);
    xyz[1] = 0.5f;
    xyz[2] = -3 * std::cos(a);
  };
  double standing = 0;
  for (int place = 0; place < kPlaces; ++place) {
    float p[3];
    at(place, p);
    sa_handle h = -1;
    ASSERT_EQ(sa_play_3d("low", 1, 0, &h, p[0], p[1], p[2], 1, 1, 10), SA_OK);
    e.output->pullBlocks(4);  // past the fade-in and the filters' first block
    standing = std::max(standing, largestStep(e.output->pullBlocks(8)));
    sa_stop(h);
    e.output->pullBlocks(4);
  }
  ASSERT_GT(standing, 0.001) << "the tone is not heard";

  float p[3];
  at(0, p);
  sa_handle h = -1;
  ASSERT_EQ(sa_play_3d("low", 1, 0, &h, p[0], p[1], p[2], 1, 1, 10), SA_OK);
  e.output->pullBlocks(4);
  std::vector<float> heard = e.output->pull(256);
  for (int block = 1; block <= 3 * kPlaces; ++block) {  // three turns, a step each block
    at(block % kPlaces, p);
    ASSERT_EQ(sa_set_position(h, p[0], p[1], p[2]), SA_OK);
    auto const b = e.output->pull(256);
    heard.insert(heard.end(), b.begin(), b.end());  // a filter change clicks where blocks meet
  }
  double const moving = largestStep(heard);
  EXPECT_LT(moving, 1.25 * standing) << "standing " << standing << ", moving " << moving;
}

// Moving voices take their filters from what the set made ready: the device
// thread reads none from the set, however often a direction changes.
TEST(SpatialControls, MovingVoicesReadNoFiltersFromTheSetWhileMixing) {
  EngineFixture e;
  ASSERT_EQ(testing::loadTone("t"), SA_OK);
  sa_handle voices[4];
  for (int i = 0; i < 4; ++i) ASSERT_EQ(sa_play_3d("t", 1, 0, &voices[i], 2, 0, static_cast<float>(i), 1, 1, 10), SA_OK);
  e.output->pullBlocks(2);
  std::uint64_t const before = hrtf::HrtfSet::filtersRead();
  for (int block = 0; block < 20; ++block) {
    for (int i = 0; i < 4; ++i) {
      float const a = 0.1f * static_cast<float>(block + 5 * i);
      ASSERT_EQ(sa_set_position(voices[i], 3 * std::sin(a), 0.5f, -3 * std::cos(a)), SA_OK);
    }
    e.output->pull(256);
  }
  EXPECT_EQ(hrtf::HrtfSet::filtersRead() - before, 0u);
  EXPECT_GT(testing::rms(e.output->pullBlocks(2), 0), 0.01) << "the voices are heard";
}

}  // namespace
}  // namespace talvoro::spatial
