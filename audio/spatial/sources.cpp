// The source pool: handing out, setting up, controlling and reclaiming
// slots, and the public source functions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>

#include "audio/spatial/engine_state.h"

namespace talvoro::spatial {

namespace {

// Splits the time because nanosleep takes less than one second in its nanosecond field: 1500 ms
// becomes 1 s and 500000000 ns. A signal can end the sleep early and the rest is not made up, so
// callers may count on a wait only as a rough time.
void sleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// A non-free source named by a current handle, else null.
sa_source* liveSource(sa_handle h) {
  // The handle check alone is not enough: a handle stays current after its source has ended, until
  // the slot is handed out again. A reserved slot passes, so setters also reach a source that is
  // not active yet.
  sa_source* s = sa_source_for(h);
  if (s == nullptr || s->state.load(std::memory_order_acquire) == kFree) return nullptr;
  return s;
}

// The exchange takes the pointer out of the slot in one step, so when two threads get here
// together only one of them sees it and destroys the stream. A slot without a stream is left as it
// is.
void destroyAttached(sa_source& s) {
  sa_stream* stream = s.stream.exchange(nullptr, std::memory_order_acq_rel);
  if (stream != nullptr) sa_stream_destroy(stream);
}

}  // namespace

sa_result sa_pool_create() {
  sa_engine& g = g_engine;
  g.pool = new (std::nothrow) sa_source[g.pool_size]();
  g.active = new (std::nothrow) std::uint32_t[g.pool_size]();
  if (g.pool == nullptr || g.active == nullptr) {
    // One of the two arrays may exist; sa_pool_destroy copes with either being null and leaves
    // both null, so a failed create leaves nothing allocated.
    sa_pool_destroy();
    return SA_ERROR_OUT_OF_MEMORY;
  }
  for (std::uint32_t i = 0; i < g.pool_size; ++i) {
    // -1 stands for no owner and no buffer, since 0 is a valid buffer index.
    g.pool[i].owner.store(-1, kRelaxed);
    g.pool[i].buffer_index = -1;
  }
  return SA_OK;
}

// Streams still attached go first, because the slots hold the only pointers used here to reach
// them. With both pointers null afterwards a second call does nothing, and sa_source_alloc returns
// -1.
void sa_pool_destroy() {
  sa_engine& g = g_engine;
  if (g.pool != nullptr) {
    for (std::uint32_t i = 0; i < g.pool_size; ++i) destroyAttached(g.pool[i]);
  }
  delete[] g.pool;
  delete[] g.active;
  g.pool = nullptr;
  g.active = nullptr;
}

// Hands out the first free slot as kReserved, or -1. If a first pass finds none, it takes back
// active slots whose stop has been requested and searches once more. The caller must then either
// activate the slot or release it, since a reserved slot is not reclaimed here.
sa_handle sa_source_alloc() {
  sa_engine& g = g_engine;
  if (g.pool == nullptr) return -1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (std::uint32_t i = 0; i < g.pool_size; ++i) {
      sa_source& s = g.pool[i];
      std::uint32_t expected = kFree;
      // The compare-exchange decides between threads searching at once: the loser sees a state
      // other than kFree and moves on to the next slot.
      if (s.state.compare_exchange_strong(expected, kReserved, std::memory_order_acq_rel)) {
        std::uint32_t const generation = s.generation.load(kRelaxed) + 1;
        // The new generation is what tells this use of the slot from earlier ones, so handles from
        // those no longer match. It changes here and not when the slot is freed, which keeps the
        // handle of an ended source usable for sa_stop to clean up its stream.
        s.generation.store(generation, std::memory_order_release);
        g.handed_out.fetch_add(1, kRelaxed);
        return sa_make_handle(i, generation);
      }
    }
    if (attempt == 1) break;
    std::uint32_t reclaimedNow = 0;
    for (std::uint32_t i = 0; i < g.pool_size; ++i) {
      sa_source& s = g.pool[i];
      if (s.stop_requested.load(kRelaxed) == 0) continue;
      s.stop_requested.store(0, kRelaxed);
      std::uint32_t expected = kActive;
      // Only an active slot is taken back. If the source ended by itself meanwhile, the exchange
      // fails and the slot is not counted a second time.
      if (s.state.compare_exchange_strong(expected, kFree, std::memory_order_seq_cst)) {
        g.freed.fetch_add(1, kRelaxed);
        g.reclaimed.fetch_add(1, kRelaxed);
        ++reclaimedNow;
      }
    }
    // With nothing taken back a second search is not worth a wait, so the call fails at once.
    if (reclaimedNow == 0) break;
    // A reclaimed slot may be in the list of the step running now: let that
    // step end before the slot is set up again.
    sa_wait_step_boundary();
  }
  g.alloc_failures.fetch_add(1, kRelaxed);
  return -1;
}

