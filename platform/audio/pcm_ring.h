// A single-producer, single-consumer ring of interleaved float frames: the
// one way audio samples cross from a worker thread to a device callback (or
// back). Neither side locks or allocates once the ring exists.
//
// Contract:
// - exactly one producer thread calls acquireWrite/commitWrite/reset, and
//   exactly one consumer thread calls acquireRead/commitRead;
// - acquire gives a contiguous span of at most the asked frames (fewer at the
//   wrap-around; call again after the commit for the rest);
// - commit publishes frames with release ordering; the other side sees them
//   with acquire ordering;
// - reset empties the ring and may only be called by the producer while the
//   consumer cannot run (its stream stopped).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace talvoro::audio {

class PcmRing {
 public:
  PcmRing() = default;
  PcmRing(PcmRing const&) = delete;
  PcmRing& operator=(PcmRing const&) = delete;

  // Allocates room for `frames` frames of `channels` floats; false when
  // either is 0 or the memory cannot be had. Not while either side runs.
  bool init(std::uint32_t channels, std::size_t frames);
  bool ready() const { return data != nullptr; }

  std::uint32_t channelCount() const { return channels; }
  std::size_t capacity() const { return frames; }

  // Producer side.
  // A span of `wanted` or fewer frames to write into; `wanted` is lowered to
  // what the span holds (0 when the ring is full).
  float* acquireWrite(std::size_t& wanted);
  void commitWrite(std::size_t written);
  std::size_t availableWrite() const;
  // Copies up to `count` frames in, across the wrap; returns the frames taken.
  std::size_t write(float const* in, std::size_t count);
  void reset();

  // Consumer side.
  float const* acquireRead(std::size_t& wanted);
  void commitRead(std::size_t consumed);
  std::size_t availableRead() const;
  // Copies up to `count` frames out, across the wrap; returns the frames given.
  std::size_t read(float* out, std::size_t count);

 private:
  // The span from `count`'s place in the ring, cut to `wanted` and to
  // `available` frames; `wanted` becomes its length.
  float* spanAt(std::atomic<std::uint64_t> const& count, std::size_t available, std::size_t& wanted) const;

  std::unique_ptr<float[]> data;
  std::uint32_t channels = 0;
  std::size_t frames = 0;
  // Running counts of frames written and read; their difference is the fill.
  std::atomic<std::uint64_t> writeCount{0};
  std::atomic<std::uint64_t> readCount{0};
};

}  // namespace talvoro::audio
