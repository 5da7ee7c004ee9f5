// Start-up, shut-down, the device callback with its mixing steps, output
// devices and their statistics, the output tap, the listener and HRTF
// replacement.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "audio/spatial/engine_state.h"
#include "platform/audio/peak_limiter.h"
#include "platform/reverb/reverb.h"

namespace talvoro::spatial {

// Starts and stops the engine and turns its active voices into stereo output, with one global
// object holding the state that the device thread and the API calls share. sa_init builds buffers,
// filters, pool and reverb before it opens a device; sa_shutdown closes the device first and then
// takes the rest down. While a device runs, sa_device_callback cuts each request into steps and
// mixStep mixes them. Setters hand values to the device thread through atomics, and step_seq tells
// other threads whether a step is running.
sa_engine g_engine;

namespace {

// The output stage's limiter: voices and sounds that are fine alone may sum
// past full scale. Device thread, set anew before each start.
talvoro::audio::PeakLimiter outputLimiter;

// The function-local static is built on first use, so a provider can be set at any time, even
// during static initialisation.
std::shared_ptr<OutputProvider>& providerOverride() {
  static std::shared_ptr<OutputProvider> p;
  return p;
}

// Indexed by the numeric result code, so the order must follow the codes. The eleven entries cover
// 0 to 10, the bound tested in sa_result_string.
char const* const kNames[] = {
    "SA_OK",
    "SA_ERROR_INVALID_ARGS",
    "SA_ERROR_NOT_INITIALIZED",
    "SA_ERROR_ALREADY_INITIALIZED",
    "SA_ERROR_OUT_OF_MEMORY",
    "SA_ERROR_DEVICE_FAILED",
    "SA_ERROR_PHONON_FAILED",
    "SA_ERROR_BUFFER_NOT_FOUND",
    "SA_ERROR_NO_FREE_SOURCE",
    "SA_ERROR_INVALID_SOURCE",
    "SA_ERROR_DECODE_FAILED",
};

// 1000 becomes 1024, 2048 stays as it is, and 0 gives 1. The upper bound keeps the shift from
// overflowing to 0 and looping forever.
std::uint32_t nextPowerOfTwo(std::uint32_t v) {
  std::uint32_t p = 1;
  while (p < v && p < (1u << 31)) p <<= 1;
  return p;
}

void recordDeviceStart() {
  sa_engine& g = g_engine;
  g.device_start_time = sa_now_seconds();
  // The sample clock runs on across device changes; this mark lets the statistics count only the
  // frames of the current device.
  g.clock_at_device_start = g.sample_clock.load(kRelaxed);
  g.callbacks.store(0, kRelaxed);
  g.largest_request.store(0, kRelaxed);
  std::uint32_t epoch = g.device_epoch.load(kRelaxed) + 1;
  // Skips 0 when the counter wraps, so a started device never has epoch 0.
  if (epoch == 0) epoch = 1;
  g.drift_estimate.store(0.0f, kRelaxed);
  // Stored last and with release, so a thread that acquires the new epoch also sees the values
  // reset above.
  g.device_epoch.store(epoch, std::memory_order_release);
}

// Opens and starts the device; false leaves no device.
bool openDevice(std::string const& name) {
  sa_engine& g = g_engine;
  if (!g.provider) return false;
  auto device = g.provider->open(name, g.sample_rate, g.block_size,
                                 [](float* out, std::uint32_t frames) { sa_device_callback(out, frames); });
  if (!device) return false;
  g.device = std::move(device);
  // The ready flag and counters are set before start(), since callbacks may arrive as soon as the
  // device runs and would otherwise have their counts reset.
  g.device_ready.store(1, kRelaxed);
  recordDeviceStart();
  if (!g.device->start()) {
    g.device_ready.store(0, kRelaxed);
    g.device.reset();
    return false;
  }
  return true;
}

void closeDevice() {
  sa_engine& g = g_engine;
  g.device_ready.store(0, kRelaxed);
  g.device.reset();  // no callback runs after this
}

// Leaves each pointer null, so it can be called after a partly failed allocation and more than
// once.
void freeMemory() {
  sa_engine& g = g_engine;
  delete[] g.mix;
  g.mix = nullptr;
  delete[] g.source_work;
  g.source_work = nullptr;
  g.finished.release();
  delete[] g.buffers;
  g.buffers = nullptr;
}

// Step 5 of the callback: one step of n frames added at `out`.
void mixStep(float* out, std::uint32_t n, float master) {
  sa_engine& g = g_engine;
  float* mix = g.mix;
  // Two floats per frame, left and right interleaved; mix has room for block_size frames, so n
  // must not exceed that.
  std::memset(mix, 0, sizeof(float) * 2 * n);
  // Pairs with the increment at the end and with sa_wait_step_boundary(). The odd value must be
  // visible before voices are looked at, so a thread that changes a voice can tell whether this
  // step may still be using it.
  g.step_seq.fetch_add(1, std::memory_order_seq_cst);  // odd: a step runs
  std::uint64_t const clock = g.sample_clock.load(kRelaxed);
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < g.pool_size; ++i) {
    sa_source& s = g.pool[i];
    // Starts fall on step boundaries: with steps of 256 frames, a voice due at 300 is passed over
    // at clocks 0 and 256 and joins at 512.
    if (s.state.load(std::memory_order_seq_cst) == kActive && s.start_time <= clock) g.active[count++] = i;
  }
  g.active_count = count;
  g.ears->begin(n);
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t const i = g.active[k];
    sa_source& s = g.pool[i];
    // The state is read again, as it may have changed since the list was collected.
    if (s.state.load(std::memory_order_acquire) != kActive) continue;
    // The test on fade_out starts the fade just once; a request that stays set does not send its
    // position back to 0 in every step.
    if (s.stop_requested.load(kRelaxed) != 0 && s.fade_out == 0) {
      s.fade_out = 1;
      s.fade_out_pos = 0;
    }
    if (s.paused.load(kRelaxed) == 0) sa_source_process(s, i, mix, n);
  }
  // The summed ear signals must be in the mix before the reverb call, and both before the master
  // gain, so that the gain scales them alike.
  g.ears->addInto(mix);
  sa_reverb_process(mix, n);
  for (std::uint32_t i = 0; i < 2 * n; ++i) mix[i] *= master;
  // The limiter comes after the master gain so that it sees the final level. The clamp below
  // catches what still lies beyond full scale and counts it.
  outputLimiter.process(mix, n);
  std::uint64_t clippedHere = 0;
  for (std::uint32_t i = 0; i < 2 * n; ++i) {
    float v = mix[i];
    if (v > 1.0f) {
      v = 1.0f;
      ++clippedHere;
    } else if (v < -1.0f) {
      v = -1.0f;
      ++clippedHere;
    }
    out[i] += v;
  }
  if (clippedHere != 0) g.clipped.fetch_add(clippedHere, kRelaxed);
  // Advances by frames, not samples, and also when no voice is active, so start times keep their
  // meaning through silence.
  g.sample_clock.fetch_add(n, kRelaxed);
  g.step_seq.fetch_add(1, std::memory_order_seq_cst);  // even: between steps
}

}  // namespace

