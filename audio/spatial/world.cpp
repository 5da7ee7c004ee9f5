// World objects over the source functions: an open-addressed index of
// object ids, loops started and stopped by the listener's distance, and
// pitch and volume automation handed to the sources' ramps.
#include "audio/spatial/world.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/spatial/engine_state.h"

namespace talvoro::spatial {

namespace {

constexpr int kObjects = 4096;
// Twice the number of objects, so the table is at most half full and a probe always meets an empty
// entry; removeEntry's loop depends on that to end. It must stay a power of two because positions
// are masked with kIndex - 1.
constexpr int kIndex = 8192;
// Applies separately to an object's one-shots and to its named loops.
constexpr int kSounds = 16;

// A named sound as it was asked for, kept apart from the source that plays it. The source comes
// and goes with distance and activation, while this record holds what is needed to start it again.
struct Loop {
  char key[128];
  char name[64];
  // Decides the kind of loop: a non-empty address plays a network stream, otherwise `key` names a
  // stored buffer.
  char address[512];
  float pitch, volume, range;
  // -1 means no source. Zero counts as a handle, so every clearing of a record in use must be
  // followed by setting this to -1.
  sa_handle handle;
  // `wanted` says whether range checks may start the loop. It is dropped when a sound that was not
  // asked to loop is found ended, so that it does not start again.
  bool in_use, looping, wanted;
  float pitch_end, volume_end, pitch_step, volume_step;
  std::int32_t pitch_frames, volume_frames;
  // Pitch and volume at the moment the latest automation began, for a cancel that restores them.
  float saved_pitch, saved_volume;
};

struct Object {
  std::uint64_t id;
  bool in_use, active, is_listener, loops_running;
  float x, y, z;
  sa_handle oneshots[kSounds];
  int oneshot_count;
  Loop loops[kSounds];
  // One past the highest slot used so far, not the number of loops. Stopping a loop leaves a hole
  // below it, so scans must check in_use.
  int loop_count;
  float occlusion;
};

// A negative slot marks an empty entry. The id cannot do so, as 0 is a valid object id.
struct Entry {
  std::uint64_t id;
  std::int32_t slot;
};

// Objects stay in their slot for life, and the slot number links the index, the listener and the
// sources' owner field. The block is large: with 768 bytes per loop record on a usual 64-bit
// target it comes to about 51 MB, which is why it lives on the heap.
struct World {
  Object objects[kObjects];
  Entry index[kIndex];
  std::uint32_t count;
  std::int64_t listener_id;
  std::int32_t listener_slot;
  std::int32_t listener_entry;
  std::uint32_t occlusion_dirty;
};

// Made on first need by world() and null again after shutdown. Nothing here locks it, so calls to
// the world functions must not overlap.
World* g_world = nullptr;
std::uint32_t g_range_check_counter = 0;

// The finalizer of MurmurHash3. Callers keep only the low 13 bits, so the mixing is what spreads
// ids that differ only in high bits. It is a bijection, and 0 maps to 0.
std::uint64_t fmix64(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

void emptyIndex(World& w) {
  for (auto& e : w.index) {
    e.id = 0;
    e.slot = -1;
  }
  w.listener_id = -1;
  w.listener_slot = -1;
  w.listener_entry = -1;
}

// The zeroed memory suits the objects but not the index, where slot 0 would point at the first
// object; hence emptyIndex. If memory runs out the answer is null and the next call tries again.
World* world() {
  if (g_world == nullptr) {
    g_world = static_cast<World*>(std::calloc(1, sizeof(World)));
    if (g_world != nullptr) emptyIndex(*g_world);
  }
  return g_world;
}

// Walks forward from the id's home position and stops at the first empty entry, which is right
// only as long as removeEntry leaves no gaps inside a run. Answers the position in the index, not
// the object's slot.
int findEntry(World const& w, std::uint64_t id) {
  std::uint32_t pos = static_cast<std::uint32_t>(fmix64(id)) & (kIndex - 1);
  for (int i = 0; i < kIndex; ++i) {
    Entry const& e = w.index[pos];
    if (e.slot < 0) return -1;
    if (e.id == id) return static_cast<int>(pos);
    pos = (pos + 1) & (kIndex - 1);
  }
  return -1;
}

// Unlike world(), does not create anything: without a world no id exists. The pointer is good
// until the object is destroyed or the world is reset or freed.
Object* find(std::uint64_t id) {
  World* w = g_world;
  if (w == nullptr) return nullptr;
  int const e = findEntry(*w, id);
  return e < 0 ? nullptr : &w->objects[w->index[e].slot];
}

// Does not look for the id first; the caller must have ruled out a duplicate, or a later removal
// would uncover the second entry.
bool insertEntry(World& w, std::uint64_t id, std::int32_t slot) {
  std::uint32_t pos = static_cast<std::uint32_t>(fmix64(id)) & (kIndex - 1);
  for (int i = 0; i < kIndex; ++i) {
    if (w.index[pos].slot < 0) {
      w.index[pos] = {id, slot};
      return true;
    }
    pos = (pos + 1) & (kIndex - 1);
  }
  return false;
}

// Clears an entry and moves later entries of its run back into the hole.
void removeEntry(World& w, int hole) {
  // Leaving a plain hole would cut the run in two and hide the entries behind it from findEntry.
  w.index[hole].slot = -1;
  auto h = static_cast<std::uint32_t>(hole);
  std::uint32_t pos = (h + 1) & (kIndex - 1);
  while (w.index[pos].slot >= 0) {
    std::uint32_t const home = static_cast<std::uint32_t>(fmix64(w.index[pos].id)) & (kIndex - 1);
    // Distance from home to pos and to the hole, walking forward.
    std::uint32_t const toPos = (pos - home) & (kIndex - 1);
    std::uint32_t const toHole = (h - home) & (kIndex - 1);
    // An entry may move only if the hole lies between its home and its place. With the hole at 11
    // and an entry at 12: home 10 gives 1 <= 2 and it moves; home 12 gives 8191 <= 0, which is
    // false, so it stays, because a search for it starts past the hole. The masks make this work
    // across the table's end.
    if (toHole <= toPos) {
      w.index[h] = w.index[pos];
      w.index[pos].slot = -1;
      h = pos;
    }
    pos = (pos + 1) & (kIndex - 1);
  }
}

bool sourceAlive(sa_handle h) {
  return h >= 0 && sa_is_playing(h) != 0;
}

// Drops the sources but keeps the records and their `wanted` flags, so startLoops can bring the
// same loops back.
void stopLoopSources(Object& o) {
  for (int i = 0; i < o.loop_count; ++i) {
    Loop& l = o.loops[i];
    if (l.handle >= 0) sa_stop(l.handle);
    l.handle = -1;
  }
}

// One-shots are forgotten for good, whereas loops only lose their sources and can be started again
// by activation or a range check.
void stopSounds(Object& o) {
  for (int i = 0; i < o.oneshot_count; ++i) sa_stop(o.oneshots[i]);
  o.oneshot_count = 0;
  stopLoopSources(o);
  o.loops_running = false;
}

Object const* listenerObject() {
  World* w = g_world;
  if (w == nullptr || w->listener_slot < 0) return nullptr;
  return &w->objects[w->listener_slot];
}

// One radius for the whole object, taken from its widest loop, so a loop with a short range is
// started along with the others. Streams count a quarter more: a range of 40 makes 50. Without any
// positive range it is 25.
float activationRange(Object const& o) {
  float best = 0;
  for (int i = 0; i < o.loop_count; ++i) {
    Loop const& l = o.loops[i];
    if (!l.in_use) continue;
    best = std::max(best, l.address[0] != '\0' ? l.range * 1.25f : l.range);
  }
  return best > 0 ? best : 25.0f;
}

// The owner is the object's slot number. Occlusion is set only on placed sources and only above
// 0.001; at or below that the source is left as its set-up made it.
void applyOwnerAndOcclusion(Object const& o, sa_handle h, std::int64_t owner, bool placed) {
  if (sa_source* s = sa_source_for(h)) {
    s->owner.store(owner, kRelaxed);
    if (placed && o.occlusion > 0.001f) sa_set_source_occlusion(h, o.occlusion);
  }
}

// Starts one loop at the object's present position, or without a position for the listener. On
// failure the handle stays -1, which missingLoop later takes as a reason to try again.
sa_result playLoop(Object& o, Loop& l, std::int64_t slotIndex) {
  bool const stationary = o.is_listener;
  sa_handle h = -1;
  sa_result r = SA_OK;
  if (l.address[0] != '\0') {
    r = stationary ? sa_play_stationary_stream_url(l.address, 1, &h, l.pitch, l.volume)
                   : sa_play_3d_stream_url(l.address, 1, &h, o.x, o.y, o.z, l.pitch, l.volume, l.range);
  } else {
    r = stationary ? sa_play_stationary(l.key, 1, 0, &h, l.pitch, l.volume)
                   : sa_play_3d(l.key, 1, 0, &h, o.x, o.y, o.z, l.pitch, l.volume, l.range);
  }
  if (r != SA_OK) return r;
  l.handle = h;
  applyOwnerAndOcclusion(o, h, slotIndex, !stationary);
  // Hands the recorded automation to the new source, so a loop automated while it was silent still
  // gets its ramp. Without one, the end values are the current ones. The frame counts are stored
  // last.
  if (sa_source* s = sa_source_for(h)) {
    s->pitch_end.store(l.pitch_frames > 0 ? l.pitch_end : l.pitch, kRelaxed);
    s->volume_end.store(l.volume_frames > 0 ? l.volume_end : l.volume, kRelaxed);
    s->pitch_step.store(l.pitch_step, kRelaxed);
    s->volume_step.store(l.volume_step, kRelaxed);
    s->pitch_frames.store(l.pitch_frames, kRelaxed);
    s->volume_frames.store(l.volume_frames, kRelaxed);
  }
  return SA_OK;
}

// Skips loops that already have a source, so it can be called again just to fill gaps.
// loops_running is set even if a play failed; the object then counts as in range and missingLoop
// tells what is left to start.
void startLoops(Object& o) {
  auto const slot = static_cast<std::int64_t>(&o - g_world->objects);
  for (int i = 0; i < o.loop_count; ++i) {
    Loop& l = o.loops[i];
    if (l.in_use && l.wanted && l.handle < 0) playLoop(o, l, slot);
  }
  o.loops_running = true;
}

// A wanted loop without a source: its play was out of range or failed, and
// the next range check tries again.
bool missingLoop(Object const& o) {
  for (int i = 0; i < o.loop_count; ++i) {
    Loop const& l = o.loops[i];
    if (l.in_use && l.wanted && l.handle < 0) return true;
  }
  return false;
}

// Starts or stops an object's loops by its distance to the listener. The listener's own loops do
// not depend on distance, and without a listener everything stays as it is.
void rangeCheck(Object& o) {
  if (!o.in_use || !o.active || o.is_listener) return;
  Object const* lis = listenerObject();
  if (lis == nullptr) return;
  float const dx = o.x - lis->x;
  float const dy = o.y - lis->y;
  float const dz = o.z - lis->z;
  float const d2 = dx * dx + dy * dy + dz * dz;
  float const r = activationRange(o);
  // Squared values are compared, which saves the root, and the edge itself counts as inside. With
  // a radius of 25 the limit is 625: a squared distance of 600 starts the loops, 676 stops them.
  if (d2 <= r * r && (!o.loops_running || missingLoop(o))) {
    startLoops(o);
  } else if (d2 > r * r && o.loops_running) {
    stopLoopSources(o);
    o.loops_running = false;
  }
}

void rangeCheckAll() {
  for (auto& o : g_world->objects) rangeCheck(o);
}

// Cleared records still hold a slot below loop_count, and their empty name could match an empty
// argument; in_use keeps them out.
Loop* findLoop(Object& o, char const* name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < o.loop_count; ++i) {
    if (o.loops[i].in_use && std::strncmp(o.loops[i].name, name, sizeof(o.loops[i].name)) == 0) return &o.loops[i];
  }
  return nullptr;
}

bool engineStarted() {
  return g_engine.started.load(std::memory_order_acquire) != 0;
}

// Named loop set-up shared by buffer and stream loops.
sa_result playNamed(Object& o, char const* name, char const* key, char const* address, int loop, float pitch,
                    float volume, float range) {
  // Playing under a name already taken replaces that sound: its source is stopped and the record
  // reused, which also drops its automation.
  Loop* l = findLoop(o, name);
  if (l != nullptr) {
    if (l->handle >= 0) sa_stop(l->handle);
  } else {
    for (int i = 0; i < kSounds; ++i) {
      if (!o.loops[i].in_use) {
        l = &o.loops[i];
        // Raised so that the scans over loop_count reach the new slot; filling a hole lower down
        // leaves it unchanged.
        o.loop_count = std::max(o.loop_count, i + 1);
        break;
      }
    }
    if (l == nullptr) return SA_ERROR_NO_FREE_SOURCE;
  }
  // The cleared record supplies the terminators, since each copy leaves the last byte alone.
  // Longer text is cut, for the name after 63 characters.
  std::memset(l, 0, sizeof(*l));
  std::strncpy(l->key, key != nullptr ? key : "", sizeof(l->key) - 1);
  std::strncpy(l->name, name, sizeof(l->name) - 1);
  std::strncpy(l->address, address != nullptr ? address : "", sizeof(l->address) - 1);
  l->pitch = pitch;
  l->volume = volume;
  l->range = range;
  l->handle = -1;
  l->in_use = true;
  l->looping = loop != 0;
  l->wanted = true;
  // Only recorded for now; activating the object starts it.
  if (!o.active) return SA_OK;
  auto const slot = static_cast<std::int64_t>(&o - g_world->objects);
  if (o.is_listener) {
    playLoop(o, *l, slot);
  } else {
    Object const* lis = listenerObject();
    if (lis == nullptr) return SA_OK;
    float const dx = o.x - lis->x;
    float const dy = o.y - lis->y;
    float const dz = o.z - lis->z;
    // Tests the loop's own range, without the quarter added for streams. A stream with range 40 at
    // distance 45 is not started here, but the next range check compares with 50, finds it missing
    // and starts it. The play's result is not passed on, since a failed start is retried the same
    // way.
    if (range * range >= dx * dx + dy * dy + dz * dz) playLoop(o, *l, slot);
  }
  o.loops_running = true;
  return SA_OK;
}

}  // namespace

// Sources are stopped while their handles can still be read from the objects; the pointer is then
// cleared so that a later call builds a new world.
void sa_world_shutdown_impl() {
  if (g_world == nullptr) return;
  for (auto& o : g_world->objects)
    if (o.in_use) stopSounds(o);
  std::free(g_world);
  g_world = nullptr;
}

}  // namespace talvoro::spatial

