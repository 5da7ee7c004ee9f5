// The spatial engine: a real-time 3-D mixer with plain C-style functions.
// One process-wide engine owns one output device, mixes stored buffers,
// decoded streams and live feeds into stereo, places mono sources around the
// listener with head-related filters, adds the room stage, clips and hands
// every output block to an optional tap. Every function answers a result
// code; start-up, shut-down, device switching and source set-up are
// serialised by the caller on one thread; feeds are pushed from any thread
// or pulled on the device thread.
#pragma once

#include <cstddef>
#include <cstdint>

using sa_result = std::uint32_t;
using sa_handle = std::int64_t;

enum : sa_result {
  SA_OK = 0,
  SA_ERROR_INVALID_ARGS = 1,
  SA_ERROR_NOT_INITIALIZED = 2,
  SA_ERROR_ALREADY_INITIALIZED = 3,
  SA_ERROR_OUT_OF_MEMORY = 4,
  SA_ERROR_DEVICE_FAILED = 5,
  SA_ERROR_PHONON_FAILED = 6,  // the HRTF layer failed
  SA_ERROR_BUFFER_NOT_FOUND = 7,
  SA_ERROR_NO_FREE_SOURCE = 8,
  SA_ERROR_INVALID_SOURCE = 9,
  SA_ERROR_DECODE_FAILED = 10,
};

struct sa_config {
  std::uint32_t sample_rate;    // 0: 44100
  std::uint32_t block_size;     // 0: 256
  std::uint32_t max_sources;    // 0: 2048; the pool is the next power of two, at most 65536
  char const* hrtf_file;        // SOFA path; null or empty: the built-in set
};

struct sa_device_info {
  std::uint32_t index;
  char name[256];
  std::uint32_t is_default;
};

struct sa_device_stats {
  std::uint32_t native_sample_rate;
  std::uint32_t period_size;
  std::uint32_t period_count;
  std::uint32_t callbacks;
  std::uint32_t largest_request;
  std::uint64_t frames_mixed;
  double seconds;
  char backend[16];
};

struct sa_feed_stats {
  std::uint64_t pushed;
  std::uint64_t dropped;
  std::uint64_t skipped;
  std::uint64_t underrun_frames;
  std::uint32_t trims;
  std::uint32_t lead;
  std::uint32_t channels;
  std::uint32_t underruns;
  std::int32_t rate_offset_ppm;
};

using sa_output_tap = void (*)(float const* samples, std::uint32_t frames, std::uint32_t channels, void* user);
using sa_error_callback = void (*)(sa_result code, char const* message);

// ---- Engine, devices, listener
char const* sa_result_string(sa_result code);
sa_result sa_init(sa_config const* config);
sa_result sa_shutdown();
int sa_is_initialized();
sa_result sa_reinit_hrtf(char const* path);
sa_result sa_reinit_hrtf_data(void const* bytes, std::size_t size);
sa_result sa_list_devices(sa_device_info* out, std::uint32_t capacity, std::uint32_t* count);
sa_result sa_set_device(std::int32_t index);
sa_result sa_get_device_stats(sa_device_stats* out);
std::uint32_t sa_get_sample_rate();
sa_result sa_set_output_tap(sa_output_tap fn, void* user);
std::uint64_t sa_get_clamped_samples();
sa_result sa_set_error_callback(sa_error_callback fn);
sa_result sa_set_master_volume(float volume);
sa_result sa_set_listener_position(float x, float y, float z);
sa_result sa_set_listener_orientation(float ax, float ay, float az, float ux, float uy, float uz);
sa_result sa_set_behind_pitch(float factor);

// ---- Buffers and sources
sa_result sa_load_file(char const* key, char const* path);
sa_result sa_load_file_ex(char const* key, char const* path, int mono_mode);
sa_result sa_load_bytes(char const* key, void const* bytes, std::size_t size);
sa_result sa_unload(char const* key);
sa_result sa_unload_all();
sa_result sa_play_3d(char const* key, int loop, std::uint32_t delay_ms, sa_handle* out, float x, float y, float z,
                     float pitch, float volume, float range);