// A set's filters for every direction in the layout of the sources'
// convolvers: interpolated between measurements for the built-in set, the
// nearest measurement for a set from a file. Null when the set's filters are
// longer than the convolvers take, or memory runs out.
talvoro::hrtf::FilterTable const* directionFilters(talvoro::hrtf::HrtfSet& set, bool sofa) {
  // This convolver is temporary and only describes the layout. The engine's FFT plan and
  // filter_capacity must be set before the call.
  talvoro::hrtf::Convolver layout;
  if (!layout.init(g_engine.fft.get(), g_engine.filter_capacity)) return nullptr;
  return set.filterTable(sofa ? talvoro::hrtf::Interpolation::nearest : talvoro::hrtf::Interpolation::bilinear,
                         layout);
}

double sa_now_seconds() {
  // The raw monotonic clock is not moved by changes to the wall clock, so differences between two
  // calls are usable as durations.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The slot takes the low 16 bits and the generation the bits above: slot 3 with generation 2 gives
// 2 * 65536 + 3 = 131075.
sa_handle sa_make_handle(std::uint32_t slot, std::uint32_t generation) {
  return static_cast<sa_handle>(slot) | (static_cast<sa_handle>(generation) << 16);
}

// Negative handles are refused. The slot is checked against the pool size, but the generation is
// not; sa_source_for() compares that.
bool sa_handle_parts(sa_handle h, std::uint32_t& slot, std::uint32_t& generation) {
  if (h < 0) return false;
  slot = static_cast<std::uint32_t>(h & 0xFFFF);
  generation = static_cast<std::uint32_t>(static_cast<std::uint64_t>(h) >> 16);
  return slot < g_engine.pool_size;
}

sa_source* sa_source_for(sa_handle h) {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  if (g_engine.pool == nullptr || !sa_handle_parts(h, slot, generation)) return nullptr;
  sa_source& s = g_engine.pool[slot];
  // A slot can be used again under another generation, so an old handle finds no source instead of
  // the slot's new occupant.
  if (s.generation.load(std::memory_order_acquire) != generation) return nullptr;
  return &s;
}

bool FinishedQueue::init(std::uint32_t size) {
  cells = new (std::nothrow) Cell[size]();
  if (cells == nullptr) return false;
  // The mask replaces a modulo and needs a power of two, which sa_init ensures by passing the
  // rounded pool size.
  mask = size - 1;
  // A cell whose seq equals a push position is free for that position; position + 1 means it holds
  // a value to pop.
  for (std::uint32_t i = 0; i < size; ++i) cells[i].seq.store(i, kRelaxed);
  head.store(0, kRelaxed);
  tail = 0;
  dropped.store(0, kRelaxed);
  return true;
}

void FinishedQueue::release() {
  delete[] cells;
  cells = nullptr;
}

// Several threads may push without a lock: each claims a position by advancing head, then fills
// its cell. With four cells, position 4 maps to cell 0; if the value from position 0 is still
// there, seq is 1, the difference is -3 and the push reports full.
bool FinishedQueue::push(sa_handle h) {
  if (cells == nullptr) return false;
  std::uint64_t pos = head.load(kRelaxed);
  for (;;) {
    Cell& cell = cells[pos & mask];
    std::uint64_t const seq = cell.seq.load(std::memory_order_acquire);
    auto const diff = static_cast<std::int64_t>(seq - pos);
    if (diff == 0) {
      // On failure the exchange loads the current head into pos, so the loop retries with a fresh
      // position.
      if (head.compare_exchange_weak(pos, pos + 1, kRelaxed)) {
        cell.value = h;
        // Published only after the value is written; the release store pairs with the acquire in
        // pop(), which therefore never reads a half-filled cell.
        cell.seq.store(pos + 1, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      dropped.fetch_add(1, kRelaxed);  // full: the new handle is dropped
      return false;
    } else {
      pos = head.load(kRelaxed);
    }
  }
}

// For one consumer at a time, since tail is an ordinary variable. Returns false when the next cell
// is empty or its producer has not finished writing.
bool FinishedQueue::pop(sa_handle& h) {
  if (cells == nullptr) return false;
  Cell& cell = cells[tail & mask];
  std::uint64_t const seq = cell.seq.load(std::memory_order_acquire);
  if (seq != tail + 1) return false;
  h = cell.value;
  // Frees the cell for the push one lap later: with four cells, popping position 0 stores 4, the
  // seq that position 4 expects.
  cell.seq.store(tail + mask + 1, std::memory_order_release);
  ++tail;
  return true;
}

void sa_device_callback(float* out, std::uint32_t frames) {
  sa_engine& g = g_engine;
  g.callbacks.fetch_add(1, kRelaxed);
  if (frames > g.largest_request.load(kRelaxed)) g.largest_request.store(frames, kRelaxed);
  // Silence is written first, so the early return below leaves defined output and mixStep() can
  // add to it.
  std::memset(out, 0, sizeof(float) * 2 * frames);
  if (g.started.load(std::memory_order_acquire) == 0 || g.pool == nullptr) return;
  float const master = g.master_volume.load(kRelaxed);
  float const target = g.hrtf_gain_target.load(kRelaxed);
  float gain = g.hrtf_gain.load(kRelaxed);
  // Moves a tenth of the remaining way per callback: from 0 towards 1 it goes 0.1, 0.19, 0.271.
  // Within 0.001 it snaps to the target, which it would otherwise only approach.
  gain += (target - gain) * 0.1f;
  if (std::abs(target - gain) < 0.001f) gain = target;
  g.hrtf_gain.store(gain, kRelaxed);
  for (std::uint32_t done = 0; done < frames;) {
    // No step exceeds block_size, the size of the work buffers. A request for 600 frames with
    // blocks of 256 runs as 256, 256 and 88.
    std::uint32_t const n = std::min(g.block_size, frames - done);
    mixStep(out + 2 * done, n, master);
    done += n;
  }
  sa_output_tap const tap = g.tap.load(std::memory_order_acquire);
  // The tap runs on the device thread and gets the whole request at once, after limiting and
  // clamping.
  if (tap != nullptr) tap(out, frames, 2, g.tap_user.load(std::memory_order_acquire));
}

// Lets another thread wait until the step now running has ended. Any change of the counter is
// enough: a step begun since then started after the caller's earlier changes.
void sa_wait_step_boundary() {
  sa_engine& g = g_engine;
  std::uint64_t const seq = g.step_seq.load(std::memory_order_seq_cst);
  if ((seq & 1) == 0) return;
  // Up to 5000 sleeps of 0.1 ms, so about half a second at least; then it returns even if the step
  // has not ended.
  for (int i = 0; i < 5000 && g.step_seq.load(std::memory_order_seq_cst) == seq; ++i) {
    timespec ts{0, 100000};
    nanosleep(&ts, nullptr);
  }
}

// Only stores the provider; the next sa_init picks it up, and a running engine keeps the one it
// has.
void sa_set_output_provider(std::shared_ptr<OutputProvider> provider) {
  providerOverride() = std::move(provider);
}

std::shared_ptr<OutputProvider> sa_default_output_provider();

}  // namespace talvoro::spatial

using namespace talvoro::spatial;

char const* sa_result_string(sa_result code) {
  if (code > 10) return "SA_ERROR_UNKNOWN";
  return kNames[code];
}

sa_result sa_init(sa_config const* config) {
  sa_engine& g = g_engine;
  if (g.started.load(std::memory_order_acquire) != 0) return SA_ERROR_ALREADY_INITIALIZED;
  // Rebuilds the global in place, so nothing from an earlier run or failed start carries over.
  // This is allowed only while the engine is stopped, hence the check before it.
  std::destroy_at(&g);
  std::construct_at(&g);

  sa_config const c = config != nullptr ? *config : sa_config{0, 0, 0, nullptr};
  std::uint32_t const maxSources = c.max_sources == 0 ? 2048 : c.max_sources;
  if (maxSources > kMaxPool) return SA_ERROR_INVALID_ARGS;  // the slot field holds 16 bits
  g.sample_rate = c.sample_rate == 0 ? 44100 : c.sample_rate;
  g.block_size = c.block_size == 0 ? 256 : c.block_size;
  if (g.block_size > 65536 || g.sample_rate > 768000) return SA_ERROR_INVALID_ARGS;
  // Rounded up, as the finished queue of the same size finds its cells with a mask: 1000 sources
  // give a pool of 1024.
  g.pool_size = nextPowerOfTwo(maxSources);

  g.listener[0] = 0;
  g.listener[1] = 0;
  g.listener[2] = 0;
  g.ahead[0] = 0;
  g.ahead[1] = 0;
  // The listener starts at the origin, facing along negative z with positive y up.
  g.ahead[2] = -1;
  g.up[0] = 0;
  g.up[1] = 1;
  g.up[2] = 0;
  g.master_volume = 1.0f;
  g.behind_pitch = 1.0f;
  g.hrtf_gain = 1.0f;
  g.hrtf_gain_target = 1.0f;

  g.mix = new (std::nothrow) float[2 * static_cast<std::size_t>(g.block_size)]();
  g.source_work = new (std::nothrow) float[4 * static_cast<std::size_t>(g.block_size)]();
  g.buffers = new (std::nothrow) sa_buffer[kBufferSlots]();
  if (g.mix == nullptr || g.source_work == nullptr || g.buffers == nullptr || !g.finished.init(g.pool_size)) {
    freeMemory();
    return SA_ERROR_OUT_OF_MEMORY;
  }

  g.provider = providerOverride() ? providerOverride() : sa_default_output_provider();
  // Records whether devices can be listed. Without that, listing and choosing devices are refused,
  // but opening a device below is still tried.
  g.has_context = g.provider != nullptr && g.provider->list().has_value();

  g.fft = talvoro::hrtf::FftPlan::make(g.block_size);
  g.ears = talvoro::hrtf::EarSum::make(g.fft.get());
  bool const sofaPath = c.hrtf_file != nullptr && c.hrtf_file[0] != '\0';
  g.hrtf = sofaPath ? talvoro::hrtf::HrtfSet::openFile(c.hrtf_file, g.sample_rate, talvoro::hrtf::Normalise::rms)
                    : talvoro::hrtf::HrtfSet::lendBuiltin(g.sample_rate);
  if (!g.fft || !g.ears || !g.hrtf) {
    spdlog::warn("audio: spatial engine could not open its HRTF set");
    g.hrtf.reset();
    g.ears.reset();
    g.fft.reset();
    freeMemory();
    return SA_ERROR_PHONON_FAILED;
  }
  g.sofa = sofaPath ? 1 : 0;
  // Room for the longer of this set and a typical replacement.
  g.filter_capacity = std::max<std::uint32_t>(g.hrtf->filterLength(), 512);
  // Needs the capacity set just above, which later replacements do not change. A 300-tap set gives
  // 512, a 700-tap set gives 700.
  talvoro::hrtf::FilterTable const* table = directionFilters(*g.hrtf, sofaPath);
  if (table == nullptr) {
    g.hrtf.reset();
    g.ears.reset();
    g.fft.reset();
    freeMemory();
    return SA_ERROR_OUT_OF_MEMORY;
  }
  g.hrtf_table.store(table, std::memory_order_release);
  g.hrtf_serial.store(1, kRelaxed);

  sa_result r = sa_pool_create();
  if (r == SA_OK) {
    r = sa_reverb_init();
    if (r != SA_OK) sa_pool_destroy();
  }
  if (r != SA_OK) {
    g.hrtf.reset();
    g.ears.reset();
    g.fft.reset();
    freeMemory();
    return r;
  }
  // Must be set before the device opens, as the device thread uses the limiter without a lock.
  outputLimiter = talvoro::audio::PeakLimiter(g.sample_rate, 2);
  // Set before the device starts because the callback mixes only when it sees this flag; the
  // release store makes everything built above visible to it.
  g.started.store(1, std::memory_order_release);
  if (!openDevice("")) {
    g.started.store(0, std::memory_order_release);
    sa_reverb_shutdown();
    sa_pool_destroy();
    g.hrtf.reset();
    g.ears.reset();
    g.fft.reset();
    freeMemory();
    g.provider.reset();
    return SA_ERROR_DEVICE_FAILED;
  }
  return SA_OK;
}

void sa_world_shutdown();
void sa_scene_shutdown_all();

sa_result sa_shutdown() {
  sa_engine& g = g_engine;
  if (g.started.load(std::memory_order_acquire) == 0) return SA_ERROR_NOT_INITIALIZED;
  // The device goes first: its callback uses the pool, filters, reverb and work buffers released
  // below. `started` is cleared last, so sa_init refuses to rebuild the state while this is under
  // way.
  closeDevice();
  sa_world_shutdown();
  sa_pool_destroy();
  sa_unload_all();
  sa_scene_shutdown_all();  // the simulator thread writes the room stage's response
  sa_reverb_shutdown();
  g.hrtf_table.store(nullptr, kRelaxed);
  g.hrtf_previous.reset();
  g.hrtf.reset();
  g.ears.reset();
  g.fft.reset();
  freeMemory();
  g.provider.reset();
  g.has_context = false;
  g.error_callback.store(nullptr);
  g.tap.store(nullptr);
  g.tap_user.store(nullptr);
  g.started.store(0, std::memory_order_release);
  return SA_OK;
}

int sa_is_initialized() {
  return g_engine.started.load(std::memory_order_acquire) != 0 ? 1 : 0;
}

namespace {

sa_result replaceHrtf(std::shared_ptr<talvoro::hrtf::HrtfSet> next, bool sofa) {
  sa_engine& g = g_engine;
  if (!next) return SA_ERROR_PHONON_FAILED;
  // Blocks in flight may still read the current set: keep it one
  // replacement longer and free the one before.
  // A set longer than the sources' convolvers take has no table: the
  // voices keep the filters they have.
  talvoro::hrtf::FilterTable const* table = directionFilters(*next, sofa);
  // With set A in use, switching to B keeps A as the previous set; switching on to C keeps B and
  // drops A here. The new table is built before the switch, so a null set leaves the current one
  // in place.
  g.hrtf_previous = std::move(g.hrtf);
  g.hrtf = std::move(next);
  g.sofa.store(sofa ? 1 : 0, kRelaxed);
  g.hrtf_table.store(table, std::memory_order_release);
  // Raised after the table is stored, so a reader that acquires the new serial also finds the new
  // table.
  g.hrtf_serial.fetch_add(1, std::memory_order_release);
  g.hrtf_gain_target.store(1.0f, kRelaxed);
  return SA_OK;
}

}  // namespace

// A null or empty path returns to the built-in set. A file that cannot be opened leaves the
// current set in use.
sa_result sa_reinit_hrtf(char const* path) {
  sa_engine& g = g_engine;
  if (g.started.load(std::memory_order_acquire) == 0) return SA_ERROR_NOT_INITIALIZED;
  if (path != nullptr && path[0] != '\0') {
    return replaceHrtf(talvoro::hrtf::HrtfSet::openFile(path, g.sample_rate, talvoro::hrtf::Normalise::rms), true);
  }
  return replaceHrtf(talvoro::hrtf::HrtfSet::lendBuiltin(g.sample_rate), false);
}

sa_result sa_reinit_hrtf_data(void const* bytes, std::size_t size) {
  sa_engine& g = g_engine;
  if (g.started.load(std::memory_order_acquire) == 0) return SA_ERROR_NOT_INITIALIZED;
  if (bytes != nullptr && size > 0) {
    return replaceHrtf(
        talvoro::hrtf::HrtfSet::openData(bytes, size, g.sample_rate, talvoro::hrtf::Normalise::rms), true);
  }
  return replaceHrtf(talvoro::hrtf::HrtfSet::lendBuiltin(g.sample_rate), false);
}

sa_result sa_list_devices(sa_device_info* out, std::uint32_t capacity, std::uint32_t* count) {
  sa_engine& g = g_engine;
  if (g.started.load(std::memory_order_acquire) == 0 || !g.has_context) return SA_ERROR_NOT_INITIALIZED;
  auto devices = g.provider->list();
  if (!devices) return SA_ERROR_DEVICE_FAILED;
  // `count` later receives the number of entries written, limited by the capacity; a null `out`
  // writes none.
  std::uint32_t const n = out == nullptr ? 0 : std::min<std::uint32_t>(capacity, devices->size());
  for (std::uint32_t i = 0; i < n; ++i) {
    std::memset(&out[i], 0, sizeof(sa_device_info));
    out[i].index = i;
    // Names are cut to 255 bytes, and the memset above leaves a zero byte after the copied text.
    std::size_t const len = std::min<std::size_t>((*devices)[i].name.size(), 255);
    std::memcpy(out[i].name, (*devices)[i].name.data(), len);
    out[i].is_default = (*devices)[i].isDefault ? 1 : 0;
  }
  if (count != nullptr) *count = n;
  return SA_OK;
}

// The index refers to the list fetched now, which may differ from one the caller got earlier if
// devices came or went.
sa_result sa_set_device(std::int32_t index) {
  sa_engine& g = g_engine;
  if (g.started.load(std::memory_order_acquire) == 0 || !g.has_context) return SA_ERROR_NOT_INITIALIZED;
  auto devices = g.provider->list();
  if (!devices) return SA_ERROR_DEVICE_FAILED;
  if (index < 0 || static_cast<std::size_t>(index) >= devices->size()) return SA_ERROR_INVALID_ARGS;
  // The old device closes before the new one opens. If that fails, the engine stays started
  // without a device, and another call can choose one.
  closeDevice();
  if (!openDevice((*devices)[static_cast<std::size_t>(index)].name)) return SA_ERROR_DEVICE_FAILED;
  return SA_OK;
}

sa_result sa_get_device_stats(sa_device_stats* out) {
  sa_engine& g = g_engine;
  if (out == nullptr) return SA_ERROR_INVALID_ARGS;
  // Cleared before the state check, so a caller that gets the not-initialized error finds zeros.
  std::memset(out, 0, sizeof(*out));
  if (g.started.load(std::memory_order_acquire) == 0 || !g.device) return SA_ERROR_NOT_INITIALIZED;
  OutputDeviceFacts const facts = g.device->facts();
  out->native_sample_rate = facts.nativeRate;
  out->period_size = facts.periodFrames;
  out->period_count = facts.periodCount;
  out->callbacks = g.callbacks.load(kRelaxed);
  // Reading resets the peak, so each call reports the largest request since the previous call or
  // the device start.
  out->largest_request = g.largest_request.exchange(0, kRelaxed);
  out->frames_mixed = g.sample_clock.load(kRelaxed) - g.clock_at_device_start;
  out->seconds = sa_now_seconds() - g.device_start_time;
  std::size_t const len = std::min<std::size_t>(facts.backend.size(), 15);
  std::memcpy(out->backend, facts.backend.data(), len);
  return SA_OK;
}

std::uint32_t sa_get_sample_rate() {
  return g_engine.started.load(std::memory_order_acquire) != 0 ? g_engine.sample_rate : 0;
}

sa_result sa_set_output_tap(sa_output_tap fn, void* user) {
  sa_engine& g = g_engine;
  if (g.started.load(std::memory_order_acquire) == 0) return SA_ERROR_NOT_INITIALIZED;
  // The tap is off while the user pointer changes, and the function is stored last, so a callback
  // that loads the new function does not pair it with the older pointer.
  g.tap.store(nullptr, std::memory_order_seq_cst);
  g.tap_user.store(user, std::memory_order_seq_cst);
  g.tap.store(fn, std::memory_order_seq_cst);
  return SA_OK;
}

// Counts single samples, not frames, over the whole run; a change of device does not reset it.
std::uint64_t sa_get_clamped_samples() {
  if (g_engine.started.load(std::memory_order_acquire) == 0) return 0;
  return g_engine.clipped.load(kRelaxed);
}

// Accepted in any state, but lasts only for the current run: sa_init rebuilds the engine state and
// sa_shutdown clears the pointer.
sa_result sa_set_error_callback(sa_error_callback fn) {
  g_engine.error_callback.store(fn);
  return SA_OK;
}

sa_result sa_set_master_volume(float v) {
  sa_engine& g = g_engine;
  if (g.started.load(std::memory_order_acquire) == 0) return SA_ERROR_NOT_INITIALIZED;
  // Takes effect with the next callback, which reads the volume once for all its steps.
  g.master_volume.store(std::clamp(v, 0.0f, 1.0f), kRelaxed);
  return SA_OK;
}

sa_result sa_set_listener_position(float x, float y, float z) {
  sa_engine& g = g_engine;
  if (g.started.load(std::memory_order_acquire) == 0) return SA_ERROR_NOT_INITIALIZED;
  g.listener[0].store(x, kRelaxed);
  g.listener[1].store(y, kRelaxed);
  g.listener[2].store(z, kRelaxed);
  return SA_OK;
}

sa_result sa_set_listener_orientation(float ax, float ay, float az, float ux, float uy, float uz) {
  sa_engine& g = g_engine;
  if (g.started.load(std::memory_order_acquire) == 0) return SA_ERROR_NOT_INITIALIZED;
  g.ahead[0].store(ax, kRelaxed);
  g.ahead[1].store(ay, kRelaxed);
  g.ahead[2].store(az, kRelaxed);
  g.up[0].store(ux, kRelaxed);
  g.up[1].store(uy, kRelaxed);
  g.up[2].store(uz, kRelaxed);
  return SA_OK;
}

sa_result sa_set_behind_pitch(float f) {
  sa_engine& g = g_engine;
  if (g.started.load(std::memory_order_acquire) == 0) return SA_ERROR_NOT_INITIALIZED;
  // Kept within 0.5 to 1: a request for 0.3 stores 0.5, and 1.2 stores 1.
  g.behind_pitch.store(std::clamp(f, 0.5f, 1.0f), kRelaxed);
  return SA_OK;
}