using namespace talvoro::spatial;

void sa_world_shutdown() {
  sa_world_shutdown_impl();
}

sa_result sa_world_create_object(std::uint64_t id, float x, float y, float z) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  World* w = world();
  if (w == nullptr) return SA_ERROR_OUT_OF_MEMORY;
  // Ids are unique, which insertEntry relies on.
  if (findEntry(*w, id) >= 0) return SA_ERROR_INVALID_ARGS;
  for (int i = 0; i < kObjects; ++i) {
    Object& o = w->objects[i];
    if (o.in_use) continue;
    std::memset(&o, 0, sizeof(o));
    o.id = id;
    o.in_use = true;
    o.x = x;
    o.y = y;
    o.z = z;
    // The clearing above left 0, which would pass for a source that is already playing.
    for (auto& l : o.loops) l.handle = -1;
    // The result needs no check, as there are twice as many index entries as objects.
    insertEntry(*w, id, i);
    ++w->count;
    return SA_OK;
  }
  return SA_ERROR_NO_FREE_SOURCE;
}

// Declares `o` in the calling function and may return from it, so it belongs at function level,
// before anything that would need undoing. It creates the world if there is none; an unknown id
// then gives SA_ERROR_INVALID_ARGS.
#define SA_WORLD_OBJECT(o, id)                        \
  if (world() == nullptr) return SA_ERROR_NOT_INITIALIZED; \
  Object* o = find(id);                               \
  if (o == nullptr) return SA_ERROR_INVALID_ARGS

