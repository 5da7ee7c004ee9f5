// The device thread allocates nothing and takes no mutex: allocations are
// counted through the sanitizer's hooks (or by wrapping malloc), mutex
// locks by wrapping pthread_mutex_lock, both only on the mixing thread,
// over 2 s of 64 voices with feeds pushing and sources starting and stopping,
// with the parametric reverb or with the reflection simulator running and
// its responses taken over by the room stage.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/spatial/scene.h"
#include "tests/audio/spatial/manual_output.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its header ships with clang only).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(void const volatile*, std::size_t),
                                                         void (*free_hook)(void const volatile*));
#define TALVORO_ASAN_HOOKS 1
#endif

namespace {

thread_local bool t_mixing = false;
std::atomic<long> g_allocations{0};
std::atomic<long> g_locks{0};

}  // namespace

#if defined(TALVORO_ASAN_HOOKS)
namespace {
void onMalloc(void const volatile*, std::size_t) {
  if (t_mixing) g_allocations.fetch_add(1);
}
void onFree(void const volatile*) {}
struct InstallHooks {
  InstallHooks() { __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree); }
} g_install;
}  // namespace
#else
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* malloc(std::size_t n) {
  if (t_mixing) g_allocations.fetch_add(1);
  return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t a, std::size_t n) {
  if (t_mixing) g_allocations.fetch_add(1);
  return __libc_calloc(a, n);
}
extern "C" void* realloc(void* p, std::size_t n) {
  if (t_mixing) g_allocations.fetch_add(1);
  return __libc_realloc(p, n);
}
#endif

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
  using Lock = int (*)(pthread_mutex_t*);
  static Lock const real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (t_mixing) g_locks.fetch_add(1);
  return real(m);
}

namespace talvoro::spatial {
namespace {

void mixTwoSeconds(bool simulated) {
  g_allocations.store(0);
  g_locks.store(0);
  testing::EngineFixture e(48000, 0, 64);
  ASSERT_EQ(e.started, SA_OK);
  if (simulated) {
    // A walled yard: four walls of barriers under the floor and ceiling.
    ASSERT_EQ(sa_barrier_add(1, 1, -30, 0, -30, 30, 12, -30, 1.0f), SA_OK);
    ASSERT_EQ(sa_barrier_add(2, 1, 30, 0, -30, 30, 12, 30, 1.0f), SA_OK);
    ASSERT_EQ(sa_barrier_add(3, 1, 30, 0, 30, -30, 12, 30, 1.0f), SA_OK);
    ASSERT_EQ(sa_barrier_add(4, 1, -30, 0, 30, -30, 12, -30, 1.0f), SA_OK);
    ASSERT_EQ(sa_barrier_commit(), SA_OK);
    ASSERT_EQ(sa_simulator_start(), SA_OK);
  }
  auto const wav = testing::wavBytes(testing::noise(24000, 7, 0.2f), 1, 48000);
  ASSERT_EQ(sa_load_bytes("noise", wav.data(), wav.size()), SA_OK);
  sa_set_echo(1.0f, 0.3f, 0.2f);
  sa_set_reverb(1.0f, 1.0f, 0.5f);
  sa_set_reverb_wet(0.2f);

  constexpr int kFeeds = 48;
  std::vector<sa_handle> feeds(kFeeds, -1);
  for (int i = 0; i < kFeeds; ++i) {
    sa_result const r = i % 6 == 0 ? sa_play_stationary_feed(2, 150, 60, &feeds[i], 1.0f)
                                   : sa_play_3d_feed(150, 60, &feeds[i], std::sin(i * 0.3f) * 3, 0,
                                                     std::cos(i * 0.3f) * 3, 1.0f, 1000);
    ASSERT_EQ(r, SA_OK);
  }

  std::atomic<bool> run{true};
  // The device: 256-frame blocks paced like a sound card.
  std::thread device([&] {
    auto next = std::chrono::steady_clock::now();
    std::vector<float> out(512);
    for (int block = 0; block < 375; ++block) {
      t_mixing = true;
      e.output->current->callback(out.data(), 256);
      t_mixing = false;
      next += std::chrono::microseconds(5333);
      std::this_thread::sleep_until(next);
    }
    run.store(false);
  });
  // Four network readers pushing 10 ms packets into twelve feeds each.
  std::vector<std::thread> pushers;
  for (int t = 0; t < 4; ++t) {
    pushers.emplace_back([&, t] {
      std::vector<float> packet(2 * 480, 0.05f);
      while (run.load()) {
        for (int i = t; i < kFeeds; i += 4) sa_feed_push(feeds[i], packet.data(), 480);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  // The caller: earcons start and stop, voices move so filters change.
  int step = 0;
  std::vector<sa_handle> earcons;
  while (run.load()) {
    sa_handle h = -1;
    if (sa_play_3d("noise", step % 3 == 0, 0, &h, 1, 0, -1, 1, 1, 50) == SA_OK) earcons.push_back(h);
    if (earcons.size() > 10) {
      sa_stop(earcons.front());
      earcons.erase(earcons.begin());
    }
    for (int i = 0; i < kFeeds; i += 4) {
      float const a = static_cast<float>(step) * 0.2f + static_cast<float>(i);
      sa_set_position(feeds[i], std::sin(a) * 3, 0, std::cos(a) * 3);
    }
    // The listener walks, so the simulator keeps handing over new responses.
    if (simulated) sa_set_listener_position(0.05f * static_cast<float>(step % 100), 0, 0);
    ++step;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  device.join();
  for (auto& p : pushers) p.join();
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_EQ(g_locks.load(), 0);
  EXPECT_GT(step, 50);
  sa_feed_stats s{};
  ASSERT_EQ(sa_feed_get_stats(feeds[1], &s), SA_OK);
  EXPECT_GT(s.pushed, 0u);
  if (simulated) {
    EXPECT_GT(sa_simulator_runs(), 10u);
    EXPECT_EQ(g_engine.scene_reverb.load(), 1u);
    EXPECT_GT(g_engine.scene_response.taken, 0u);  // the device thread convolved with a simulated response
    // A barrier commit while the simulator runs.
    ASSERT_EQ(sa_barrier_add(5, 0, -5, 3, -5, 5, 3, 5, 0.5f), SA_OK);
    EXPECT_EQ(sa_barrier_commit(), SA_OK);
  }
}

TEST(SpatialRealtime, TheMixingThreadNeitherAllocatesNorLocks) {
  mixTwoSeconds(false);
}

TEST(SpatialRealtime, NorWithTheReflectionSimulatorRunning) {
  mixTwoSeconds(true);
}

}  // namespace
}  // namespace talvoro::spatial
