// The SPSC float ring: running counters, release on commit, acquire on read.
#include "platform/audio/pcm_ring.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace talvoro::audio {

bool PcmRing::init(std::uint32_t channelCount, std::size_t frameCount) {
  // Cleared before the checks, so a failed init leaves a ring that is not ready and has capacity
  // 0.
  data.reset();
  channels = 0;
  frames = 0;
  writeCount.store(0);
  readCount.store(0);
  if (channelCount == 0 || frameCount == 0) return false;
  // Dividing keeps the check itself from overflowing; past it, the product is at most 2^40 floats.
  if (frameCount > (std::size_t{1} << 40) / channelCount) return false;
  data.reset(new (std::nothrow) float[frameCount * channelCount]());
  if (!data) return false;
  channels = channelCount;
  frames = frameCount;
  return true;
}

std::size_t PcmRing::availableWrite() const {
  if (!data) return 0;
  std::uint64_t const w = writeCount.load(std::memory_order_relaxed);
  // Pairs with the release in commitRead(): the consumer has finished copying out of the frames
  // counted free here.
  std::uint64_t const r = readCount.load(std::memory_order_acquire);
  // The counts run on without wrapping at the capacity, so full (difference `frames`) and empty
  // (difference 0) stay distinct without a spare slot.
  return frames - static_cast<std::size_t>(w - r);
}

std::size_t PcmRing::availableRead() const {
  if (!data) return 0;
  // Pairs with the release in commitWrite(), so the samples are visible before their count is.
  std::uint64_t const w = writeCount.load(std::memory_order_acquire);
  std::uint64_t const r = readCount.load(std::memory_order_relaxed);
  return static_cast<std::size_t>(w - r);
}

float* PcmRing::spanAt(std::atomic<std::uint64_t> const& count, std::size_t available, std::size_t& wanted) const {
  if (!data) {
    wanted = 0;
    return nullptr;
  }
  // Only the thread that moves `count` calls this: its own count needs no ordering.
  std::size_t const at = static_cast<std::size_t>(count.load(std::memory_order_relaxed) % frames);
  // With 8 frames of room, position 6 and 5 frames wanted and available, the span is 2 frames;
  // after the commit the next one starts at 0.
  wanted = std::min({wanted, available, frames - at});
  return data.get() + at * channels;
}

float* PcmRing::acquireWrite(std::size_t& wanted) { return spanAt(writeCount, availableWrite(), wanted); }

// The count is not checked: commit no more than acquireWrite() granted, or unread frames are
// overwritten.
void PcmRing::commitWrite(std::size_t written) {
  writeCount.store(writeCount.load(std::memory_order_relaxed) + written, std::memory_order_release);
}

std::size_t PcmRing::write(float const* in, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    std::size_t n = count - done;
    float* span = acquireWrite(n);
    // The ring is full; the caller gets the shorter count and keeps the rest.
    if (n == 0) break;
    std::memcpy(span, in + done * channels, n * channels * sizeof(float));
    commitWrite(n);
    done += n;
  }
  return done;
}

void PcmRing::reset() {
  // The consumer is stopped: move its counter up to the producer's.
  readCount.store(writeCount.load(std::memory_order_relaxed), std::memory_order_release);
}

float const* PcmRing::acquireRead(std::size_t& wanted) { return spanAt(readCount, availableRead(), wanted); }

void PcmRing::commitRead(std::size_t consumed) {
  readCount.store(readCount.load(std::memory_order_relaxed) + consumed, std::memory_order_release);
}

std::size_t PcmRing::read(float* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    std::size_t n = count - done;
    float const* span = acquireRead(n);
    if (n == 0) break;
    std::memcpy(out + done * channels, span, n * channels * sizeof(float));
    commitRead(n);
    done += n;
  }
  return done;
}

}  // namespace talvoro::audio