sa_result sa_world_destroy_object(std::uint64_t id) {
  SA_WORLD_OBJECT(o, id);
  World& w = *g_world;
  // Must precede the clearing below, which wipes the handles needed to stop the sources.
  stopSounds(*o);
  int const entry = findEntry(w, id);
  // Without this the listener slot would point at a cleared object, and later at whichever object
  // takes the slot.
  if (o->is_listener) {
    w.listener_id = -1;
    w.listener_slot = -1;
    w.listener_entry = -1;
  }
  std::memset(o, 0, sizeof(*o));
  removeEntry(w, entry);
  --w.count;
  return SA_OK;
}

sa_result sa_world_activate_object(std::uint64_t id) {
  SA_WORLD_OBJECT(o, id);
  o->active = true;
  // The listener's loops start at once, while those of other objects wait until they are in range.
  if (o->is_listener) {
    sa_set_listener_position(o->x, o->y, o->z);
    startLoops(*o);
  } else {
    rangeCheck(*o);
  }
  return SA_OK;
}

// Loop records survive, so activating the object again restarts its loops; its one-shots do not
// come back.
sa_result sa_world_deactivate_object(std::uint64_t id) {
  SA_WORLD_OBJECT(o, id);
  stopSounds(*o);
  o->active = false;
  o->loops_running = false;
  return SA_OK;
}