// For a slot that was reserved but never activated: it goes back without a finished entry, as
// nothing was played.
void sa_source_release_slot(sa_source& s) {
  s.state.store(kFree, std::memory_order_release);
}

// A slot's placement filters are made the first time the slot is set up (on
// the caller's thread) and kept until the pool goes, so the device thread
// never allocates and unused slots of a large pool cost little.
sa_result prepareSlot(sa_source& s) {
  sa_engine& g = g_engine;
  if (s.prepared) return SA_OK;
  if (!s.binaural.init(g.fft.get(), g.filter_capacity)) return SA_ERROR_OUT_OF_MEMORY;
  s.prepared = true;
  return SA_OK;
}

// Writes the whole state of a reserved slot, which the device thread does not play until
// sa_source_attach_and_activate. Slots are reused, so any field added to sa_source that a sound
// changes needs its starting value here too. On failure the slot stays reserved and the caller has
// to release it.
sa_result sa_source_setup(sa_handle h, std::int32_t buffer, int stationary, int loop, std::uint32_t delay_ms,
                          float x, float y, float z, float pitch, float volume, float range) {
  sa_engine& g = g_engine;
  sa_source* sp = sa_source_for(h);
  if (sp == nullptr || sp->state.load(std::memory_order_acquire) != kReserved) return SA_ERROR_INVALID_SOURCE;
  sa_source& s = *sp;
  if (sa_result const r = prepareSlot(s); r != SA_OK) return r;
  // A stream can outlive its source, for example when nobody called sa_stop after it ended; it is
  // dropped before the slot is used again.
  destroyAttached(s);
  s.buffer_index = buffer;
  s.cursor = 0;
  s.loop = loop != 0 ? 1 : 0;
  s.stationary = stationary != 0 ? 1 : 0;
  s.range = range;
  s.x.store(x, kRelaxed);
  s.y.store(y, kRelaxed);
  s.z.store(z, kRelaxed);
  s.pitch.store(pitch, kRelaxed);
  // End values equal to the start values, with zero steps and zero frames, leave no ramp from the
  // slot's last sound.
  s.pitch_end.store(pitch, kRelaxed);
  s.volume.store(volume, kRelaxed);
  s.volume_end.store(volume, kRelaxed);
  s.pitch_step.store(0, kRelaxed);
  s.volume_step.store(0, kRelaxed);
  s.pitch_frames.store(0, kRelaxed);
  s.volume_frames.store(0, kRelaxed);
  s.stop_requested.store(0, kRelaxed);
  s.paused.store(0, kRelaxed);
  s.box.store(0, kRelaxed);
  s.dir_axis[0].store(0, kRelaxed);
  s.dir_axis[1].store(0, kRelaxed);
  s.dir_axis[2].store(1, kRelaxed);
  s.dir_weight.store(0, kRelaxed);
  s.dir_power.store(1, kRelaxed);
  s.occlusion.store(0, kRelaxed);
  s.occlusion_state = 0;
  s.fade_in_pos = 0;
  s.fade_out = 0;
  s.fade_out_pos = 0;
  // Fades last 5 ms for loops and 2 ms otherwise: at 48000 frames per second that is 240 or 96
  // frames. The product is taken in 64 bits, and the length is at least 1 even when a very low
  // rate rounds it to 0.
  std::uint32_t const fadeMs = s.loop != 0 ? 5 : 2;
  std::uint32_t const fade =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(static_cast<std::uint64_t>(fadeMs) * g.sample_rate / 1000));
  s.fade_in_len = fade;
  s.fade_out_len = fade;
  s.owner.store(-1, kRelaxed);
  s.binaural.reset();
  s.direct = DirectState{};
  s.hrtf_serial = 0;
  s.last_dir[0] = s.last_dir[1] = s.last_dir[2] = 0;
  std::uint64_t const clock = g.sample_clock.load(kRelaxed);
  // The start is an absolute time on the sample clock: a delay of 250 ms at 48000 frames per
  // second puts it 12000 frames after now. sa_stop compares it with the same clock to tell whether
  // the sound has begun.
  s.start_time = clock + static_cast<std::uint64_t>(delay_ms) * g.sample_rate / 1000;
  return SA_OK;
}

