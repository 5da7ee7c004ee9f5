// Stream records: a decode thread filling a mono ring from a file or a
// network reader, or a live feed's queue. The device thread only reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "audio/spatial/decoder.h"
#include "audio/spatial/feed_queue.h"

namespace talvoro::spatial {

struct sa_net;

struct sa_stream {
  std::unique_ptr<Decoder> decoder;
  std::atomic<bool> decoder_ready{false};
  std::unique_ptr<float[]> ring;
  std::uint32_t capacity = 0;
  std::atomic<std::uint32_t> write{0};
  std::atomic<std::uint32_t> read{0};
  std::atomic<bool> ended{false};
  bool loop = false;
  std::uint32_t channels = 1;
  std::thread thread;
  std::atomic<bool> running{false};
  bool thread_started = false;
  sa_net* net = nullptr;
  std::uint32_t sample_rate = 0;
  std::uint32_t prebuffer = 0;
  std::atomic<bool> failed{false};
  std::unique_ptr<unsigned char[]> head;  // the first bytes of a network stream, for the decoder's seeks
  std::uint32_t head_capacity = 0, head_filled = 0, head_pos = 0;
  bool feed = false;
  std::unique_ptr<sa_feedq> feedq;
  // A pulled feed's owner, and where its frames are pulled into.
  sa_feed_pull pull = nullptr;
  void* pull_user = nullptr;
  sa_feed_release pull_release = nullptr;
  std::unique_ptr<float[]> pulled;
};

sa_stream* sa_stream_create(char const* path, bool loop, std::uint32_t rate);
sa_stream* sa_stream_create_url(char const* address, bool loop, std::uint32_t rate);
sa_stream* sa_feed_create(std::uint32_t rate, std::uint32_t channels, std::uint32_t high_ms, std::uint32_t target_ms);
// Frames a pulled feed takes at most at once.
inline constexpr std::uint32_t kPullFrames = 2048;

// ---- Network reader
sa_net* sa_net_open(char const* address, bool repeat);
std::size_t sa_net_read(sa_net* net, unsigned char* dst, std::size_t n);
std::size_t sa_net_available(sa_net const* net);
bool sa_net_finished(sa_net const* net);
bool sa_net_failed(sa_net const* net);
void sa_net_close(sa_net* net);

// Tests only: replaces the waits between a repeating reader's attempts.
// The hook receives each delay in milliseconds and returns at once or after
// waiting as it likes; null restores real waiting.
void sa_net_set_retry_wait(std::function<void(int delay_ms)> hook);

}  // namespace talvoro::spatial