sa_result sa_world_set_position(std::uint64_t id, float x, float y, float z) {
  SA_WORLD_OBJECT(o, id);
  o->x = x;
  o->y = y;
  o->z = z;
  g_world->occlusion_dirty = 1;
  if (o->is_listener) {
    sa_set_listener_position(x, y, z);
    // A full pass covers all 4096 slots, so it is made on every tenth listener move. Other objects
    // are checked each time they move themselves.
    if (++g_range_check_counter % 10 == 0) rangeCheckAll();
    return SA_OK;
  }
  // Moves live one-shots along and packs the list in place; `kept` never runs ahead of i, so no
  // handle is overwritten before it has been read.
  if (o->loops_running) {
    int kept = 0;
    for (int i = 0; i < o->oneshot_count; ++i) {
      if (sourceAlive(o->oneshots[i])) {
        sa_set_position(o->oneshots[i], x, y, z);
        o->oneshots[kept++] = o->oneshots[i];
      }
    }
    o->oneshot_count = kept;
    for (int i = 0; i < o->loop_count; ++i) {
      Loop& l = o->loops[i];
      if (l.handle < 0) continue;
      if (sourceAlive(l.handle)) {
        sa_set_position(l.handle, x, y, z);
      } else {
        // Forgetting the dead source lets the range check below start a looping sound again. One
        // that was not asked to loop is marked unwanted first, so it stays ended.
        l.handle = -1;
        if (!l.looping) l.wanted = false;
      }
    }
  }
  rangeCheck(*o);
  return SA_OK;
}