// The order matters: the state is stored last, so a thread that sees kActive through an acquiring
// load also sees the stream and all that sa_source_setup wrote, including the plain fields.
void sa_source_attach_and_activate(sa_source& s, sa_stream* stream) {
  s.stream.store(stream, std::memory_order_release);
  s.state.store(kActive, std::memory_order_seq_cst);
}

void sa_finished_push(sa_source& s, std::uint32_t index) {
  g_engine.finished.push(sa_make_handle(index, s.generation.load(kRelaxed)));
}

void sa_source_end(sa_source& s, std::uint32_t index) {
  // A caller may have taken the slot back meanwhile; it counted it then.
  std::uint32_t expected = kActive;
  // Only the side that moves the slot from kActive to kFree counts it as freed, so a source ending
  // while sa_stop or sa_source_alloc takes it back is counted once.
  if (!s.state.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel)) return;
  g_engine.freed.fetch_add(1, kRelaxed);
  sa_finished_push(s, index);
}

}  // namespace talvoro::spatial

using namespace talvoro::spatial;

namespace {

// Finds the buffer by key, then reserves, sets up and activates a slot. `out` holds -1 unless
// everything succeeded. The buffer is looked up before a slot is taken, so an unknown key costs no
// slot.
sa_result playBuffer(char const* key, int loop, std::uint32_t delay_ms, sa_handle* out, bool stationary, float x,
                     float y, float z, float pitch, float volume, float range) {
  if (out != nullptr) *out = -1;
  sa_engine& g = g_engine;
  if (g.started.load(std::memory_order_acquire) == 0) return SA_ERROR_NOT_INITIALIZED;
  if (key == nullptr) return SA_ERROR_INVALID_ARGS;
  std::int32_t found = -1;
  for (std::uint32_t i = 0; i < kBufferSlots; ++i) {
    if (g.buffers[i].in_use.load(std::memory_order_acquire) != 0 &&
        std::strncmp(g.buffers[i].key, key, kKeyBytes) == 0) {
      found = static_cast<std::int32_t>(i);
      break;
    }
  }
  if (found < 0) return SA_ERROR_BUFFER_NOT_FOUND;
  sa_handle const h = sa_source_alloc();
  if (h < 0) return SA_ERROR_NO_FREE_SOURCE;
  // The low 16 bits of a handle are the slot index. The handle was made just now, so it needs no
  // further check.
  sa_source& s = g.pool[h & 0xFFFF];
  sa_result const r = stationary ? sa_source_setup(h, found, 1, loop, delay_ms, 0, 0, 0, pitch, volume, 0)
                                 : sa_source_setup(h, found, 0, loop, delay_ms, x, y, z, pitch, volume, range);
  if (r != SA_OK) {
    sa_source_release_slot(s);
    return r;
  }
  sa_source_attach_and_activate(s, nullptr);
  if (out != nullptr) *out = h;
  return SA_OK;
}

}  // namespace

sa_result sa_play_3d(char const* key, int loop, std::uint32_t delay_ms, sa_handle* out, float x, float y, float z,
                     float pitch, float volume, float range) {
  return playBuffer(key, loop, delay_ms, out, false, x, y, z, pitch, volume, range);
}

sa_result sa_play_stationary(char const* key, int loop, std::uint32_t delay_ms, sa_handle* out, float pitch,
                             float volume) {
  return playBuffer(key, loop, delay_ms, out, true, 0, 0, 0, pitch, volume, 0);
}

