// Decoded file and network streams, live feeds as stream records, and the
// public play functions for both.
#include "audio/spatial/stream.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "audio/spatial/engine_state.h"

namespace talvoro::spatial {

namespace {

// Frames decoded per pass. The decode thread goes on only when the ring has more room than this,
// so writeMono can store a whole chunk without checking for space itself.
constexpr std::uint32_t kChunk = 4096;
constexpr std::uint32_t kHeadBytes = 65536;

// Splits the delay because the nanosecond part must stay below one second: 1500 ms becomes 1 s and
// 500000000 ns. A signal may end the wait early, which the polling loops here tolerate since they
// test their condition again.
void sleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// Ring capacities must be powers of two because positions are masked with capacity - 1. 88200
// gives 131072, an exact power is returned unchanged, and 0 gives 1. The argument must not exceed
// 2^31, the largest power a 32-bit value holds.
std::uint32_t nextPowerOfTwo(std::uint32_t v) {
  std::uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// The decoder's byte source over a network reader: the head cache serves
// seeks back into the first 64 KiB.
class NetBytes : public ByteSource {
 public:
  // Borrows the stream, which owns the decoder that reads through this object. The network handle
  // and head cache must therefore stay in place until the decoder is gone; sa_stream_destroy keeps
  // that order.
  explicit NetBytes(sa_stream* s) : s(s) {}
  // Blocks until n bytes are delivered, so a short count means that the network has finished or
  // the stream is being stopped, not that data is merely late.
  long read(unsigned char* dst, std::size_t n) override {
    std::size_t done = 0;
    while (done < n && s->running.load()) {
      // Cached bytes are served first, which is what replays the start of the stream after a seek
      // back.
      if (s->head_pos < s->head_filled) {
        std::size_t const k = std::min<std::size_t>(n - done, s->head_filled - s->head_pos);
        std::memcpy(dst + done, s->head.get() + s->head_pos, k);
        s->head_pos += static_cast<std::uint32_t>(k);
        done += k;
        continue;
      }
      std::size_t got = 0;
      // Until the cache is full, network bytes go into it and not to the caller; `done` stays as
      // it is and the next pass copies them out. With 65000 bytes cached, at most 536 more are
      // fetched this way before reads go straight to `dst`.
      if (s->head_filled < s->head_capacity) {
        got = sa_net_read(s->net, s->head.get() + s->head_filled, s->head_capacity - s->head_filled);
        s->head_filled += static_cast<std::uint32_t>(got);
      } else {
        got = sa_net_read(s->net, dst + done, n - done);
        done += got;
        position += got;
      }
      // Nothing read can simply mean that nothing has arrived yet, so only a finished reader ends
      // the loop.
      if (got == 0) {
        if (sa_net_finished(s->net)) break;
        sleepMs(5);
      }
    }
    return static_cast<long>(done);
  }
  // Works only while every byte served so far came from the head cache, since later bytes are not
  // kept. Once `position` has moved, even a seek to the current offset is refused. Seeking to
  // exactly head_filled is allowed and continues with fresh network data. A refused seek leaves
  // the reading position untouched.
  bool seek(std::int64_t offset, int whence) override {
    std::int64_t const here = tell();
    std::int64_t target = 0;
    if (whence == SEEK_SET) {
      target = offset;
    } else if (whence == SEEK_CUR) {
      target = here + offset;
    } else {
      return false;
    }
    if (target < 0 || target > s->head_filled || position != 0) return false;
    s->head_pos = static_cast<std::uint32_t>(target);
    return true;
  }
  // Once the cache is used up, head_pos rests at its end, so the sum is the absolute offset: 65536
  // cached plus 100 direct bytes gives 65636.
  std::int64_t tell() override { return static_cast<std::int64_t>(s->head_pos) + static_cast<std::int64_t>(position); }
  std::int64_t size() override { return -1; }

 private:
  sa_stream* s;
  std::size_t position = 0;  // bytes served past the head cache
};

// The two counters run freely and wrap at 2^32; their unsigned difference is the fill level even
// across the wrap. With write at 5 and read at 4294967290, 11 samples are held. This is for the
// writing thread: its own counter needs no ordering, while the acquire on `read` makes sure the
// reader is done with the slots it has given back.
std::uint32_t ringSpace(sa_stream const& s) {
  return s.capacity - (s.write.load(std::memory_order_relaxed) - s.read.load(std::memory_order_acquire));
}

// Averages each interleaved frame into one sample, so a stereo frame of 0.5 and 0.1 is stored as
// 0.3. The caller must have made sure that n samples fit, as nothing here stops an overrun of
// unread ones.
void writeMono(sa_stream& s, float const* frames, std::uint32_t n, std::uint32_t ch) {
  std::uint32_t w = s.write.load(std::memory_order_relaxed);
  float const inv = 1.0f / static_cast<float>(ch);
  for (std::uint32_t f = 0; f < n; ++f) {
    float sum = 0;
    for (std::uint32_t c = 0; c < ch; ++c) sum += frames[static_cast<std::size_t>(f) * ch + c];
    s.ring[w & (s.capacity - 1)] = ch == 1 ? sum : sum * inv;
    ++w;
  }
  // Published once, after all samples are in place; the release pairs with the acquire in
  // sa_stream_read, so the device thread cannot see the new count before the samples.
  s.write.store(w, std::memory_order_release);
}

// Runs on the decode thread, so the caller of the play function does not wait for the network. It
// polls every 20 ms for up to about five seconds, until `prebuffer` bytes are there or the reader
// has failed or finished.
bool waitForNetwork(sa_stream& s) {
  for (int waited = 0; waited < 5000; waited += 20) {
    if (!s.running.load()) return false;
    if (sa_net_available(s.net) >= s.prebuffer || sa_net_failed(s.net) || sa_net_finished(s.net)) break;
    sleepMs(20);
  }
  // Too few bytes is no reason to give up: after the timeout, whatever has arrived is still
  // offered to the decoder. With nothing available, a failed or still unfinished reader ends the
  // attempt.
  if (sa_net_available(s.net) == 0 && (sa_net_failed(s.net) || !sa_net_finished(s.net))) return false;
  s.decoder = openDecoder(std::make_unique<NetBytes>(&s), s.sample_rate);
  if (!s.decoder) return false;
  // Replaces the default of 1 before decoder_ready is raised, and before decodeThread sizes its
  // chunk by it.
  s.channels = s.decoder->channels();
  s.decoder_ready.store(true);
  return true;
}

// Fills the ring until `running` is cleared. Each pass waits for room, deals with an end reached
// earlier, then decodes one chunk and mixes it down. Reaching the end does not end the thread.
void decodeThread(sa_stream* s) {
  if (s->net != nullptr && !waitForNetwork(*s)) {
    s->failed.store(true);
    // `failed` is set before `ended`, so whoever sees the end through an acquire load also sees
    // its cause.
    s->ended.store(true, std::memory_order_release);
    return;
  }
  std::unique_ptr<float[]> chunk(new float[static_cast<std::size_t>(kChunk) * s->channels]);
  while (s->running.load()) {
    if (ringSpace(*s) <= kChunk) {
      sleepMs(5);
      continue;
    }
    // A stream that does not loop, has failed or cannot rewind idles here until it is destroyed. A
    // looping one rewinds and clears `ended` before decoding again.
    if (s->ended.load(std::memory_order_acquire)) {
      if (!s->loop || s->failed.load() || !s->decoder->rewind()) {
        sleepMs(10);
        continue;
      }
      s->ended.store(false, std::memory_order_release);
    }
    std::uint32_t const got = s->decoder->read(chunk.get(), kChunk);
    // The last samples were published by writeMono before this flag is raised. sa_stream_drained
    // relies on that order: having seen `ended`, it also sees the final write count.
    if (got == 0) {
      if (s->decoder->failed()) s->failed.store(true);
      s->ended.store(true, std::memory_order_release);
      continue;
    }
    writeMono(*s, chunk.get(), got, s->channels);
  }
}

// `running` must be true before the thread exists, or its loop could leave at once. thread_started
// is set only on success, which tells sa_stream_destroy whether there is a thread to join.
bool startThread(sa_stream* s) {
  s->running.store(true);
  try {
    s->thread = std::thread(decodeThread, s);
  } catch (...) {
    s->running.store(false);
    return false;
  }
  s->thread_started = true;
  return true;
}

}  // namespace

// Opens the file and its decoder on the calling thread, so a missing or undecodable file is
// reported at once as null. The decode thread starts last, when all it reads has been set.
sa_stream* sa_stream_create(char const* path, bool loop, std::uint32_t rate) {
  auto bytes = fileBytes(path);
  if (!bytes) return nullptr;
  auto decoder = openDecoder(std::move(bytes), rate);
  if (!decoder) return nullptr;
  auto* s = new sa_stream;
  s->decoder = std::move(decoder);
  s->decoder_ready.store(true);
  s->channels = s->decoder->channels();
  s->loop = loop;
  s->sample_rate = rate;
  // At least two seconds of mono samples: at 44100 Hz, 88200 is rounded up to 131072, nearly three
  // seconds.
  s->capacity = nextPowerOfTwo(2 * rate);
  s->ring.reset(new float[s->capacity]());
  if (!startThread(s)) {
    delete s;
    return nullptr;
  }
  return s;
}

// Opens only the network reader here; the decoder is made later on the decode thread. A non-null
// result therefore does not mean that the data can be decoded. That shows up afterwards as
// `failed` and `ended`.
sa_stream* sa_stream_create_url(char const* address, bool loop, std::uint32_t rate) {
  sa_net* net = sa_net_open(address, loop);
  if (net == nullptr) return nullptr;
  auto* s = new sa_stream;
  s->net = net;
  s->loop = loop;
  s->sample_rate = rate;
  // Counted in encoded bytes, not samples. waitForNetwork wants this many before it tries the
  // decoder, eight times as many for a looping stream.
  s->prebuffer = loop ? 32768 : 4096;
  s->head.reset(new unsigned char[kHeadBytes]);
  s->head_capacity = kHeadBytes;
  // At least six seconds, to ride out network gaps: 264600 at 44100 Hz becomes 524288 samples,
  // almost twelve seconds.
  s->capacity = nextPowerOfTwo(6 * rate);
  s->ring.reset(new float[s->capacity]());
  if (!startThread(s)) {
    // Goes through the full destroy because the network reader is open and must be closed;
    // thread_started is still false, so no join is tried.
    sa_stream_destroy(s);
    return nullptr;
  }
  return s;
}

// A feed has neither thread nor ring; its frames live in the queue and keep their channels instead
// of being mixed to mono. Allocation of the record and the queue object, and a non-zero answer
// from the queue's set-up, all end in null.
sa_stream* sa_feed_create(std::uint32_t rate, std::uint32_t channels, std::uint32_t high_ms, std::uint32_t target_ms) {
  auto* s = new (std::nothrow) sa_stream;
  if (s == nullptr) return nullptr;
  s->feed = true;
  s->loop = true;
  s->channels = channels;
  s->sample_rate = rate;
  s->feedq.reset(new (std::nothrow) sa_feedq);
  if (!s->feedq || sa_feedq_init(*s->feedq, rate, channels, high_ms, target_ms) != 0) {
    delete s;
    return nullptr;
  }
  return s;
}

// The reading end, called as the source is mixed. It fills all n frames of `out` either way. A
// feed always answers n, while a decoded stream answers how many samples were real and pads the
// rest with silence.
std::uint32_t sa_stream_read(sa_stream* s, float* out, std::uint32_t n) {
  if (s->feed) {
    // A pulled feed's owner hands over what came; a few times at most when
    // it fills the room each time.
    for (int i = 0; s->pull != nullptr && i < 4; ++i) {
      // The answer is capped to what the buffer holds, whatever the owner returns. A short pull
      // means the owner has no more for now; four full ones bound the work to 8192 frames per
      // read.
      std::uint32_t const got = std::min(s->pull(s->pulled.get(), kPullFrames, s->pull_user), kPullFrames);
      if (got > 0) sa_feedq_push(*s->feedq, s->pulled.get(), got);
      if (got < kPullFrames) break;
    }
    sa_feedq_read(*s->feedq, FeedShared{&g_engine.device_epoch, &g_engine.drift_estimate}, out, n);
    return n;
  }
  // Only this side moves `read`, so it needs no ordering; the acquire on `write` makes the samples
  // behind it visible.
  std::uint32_t const r = s->read.load(std::memory_order_relaxed);
  std::uint32_t const available = s->write.load(std::memory_order_acquire) - r;
  std::uint32_t const k = std::min(n, available);
  for (std::uint32_t i = 0; i < k; ++i) out[i] = s->ring[(r + i) & (s->capacity - 1)];
  std::memset(out + k, 0, sizeof(float) * (n - k));
  // The release comes after the copy, so the decode thread cannot overwrite slots that are still
  // being read.
  s->read.store(r + k, std::memory_order_release);
  return k;
}

// Tells the channels of the material, not of the ring: a stereo file answers 2 though its ring is
// mono. A network stream answers 1 until its decoder is open.
std::uint32_t sa_stream_channels(sa_stream const* s) {
  return s->channels;
}

bool sa_stream_is_feed(sa_stream const* s) {
  return s->feed;
}

// True once the decoder has reached its end and the ring has been read out. `ended` is tested
// first so that the write count compared afterwards is the final one. A feed has no end and is
// never drained.
bool sa_stream_drained(sa_stream const* s) {
  if (s->feed) return false;
  return s->ended.load(std::memory_order_acquire) && s->write.load(std::memory_order_acquire) == s->read.load();
}

// The device thread must have let go of the stream before this is called, since the pulled feed's
// user is released first. The thread is joined before the decoder goes because it uses it, and the
// decoder goes before the network reader it reads through. May block while the thread finishes its
// current step.
void sa_stream_destroy(sa_stream* s) {
  if (s == nullptr) return;
  if (s->pull_release != nullptr) s->pull_release(s->pull_user);
  s->running.store(false);
  if (s->thread_started) s->thread.join();
  s->decoder.reset();
  if (s->net != nullptr) sa_net_close(s->net);
  delete s;
}

}  // namespace talvoro::spatial

using namespace talvoro::spatial;

namespace {

bool engineStarted() {
  return g_engine.started.load(std::memory_order_acquire) != 0;
}

// Hands out a slot for a created stream and activates it; the stream is
// destroyed when no slot can be had.
sa_result startStream(sa_stream* stream, bool stationary, std::uint32_t loop, sa_handle* out, float x, float y,
                      float z, float pitch, float volume, float range) {
  sa_handle const h = sa_source_alloc();
  if (h < 0) {
    sa_stream_destroy(stream);
    return SA_ERROR_NO_FREE_SOURCE;
  }
  // The low 16 bits of a handle are the slot index, which matches the pool's limit of 65536.
  sa_source& s = g_engine.pool[h & 0xFFFF];
  sa_result const r = stationary ? sa_source_setup(h, -1, 1, static_cast<int>(loop), 0, 0, 0, 0, pitch, volume, 0)
                                 : sa_source_setup(h, -1, 0, static_cast<int>(loop), 0, x, y, z, pitch, volume, range);
  // The slot is given back first and the stream, not yet attached, is destroyed here. `out` keeps
  // the -1 the play functions put there.
  if (r != SA_OK) {
    sa_source_release_slot(s);
    sa_stream_destroy(stream);
    return r;
  }
  // Comes last, because the source may be mixed from here on and the stream is no longer this
  // function's to destroy.
  sa_source_attach_and_activate(s, stream);
  if (out != nullptr) *out = h;
  return SA_OK;
}

sa_result playFeed(bool stationary, std::uint32_t channels, std::uint32_t high_ms, std::uint32_t target_ms,
                   sa_handle* out, float x, float y, float z, float volume, float range) {
  sa_stream* feed = sa_feed_create(g_engine.sample_rate, channels, high_ms, target_ms);
  if (feed == nullptr) return SA_ERROR_OUT_OF_MEMORY;
  return startStream(feed, stationary, 1, out, x, y, z, 1.0f, volume, range);
}

}  // namespace

sa_result sa_play_3d_feed(std::uint32_t high_ms, std::uint32_t target_ms, sa_handle* out, float x, float y, float z,
                          float volume, float range) {
  if (out != nullptr) *out = -1;
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  // Written as a negation so that NaN is refused along with zero and negative ranges.
  if (!(range > 0.0f)) return SA_ERROR_INVALID_ARGS;
  return playFeed(false, 1, high_ms, target_ms, out, x, y, z, volume, range);
}

sa_result sa_play_stationary_feed(std::uint32_t channels, std::uint32_t high_ms, std::uint32_t target_ms,
                                  sa_handle* out, float volume) {
  if (out != nullptr) *out = -1;
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  if (channels != 1 && channels != 2) return SA_ERROR_INVALID_ARGS;
  return playFeed(true, channels, high_ms, target_ms, out, 0, 0, 0, volume, 0);
}

namespace {

// The owner's user is released on every way out that does not start the
// feed, and by the stream's destruction once it did.
sa_result playPullFeed(bool stationary, std::uint32_t channels, sa_feed_pull pull, void* user,
                       sa_feed_release release, std::uint32_t high_ms, std::uint32_t target_ms, sa_handle* out,
                       float x, float y, float z, float volume, float range) {
  if (out != nullptr) *out = -1;
  auto const refuse = [&](sa_result r) {
    if (release != nullptr) release(user);
    return r;
  };
  if (!engineStarted()) return refuse(SA_ERROR_NOT_INITIALIZED);
  // A stationary feed passes a range of 0, so the range is checked for placed feeds alone.
  if (pull == nullptr || (channels != 1 && channels != 2) || (!stationary && !(range > 0.0f)))
    return refuse(SA_ERROR_INVALID_ARGS);
  sa_stream* feed = sa_feed_create(g_engine.sample_rate, channels, high_ms, target_ms);
  if (feed == nullptr) return refuse(SA_ERROR_OUT_OF_MEMORY);
  feed->pulled.reset(new (std::nothrow) float[static_cast<std::size_t>(kPullFrames) * channels]());
  if (!feed->pulled) {
    // pull_release is not set yet, so this does not call it; `refuse` then releases the user
    // exactly once.
    sa_stream_destroy(feed);
    return refuse(SA_ERROR_OUT_OF_MEMORY);
  }
  // Set before the source is started, as the device thread reads them without a lock. From here
  // the stream carries the duty to release: if startStream fails, it destroys the stream and that
  // calls `release`, so `refuse` must not be used any more.
  feed->pull = pull;
  feed->pull_user = user;
  feed->pull_release = release;
  return startStream(feed, stationary, 1, out, x, y, z, 1.0f, volume, range);
}

}  // namespace

sa_result sa_play_3d_pull_feed(sa_feed_pull pull, void* user, sa_feed_release release, std::uint32_t high_ms,
                               std::uint32_t target_ms, sa_handle* out, float x, float y, float z, float volume,
                               float range) {
  return playPullFeed(false, 1, pull, user, release, high_ms, target_ms, out, x, y, z, volume, range);
}

sa_result sa_play_stationary_pull_feed(std::uint32_t channels, sa_feed_pull pull, void* user, sa_feed_release release,
                                       std::uint32_t high_ms, std::uint32_t target_ms, sa_handle* out, float volume) {
  return playPullFeed(true, channels, pull, user, release, high_ms, target_ms, out, 0, 0, 0, volume, 0);
}

namespace {

// Turns a handle into its feed, or null. The generation check turns away a handle whose slot has
// since been handed out again, and the last test turns away decoded streams, which have no queue.
sa_stream* feedFor(sa_handle h) {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  if (g_engine.pool == nullptr || !sa_handle_parts(h, slot, generation)) return nullptr;
  sa_source& s = g_engine.pool[slot];
  if (s.generation.load(std::memory_order_acquire) != generation) return nullptr;
  sa_stream* stream = s.stream.load(std::memory_order_acquire);
  return stream != nullptr && stream->feed ? stream : nullptr;
}

}  // namespace

// Null frames are accepted when n is 0, but the handle must still name a pushed feed.
sa_result sa_feed_push(sa_handle h, float const* frames, std::uint32_t n) {
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  if (frames == nullptr && n > 0) return SA_ERROR_INVALID_ARGS;
  sa_stream* feed = feedFor(h);
  // A pulled feed's queue has its one writer on the device thread.
  if (feed == nullptr || feed->pull != nullptr) return SA_ERROR_INVALID_SOURCE;
  if (n > 0) sa_feedq_push(*feed->feedq, frames, n);
  return SA_OK;
}

sa_result sa_feed_get_stats(sa_handle h, sa_feed_stats* out) {
  if (out == nullptr) return SA_ERROR_INVALID_ARGS;
  // Cleared before the other checks, so a caller that ignores the error reads zeros and not stale
  // numbers.
  std::memset(out, 0, sizeof(*out));
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  sa_stream* feed = feedFor(h);
  if (feed == nullptr) return SA_ERROR_INVALID_SOURCE;
  sa_feedq_stats(*feed->feedq, *out);
  return SA_OK;
}

namespace {

// The decoder is opened at the engine's rate on the calling thread, so this can take as long as
// opening the file does. A file that cannot be opened and one that cannot be decoded give the same
// error.
sa_result playFileStream(char const* path, int loop, sa_handle* out, bool stationary, float x, float y, float z,
                         float pitch, float volume, float range) {
  if (out != nullptr) *out = -1;
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  if (path == nullptr) return SA_ERROR_INVALID_ARGS;
  sa_stream* stream = sa_stream_create(path, loop != 0, g_engine.sample_rate);
  if (stream == nullptr) return SA_ERROR_DECODE_FAILED;
  return startStream(stream, stationary, loop != 0 ? 1 : 0, out, x, y, z, pitch, volume, range);
}

// SA_OK means that the reader was opened and a source started. Whether the data decodes is found
// out later on the decode thread.
sa_result playUrlStream(char const* address, int loop, sa_handle* out, bool stationary, float x, float y, float z,
                        float pitch, float volume, float range) {
  if (out != nullptr) *out = -1;
  if (!engineStarted()) return SA_ERROR_NOT_INITIALIZED;
  if (address == nullptr) return SA_ERROR_INVALID_ARGS;
  if (address[0] == '\0') return SA_ERROR_DECODE_FAILED;
  sa_stream* stream = sa_stream_create_url(address, loop != 0, g_engine.sample_rate);
  if (stream == nullptr) return SA_ERROR_DECODE_FAILED;
  return startStream(stream, stationary, loop != 0 ? 1 : 0, out, x, y, z, pitch, volume, range);
}

}  // namespace

sa_result sa_play_3d_stream(char const* path, int loop, sa_handle* out, float x, float y, float z, float pitch,
                            float volume, float range) {
  return playFileStream(path, loop, out, false, x, y, z, pitch, volume, range);
}

sa_result sa_play_stationary_stream(char const* path, int loop, sa_handle* out, float pitch, float volume) {
  return playFileStream(path, loop, out, true, 0, 0, 0, pitch, volume, 0);
}

sa_result sa_play_3d_stream_url(char const* address, int loop, sa_handle* out, float x, float y, float z, float pitch,
                                float volume, float range) {
  return playUrlStream(address, loop, out, false, x, y, z, pitch, volume, range);
}

sa_result sa_play_stationary_stream_url(char const* address, int loop, sa_handle* out, float pitch, float volume) {
  return playUrlStream(address, loop, out, true, 0, 0, 0, pitch, volume, 0);
}