// Coordinates are packed in threes: the object at index 2 reads floats 6, 7 and 8. Unknown ids are
// passed over, because the single results are not looked at.
sa_result sa_world_set_positions_batch(std::uint64_t const* ids, float const* xyz, std::uint32_t n) {
  if (ids == nullptr || xyz == nullptr) return n == 0 ? SA_OK : SA_ERROR_INVALID_ARGS;
  for (std::uint32_t i = 0; i < n; ++i) sa_world_set_position(ids[i], xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
  return SA_OK;
}

sa_result sa_world_set_listener(std::uint64_t id) {
  SA_WORLD_OBJECT(o, id);
  World& w = *g_world;
  // There is one listener at a time; the former one becomes an ordinary object that range checks
  // apply to again.
  if (w.listener_slot >= 0) w.objects[w.listener_slot].is_listener = false;
  o->is_listener = true;
  w.listener_id = static_cast<std::int64_t>(id);
  w.listener_slot = static_cast<std::int32_t>(o - w.objects);
  w.listener_entry = findEntry(w, id);
  sa_set_listener_position(o->x, o->y, o->z);
  // Every distance has changed, so all objects are checked now and not at the next tenth move.
  rangeCheckAll();
  return SA_OK;
}

// With a name the sound becomes a managed loop that range checks start and stop, and delay_ms is
// not used. Without one it plays straight away as a one-shot.
sa_result sa_world_play(std::uint64_t id, char const* key, int loop, char const* name, std::uint32_t delay_ms,
                        float pitch, float volume, float range) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  SA_WORLD_OBJECT(o, id);
  if (key == nullptr) return SA_ERROR_INVALID_ARGS;
  if (name != nullptr) return playNamed(*o, name, key, nullptr, loop, pitch, volume, range);
  sa_handle h = -1;
  sa_result const r = o->is_listener ? sa_play_stationary(key, loop, delay_ms, &h, pitch, volume)
                                     : sa_play_3d(key, loop, delay_ms, &h, o->x, o->y, o->z, pitch, volume, range);
  // The handle decides, not the code: if no source was handed out, the play function's own result
  // is passed back as it is.
  if (h < 0) return r;
  applyOwnerAndOcclusion(*o, h, o - g_world->objects, !o->is_listener);
  // When sixteen are already listed, the sound still plays but the object keeps no handle to it,
  // so it is neither moved nor stopped with the object.
  if (o->oneshot_count < kSounds) o->oneshots[o->oneshot_count++] = h;
  return SA_OK;
}