// Returns from the function that uses it, so it fits only those returning sa_result; the two that
// return int make the check themselves.
#define SA_REQUIRE_STARTED() \
  if (g_engine.started.load(std::memory_order_acquire) == 0) return SA_ERROR_NOT_INITIALIZED

// Like the other setters, ignores a handle whose source is gone and still returns SA_OK, so
// callers need not follow when a sound ends.
sa_result sa_set_position(sa_handle h, float x, float y, float z) {
  SA_REQUIRE_STARTED();
  if (sa_source* s = liveSource(h)) {
    s->x.store(x, kRelaxed);
    s->y.store(y, kRelaxed);
    s->z.store(z, kRelaxed);
  }
  return SA_OK;
}

sa_result sa_set_pitch(sa_handle h, float p) {
  SA_REQUIRE_STARTED();
  if (sa_source* s = liveSource(h)) s->pitch.store(std::clamp(p, 0.1f, 4.0f), kRelaxed);
  return SA_OK;
}

sa_result sa_set_volume(sa_handle h, float v) {
  SA_REQUIRE_STARTED();
  if (sa_source* s = liveSource(h)) s->volume.store(std::clamp(v, 0.0f, 1.0f), kRelaxed);
  return SA_OK;
}

// Takes one of three ways: a source that has already ended only loses its stream, one whose start
// time has come is asked to stop and is freed elsewhere, and one still waiting for its start is
// taken back here. A stale handle or a reserved slot changes nothing.
sa_result sa_stop(sa_handle h) {
  SA_REQUIRE_STARTED();
  sa_engine& g = g_engine;
  sa_source* sp = sa_source_for(h);
  if (sp == nullptr) return SA_OK;
  sa_source& s = *sp;
  std::uint32_t const index = static_cast<std::uint32_t>(h & 0xFFFF);
  std::uint32_t const state = s.state.load(std::memory_order_acquire);
  if (state == kFree) {
    destroyAttached(s);
    return SA_OK;
  }
  if (state != kActive) return SA_OK;
  if (s.start_time <= g.sample_clock.load(kRelaxed)) {
    s.stop_requested.store(1, kRelaxed);
    if (s.stream.load(std::memory_order_acquire) != nullptr) {
      // The stream must not go while the source may still be read, so this waits for the slot to
      // become free, for about 20 ms in steps of 1 ms. If it is still active then, the stream
      // stays attached until a later stop, setup or pool teardown.
      for (int i = 0; i < 20 && s.state.load(std::memory_order_acquire) != kFree; ++i) sleepMs(1);
      if (s.state.load(std::memory_order_acquire) == kFree) destroyAttached(s);
    }
    return SA_OK;
  }
  // Not yet started: the device thread has never listed it, but may be
  // about to; take it back only if it is still active.
  std::uint32_t expected = kActive;
  if (s.state.compare_exchange_strong(expected, kFree, std::memory_order_seq_cst)) {
    sa_wait_step_boundary();
    s.start_time = 0;
    g.freed.fetch_add(1, kRelaxed);
    // The sound never began, but it is reported as finished all the same, so a caller polling for
    // handles hears of it.
    sa_finished_push(s, index);
  }
  return SA_OK;
}

sa_result sa_stop_all() {
  SA_REQUIRE_STARTED();
  sa_engine& g = g_engine;
  for (std::uint32_t i = 0; i < g.pool_size; ++i) {
    if (g.pool[i].state.load(std::memory_order_acquire) != kFree) g.pool[i].stop_requested.store(1, kRelaxed);
  }
  // One wait serves the whole pool. Slots not free after it keep their streams, which go at a
  // later stop, setup or teardown.
  sleepMs(15);
  for (std::uint32_t i = 0; i < g.pool_size; ++i) {
    if (g.pool[i].state.load(std::memory_order_acquire) == kFree) destroyAttached(g.pool[i]);
  }
  return SA_OK;
}

sa_result sa_pause(sa_handle h) {
  SA_REQUIRE_STARTED();
  if (sa_source* s = liveSource(h)) s->paused.store(1, kRelaxed);
  return SA_OK;
}

