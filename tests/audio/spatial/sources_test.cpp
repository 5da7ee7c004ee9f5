// Handles, pool reuse and reclaiming, fades, culling, pitch, placement and
// buffers, played through pulled device callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/audio/spatial/manual_output.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"

#include <atomic>
#include <thread>

namespace talvoro::spatial {
namespace {

using testing::EngineFixture;

// A loaded one-second 440 Hz mono tone under `key`.
std::vector<sa_handle> finished() {
  // Polling drains the queue: a handle returned here is not returned again, so each check below
  // sees only the sounds that ended since the previous call. At most 64 handles come back, in the
  // order they were queued.
  sa_handle out[64];
  int const n = sa_poll_finished(out, 64);
  return {out, out + n};
}

TEST(SpatialSources, StaleHandlesStopWorkingOnceTheSlotIsReused) {
  // The third argument is the pool size. With a single slot, the second play has no choice but to
  // reuse the slot of the first.
  EngineFixture e(48000, 0, 1);
  ASSERT_EQ(testing::loadTone("t", 256), SA_OK);
  sa_handle first = -1;
  ASSERT_EQ(sa_play_3d("t", 0, 0, &first, 1, 0, 0, 1, 1, 10), SA_OK);
  // Four blocks are 1024 frames, enough for the 256-frame tone and its fade, so the slot is free
  // again before the second play.
  e.output->pullBlocks(4);
  ASSERT_EQ(finished(), std::vector<sa_handle>{first});
  sa_handle second = -1;
  ASSERT_EQ(sa_play_3d("t", 1, 0, &second, 2, 0, 0, 1, 1, 10), SA_OK);
  EXPECT_NE(first, second);
  // The low 16 bits of a handle are the slot index and the bits above them the generation. Both
  // plays used slot 0, so only the generation tells the two handles apart.
  EXPECT_EQ(first & 0xFFFF, second & 0xFFFF);
  // A setter given a stale handle still returns SA_OK but changes nothing: x keeps the 2 from the
  // second play instead of becoming 9.
  EXPECT_EQ(sa_set_position(first, 9, 9, 9), SA_OK);
  EXPECT_EQ(g_engine.pool[0].x.load(), 2.0f);
  EXPECT_EQ(sa_is_playing(first), 0);
  EXPECT_EQ(sa_is_playing(second), 1);
  EXPECT_EQ(sa_is_playing(-1), 0);
  EXPECT_EQ(sa_is_playing(second + 1), 0);  // slot index out of range
}

TEST(SpatialSources, AnExhaustedPoolFailsUntilASlotIsStopping) {
  EngineFixture e(48000, 0, 2);
  ASSERT_EQ(testing::loadTone("t"), SA_OK);
  sa_handle a = -1;
  sa_handle b = -1;
  sa_handle c = -1;
  ASSERT_EQ(sa_play_stationary("t", 1, 0, &a, 1, 1), SA_OK);
  ASSERT_EQ(sa_play_stationary("t", 1, 0, &b, 1, 1), SA_OK);
  // Both sources have been rendered once before the stop below, so stopping one leaves it fading
  // rather than freeing its slot at once, as it would for a source that has not started.
  e.output->pull(256);
  EXPECT_EQ(sa_play_stationary("t", 1, 0, &c, 1, 1), SA_ERROR_NO_FREE_SOURCE);
  EXPECT_EQ(c, -1);
  std::uint64_t failures = 0;
  std::uint64_t reclaimed = 0;
  // Outputs the caller does not want may be null. The eighth counts plays that found no slot, the
  // ninth slots taken over while they were stopping.
  sa_get_source_stats(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &failures, &reclaimed);
  EXPECT_EQ(failures, 1u);
  // No block is pulled between this stop and the next play, so the slot of a is still stopping
  // when c asks for one. The play takes it over, and it counts as reclaimed rather than as another
  // failure.
  ASSERT_EQ(sa_stop(a), SA_OK);
  ASSERT_EQ(sa_play_stationary("t", 1, 0, &c, 1, 1), SA_OK);
  sa_get_source_stats(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &failures, &reclaimed);
  EXPECT_EQ(reclaimed, 1u);
  EXPECT_EQ(c & 0xFFFF, a & 0xFFFF);
  e.output->pullBlocks(2);
  EXPECT_EQ(sa_is_playing(c), 1);  // the reclaimed slot plays its new sound
}

TEST(SpatialSources, AFullFinishedQueueDropsNewHandlesAndCountsThem) {
  // The pool size also bounds the finished queue, so two slots mean room for two unread handles.
  EngineFixture e(48000, 0, 2);
  ASSERT_EQ(testing::loadTone("t", 256), SA_OK);
  std::vector<sa_handle> played;
  // Three rounds of two sounds finish six handles without a poll in between. The three blocks per
  // round are 768 frames, more than the 256 of the tone plus the 96 of the fade, so both slots are
  // free for the next round.
  for (int i = 0; i < 3; ++i) {
    sa_handle a = -1;
    sa_handle b = -1;
    ASSERT_EQ(sa_play_stationary("t", 0, 0, &a, 1, 1), SA_OK);
    ASSERT_EQ(sa_play_stationary("t", 0, 0, &b, 1, 1), SA_OK);
    played.push_back(a);
    played.push_back(b);
    e.output->pullBlocks(3);
  }
  // Room for two: the first two stay, the four after them are dropped.
  EXPECT_EQ(finished(), (std::vector<sa_handle>{played[0], played[1]}));
  // Dropped handles are counted but not delivered later. The poll above emptied the queue, so the
  // next sound to end is reported as usual.
  EXPECT_EQ(g_engine.finished.dropped.load(), 4u);
  sa_handle c = -1;
  ASSERT_EQ(sa_play_stationary("t", 0, 0, &c, 1, 1), SA_OK);
  e.output->pullBlocks(3);
  EXPECT_EQ(finished(), std::vector<sa_handle>{c});
}

TEST(SpatialSources, PitchTwoEndsAfterHalfTheFramesAndTheFade) {
  EngineFixture e;
  ASSERT_EQ(testing::loadTone("t", 4800), SA_OK);
  sa_handle h = -1;
  // The fifth argument is the pitch. At 2 the 4800 frames of the tone are used up in 2400 frames
  // of output.
  ASSERT_EQ(sa_play_stationary("t", 0, 0, &h, 2, 1), SA_OK);
  // Half the frames plus the 96-frame fade is 2496 frames: inside the tenth
  // block (frames 2304..2559).
  e.output->pullBlocks(9);
  EXPECT_TRUE(finished().empty());
  e.output->pullBlocks(1);
  EXPECT_EQ(finished(), std::vector<sa_handle>{h});
}

TEST(SpatialSources, OutOfRangeSourcesAreSilentAndLoopsResume) {
  EngineFixture e;
  ASSERT_EQ(testing::loadTone("t", 4800), SA_OK);
  sa_handle once = -1;
  sa_handle loop = -1;
  // The last argument of both plays is a range of 10, so a listener 11 away from the origin is
  // just outside it.
  sa_set_listener_position(11, 0, 0);
  ASSERT_EQ(sa_play_3d("t", 0, 0, &once, 0, 0, 0, 1, 1, 10), SA_OK);
  ASSERT_EQ(sa_play_3d("t", 1, 0, &loop, 0, 0, 0, 1, 1, 10), SA_OK);
  // Twenty blocks are 5120 frames, past the 4800 of the tone and its fade, so a one-shot that
  // nobody can hear still has time to end.
  auto const silent = e.output->pullBlocks(20);
  EXPECT_EQ(testing::peak(silent), 0.0);
  EXPECT_EQ(finished(), std::vector<sa_handle>{once});  // still ends after its duration
  // A loop out of range does not advance. Its cursor is still at 0 after 5120 frames, and it goes
  // on from there once the listener comes within range.
  EXPECT_EQ(g_engine.pool[loop & 0xFFFF].cursor, 0.0f);
  sa_set_listener_position(5, 0, 0);
  auto const heard = e.output->pullBlocks(4);
  EXPECT_GT(testing::rms(heard, 0), 0.001);
}

TEST(SpatialSources, StoppingAScheduledSourceFreesItAtOnce) {
  EngineFixture e;
  ASSERT_EQ(testing::loadTone("t"), SA_OK);
  sa_handle h = -1;
  ASSERT_EQ(sa_play_stationary("t", 0, 500, &h, 1, 1), SA_OK);
  // The source has a delayed start and nothing has been rendered, so there is no sound to fade.
  // The handle is queued and the slot returns to state 0 inside this call, without waiting for a
  // device callback.
  ASSERT_EQ(sa_stop(h), SA_OK);
  EXPECT_EQ(finished(), std::vector<sa_handle>{h});
  EXPECT_EQ(g_engine.pool[h & 0xFFFF].state.load(), 0u);
  EXPECT_EQ(testing::peak(e.output->pullBlocks(100)), 0.0);
}

TEST(SpatialSources, KeysUpTo127BytesAreAccepted) {
  EngineFixture e;
  auto const wav = testing::wavBytes(testing::sine(480, 1, 440, 0.5f, 48000), 1, 48000);
  std::string const ok(127, 'k');
  std::string const tooLong(128, 'k');
  // The limit lies between these two keys: 127 bytes pass and 128 do not. An empty key and null
  // data are argument errors too, while data that is present but cannot be read as audio gives the
  // decode error.
  EXPECT_EQ(sa_load_bytes(ok.c_str(), wav.data(), wav.size()), SA_OK);
  EXPECT_EQ(sa_load_bytes(tooLong.c_str(), wav.data(), wav.size()), SA_ERROR_INVALID_ARGS);
  EXPECT_EQ(sa_load_bytes("", wav.data(), wav.size()), SA_ERROR_INVALID_ARGS);
  EXPECT_EQ(sa_load_bytes("k", nullptr, 10), SA_ERROR_INVALID_ARGS);
  EXPECT_EQ(sa_load_bytes("k", "garbage!", 8), SA_ERROR_DECODE_FAILED);
  sa_handle h = -1;
  EXPECT_EQ(sa_play_stationary("missing", 0, 0, &h, 1, 1), SA_ERROR_BUFFER_NOT_FOUND);
  EXPECT_EQ(sa_play_stationary(nullptr, 0, 0, &h, 1, 1), SA_ERROR_INVALID_ARGS);
  // Playing by the longest key shows that it is found again at its full length.
  EXPECT_EQ(sa_play_stationary(ok.c_str(), 0, 0, &h, 1, 1), SA_OK);
}

TEST(SpatialSources, StereoFilesPlayInStereoUnlessStoredMono) {
  EngineFixture e;
  talvoro::testing::TempDir dir;
  // Left channel only.
  std::vector<float> frames(2 * 4800);
  // Only even indices are written, so the right channel keeps the zeros the vector starts with.
  // The left one is a sine with a peak of 0.5, or an RMS of about 0.35.
  for (std::size_t f = 0; f < 4800; ++f) frames[2 * f] = 0.5f * static_cast<float>(std::sin(f * 0.05));
  auto const path = dir / "left.wav";
  talvoro::testing::writeFile(path, testing::wavBytes(frames, 2, 48000));
  // The last argument chooses the stored channel count: -1 keeps the two channels of the file, and
  // 1 folds them into one.
  ASSERT_EQ(sa_load_file_ex("stereo", path.c_str(), -1), SA_OK);
  ASSERT_EQ(sa_load_file_ex("mono", path.c_str(), 1), SA_OK);
  ASSERT_EQ(sa_load_file("zero", "/nonexistent.wav"), SA_ERROR_DECODE_FAILED);

  sa_handle h = -1;
  ASSERT_EQ(sa_play_stationary("stereo", 0, 0, &h, 1, 1), SA_OK);
  auto const stereo = e.output->pullBlocks(8);
  EXPECT_GT(testing::rms(stereo, 0), 0.1);
  EXPECT_EQ(testing::rms(stereo, 1), 0.0);
  // The stereo sound has to fade out completely before the mono one is measured, or its left
  // channel would leak into the comparison of the two ears. Two blocks are 512 frames, well over
  // the fade.
  sa_stop(h);
  e.output->pullBlocks(2);
  ASSERT_EQ(sa_play_stationary("mono", 0, 0, &h, 1, 1), SA_OK);
  auto const mono = e.output->pullBlocks(8);
  EXPECT_GT(testing::rms(mono, 1), 0.1);
  EXPECT_NEAR(testing::rms(mono, 0), testing::rms(mono, 1), 1e-6);
}

TEST(SpatialSources, UnloadingDuringPlayFadesItsSourcesAndLogsTheCount) {
  EngineFixture e;
  talvoro::testing::CapturedLog log;
  ASSERT_EQ(testing::loadTone("t"), SA_OK);
  sa_handle a = -1;
  sa_handle b = -1;
  ASSERT_EQ(sa_play_stationary("t", 1, 0, &a, 1, 1), SA_OK);
  ASSERT_EQ(sa_play_stationary("t", 1, 0, &b, 1, 1), SA_OK);
  e.output->pullBlocks(4);
  // The device keeps calling back while the unload waits for it.
  std::atomic<bool> run{true};
  std::vector<float> tail;
  // This thread alone writes tail while it runs, and the test reads it only after the join, so the
  // vector needs no lock. The run flag is atomic because both threads touch it.
  std::thread device([&] {
    while (run.load()) {
      auto const block = e.output->pull(256);
      // Each block holds 512 floats, so collecting stops at 4096 floats, or eight blocks, however
      // long the unload takes.
      if (tail.size() < 4096) tail.insert(tail.end(), block.begin(), block.end());
    }
  });
  EXPECT_EQ(sa_unload("t"), SA_OK);
  run.store(false);
  device.join();
  EXPECT_EQ(log.count("buffer_unload key=t stopped_sources=2"), 1) << log.text();
  // Sources ended by an unload report their handles like those that end by themselves.
  EXPECT_EQ(finished().size(), 2u);
  // The first block after the unload began still carries the fading sound,
  // and no sample jumps by more than the tone's own steepest step.
  double jump = 0;
  // Samples are interleaved, so a step of two compares neighbouring frames of the left channel. A
  // sound cut off without a fade would show up as one large difference.
  for (std::size_t i = 2; i < tail.size(); i += 2) jump = std::max(jump, std::abs(double(tail[i]) - tail[i - 2]));
  EXPECT_LT(jump, 0.1);
  EXPECT_EQ(sa_unload("t"), SA_ERROR_BUFFER_NOT_FOUND);
}

// RMS of each ear for a 1 kHz source at (x, y, z) with the listener at the
// origin facing -z.
std::pair<double, double> earLevels(testing::ManualOutput& out, float x, float y, float z) {
  // The sound is whatever the caller loaded under the key t, so that has to be done first. The
  // source loops, which keeps it sounding for all 40 blocks (10240 frames).
  sa_handle h = -1;
  EXPECT_EQ(sa_play_3d("t", 1, 0, &h, x, y, z, 1, 1, 100), SA_OK);
  auto const audio = out.pullBlocks(40);
  // Stopping and pulling two more blocks clears the fade, so the next measurement hears only its
  // own source. The pair returned is left, then right.
  sa_stop(h);
  out.pullBlocks(2);
  return {testing::rms(audio, 0, 2048), testing::rms(audio, 1, 2048)};
}

TEST(SpatialPlacement, SourcesToTheSideAreLouderInTheNearEar) {
  EngineFixture e;
  // Broadband noise, as speech is.
  auto const wav = testing::wavBytes(testing::noise(48000, 12345, 0.8f), 1, 48000);
  ASSERT_EQ(sa_load_bytes("t", wav.data(), wav.size()), SA_OK);
  auto const right = earLevels(*e.output, 1, 0, 0);
  auto const left = earLevels(*e.output, -1, 0, 0);
  // Six decibels is about a factor of two in amplitude. The second check mirrors the first, so a
  // fixed imbalance between the ears cannot satisfy both.
  EXPECT_GE(20 * std::log10(right.second / right.first), 6.0);
  EXPECT_GE(20 * std::log10(left.first / left.second), 6.0);
  auto const front = earLevels(*e.output, 0, 0, -3);
  auto const back = earLevels(*e.output, 0, 0, 3);
  // Both sources are 3 away on the centre line, so distance affects them equally and the
  // difference comes from direction alone.
  EXPECT_GT(std::abs(20 * std::log10(front.first / back.first)), 0.5);
}

TEST(SpatialPlacement, ASourceAtTheListenerRendersFromBehind) {
  EngineFixture e;
  auto const wav = testing::wavBytes(testing::sine(48000, 1, 3000, 0.5f, 48000), 1, 48000);
  ASSERT_EQ(sa_load_bytes("t", wav.data(), wav.size()), SA_OK);
  // (0, 0, 1) in the listener frame: just behind the listener.
  auto const at = earLevels(*e.output, 0, 0, 0);
  auto const behind = earLevels(*e.output, 0, 0, 0.0011f);
  auto const ahead = earLevels(*e.output, 0, 0, -0.0011f);
  EXPECT_NEAR(at.first, behind.first, behind.first * 0.01);
  EXPECT_NEAR(at.second, behind.second, behind.second * 0.01);
  // This makes the two checks above mean something: the tone does sound different from the front,
  // so matching the level from behind within 1% is no accident.
  EXPECT_GT(std::abs(at.first - ahead.first), ahead.first * 0.05);
}

TEST(SpatialPlacement, OcclusionAndDistanceLowerTheLevel) {
  EngineFixture e;
  auto const wav = testing::wavBytes(testing::sine(48000, 1, 4000, 0.5f, 48000), 1, 48000);
  ASSERT_EQ(sa_load_bytes("t", wav.data(), wav.size()), SA_OK);
  // This level is the reference for both checks below: the farther source is ten times as far, and
  // the occluded one sits at the same place.
  auto const near = earLevels(*e.output, 0, 0, -5);
  auto const far = earLevels(*e.output, 0, 0, -50);
  EXPECT_LT(far.first, near.first * 0.6);
  sa_handle h = -1;
  ASSERT_EQ(sa_play_3d("t", 1, 0, &h, 0, 0, -5, 1, 1, 100), SA_OK);
  // Occlusion is clamped to at most 1, so 5 is accepted and stored as 1.
  ASSERT_EQ(sa_set_source_occlusion(h, 5.0f), SA_OK);
  EXPECT_EQ(g_engine.pool[h & 0xFFFF].occlusion.load(), 1.0f);
  auto const occluded = e.output->pullBlocks(40);
  // Position, volume and range match the near source, so the drop to below a fifth, about 14 dB,
  // is due to occlusion alone.
  EXPECT_LT(testing::rms(occluded, 0, 2048), near.first * 0.2);
}

}  // namespace
}  // namespace talvoro::spatial