// Follows the same two paths as sa_world_play, with the address stored in place of the key.
sa_result sa_world_play_stream_url(std::uint64_t id, char const* address, int loop, char const* name, float pitch,
                                   float volume, float range) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  SA_WORLD_OBJECT(o, id);
  if (address == nullptr) return SA_ERROR_INVALID_ARGS;
  if (name != nullptr) return playNamed(*o, name, nullptr, address, loop, pitch, volume, range);
  sa_handle h = -1;
  sa_result const r = o->is_listener ? sa_play_stationary_stream_url(address, loop, &h, pitch, volume)
                                     : sa_play_3d_stream_url(address, loop, &h, o->x, o->y, o->z, pitch, volume, range);
  if (h < 0) return r;
  applyOwnerAndOcclusion(*o, h, o - g_world->objects, !o->is_listener);
  if (o->oneshot_count < kSounds) o->oneshots[o->oneshot_count++] = h;
  return SA_OK;
}

sa_result sa_world_stop_sound(std::uint64_t id, char const* name) {
  SA_WORLD_OBJECT(o, id);
  Loop* l = findLoop(*o, name);
  if (l == nullptr) return SA_ERROR_INVALID_ARGS;
  if (l->handle >= 0) sa_stop(l->handle);
  // Clears in_use and so frees the record for another name; loop_count stays, as later slots may
  // be in use.
  std::memset(l, 0, sizeof(*l));
  l->handle = -1;
  return SA_OK;
}

sa_result sa_world_stop_loop(std::uint64_t id, char const* name) {
  return sa_world_stop_sound(id, name);
}

// Recorded even when the loop is silent, so that its next start uses the new value; a source that
// exists is changed as well.
sa_result sa_world_set_loop_pitch(std::uint64_t id, char const* name, float p) {
  SA_WORLD_OBJECT(o, id);
  Loop* l = findLoop(*o, name);
  if (l == nullptr) return SA_ERROR_INVALID_ARGS;
  l->pitch = p;
  if (l->handle >= 0) sa_set_pitch(l->handle, p);
  return SA_OK;
}

sa_result sa_world_set_loop_volume(std::uint64_t id, char const* name, float v) {
  SA_WORLD_OBJECT(o, id);
  Loop* l = findLoop(*o, name);
  if (l == nullptr) return SA_ERROR_INVALID_ARGS;
  l->volume = v;
  if (l->handle >= 0) sa_set_volume(l->handle, v);
  return SA_OK;
}