sa_result sa_play_stationary(char const* key, int loop, std::uint32_t delay_ms, sa_handle* out, float pitch,
                             float volume);
sa_result sa_set_position(sa_handle h, float x, float y, float z);
sa_result sa_set_pitch(sa_handle h, float pitch);
sa_result sa_set_volume(sa_handle h, float volume);
sa_result sa_stop(sa_handle h);
sa_result sa_stop_all();
sa_result sa_pause(sa_handle h);
sa_result sa_resume(sa_handle h);
int sa_is_playing(sa_handle h);
int sa_poll_finished(sa_handle* out, int max);
sa_result sa_get_source_stats(std::uint32_t* free_count, std::uint32_t* active, std::uint32_t* reserved,
                              std::uint32_t* stopping, std::uint32_t* fifth, std::uint64_t* handed_out,
                              std::uint64_t* freed, std::uint64_t* failures, std::uint64_t* reclaimed);
sa_result sa_set_source_aabb(sa_handle h, float min_x, float min_y, float min_z, float max_x, float max_y,
                             float max_z);
sa_result sa_clear_source_aabb(sa_handle h);
sa_result sa_set_source_occlusion(sa_handle h, float amount);
sa_result sa_set_source_transmission();

// ---- Live feeds
sa_result sa_play_3d_feed(std::uint32_t high_ms, std::uint32_t target_ms, sa_handle* out, float x, float y, float z,
                          float volume, float range);
sa_result sa_play_stationary_feed(std::uint32_t channels, std::uint32_t high_ms, std::uint32_t target_ms,
                                  sa_handle* out, float volume);
sa_result sa_feed_push(sa_handle h, float const* frames, std::uint32_t n);
sa_result sa_feed_get_stats(sa_handle h, sa_feed_stats* out);

// ---- Pulled feeds: a live feed whose frames its owner hands over on the
// device thread, each time the source is mixed, instead of pushing them from
// a thread of its own. `pull` writes at most `capacity` frames of the
// feed's channels at the engine's rate into `out` (what came since its last
// call) and answers how many; it must neither wait nor allocate. The feed
// then plays them as a pushed feed plays what is pushed (its lead, drift and
// statistics alike). `release`, if set, is called once `user` is no longer
// used: on the caller's thread, when the source is destroyed or could not
// be made, never on the device thread.
using sa_feed_pull = std::uint32_t (*)(float* out, std::uint32_t capacity, void* user);
using sa_feed_release = void (*)(void* user);
sa_result sa_play_3d_pull_feed(sa_feed_pull pull, void* user, sa_feed_release release, std::uint32_t high_ms,
                               std::uint32_t target_ms, sa_handle* out, float x, float y, float z, float volume,
                               float range);
sa_result sa_play_stationary_pull_feed(std::uint32_t channels, sa_feed_pull pull, void* user, sa_feed_release release,
                                       std::uint32_t high_ms, std::uint32_t target_ms, sa_handle* out, float volume);

// ---- Reverb, echo, room surfaces
sa_result sa_set_reverb(float t_low, float t_mid, float t_high);
sa_result sa_disable_reverb();
sa_result sa_set_reverb_wet(float wet);
float sa_get_reverb_wet();
sa_result sa_set_echo(float room_size, float damping, float mix);
sa_result sa_set_reverb_surface(float absorption_low, float absorption_mid, float absorption_high, float scattering);
sa_result sa_set_ceiling_height(float height);
float const* sa_material_preset(int index);  // seven floats, or null

// ---- Decoded streams
sa_result sa_play_3d_stream(char const* path, int loop, sa_handle* out, float x, float y, float z, float pitch,
                            float volume, float range);
sa_result sa_play_stationary_stream(char const* path, int loop, sa_handle* out, float pitch, float volume);
sa_result sa_play_3d_stream_url(char const* address, int loop, sa_handle* out, float x, float y, float z, float pitch,
                                float volume, float range);
sa_result sa_play_stationary_stream_url(char const* address, int loop, sa_handle* out, float pitch, float volume);
