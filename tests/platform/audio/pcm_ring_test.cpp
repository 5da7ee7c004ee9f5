/*
 * Checks a ring buffer of interleaved float frames, first on one thread and then with a producer
 * and a consumer. Data goes through copying read and write calls, or through spans that are
 * acquired, used in place and then committed. Counts are in frames, not samples.
 */
#include "platform/audio/pcm_ring.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace talvoro::audio {
namespace {

TEST(PcmRing, CopiesAcrossTheWrapAndReportsRoomOnBothSides) {
  PcmRing ring;
  ASSERT_TRUE(ring.init(2, 4));
  std::vector<float> in{1, 1, 2, 2, 3, 3};
  EXPECT_EQ(ring.write(in.data(), 3), 3u);
  std::vector<float> out(4);
  EXPECT_EQ(ring.read(out.data(), 2), 2u);
  EXPECT_EQ(out, (std::vector<float>{1, 1, 2, 2}));
  // Write three more: one lands at the end, two wrap to the start.
  std::vector<float> more{4, 4, 5, 5, 6, 6};
  EXPECT_EQ(ring.write(more.data(), 3), 3u);
  EXPECT_EQ(ring.availableRead(), 4u);
  EXPECT_EQ(ring.availableWrite(), 0u);
  // Three frames in, two out and three in again leave 1 + 3 = 4, the whole capacity.
  EXPECT_EQ(ring.write(more.data(), 1), 0u) << "a full ring takes nothing";
  std::vector<float> rest(8);
  EXPECT_EQ(ring.read(rest.data(), 4), 4u);
  EXPECT_EQ(rest, (std::vector<float>{3, 3, 4, 4, 5, 5, 6, 6}));
}

TEST(PcmRing, AcquireStopsAtTheWrapAndResetEmpties) {
  PcmRing ring;
  ASSERT_TRUE(ring.init(1, 8));
  std::vector<float> six(6, 1.0f);
  ring.write(six.data(), 6);
  std::vector<float> sink(6);
  ring.read(sink.data(), 5);
  std::size_t wanted = 7;
  ring.acquireWrite(wanted);
  // Seven frames are free, but the write position is 6 of 8, so only 2 are contiguous.
  EXPECT_EQ(wanted, 2u) << "the span ends at the buffer's end";
  ring.reset();
  EXPECT_EQ(ring.availableRead(), 0u);
  EXPECT_EQ(ring.availableWrite(), 8u);
}

TEST(PcmRing, RefusesEmptyShapes) {
  PcmRing ring;
  EXPECT_FALSE(ring.init(0, 10));
  EXPECT_FALSE(ring.init(2, 0));
  std::size_t wanted = 4;
  EXPECT_EQ(ring.acquireWrite(wanted), nullptr);
  // The count is set to 0 along with the null span, so a loop over it does nothing.
  EXPECT_EQ(wanted, 0u);
}

// The consumer sees every frame the producer wrote, in order, with no tearing.
TEST(PcmRing, ProducerAndConsumerThreadsKeepTheSequence) {
  PcmRing ring;
  ASSERT_TRUE(ring.init(2, 64));
  constexpr int total = 200000;
  std::thread producer([&] {
    float next = 0;
    while (next < total) {
      // 17 here and 13 on the other side do not divide 64, so the wrap falls at changing places.
      std::size_t n = 17;
      float* span = ring.acquireWrite(n);
      for (std::size_t i = 0; i < n && next < total; ++i, ++next) {
        span[2 * i] = next;
        // The negated copy exposes a half-written frame. Whole numbers up to 200000 are exact in a
        // float, so plain comparison works.
        span[2 * i + 1] = -next;
      }
      ring.commitWrite(n);
    }
  });
  float expected = 0;
  bool inOrder = true;
  while (expected < total) {
    std::size_t n = 13;
    float const* span = ring.acquireRead(n);
    for (std::size_t i = 0; i < n; ++i, ++expected) {
      if (span[2 * i] != expected || span[2 * i + 1] != -expected) inOrder = false;
    }
    ring.commitRead(n);
  }
  producer.join();
  EXPECT_TRUE(inOrder);
}

}  // namespace
}  // namespace talvoro::audio