// Starts a linear ramp of pitch, volume or both over a number of frames, in the record and in the
// source if there is one. Fewer than one frame jumps straight to the target.
sa_result sa_world_automate_loop(std::uint64_t id, char const* name, std::int32_t frames, int do_pitch, int do_volume,
                                 float pitch, float volume) {
  SA_WORLD_OBJECT(o, id);
  Loop* l = findLoop(*o, name);
  if (l == nullptr) return SA_ERROR_INVALID_ARGS;
  sa_source* s = l->handle >= 0 ? sa_source_for(l->handle) : nullptr;
  // A free slot's values no longer belong to this loop, so the record's own are used.
  if (s != nullptr && s->state.load(std::memory_order_acquire) == kFree) s = nullptr;
  if (s != nullptr) {
    // The device thread moves the source's values while it ramps, so they are read back first and
    // the new ramp begins where the sound is now. Both pitch and volume are copied, even if just
    // one is to be automated.
    l->pitch = s->pitch.load(kRelaxed);
    l->volume = s->volume.load(kRelaxed);
    l->pitch_end = s->pitch_end.load(kRelaxed);
    l->volume_end = s->volume_end.load(kRelaxed);
    l->pitch_step = s->pitch_step.load(kRelaxed);
    l->volume_step = s->volume_step.load(kRelaxed);
    l->pitch_frames = s->pitch_frames.load(kRelaxed);
    l->volume_frames = s->volume_frames.load(kRelaxed);
  }
  // Taken before the ramp changes anything. Automating again in mid-ramp therefore makes the
  // half-way value the one a cancel restores.
  l->saved_pitch = l->pitch;
  l->saved_volume = l->volume;
  auto ramp = [frames](float& value, float& end, float& step, std::int32_t& count, float target) {
    end = target;
    if (frames < 1) {
      value = target;
      step = 0;
      count = 0;
    } else {
      // From 1.0 to 2.0 over 1000 frames gives 0.001 per frame; a lower target gives a negative
      // step.
      step = (target - value) / static_cast<float>(frames);
      count = frames;
    }
  };
  if (do_pitch != 0) ramp(l->pitch, l->pitch_end, l->pitch_step, l->pitch_frames, pitch);
  if (do_volume != 0) ramp(l->volume, l->volume_end, l->volume_step, l->volume_frames, volume);
  if (s != nullptr) {
    // The count goes last: the device thread ramps only once it is set.
    if (do_pitch != 0) {
      // The old count is taken away before the other fields change, the counterpart of setting the
      // new one last.
      s->pitch_frames.store(0, kRelaxed);
      s->pitch.store(l->pitch, kRelaxed);
      s->pitch_end.store(l->pitch_end, kRelaxed);
      s->pitch_step.store(l->pitch_step, kRelaxed);
      s->pitch_frames.store(l->pitch_frames, kRelaxed);
    }
    if (do_volume != 0) {
      s->volume_frames.store(0, kRelaxed);
      s->volume.store(l->volume, kRelaxed);
      s->volume_end.store(l->volume_end, kRelaxed);
      s->volume_step.store(l->volume_step, kRelaxed);
      s->volume_frames.store(l->volume_frames, kRelaxed);
    }
  }
  return SA_OK;
}

// Ends both ramps at once. With `restore` the loop returns to the values saved when the latest
// automation began; otherwise it holds the value the ramp has reached, or the recorded one if it
// has no source.
sa_result sa_world_cancel_automation(std::uint64_t id, char const* name, int restore) {
  SA_WORLD_OBJECT(o, id);
  Loop* l = findLoop(*o, name);
  if (l == nullptr) return SA_ERROR_INVALID_ARGS;
  sa_source* s = l->handle >= 0 ? sa_source_for(l->handle) : nullptr;
  if (s != nullptr && s->state.load(std::memory_order_acquire) == kFree) s = nullptr;
  if (restore != 0) {
    l->pitch = l->saved_pitch;
    l->volume = l->saved_volume;
  } else if (s != nullptr) {
    l->pitch = s->pitch.load(kRelaxed);
    l->volume = s->volume.load(kRelaxed);
  }
  l->pitch_end = l->pitch;
  l->volume_end = l->volume;
  // Cleared in the record as well, or the loop's next start would hand the old ramp to its new
  // source.
  l->pitch_step = l->volume_step = 0;
  l->pitch_frames = l->volume_frames = 0;
  if (s != nullptr) {
    s->pitch_frames.store(0, kRelaxed);
    s->volume_frames.store(0, kRelaxed);
    s->pitch_step.store(0, kRelaxed);
    s->volume_step.store(0, kRelaxed);
    s->pitch.store(l->pitch, kRelaxed);
    s->volume.store(l->volume, kRelaxed);
    s->pitch_end.store(l->pitch, kRelaxed);
    s->volume_end.store(l->volume, kRelaxed);
  }
  return SA_OK;
}