sa_result sa_resume(sa_handle h) {
  SA_REQUIRE_STARTED();
  if (sa_source* s = liveSource(h)) s->paused.store(0, kRelaxed);
  return SA_OK;
}

// Gives 0 as soon as a stop is requested, even while the slot is still active. A paused source, or
// one waiting for its delay, counts as playing.
int sa_is_playing(sa_handle h) {
  if (g_engine.started.load(std::memory_order_acquire) == 0) return 0;
  sa_source* s = liveSource(h);
  return s != nullptr && s->stop_requested.load(kRelaxed) == 0 ? 1 : 0;
}

// Each handle is removed from the queue as it is returned: with 3 waiting and max 8 the result is
// 3, and the next call gives 0 unless more have ended.
int sa_poll_finished(sa_handle* out, int max) {
  sa_engine& g = g_engine;
  if (g.started.load(std::memory_order_acquire) == 0 || max < 1 || out == nullptr || g.finished.cells == nullptr)
    return 0;
  int n = 0;
  while (n < max && g.finished.pop(out[n])) ++n;
  return n;
}

// Slots are read one after another while other threads may change them, so the counts need not
// belong to one moment. `stopping` overlaps the state counts, as a stopping source is usually
// still active. Any pointer may be null.
sa_result sa_get_source_stats(std::uint32_t* free_count, std::uint32_t* active, std::uint32_t* reserved,
                              std::uint32_t* stopping, std::uint32_t* fifth, std::uint64_t* handed_out,
                              std::uint64_t* freed, std::uint64_t* failures, std::uint64_t* reclaimed) {
  SA_REQUIRE_STARTED();
  sa_engine& g = g_engine;
  std::uint32_t counts[3] = {0, 0, 0};
  std::uint32_t stop = 0;
  for (std::uint32_t i = 0; i < g.pool_size; ++i) {
    std::uint32_t const st = g.pool[i].state.load(kRelaxed);
    if (st < 3) ++counts[st];
    if (g.pool[i].stop_requested.load(kRelaxed) != 0) ++stop;
  }
  if (free_count != nullptr) *free_count = counts[kFree];
  if (active != nullptr) *active = counts[kActive];
  if (reserved != nullptr) *reserved = counts[kReserved];
  if (stopping != nullptr) *stopping = stop;
  if (fifth != nullptr) *fifth = 0;
  if (handed_out != nullptr) *handed_out = g.handed_out.load(kRelaxed);
  if (freed != nullptr) *freed = g.freed.load(kRelaxed);
  if (failures != nullptr) *failures = g.alloc_failures.load(kRelaxed);
  if (reclaimed != nullptr) *reclaimed = g.reclaimed.load(kRelaxed);
  return SA_OK;
}

sa_result sa_set_source_aabb(sa_handle h, float min_x, float min_y, float min_z, float max_x, float max_y,
                             float max_z) {
  SA_REQUIRE_STARTED();
  if (sa_source* s = liveSource(h)) {
    s->box.store(0, kRelaxed);
    s->box_min[0].store(min_x, kRelaxed);
    s->box_min[1].store(min_y, kRelaxed);
    s->box_min[2].store(min_z, kRelaxed);
    s->box_max[0].store(max_x, kRelaxed);
    s->box_max[1].store(max_y, kRelaxed);
    s->box_max[2].store(max_z, kRelaxed);
    // Stored last and with release order: a reader that acquires this 1 also sees the six bounds
    // written before it.
    s->box.store(1, std::memory_order_release);
  }
  return SA_OK;
}

sa_result sa_clear_source_aabb(sa_handle h) {
  SA_REQUIRE_STARTED();
  if (sa_source* s = liveSource(h)) s->box.store(0, kRelaxed);
  return SA_OK;
}

sa_result sa_set_source_occlusion(sa_handle h, float amount) {
  SA_REQUIRE_STARTED();
  if (sa_source* s = liveSource(h)) s->occlusion.store(std::clamp(amount, 0.0f, 1.0f), kRelaxed);
  return SA_OK;
}

sa_result sa_set_source_transmission() {
  SA_REQUIRE_STARTED();
  return SA_OK;
}
