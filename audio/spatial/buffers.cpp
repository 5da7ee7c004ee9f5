// Stored sound buffers: decoding into a slot, mono copies, unloading.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "audio/spatial/decoder.h"
#include "audio/spatial/engine_state.h"

namespace talvoro::spatial {

// Averages the channels, then raises the result so that its peak equals the loudest sample of any
// channel. A stereo sound whose peak frame is 0.8 and 0 averages to 0.4 and is scaled by 2, back
// to 0.8. mono must have room for `frames` floats.
void sa_convert_to_mono(float const* samples, std::uint32_t frames, std::uint32_t channels, float* mono) {
  if (channels <= 1) {
    std::memcpy(mono, samples, sizeof(float) * frames);
    return;
  }
  float peakMono = 0;
  float peakAll = 0;
  float const inv = 1.0f / static_cast<float>(channels);
  for (std::uint32_t f = 0; f < frames; ++f) {
    float sum = 0;
    for (std::uint32_t c = 0; c < channels; ++c) {
      float const v = samples[static_cast<std::size_t>(f) * channels + c];
      sum += v;
      peakAll = std::max(peakAll, std::abs(v));
    }
    mono[f] = sum * inv;
    peakMono = std::max(peakMono, std::abs(mono[f]));
  }
  // Channels that cancel out, such as a left that is the negative of the right, average to almost
  // nothing; the threshold keeps that residue from being blown up. The scale is always above 1, so
  // this step never makes a sound quieter.
  if (peakMono > 0.0001f && peakAll > 0.0001f && peakAll > peakMono) {
    float const scale = peakAll / peakMono;
    for (std::uint32_t f = 0; f < frames; ++f) mono[f] *= scale;
  }
}

namespace {

bool started() {
  return g_engine.started.load(std::memory_order_acquire) != 0;
}

// Reading in_use with acquire pairs with the release in store: a slot seen in use has its key
// fully written.
std::int32_t findBuffer(char const* key) {
  for (std::uint32_t i = 0; i < kBufferSlots; ++i) {
    if (g_engine.buffers[i].in_use.load(std::memory_order_acquire) != 0 &&
        std::strncmp(g_engine.buffers[i].key, key, kKeyBytes) == 0)
      return static_cast<std::int32_t>(i);
  }
  return -1;
}

// The null pointers matter beyond the delete: store takes a slot only when mono is null.
void freeSamples(sa_buffer& b) {
  delete[] b.mono;
  delete[] b.interleaved;
  b.mono = nullptr;
  b.interleaved = nullptr;
}

// Waits until no mixing step can still read samples that were visible
// before: two further callbacks, or no running device; at least 10 ms and
// at most 500 ms.
void waitForDeviceToLetGo() {
  sa_engine& g = g_engine;
  std::uint32_t const before = g.callbacks.load(kRelaxed);
  for (int ms = 0; ms < 500; ++ms) {
    if (ms >= 10) {
      bool const running = g.device_ready.load(kRelaxed) != 0 && g.device != nullptr;
      // The unsigned difference stays right when the counter wraps: from 4294967295 to 1 is 2
      // callbacks.
      if (!running || g.callbacks.load(kRelaxed) - before >= 2) break;
    }
    timespec ts{0, 1000000};
    nanosleep(&ts, nullptr);
  }
  sa_wait_step_boundary();
}

// Decodes the whole sound before it looks for a slot, so data that doesn't decode leaves the table
// untouched.
sa_result store(char const* key, std::unique_ptr<Decoder> decoder, int monoMode) {
  sa_engine& g = g_engine;
  if (!decoder) return SA_ERROR_DECODE_FAILED;
  std::uint32_t const channels = decoder->channels();
  std::vector<float> all;
  std::vector<float> chunk(static_cast<std::size_t>(4096) * channels);
  for (;;) {
    std::uint32_t const got = decoder->read(chunk.data(), 4096);
    if (got == 0) break;
    all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<long>(got) * channels);
  }
  // read returns 0 at the end and after damage alike; only failed tells them apart, and a damaged
  // sound is refused whole.
  if (decoder->failed()) return SA_ERROR_DECODE_FAILED;
  auto const frames = static_cast<std::uint32_t>(std::min<std::size_t>(all.size() / channels, UINT32_MAX));
  if (frames == 0) return SA_ERROR_DECODE_FAILED;