sa_result sa_world_stop_all_sounds(std::uint64_t id) {
  SA_WORLD_OBJECT(o, id);
  stopSounds(*o);
  return SA_OK;
}

sa_result sa_world_set_occlusion_batch(std::uint64_t const* ids, float const* amounts, std::uint32_t n) {
  if (world() == nullptr) return SA_ERROR_NOT_INITIALIZED;
  if (ids == nullptr || amounts == nullptr) return n == 0 ? SA_OK : SA_ERROR_INVALID_ARGS;
  for (std::uint32_t i = 0; i < n; ++i) {
    Object* o = find(ids[i]);
    if (o == nullptr) continue;
    // Kept on the object so that sources started later receive it too. Here, unlike at a start, a
    // value of 0 is also handed to the sources, which lifts an earlier occlusion.
    o->occlusion = std::clamp(amounts[i], 0.0f, 1.0f);
    if (!o->loops_running) continue;
    for (int k = 0; k < o->oneshot_count; ++k) sa_set_source_occlusion(o->oneshots[k], o->occlusion);
    for (int k = 0; k < o->loop_count; ++k)
      if (o->loops[k].handle >= 0) sa_set_source_occlusion(o->loops[k].handle, o->occlusion);
  }
  return SA_OK;
}

int sa_world_object_exists(std::uint64_t id) {
  return find(id) != nullptr ? 1 : 0;
}

std::uint32_t sa_world_get_object_count() {
  return g_world != nullptr ? g_world->count : 0;
}

// Fills in slot order and stops at `max`; xyz must hold three floats per id. Listed are active
// objects other than the listener with loops running or one-shots on record, and those one-shots
// may have ended since the object last moved.
std::uint32_t sa_world_get_positions(std::uint64_t* ids, float* xyz, std::uint32_t max) {
  if (g_world == nullptr || ids == nullptr || xyz == nullptr) return 0;
  std::uint32_t n = 0;
  for (auto const& o : g_world->objects) {
    if (n >= max) break;
    if (!o.in_use || !o.active || o.is_listener || !(o.loops_running || o.oneshot_count > 0)) continue;
    ids[n] = o.id;
    xyz[3 * n] = o.x;
    xyz[3 * n + 1] = o.y;
    xyz[3 * n + 2] = o.z;
    ++n;
  }
  return n;
}

// Reading the flag clears it, so one change is reported once however many moves led to it. It
// suits a single poller.
int sa_world_check_occlusion_dirty() {
  if (g_world == nullptr || g_world->occlusion_dirty == 0) return 0;
  g_world->occlusion_dirty = 0;
  return 1;
}

// Answers 0 and leaves the outputs untouched when there is no listener. Any of the pointers may be
// null.
int sa_world_get_listener_pos(float* x, float* y, float* z) {
  Object const* lis = listenerObject();
  if (lis == nullptr) return 0;
  if (x != nullptr) *x = lis->x;
  if (y != nullptr) *y = lis->y;
  if (z != nullptr) *z = lis->z;
  return 1;
}

// Empties the world but keeps its memory, creating it if needed. Sources are stopped only while
// the engine runs; the records are cleared either way. emptyIndex also forgets the listener, so
// range checks do nothing until a new one is set.
sa_result sa_world_reset() {
  World* w = world();
  if (w == nullptr) return SA_ERROR_NOT_INITIALIZED;
  for (auto& o : w->objects) {
    if (o.in_use && engineStarted()) stopSounds(o);
    std::memset(&o, 0, sizeof(o));
  }
  emptyIndex(*w);
  w->count = 0;
  w->occlusion_dirty = 0;
  g_range_check_counter = 0;
  return SA_OK;
}
