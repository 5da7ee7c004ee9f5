// The spatial engine's process-wide state and the records the device thread
// shares with callers. Fields one thread writes and another reads are
// atomics: relaxed for levels, positions and flags, release/acquire for slot
// states, stream attachment, the finished queue and ring indices.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/spatial/spatial.h"
#include "audio/spatial/output.h"
#include "platform/hrtf/convolver.h"
#include "platform/hrtf/filter_table.h"
#include "platform/hrtf/hrtf.h"

namespace talvoro::reverb {
class Reverb;
}

namespace talvoro::spatial {

using Relaxed = std::memory_order;
inline constexpr auto kRelaxed = std::memory_order_relaxed;

constexpr std::uint32_t kBufferSlots = 2048;
constexpr std::uint32_t kKeyBytes = 128;
constexpr std::uint32_t kMaxPool = 65536;

enum SlotState : std::uint32_t { kFree = 0, kActive = 1, kReserved = 2 };

struct sa_buffer {
  char key[kKeyBytes];
  float* mono;
  float* interleaved;
  std::uint32_t frames;
  std::uint32_t channels;
  std::uint32_t sample_rate;
  std::atomic<std::uint32_t> in_use;
};

struct sa_feedq;
struct sa_net;
struct sa_stream;

// The engine's own direct path: band gains smoothed across a block.
struct DirectState {
  float low = 0, high = 0;        // crossover filter states
  float gains[3] = {0, 0, 0};     // low, mid, high of the previous block
  bool primed = false;
};

struct sa_source {
  std::atomic<std::uint32_t> state;
  std::atomic<std::uint32_t> stop_requested;
  std::atomic<std::uint32_t> paused;
  std::atomic<std::uint32_t> generation;
  std::int32_t buffer_index;
  float cursor;  // device thread
  std::uint32_t loop;
  std::uint64_t start_time;
  std::atomic<sa_stream*> stream;
  std::atomic<float> x, y, z;
  std::atomic<float> pitch, volume;
  std::atomic<float> pitch_end, volume_end, pitch_step, volume_step;
  std::atomic<std::int32_t> pitch_frames, volume_frames;
  float range;
  std::uint32_t stationary;
  std::atomic<std::uint32_t> box;
  std::atomic<float> box_min[3], box_max[3];
  std::atomic<float> dir_axis[3];
  std::atomic<float> dir_weight, dir_power;
  float occlusion_state;  // device thread
  std::atomic<float> occlusion;
  std::uint32_t fade_in_pos, fade_in_len, fade_out, fade_out_pos, fade_out_len;  // device thread after set-up
  std::atomic<std::int64_t> owner;
  // Per-slot effect state, made at start-up; reset at set-up.
  hrtf::Convolver binaural;
  DirectState direct;
  float last_dir[3];
  std::uint32_t hrtf_serial;  // the HRTF the current filters came from
  bool prepared;  // its convolver is made (caller's thread, before the slot is used)
};

// Bounded multi-producer, single-consumer queue of finished handles: the
// device thread and a caller's stop both append; a full queue drops and counts.
struct FinishedQueue {
  struct Cell {
    std::atomic<std::uint64_t> seq;
    sa_handle value;
  };
  Cell* cells = nullptr;
  std::uint32_t mask = 0;
  std::atomic<std::uint64_t> head{0};  // next to append
  std::uint64_t tail = 0;              // next to take (consumer only)
  std::atomic<std::uint64_t> dropped{0};
  bool init(std::uint32_t size);
  void release();
  bool push(sa_handle h);
  bool pop(sa_handle& h);
};

// The ears' responses of the reflection simulator, handed to the device
// thread through three slots: the simulator writes a slot that is neither
// published nor being read, then publishes it; the device thread marks the
// published slot as read, checks it is still the published one, and takes
// its filters over.
struct SceneResponse {
  float* slots = nullptr;  // 3 x (left, right) x capacity
  std::uint32_t capacity = 0;
  std::uint32_t frames[3] = {0, 0, 0};
  std::atomic<std::int32_t> published{-1};
  std::atomic<std::int32_t> reading{-1};
  std::atomic<std::uint32_t> serial{0};
  std::uint32_t taken = 0;  // device thread: the serial whose filters it has
  float* left(std::int32_t slot) { return slots + static_cast<std::size_t>(slot) * 2 * capacity; }
  float* right(std::int32_t slot) { return left(slot) + capacity; }
};

// The parametric reverb: a feedback delay network whose lines each lose
// their band's share per pass, so every band decays in its own time.
struct BandReverb;

struct sa_engine {
  std::atomic<std::uint32_t> started;
  std::uint32_t sample_rate, block_size, pool_size;

  std::shared_ptr<OutputProvider> provider;
  bool has_context;
  std::unique_ptr<OutputDevice> device;
  std::atomic<std::uint32_t> device_ready;

