// World objects, loops and automation; directivity, barriers, scene and
// the room stage's settings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/spatial/scene.h"
#include "audio/spatial/world.h"
#include "tests/audio/spatial/manual_output.h"

namespace talvoro::spatial {
namespace {

using testing::EngineFixture;

sa_source const& sourceOf(sa_handle h) {
  // Only the slot index is used and the generation is not compared, so the handle must belong to
  // the sound now in that slot.
  return g_engine.pool[h & 0xFFFF];
}

std::uint32_t activeSourceCount() {
  std::uint32_t active = 0;
  sa_get_source_stats(nullptr, &active, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return active;
}

TEST(SpatialWorld, ObjectsAreUniqueAndTheTableIsBounded) {
  EngineFixture e;
  ASSERT_EQ(sa_world_reset(), SA_OK);
  EXPECT_EQ(sa_world_create_object(7, 0, 0, 0), SA_OK);
  EXPECT_EQ(sa_world_create_object(7, 1, 1, 1), SA_ERROR_INVALID_ARGS);
  // With object 7 already there, these 4095 bring the table to its limit of 4096. The next one
  // fails with the code for a full pool, not with the one for a duplicate.
  for (std::uint64_t id = 100; id < 100 + 4095; ++id) ASSERT_EQ(sa_world_create_object(id, 0, 0, 0), SA_OK) << id;
  EXPECT_EQ(sa_world_create_object(99999, 0, 0, 0), SA_ERROR_NO_FREE_SOURCE);
  EXPECT_EQ(sa_world_get_object_count(), 4096u);
  // Removing from the middle of probe runs keeps every other id findable.
  for (std::uint64_t id = 100; id < 100 + 4095; id += 2) ASSERT_EQ(sa_world_destroy_object(id), SA_OK);
  for (std::uint64_t id = 101; id < 100 + 4095; id += 2) ASSERT_EQ(sa_world_object_exists(id), 1) << id;
  EXPECT_EQ(sa_world_object_exists(100), 0);
  EXPECT_EQ(sa_world_destroy_object(100), SA_ERROR_INVALID_ARGS);
  ASSERT_EQ(sa_world_reset(), SA_OK);
  EXPECT_EQ(sa_world_get_object_count(), 0u);
}

TEST(SpatialWorld, LoopsFollowTheListenersDistance) {
  EngineFixture e;
  ASSERT_EQ(testing::loadTone("hum", 4800), SA_OK);
  sa_world_reset();
  ASSERT_EQ(sa_world_create_object(1, 0, 0, 0), SA_OK);   // the listener
  ASSERT_EQ(sa_world_create_object(2, 20, 0, 0), SA_OK);  // a loud thing
  ASSERT_EQ(sa_world_set_listener(1), SA_OK);
  ASSERT_EQ(sa_world_activate_object(1), SA_OK);
  ASSERT_EQ(sa_world_activate_object(2), SA_OK);
  // The call succeeds although the object is 20 away and the range is 10. The loop is remembered
  // and starts when the distance allows it.
  ASSERT_EQ(sa_world_play(2, "hum", 1, "engine", 0, 1, 1, 10), SA_OK);
  EXPECT_EQ(activeSourceCount(), 0u);  // out of range: not started
  // Moving the object itself checks its loops at once: at 9 the loop starts, at 11 it stops.
  ASSERT_EQ(sa_world_set_position(2, 9, 0, 0), SA_OK);
  EXPECT_EQ(activeSourceCount(), 1u);
  ASSERT_EQ(sa_world_set_position(2, 11, 0, 0), SA_OK);
  // A loop that goes out of range fades first, so it still counts as active until these blocks
  // have been rendered.
  e.output->pullBlocks(2);
  EXPECT_EQ(activeSourceCount(), 0u);
  // Listener moves re-check all objects on every tenth move only.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(sa_world_set_position(1, 2, 0, 0), SA_OK);
  EXPECT_EQ(activeSourceCount(), 0u);
  // This is the tenth move. The listener at 2 is 9 away from the object at 11, which was just as
  // true for the nine moves before, but only now is it looked at.
  ASSERT_EQ(sa_world_set_position(1, 2, 0, 0), SA_OK);
  EXPECT_EQ(activeSourceCount(), 1u);
  float x = 0;
  float y = 0;
  float z = 0;
  EXPECT_EQ(sa_world_get_listener_pos(&x, &y, &z), 1);
  EXPECT_EQ(x, 2.0f);
  // Removing the object that is the listener leaves the world without one, and the getter returns
  // 0 from then on.
  ASSERT_EQ(sa_world_destroy_object(1), SA_OK);
  EXPECT_EQ(sa_world_get_listener_pos(&x, &y, &z), 0);
  EXPECT_EQ(sa_world_stop_loop(2, "missing"), SA_ERROR_INVALID_ARGS);
  EXPECT_EQ(sa_world_stop_loop(2, "engine"), SA_OK);
}

TEST(SpatialWorld, AutomationRampsTheLoopAndCancellingRestores) {
  EngineFixture e;
  ASSERT_EQ(testing::loadTone("hum", 4800), SA_OK);
  sa_world_reset();
  ASSERT_EQ(sa_world_create_object(1, 0, 0, 0), SA_OK);
  ASSERT_EQ(sa_world_set_listener(1), SA_OK);
  ASSERT_EQ(sa_world_activate_object(1), SA_OK);
  ASSERT_EQ(sa_world_play(1, "hum", 1, "bed", 0, 1, 1, 10), SA_OK);
  ASSERT_EQ(activeSourceCount(), 1u);
  sa_handle h = -1;
  // The world functions return no handle, so the test finds the one active slot and builds the
  // handle from its index and generation. It stays -1 if there is none, which the next check
  // catches.
  for (std::uint32_t i = 0; i < g_engine.pool_size; ++i)
    if (g_engine.pool[i].state.load() == kActive) h = sa_make_handle(i, g_engine.pool[i].generation.load());
  ASSERT_GE(h, 0);
  ASSERT_EQ(sa_world_automate_loop(1, "bed", 48000, 0, 1, 1, 0), SA_OK);
  e.output->pullBlocks(10);  // 2560 frames
  // The ramp is linear from 1 to 0 over 48000 frames. After 2560 of them the volume is 1 - 0.0533,
  // or about 0.9467.
  EXPECT_NEAR(sourceOf(h).volume.load(), 1.0f - 2560.0f / 48000.0f, 1e-4f);
  // Together with the ten blocks before, this makes 51200 frames. The volume has to be exactly 0
  // and stay there once the ramp is over.
  e.output->pullBlocks(190);  // past 48000 frames
  EXPECT_EQ(sourceOf(h).volume.load(), 0.0f);
  // Cancelling with a last argument of 1 puts the volume from before the ramp back at once, with
  // no block rendered in between.
  ASSERT_EQ(sa_world_cancel_automation(1, "bed", 1), SA_OK);
  EXPECT_EQ(sourceOf(h).volume.load(), 1.0f);
  EXPECT_EQ(sa_world_automate_loop(1, "nope", 10, 1, 1, 1, 1), SA_ERROR_INVALID_ARGS);
}

TEST(SpatialWorld, TheSeventeenthOneShotPlaysUntracked) {
  EngineFixture e;
  ASSERT_EQ(testing::loadTone("hum", 4800), SA_OK);
  sa_world_reset();
  ASSERT_EQ(sa_world_create_object(1, 0, 0, -1), SA_OK);
  ASSERT_EQ(sa_world_activate_object(1), SA_OK);
  // An object keeps track of 16 sounds without a name. One more still plays, but the object no
  // longer knows about it.
  for (int i = 0; i < 17; ++i) ASSERT_EQ(sa_world_play(1, "hum", 1, nullptr, 0, 1, 1, 50), SA_OK);
  EXPECT_EQ(activeSourceCount(), 17u);
  ASSERT_EQ(sa_world_stop_all_sounds(1), SA_OK);
  // Three blocks are 768 frames: enough for the 16 stopped sounds to fade, but far short of the
  // 4800 frames the untracked one needs to end by itself.
  e.output->pullBlocks(3);
  EXPECT_EQ(activeSourceCount(), 1u);
}

TEST(SpatialScene, BarriersTablesAndCodes) {
  EngineFixture e;
  EXPECT_EQ(sa_simulator_start(), SA_ERROR_INVALID_ARGS);  // no scene yet
  EXPECT_EQ(sa_set_ceiling_height(3), SA_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(sa_barrier_commit(), SA_ERROR_NOT_INITIALIZED);
  // Adding the first barrier also creates the scene with its floor and ceiling. The calls above
  // failed because there was none.
  ASSERT_EQ(sa_barrier_add(1, 0, 0, 0, 0, 1, 1, 1, 0.0f), SA_OK);
  EXPECT_TRUE(sa_scene_exists());
  ASSERT_NE(sa_floor_material(), nullptr);
  ASSERT_NE(sa_ceiling_material(), nullptr);
  EXPECT_EQ(sa_barrier_add(1, 1, 0, 0, 0, 1, 1, 1, 0.5f), SA_ERROR_INVALID_ARGS);
  float amount = 0;
  float m[7];
  ASSERT_TRUE(sa_barrier_material(1, &amount, m));
  // The last argument of 0 was raised to 0.1, so a barrier cannot have an amount of zero.
  EXPECT_FLOAT_EQ(amount, 0.1f);
  ASSERT_EQ(sa_barrier_add(2, 1, 0, 0, 0, 3, 2, 0, 1.0f), SA_OK);
  ASSERT_TRUE(sa_barrier_material(2, &amount, m));
  // With a last argument of 1 the final three entries of the material are 0. After the update to
  // 0.5 entry 4 becomes 0.4, so they are worked out again when the thickness changes.
  EXPECT_EQ(m[4], 0.0f);
  EXPECT_EQ(m[5], 0.0f);
  EXPECT_EQ(m[6], 0.0f);
  EXPECT_EQ(sa_barrier_update_thickness(2, 0.5f), SA_OK);
  ASSERT_TRUE(sa_barrier_material(2, &amount, m));
  EXPECT_FLOAT_EQ(m[4], 0.4f);
  EXPECT_EQ(sa_barrier_remove(1), SA_OK);
  EXPECT_EQ(sa_barrier_remove(1), SA_ERROR_INVALID_ARGS);
  // Both outputs may be null, which turns the call into a test of whether the barrier exists.
  EXPECT_TRUE(sa_barrier_material(2, nullptr, nullptr));

  ASSERT_EQ(sa_set_reverb_surface(0.3f, 0.4f, 0.5f, 0.2f), SA_OK);
  // Entry 1 is the second argument as given, while the 0.01 in entry 4 is not any of the four
  // arguments.
  EXPECT_FLOAT_EQ(sa_floor_material()[1], 0.4f);
  EXPECT_FLOAT_EQ(sa_floor_material()[4], 0.01f);
  EXPECT_EQ(sa_set_ceiling_height(3), SA_OK);

  // While the simulator runs, a commit returns once its thread committed.
  ASSERT_EQ(sa_simulator_start(), SA_OK);
  // Starting a simulator that already runs is not an error.
  EXPECT_EQ(sa_simulator_start(), SA_OK);
  // The count can be compared straight after the commit because the call waits for the simulator
  // thread. One request raises it by exactly one.
  std::uint64_t const before = sa_scene_commits();
  ASSERT_EQ(sa_barrier_commit(), SA_OK);
  EXPECT_EQ(sa_scene_commits(), before + 1);
  EXPECT_EQ(sa_simulator_stop(), SA_OK);
  EXPECT_EQ(g_engine.scene_reverb.load(), 0u);
  EXPECT_EQ(sa_barrier_clear(), SA_OK);
  EXPECT_FALSE(sa_barrier_material(2, nullptr, nullptr));
  EXPECT_EQ(sa_scene_clear(), SA_OK);
  EXPECT_FALSE(sa_scene_exists());
}

TEST(SpatialScene, DirectivityNormalisesAndClamps) {
  EngineFixture e;
  ASSERT_EQ(testing::loadTone("hum", 4800), SA_OK);
  sa_handle h = -1;
  ASSERT_EQ(sa_play_3d("hum", 1, 0, &h, 0, 0, -2, 1, 1, 10), SA_OK);
  struct Case {
    float ax, ay, az, weight, power;
    float wantAxis[3];
    float wantWeight, wantPower;
  };
  // The second row has an axis of length 5, so (3, 0, 4) becomes (0.6, 0, 0.8), the weight of 2 is
  // cut to 1 and the power of 0 raised to 0.1. The third row shows the lower limit of the weight,
  // where -1 becomes 0.
  Case const cases[] = {
      {0, 0, 0, 0.5f, 2, {0, 0, 1}, 0.5f, 2},      // a zero axis points along z
      {3, 0, 4, 2.0f, 0.0f, {0.6f, 0, 0.8f}, 1.0f, 0.1f},
      {0, -2, 0, -1.0f, 1, {0, -1, 0}, 0.0f, 1},
  };
  for (auto const& c : cases) {
    ASSERT_EQ(sa_set_source_directivity(h, c.ax, c.ay, c.az, c.weight, c.power), SA_OK);
    sa_source const& s = sourceOf(h);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(s.dir_axis[k].load(), c.wantAxis[k]);
    EXPECT_FLOAT_EQ(s.dir_weight.load(), c.wantWeight);
    EXPECT_FLOAT_EQ(s.dir_power.load(), c.wantPower);
  }
  ASSERT_EQ(sa_clear_source_directivity(h), SA_OK);
  EXPECT_EQ(sourceOf(h).dir_weight.load(), 0.0f);
}

TEST(SpatialRoom, ReverbAndEchoSettings) {
  EngineFixture e;
  std::vector<float> tone(48000, 0.3f);
  auto const wav = testing::wavBytes(tone, 1, 48000);
  ASSERT_EQ(sa_load_bytes("dc", wav.data(), wav.size()), SA_OK);
  sa_handle h = -1;
  ASSERT_EQ(sa_play_stationary("dc", 1, 0, &h, 1, 1), SA_OK);
  // Two blocks carry the sound past its fade-in, so that the levels below can be compared with the
  // full 0.3.
  e.output->pullBlocks(2);
  ASSERT_EQ(sa_set_reverb(1.0f, 1.0f, 0.5f), SA_OK);
  auto const plain = e.output->pull(256);
  EXPECT_NEAR(plain[10], 0.3f, 1e-4f);  // the wet level is still 0
  ASSERT_EQ(sa_set_reverb_wet(0.3f), SA_OK);
  auto const wet = e.output->pull(256);
  // The numerator is the level of the sound. The dry mix is divided by one plus the wet level,
  // here 1.3, which gives about 0.231.
  EXPECT_NEAR(wet[0], 0.3f / 1.3f, 0.02f);  // the dry mix scaled, the reverb only starting
  // A wet level this small switches the reverb off, yet the getter still returns the value that
  // was set.
  ASSERT_EQ(sa_set_reverb_wet(0.0005f), SA_OK);
  EXPECT_EQ(g_engine.reverb_enabled.load(), 0u);
  EXPECT_EQ(sa_get_reverb_wet(), 0.0005f);

  // All three values are above their limits: the room is cut from 5 to 2, the damping from 1 to
  // 0.85 and the mix from 2 to 1. At full mix a fifth of the dry sound remains.
  ASSERT_EQ(sa_set_echo(5, 1, 2), SA_OK);
  EXPECT_EQ(g_engine.echo_room.load(), 2.0f);
  EXPECT_FLOAT_EQ(g_engine.echo_damping.load(), 0.85f);
  EXPECT_EQ(g_engine.echo_mix.load(), 1.0f);
  EXPECT_FLOAT_EQ(sa_echo_dry_level(), 0.2f);
  ASSERT_EQ(sa_disable_reverb(), SA_OK);
  EXPECT_EQ(sa_get_reverb_wet(), 0.0f);

  // Presets run from 0 to 10. An index on either side gives null rather than the nearest row.
  EXPECT_EQ(sa_material_preset(11), nullptr);
  EXPECT_EQ(sa_material_preset(-1), nullptr);
  float const* first = sa_material_preset(0);
  // A preset is seven floats without a length, so the caller has to know the count.
  std::vector<float> const row(first, first + 7);
  EXPECT_EQ(row, (std::vector<float>{0.10f, 0.20f, 0.30f, 0.05f, 0.100f, 0.050f, 0.030f}));
  EXPECT_FLOAT_EQ(sa_material_preset(10)[2], 0.24f);
}

TEST(SpatialRoom, DisablingTheReverbDropsItsTail) {
  EngineFixture e;
  auto const wav = testing::wavBytes(std::vector<float>(4800, 0.3f), 1, 48000);
  ASSERT_EQ(sa_load_bytes("dc", wav.data(), wav.size()), SA_OK);
  ASSERT_EQ(sa_set_reverb(2.0f, 2.0f, 1.0f), SA_OK);
  ASSERT_EQ(sa_set_reverb_wet(0.5f), SA_OK);
  sa_handle h = -1;
  ASSERT_EQ(sa_play_stationary("dc", 0, 0, &h, 1, 1), SA_OK);
  // Thirty blocks are 7680 frames, well past the 4800 of the sound, so whatever the next block
  // holds comes from the reverb.
  e.output->pullBlocks(30);  // the sound ends; the room rings on
  EXPECT_GT(testing::peak(e.output->pull(256)), 0.001);
  ASSERT_EQ(sa_disable_reverb(), SA_OK);
  // One block is rendered while the reverb is off, so the mixer sees it disabled before it is
  // enabled again with the same settings.
  e.output->pull(256);
  ASSERT_EQ(sa_set_reverb(2.0f, 2.0f, 1.0f), SA_OK);
  ASSERT_EQ(sa_set_reverb_wet(0.5f), SA_OK);
  // No source is playing, so any sample other than zero would be left over from the old tail.
  EXPECT_EQ(testing::peak(e.output->pullBlocks(4)), 0.0);
}

TEST(SpatialRoom, EchoAtTheLargestRoomStaysBoundedOverTenSecondsOfNoise) {
  EngineFixture e;
  auto const noise = testing::noise(48000, 99, 0.4f);
  // The peak is measured on the noise itself, so the bound below follows the actual input.
  auto const inPeak = static_cast<float>(testing::peak(noise));
  auto const wav = testing::wavBytes(noise, 1, 48000);
  ASSERT_EQ(sa_load_bytes("noise", wav.data(), wav.size()), SA_OK);
  sa_handle h = -1;
  ASSERT_EQ(sa_play_stationary("noise", 1, 0, &h, 1, 1), SA_OK);
  // The room is at its upper limit, with no damping and full mix, the settings under which the
  // echo dies away most slowly.
  ASSERT_EQ(sa_set_echo(2.0f, 0.0f, 1.0f), SA_OK);
  double outPeak = 0;
  // Ten seconds are 1875 blocks, during which the one-second noise loops about ten times. An echo
  // that fed back more than it lost would keep growing over that time.
  for (int b = 0; b < 10 * 48000 / 256; ++b) outPeak = std::max(outPeak, testing::peak(e.output->pull(256)));
  EXPECT_LE(outPeak, 4.0 * inPeak);
  // No sample was clamped, so the peak above is the real level of the echo and not one held down
  // at the output.
  EXPECT_EQ(sa_get_clamped_samples(), 0u);
}

}  // namespace
}  // namespace talvoro::spatial
