// The sealed datagrams audio travels in: they read back as written, and one
// changed, cut short, sealed with another key or out of bounds is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/liveroom/wire.h"

namespace talvoro::liveroom::wire {
namespace {

// Seals audio, reports and hellos into datagrams, then checks what reads back and what is refused.
// A datagram goes first to opened, which checks the seal with the key and yields the kind letter,
// then to readAudio or readReport, which take no key. Refusals come from three places: opened when
// the seal doesn't fit, the readers when the body makes no sense, and the seal functions when a
// value is out of bounds. The last test runs the encoder and decoder alone.
Bytes const kKey(kKeyBytes, 7);
Bytes const kOtherKey(kKeyBytes, 8);

// The bytes of the session and of the counter all differ, so a swapped byte order would show. The
// sequence is two short of wrapping at 32 bits, and the 300-byte frame has a length that one byte
// can't hold.
AudioDatagram sample() {
  return {0x01020304, 0xfffffffe, 1234, 20, "ana", "TR_1", {"one", std::string(300, 'x')}, true, 0x0a0b0c0d};
}

TEST(WireDatagramTest, SealedDatagramsReadBackAsWritten) {
  auto const audio = sealAudio(sample(), kKey).value();
  EXPECT_EQ(sessionOf(audio), 0x01020304u);
  EXPECT_EQ(counterOf(audio), 0x0a0b0c0du);
  ASSERT_EQ(opened(audio, kKey), 'M');
  auto const read = readAudio(audio);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->counter, 0x0a0b0c0du);
  EXPECT_EQ(read->sequence, 0xfffffffeu);
  EXPECT_EQ(read->sent, 1234u);
  EXPECT_EQ(read->level, 20);
  EXPECT_EQ(read->identity, "ana");
  EXPECT_EQ(read->sid, "TR_1");
  EXPECT_EQ(read->frames, sample().frames);
  EXPECT_TRUE(read->redundant);

  auto const report = sealReport({9, "ben", "TR_2", 51, 340, 77}, kKey).value();
  ASSERT_EQ(opened(report, kKey), 'R');
  auto const told = readReport(report);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->counter, 77u);
  EXPECT_EQ(told->identity, "ben");
  EXPECT_EQ(told->loss, 51);
  EXPECT_EQ(told->queueingMs, 340);

  auto const hello = sealHello({5, 6}, kKey).value();
  EXPECT_EQ(opened(hello, kKey), 'H');
  EXPECT_EQ(sessionOf(hello), 5u);
  EXPECT_EQ(counterOf(hello), 6u);
}

TEST(WireDatagramTest, ChangedShortenedOrForeignDatagramsAreRefused) {
  auto const good = sealAudio(sample(), kKey).value();
  struct Case {
    char const* name;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"sealed with another key", sealAudio(sample(), kOtherKey).value()},
      {"cut short", good.substr(0, good.size() - 1)},
      {"empty", ""},
      {"only a header", good.substr(0, 5)},
  };
  // Covers the kind letter, the header, the body and the last byte of the seal. The xor with 0x40
  // is sure to change the byte: 'M' (0x4d) becomes 0x0d.
  for (std::size_t at : {std::size_t{0}, std::size_t{3}, std::size_t{12}, good.size() / 2, good.size() - 1}) {
    auto changed = good;
    changed[at] = static_cast<char>(changed[at] ^ 0x40);
    cases.push_back({"one byte changed", changed});
  }
  for (auto const& c : cases) EXPECT_FALSE(opened(c.bytes, kKey)) << c.name;
}

TEST(WireDatagramTest, MalformedButSealedDatagramsAreRefused) {
  // Read as if the seal verified: a peer that holds the key but writes
  // nonsense.
  auto const sealedAs = [](std::string body) { return body + std::string(kSealBytes, '\0'); };
  // The length 5 is given because the zeros would end a plain C string. "\x05" and "ab" stay apart
  // because a and b are hex digits and would join the escape.
  EXPECT_FALSE(readAudio(sealedAs(std::string("M\0\0\0\1", 5) + std::string(13, '\0') + "\x05" + "ab")));
  // A frame length that runs past the end.
  auto bytes = sealAudio(sample(), kKey).value();
  // Ten bytes go from the end of the body, so the last frame still claims 300 bytes with 290 left.
  EXPECT_FALSE(readAudio(bytes.substr(0, bytes.size() - kSealBytes - 10) + std::string(kSealBytes, '\0')));
}

