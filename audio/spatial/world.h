// World objects: sound-emitting objects with ids and positions, one of them
// the listener, each with one-shot sounds and up to 16 named loops that run
// while the listener is within range. Caller's thread only.
#pragma once

#include <cstdint>

#include "audio/spatial/spatial.h"

// Objects are addressed by this caller-supplied id in the calls below; the position is given with
// the creation, so an object has one from the start.
sa_result sa_world_create_object(std::uint64_t id, float x, float y, float z);
sa_result sa_world_destroy_object(std::uint64_t id);
sa_result sa_world_activate_object(std::uint64_t id);
sa_result sa_world_deactivate_object(std::uint64_t id);
sa_result sa_world_set_position(std::uint64_t id, float x, float y, float z);
// The same change as sa_world_set_position for several objects in one call: the coordinates come
// as one flat float array beside the ids.
sa_result sa_world_set_positions_batch(std::uint64_t const* ids, float const* xyz, std::uint32_t n);
sa_result sa_world_set_listener(std::uint64_t id);
// The name matters for what follows: stopping a loop, setting its pitch or volume and automating
// it all address the sound by object id and name, not by key.
sa_result sa_world_play(std::uint64_t id, char const* key, int loop, char const* name, std::uint32_t delay_ms,
                        float pitch, float volume, float range);
sa_result sa_world_play_stream_url(std::uint64_t id, char const* address, int loop, char const* name, float pitch,
                                   float volume, float range);
sa_result sa_world_stop_sound(std::uint64_t id, char const* name);
sa_result sa_world_stop_loop(std::uint64_t id, char const* name);
sa_result sa_world_set_loop_pitch(std::uint64_t id, char const* name, float pitch);
sa_result sa_world_set_loop_volume(std::uint64_t id, char const* name, float volume);
// do_pitch and do_volume are separate from the two targets, so one can be automated without the
// other.
sa_result sa_world_automate_loop(std::uint64_t id, char const* name, std::int32_t frames, int do_pitch, int do_volume,
                                 float pitch, float volume);
sa_result sa_world_cancel_automation(std::uint64_t id, char const* name, int restore);
sa_result sa_world_stop_all_sounds(std::uint64_t id);
sa_result sa_world_set_occlusion_batch(std::uint64_t const* ids, float const* amounts, std::uint32_t n);
int sa_world_object_exists(std::uint64_t id);
std::uint32_t sa_world_get_object_count();
// Fills arrays owned by the caller; max states their room in objects, while xyz holds coordinates.
std::uint32_t sa_world_get_positions(std::uint64_t* ids, float* xyz, std::uint32_t max);
int sa_world_check_occlusion_dirty();
int sa_world_get_listener_pos(float* x, float* y, float* z);
sa_result sa_world_reset();