  std::unique_ptr<hrtf::FftPlan> fft;
  std::unique_ptr<hrtf::EarSum> ears;  // the placed sources' ears, summed over each step (device thread)
  std::shared_ptr<hrtf::HrtfSet> hrtf;           // device thread reads its filters through hrtf_table
  std::shared_ptr<hrtf::HrtfSet> hrtf_previous;
  // The current set's filters per direction, kept by the set; null while
  // the set's filters are longer than the sources' convolvers take.
  std::atomic<hrtf::FilterTable const*> hrtf_table;
  std::atomic<std::uint32_t> hrtf_serial;
  std::uint32_t filter_capacity;
  std::atomic<float> hrtf_gain, hrtf_gain_target;
  std::atomic<std::uint32_t> sofa;

  sa_buffer* buffers;
  sa_source* pool;
  std::uint32_t* active;
  std::uint32_t active_count;

  std::atomic<std::uint64_t> sample_clock;
  std::atomic<std::uint64_t> step_seq;  // odd while a mixing step runs

  std::atomic<std::uint32_t> device_epoch;
  std::atomic<float> drift_estimate;
  double device_start_time;
  std::uint64_t clock_at_device_start;
  std::atomic<std::uint32_t> callbacks;
  std::atomic<std::uint32_t> largest_request;

  std::atomic<float> listener[3], ahead[3], up[3];
  std::atomic<float> master_volume, behind_pitch;
  std::atomic<std::uint64_t> clipped;

  float* mix;
  // The source being mixed works here, 4 x block: mono, direct, left,
  // right. One area for all keeps it in the cache from source to source.
  float* source_work;

  // Room stage.
  std::atomic<std::uint32_t> reverb_enabled, scene_reverb;
  std::atomic<std::uint32_t> reverb_reset;  // the device thread clears the reverb's tail
  std::atomic<float> reverb_wet, reverb_times[3];
  std::atomic<float> echo_room, echo_damping, echo_mix;
  std::unique_ptr<reverb::Reverb> echo;
  BandReverb* parametric;
  float* room_work;
  SceneResponse scene_response;
  hrtf::Convolver* scene_convolver;

  FinishedQueue finished;

  std::atomic<sa_error_callback> error_callback;
  std::atomic<sa_output_tap> tap;
  std::atomic<void*> tap_user;

  std::atomic<std::uint64_t> handed_out, freed, alloc_failures, reclaimed;
};

extern sa_engine g_engine;

// Monotonic raw clock in seconds.
double sa_now_seconds();
bool sa_handle_parts(sa_handle h, std::uint32_t& slot, std::uint32_t& generation);
sa_source* sa_source_for(sa_handle h);  // the slot when the handle is current, else null
sa_handle sa_make_handle(std::uint32_t slot, std::uint32_t generation);

// Pool (sources.cpp).
sa_result sa_pool_create();
void sa_pool_destroy();
sa_handle sa_source_alloc();
sa_result sa_source_setup(sa_handle h, std::int32_t buffer, int stationary, int loop, std::uint32_t delay_ms, float x,
                          float y, float z, float pitch, float volume, float range);
void sa_source_attach_and_activate(sa_source& s, sa_stream* stream);
void sa_source_release_slot(sa_source& s);
void sa_source_process(sa_source& s, std::uint32_t index, float* mix, std::uint32_t n);
void sa_finished_push(sa_source& s, std::uint32_t index);
void sa_source_end(sa_source& s, std::uint32_t index);
// Waits until the device thread cannot be inside a step that began before
// this call (no wait when no step runs).
void sa_wait_step_boundary();

// Buffers (buffers.cpp).
void sa_convert_to_mono(float const* samples, std::uint32_t frames, std::uint32_t channels, float* mono);

// Room stage (room.cpp).
sa_result sa_reverb_init();
void sa_reverb_process(float* mix, std::uint32_t n);
void sa_reverb_shutdown();
// The simulator's side of the scene response: a slot to write (never the
// published one nor the one being read), then its publication.
std::int32_t sa_scene_response_slot();
void sa_scene_response_publish(std::int32_t slot, std::uint32_t frames);
// The parametric reverb on its own, for tests: a decay per band, then n mono
// samples in place.
BandReverb* sa_band_reverb_make(std::uint32_t rate);
void sa_band_reverb_free(BandReverb* r);
void sa_band_reverb_clear(BandReverb* r);
void sa_band_reverb_set(BandReverb* r, float const* times);
void sa_band_reverb_process(BandReverb* r, float* mono, std::uint32_t n);
// The dry level the echo is handed for the current mix.
float sa_echo_dry_level();

// Streams and feeds (stream.cpp, feed.cpp).
std::uint32_t sa_stream_read(sa_stream* stream, float* out, std::uint32_t n);
std::uint32_t sa_stream_channels(sa_stream const* stream);
bool sa_stream_is_feed(sa_stream const* stream);
bool sa_stream_drained(sa_stream const* stream);  // ended and nothing left to read
void sa_stream_destroy(sa_stream* stream);

// The mixing step and the device callback (engine.cpp).
void sa_device_callback(float* out, std::uint32_t frames);

// What sa_init opens devices through (hub_output.h).
void sa_set_output_provider(std::shared_ptr<OutputProvider> provider);

}  // namespace talvoro::spatial