  std::int32_t slot = -1;
  for (std::uint32_t i = 0; i < kBufferSlots; ++i) {
    // in_use alone isn't enough: sa_unload clears it first and frees the samples later, and in
    // between a mixing step may still read them.
    if (g.buffers[i].in_use.load(std::memory_order_acquire) == 0 && g.buffers[i].mono == nullptr) {
      slot = static_cast<std::int32_t>(i);
      break;
    }
  }
  if (slot < 0) return SA_ERROR_OUT_OF_MEMORY;
  sa_buffer& b = g.buffers[slot];
  // Mode 0 is stored like the default: a mono copy (every buffer source plays
  // from it) and the interleaved frames of multi-channel sounds.
  bool const keepInterleaved = monoMode != 1 && channels >= 2;
  b.mono = new (std::nothrow) float[frames];
  if (b.mono == nullptr) return SA_ERROR_OUT_OF_MEMORY;
  sa_convert_to_mono(all.data(), frames, channels, b.mono);
  if (keepInterleaved) {
    b.interleaved = new (std::nothrow) float[static_cast<std::size_t>(frames) * channels];
    if (b.interleaved == nullptr) {
      // Also gives the mono copy back, which leaves the slot free for the next load.
      freeSamples(b);
      return SA_ERROR_OUT_OF_MEMORY;
    }
    std::memcpy(b.interleaved, all.data(), sizeof(float) * frames * channels);
  }
  std::memset(b.key, 0, kKeyBytes);
  std::strncpy(b.key, key, kKeyBytes - 1);
  b.frames = frames;
  b.channels = channels;
  // The decoder was opened for the engine's rate, so this is the rate of the stored frames, not
  // the one in the file.
  b.sample_rate = g.sample_rate;
  // Must be the last store: it publishes the key, samples and counts written above to readers that
  // check in_use first.
  b.in_use.store(1, std::memory_order_release);
  return SA_OK;
}

// A key too long for its field is refused rather than cut, since two cut keys could become the
// same.
sa_result checkKey(char const* key) {
  std::size_t const len = strnlen(key, kKeyBytes);
  if (len == 0 || len >= kKeyBytes) return SA_ERROR_INVALID_ARGS;
  return SA_OK;
}

sa_result load(char const* key, std::unique_ptr<ByteSource> bytes, int monoMode) {
  if (sa_result const r = checkKey(key); r != SA_OK) return r;
  // The old sound goes before the new bytes are examined, so after a failed load the key has no
  // buffer. With sounds playing from it, this can block for two waits.
  if (findBuffer(key) >= 0) sa_unload(key);
  if (!bytes) return SA_ERROR_DECODE_FAILED;
  return store(key, openDecoder(std::move(bytes), g_engine.sample_rate), monoMode);
}

}  // namespace

}  // namespace talvoro::spatial

using namespace talvoro::spatial;

sa_result sa_load_file(char const* key, char const* path) {
  // -1 is the default mode, which keeps the interleaved frames of multi-channel sounds next to the
  // mono copy; mode 1 keeps only the mono one.
  return sa_load_file_ex(key, path, -1);
}

sa_result sa_load_file_ex(char const* key, char const* path, int mono_mode) {
  if (!started()) return SA_ERROR_NOT_INITIALIZED;
  if (key == nullptr || path == nullptr) return SA_ERROR_INVALID_ARGS;
  return load(key, fileBytes(path), mono_mode);
}

sa_result sa_load_bytes(char const* key, void const* bytes, std::size_t size) {
  if (!started()) return SA_ERROR_NOT_INITIALIZED;
  if (key == nullptr || bytes == nullptr || size == 0) return SA_ERROR_INVALID_ARGS;
  return load(key, memoryBytes(bytes, size), -1);
}

sa_result sa_unload(char const* key) {
  if (!started()) return SA_ERROR_NOT_INITIALIZED;
  if (key == nullptr) return SA_ERROR_INVALID_ARGS;
  sa_engine& g = g_engine;
  std::int32_t const slot = findBuffer(key);
  if (slot < 0) return SA_ERROR_BUFFER_NOT_FOUND;
  int stopped = 0;
  for (std::uint32_t i = 0; i < g.pool_size; ++i) {
    // Only active sources that play from this slot are asked to stop; one with a stream is passed
    // over even if its index matches.
    sa_source& s = g.pool[i];
    if (s.state.load(std::memory_order_acquire) == kActive && s.buffer_index == slot &&
        s.stream.load(kRelaxed) == nullptr) {
      s.stop_requested.store(1, kRelaxed);
      ++stopped;
    }
  }
  spdlog::debug("audio: spatial buffer_unload key={} stopped_sources={}", g.buffers[slot].key, stopped);
  sa_buffer& b = g.buffers[slot];
  // Let the stopped sources fade out on their samples, then take the samples
  // away once no mixing step can be reading them.
  if (stopped > 0) waitForDeviceToLetGo();
  // First hides the slot from lookups, then waits again, even if nothing was stopped, because a
  // mixing step may have seen it in use just before. Freeing comes last.
  b.in_use.store(0, std::memory_order_seq_cst);
  waitForDeviceToLetGo();
  freeSamples(b);
  return SA_OK;
}

sa_result sa_unload_all() {
  if (!started()) return SA_ERROR_NOT_INITIALIZED;
  sa_engine& g = g_engine;
  // Without a buffer table there is nothing to unload, which counts as success.
  if (g.buffers == nullptr) return SA_OK;
  for (std::uint32_t i = 0; i < kBufferSlots; ++i) {
    g.buffers[i].in_use.store(0, std::memory_order_release);
    freeSamples(g.buffers[i]);
  }
  return SA_OK;
}