TEST(WireDatagramTest, WhatDoesNotFitIsAnErrorNotADatagram) {
  auto const with = [](auto change) {
    auto audio = sample();
    change(audio);
    return audio;
  };
  struct Case {
    char const* name;
    AudioDatagram audio;
    Bytes key;
    char const* error;
  };
  // Each case departs from the sample in one way, so only one rule can refuse it. Four frames of
  // kMaxPacket are fine in count and in length; only their sum is too much.
  Case const cases[] = {
      {"no frame", with([](AudioDatagram& a) { a.frames.clear(); }), kKey, "a datagram carries one to four frames"},
      {"five frames", with([](AudioDatagram& a) { a.frames.assign(5, "x"); }), kKey,
       "a datagram carries one to four frames"},
      {"an empty frame", with([](AudioDatagram& a) { a.frames.assign(1, ""); }), kKey, "an audio frame is out of bounds"},
      {"a frame too long", with([](AudioDatagram& a) { a.frames.assign(1, std::string(kMaxPacket + 1, 'x')); }), kKey,
       "an audio frame is out of bounds"},
      {"an identity too long", with([](AudioDatagram& a) { a.identity.assign(256, 'a'); }), kKey,
       "a name in a datagram is too long"},
      {"more than a datagram holds", with([](AudioDatagram& a) { a.frames.assign(4, std::string(kMaxPacket, 'x')); }),
       kKey, "a datagram is too long"},
      {"a short key", sample(), Bytes(kKeyBytes - 1, 7), "a datagram key is 32 bytes"},
  };
  for (auto const& c : cases) {
    auto const sealed = sealAudio(c.audio, c.key);
    ASSERT_FALSE(sealed.ok()) << c.name;
    EXPECT_EQ(sealed.error().code, "datagram") << c.name;
    EXPECT_EQ(sealed.error().message, c.error) << c.name;
  }
  auto const report = sealReport({9, std::string(256, 'b'), "TR_2", 0, 0, 1}, kKey);
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error().message, "a name in a datagram is too long");
  EXPECT_FALSE(sealHello({5, 6}, Bytes(3, 1)).ok());
  EXPECT_FALSE(encodeAudio({1, 0, std::string(256, 'a'), "TR_1", "p"}).ok());
  EXPECT_FALSE(encodeAudio({1, 0, "a", "TR_1", std::string(kMaxPacket + 1, 'p')}).ok());

  auto encoder = Encoder::make(24000, false);
  ASSERT_TRUE(encoder.ok()) << encoder.error().message;
  // Lacks the factor kChannels, so this is half of a stereo frame.
  auto const wrongSize = encoder.value()->encode(std::vector<std::int16_t>(kFrameSamples));
  ASSERT_FALSE(wrongSize.ok());
  EXPECT_EQ(wrongSize.error().message, "an audio frame is 10 ms of 48 kHz stereo");
}

TEST(WireDatagramTest, RecoveryAndConcealmentGiveWholeFrames) {
  auto made = Encoder::make(24000, false);
  ASSERT_TRUE(made.ok()) << made.error().message;
  auto& encoder = *made.value();
  encoder.setExpectedLoss(10);
  Decoder decoder;
  std::vector<std::int16_t> tone(kFrameSamples * kChannels);
  // Samples are interleaved, so i / 2 gives both channels the same value: i = 0 and 1 are high, i
  // = 48 and 49 (sample 24) low. A period of 48 samples at 48 kHz is a 1 kHz square wave.
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>((i / 2) % 48 < 24 ? 8000 : -8000);
  std::vector<std::string> packets;
  for (int i = 0; i < 20; ++i) packets.push_back(encoder.encode(tone).value());
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(decoder.decode(packets[static_cast<std::size_t>(i)]));
  // Packets 0 to 9 were decoded and 10 counts as lost; its audio is recovered from the packet
  // after it.
  auto const recovered = decoder.recover(packets[11]);
  ASSERT_TRUE(recovered);
  EXPECT_EQ(recovered->size(), tone.size());
  auto const concealed = decoder.conceal();
  ASSERT_TRUE(concealed);
  EXPECT_EQ(concealed->size(), tone.size());
  EXPECT_TRUE(isFrame(packets[0]));
  EXPECT_FALSE(isFrame(std::string(30, '\xff')));
}

}  // namespace
}  // namespace talvoro::liveroom::wire
