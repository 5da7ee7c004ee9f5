/*
 * Tests the stream decoders from choosing one by source down to the samples, with the HTTP range
 * reader they use for remote audio in between. Remote tests put bytes on a media server under a
 * name, may attach a fault to that name, and then open the server's address plus the name. The
 * server keeps a list of requests, so tests check what was asked for as well as what came back.
 * Failure tests look at the sentence handed to the caller, the line in the captured log, or both.
 * Whole-file tests share one helper that opens a source and reads it to the end, and one test
 * swaps the network for a fake client whose answers turn wrong after the first block.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "audio/range_reader.h"
#include "audio/stream_decoder.h"
#include "platform/http/fake_client.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/audio/tone_parts.h"
#include "tests/support/captured_log.h"
#include "tools/localservice/media_server.h"

namespace talvoro::audio {
namespace {

using Media = localservice::MediaServer;
using testing::fixture;
using testing::fixtureBytes;
using testing::sampleBytes;
using testing::sampleFile;
using testing::TonePart;

// The kind of decoder can't be asked for directly, so the test tells the two apart by the sentence
// each gives for a missing file.
TEST(StreamDecoderChoice, LocalOpusAndOggOnlyGetTheOpusDecoder) {
  struct Case {
    char const* source;
    bool opus;
  };
  Case const cases[] = {
      {"/home/me/Recording.OPUS", true},
      {"/tmp/take.ogg", true},
      {"https://cdn.example/a/voice.opus", false},  // network Opus goes through the platform decoder
      {"/tmp/song.m4a", false},
      {"/tmp/noextension", false},
  };
  for (auto const& c : cases) {
    auto decoder = makeStreamDecoder(c.source);
    ASSERT_TRUE(decoder) << c.source;
    // The Opus decoder opens a missing file with its own sentence.
    std::string error;
    // The path opened here is not the one the decoder was made for. The choice therefore has to
    // rest on the source given to makeStreamDecoder, and the https case needs no network.
    EXPECT_FALSE(decoder->open("/nonexistent/x", error));
    // Both sides are booleans, so the check works in two directions: Opus cases must give exactly
    // this sentence, and the others may give any sentence but this one.
    EXPECT_EQ(error == "Couldn't open the recording", c.opus) << c.source << ": " << error;
  }
}

// The first case carries a second and third extension in its query and fragment: ".wav" and ".m4a"
// must be ignored and ".MP3" lowered to "mp3". A path with no extension, or one without a hint
// such as ".flac", gives an empty string.
TEST(StreamDecoderChoice, TypeHintFromThePathOnly) {
  struct Case {
    char const* source;
    char const* hint;
  };
  Case const cases[] = {
      {"https://cdn.example/a/Song.MP3?sig=abc.wav#t=1.m4a", "mp3"},
      {"https://cdn.example.com/audio", ""},  // the only "." is in the host name
      {"/tmp/a.flac", ""},
      {"/tmp/a.m4a", "mov"}, {"/tmp/a.M4B", "mov"}, {"/tmp/a.mp4", "mov"},
      {"/tmp/a.aac", "aac"}, {"/tmp/a.wav", "wav"}, {"/tmp/a.caf", "caf"},
  };
  for (auto const& c : cases) EXPECT_EQ(typeHint(c.source), c.hint) << c.source;
}

// The first term repeats every 256 bytes, so the i / 4096 term adds one for each 4096-byte page to
// keep blocks apart. Byte 0 is 0, byte 4096 is 1 and byte 262144, the start of the second block,
// is 64. A block copied to the wrong place thus fails a comparison.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
  return bytes;
}

// 614400 bytes are two full blocks of 262144 and a rest of 90112. The first request asks for a
// full block because the size isn't known yet; its answer brings the total, so the third request
// stops at 614399 instead of 786431.
TEST(RangeReader, FetchesBlocksCutAtTheKnownSize) {
  Media media;
  std::string const bytes = pattern(614400);
  media.put("f.bin", bytes);
  RangeReader reader(media.url() + "f.bin", {});
  std::string out(614400, '\0');
  EXPECT_EQ(reader.readAt(0, out.data(), 614400), 614400);
  EXPECT_EQ(out, bytes);
  EXPECT_EQ(reader.size(), 614400);
  auto const log = media.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].range, "bytes=0-262143");
  EXPECT_EQ(log[1].range, "bytes=262144-524287");
  EXPECT_EQ(log[2].range, "bytes=524288-614399");
  for (auto const& l : log) {
    EXPECT_EQ(l.status, 206);
    EXPECT_EQ(l.clientPort, log[0].clientPort) << "one kept-alive connection for the reader";
  }
  // Past the end: success with nothing, no request.
  EXPECT_EQ(reader.readAt(614400, out.data(), 10), 0);
  EXPECT_EQ(media.requests().size(), 3u);
}

// A server may ignore the Range header and answer 200 with the entire file. The reader must then
// keep that body: the second read, at 500000, lies in the second block and would otherwise cost
// another request.
TEST(RangeReader, WholeBodyAnswerIsOneRequestServingEveryRead) {
  Media media;
  std::string const bytes = pattern(600000);
  media.put("f.bin", bytes);
  media.fault("f.bin", {Media::FaultKind::whole});
  RangeReader reader(media.url() + "f.bin", {});
  std::string out(1000, '\0');
  EXPECT_EQ(reader.readAt(0, out.data(), 1000), 1000);
  EXPECT_EQ(reader.readAt(500000, out.data(), 1000), 1000);
  EXPECT_EQ(out, bytes.substr(500000, 1000));
  EXPECT_TRUE(reader.whole());
  ASSERT_EQ(media.requests().size(), 1u);
  EXPECT_EQ(media.requests()[0].status, 200);
}

TEST(RangeReader, StarTotalIsNoSize) {
  Media media;
  media.put("f.bin", pattern(1000));
  media.fault("f.bin", {Media::FaultKind::starTotal});
  testing::CapturedLog log;
  RangeReader reader(media.url() + "f.bin", {});
  EXPECT_EQ(reader.block(0), nullptr);
  EXPECT_TRUE(log.contains("audio: no size in Content-Range \"bytes 0-999/*\""));
  // The decoder turns it into its own sentence.
  auto decoder = makeStreamDecoder(media.url() + "f.bin");
  std::string error;
  EXPECT_FALSE(decoder->open(media.url() + "f.bin", error));
  EXPECT_EQ(error, "Couldn't open the audio");
}

// No byte range can be satisfied in an empty file, hence the 416. The reader then tries once more
// with the open range "bytes=0-", and the count of two requests proves that it gives up after
// that.
TEST(RangeReader, EmptyFileAnswers416ThenTheWholeRangeOnce) {
  Media media;
  media.put("empty.bin", "");
  testing::CapturedLog log;
  RangeReader reader(media.url() + "empty.bin", {});
  EXPECT_EQ(reader.block(0), nullptr);
  auto const requests = media.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].status, 416);
  EXPECT_EQ(requests[1].range, "bytes=0-");
  EXPECT_TRUE(log.contains("audio: range 0 failed: 416"));
}

TEST(RangeReader, EvictsTheLeastRecentlyUsedOfSixtyFourBlocks) {
  Media media;
  std::int64_t const block = RangeReader::blockSize;
  // Two blocks more than the cache holds, so block 64 exists and is a full block rather than the
  // file's end.
  media.put("big.bin", std::string(static_cast<std::size_t>(block * 66), 'x'));
  RangeReader reader(media.url() + "big.bin", {});
  for (std::int64_t i = 0; i < 64; ++i) ASSERT_NE(reader.block(i), nullptr);
  ASSERT_NE(reader.block(0), nullptr);  // cached: becomes the most recent, no request
  EXPECT_EQ(media.requests().size(), 64u);
  // The 65th distinct block goes over the limit of 64. Block 0 was touched again just before,
  // which leaves block 1 as the oldest and the one to drop; recent() lists the newest first.
  ASSERT_NE(reader.block(64), nullptr);
  EXPECT_TRUE(reader.cached(0));
  EXPECT_FALSE(reader.cached(1)) << "block 1 was the least recently used";
  EXPECT_EQ(reader.recent().front(), 64);
  EXPECT_EQ(reader.recent().size(), 64u);
}

TEST(RangeReader, FailedStatusIsLoggedAndNothingIsStored) {
  Media media;
  media.put("f.bin", pattern(100));
  media.fault("f.bin", {Media::FaultKind::status, 0, 503});
  testing::CapturedLog log;
  RangeReader reader(media.url() + "f.bin", {});
  EXPECT_EQ(reader.block(0), nullptr);
  EXPECT_TRUE(log.contains("audio: range 0 failed: 503 "));
}

// The unit is matched without regard to case, a trailing space is allowed, and an unknown total
// reads as -1. Ends are inclusive, so 5-5/6 is a valid range of one byte, while a file of 99 bytes
// can end at 98 at the latest. A list of ranges is refused as a whole, even if its first entry is
// good.
TEST(ContentRange, OnlyOneWholeRangeReads) {
  struct Case {
    char const* header;
    std::optional<ContentRange> range;
  };
  Case const cases[] = {
      {"bytes 0-262143/614400", ContentRange{0, 262143, 614400}},
      {"Bytes 100-199/*", ContentRange{100, 199, -1}},
      {"bytes 5-5/6 ", ContentRange{5, 5, 6}},
      {"bytes */614400", std::nullopt},          // the form of a 416 answer
      {"bytes 10-9/100", std::nullopt},          // ends before it starts
      {"bytes 0-99/99", std::nullopt},           // the last byte lies past the size
      {"bytes 0-99/100, 200-299/300", std::nullopt},
      {"bytes -1-99/100", std::nullopt},
      {"bytes 0-99", std::nullopt},
      {"items 0-99/100", std::nullopt},
      {"bytes 0-99/1e3", std::nullopt},
      {"", std::nullopt},
  };
  for (auto const& c : cases) EXPECT_EQ(parseContentRange(c.header), c.range) << c.header;
}

// Each fault must leave the reader with no block and no size, and the log must say which rule the
// answer broke.
TEST(RangeReader, HostileAnswersAreRefusedAndReadNoFurtherThanAsked) {
  Media media;
  std::string const bytes = pattern(614400);
  struct Case {
    char const* name;
    Media::Fault fault;
    char const* logged;
  };
  // An endless body is stopped at a different limit by status: a 206 may bring no more than the
  // 262144 bytes asked for, a 200 no more than wholeFileLimit. The shifted answer moves both ends
  // by 1000, from 0-262143 to 1000-263143, so its length is right and only its position gives it
  // away.
  Case const cases[] = {
      {"endless-range", {Media::FaultKind::endless, 0, 206}, "audio: range 0 answered with more than 262144 bytes"},
      {"endless-file", {Media::FaultKind::endless, 0, 200}, "audio: range 0 answered with more than 1048576 bytes"},
      {"shifted", {Media::FaultKind::shifted, 1000},
       "audio: range 0 answered with the range \"bytes 1000-263143/614400\""},
      {"short-body", {Media::FaultKind::shortBody, 100}, "audio: range 0 answered with 100 bytes of the 262144 announced"},
  };
  NetworkOptions network;
  // Small enough for the endless 200 answer to be cut off soon, but above the 614400 bytes of the
  // file itself. The number appears in the expected log line, so the two must change together.
  network.wholeFileLimit = 1048576;
  for (auto const& c : cases) {
    media.put(c.name, bytes);
    media.fault(c.name, c.fault);
    testing::CapturedLog log;
    RangeReader reader(media.url() + c.name, network);
    EXPECT_EQ(reader.block(0), nullptr) << c.name;
    EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.text();
    // A refused answer must not leave its total behind, even where its header named one, as the
    // shifted answer does with 614400.
    EXPECT_EQ(reader.size(), 0) << c.name;
    // The decoder's open fails with its own sentence.
    auto decoder = makeStreamDecoder(media.url() + c.name, network);
    std::string error;
    EXPECT_FALSE(decoder->open(media.url() + c.name, error)) << c.name;
    EXPECT_EQ(error, "Couldn't open the audio") << c.name;
  }
}

// The low-speed limit is pushed out to 600 s so that only the 300 ms transfer deadline can end the
// request. The bound of 30 s leaves room for a slow machine and still tells the two limits apart.
TEST(RangeReader, AHostThatNeverFinishesIsLeftAtTheTransferDeadline) {
  Media media;
  media.put("f.bin", pattern(614400));
  media.fault("f.bin", {Media::FaultKind::stall, 1000});
  NetworkOptions network;
  network.lowSpeedTime = std::chrono::seconds(600);
  network.transferTimeout = std::chrono::milliseconds(300);
  testing::CapturedLog log;
  RangeReader reader(media.url() + "f.bin", network);
  auto const began = std::chrono::steady_clock::now();
  EXPECT_EQ(reader.block(0), nullptr);
  // Far below the 600 s of the low-speed limit.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
  // The status had already arrived when the transfer was dropped, so the failure is logged with
  // 206. A success status alone doesn't mean that the block is usable.
  EXPECT_TRUE(log.contains("audio: range 0 failed: 206")) << log.text();
}

// A host of `bytes` that answers the first block as asked and bends every
// later answer with `bend` (given the honest range and body).
http::FakeClient::Handler bentHost(std::string const& bytes,
                                   std::function<void(ContentRange&, std::string&)> bend) {
  // The handler keeps a reference to the bytes, so they must outlive the client that holds it;
  // bend is copied.
  return [&bytes, bend](http::Request const& request) {
    http::Response response;
    std::int64_t first = 0;
    std::int64_t last = -1;
    std::string const asked = request.headers.get("Range").value_or("");
    // An open range such as "bytes=0-" fills only the first number and leaves last at -1, which
    // the clamp below turns into the end of the file. With no Range header nothing is converted
    // and the default response goes back.
    if (std::sscanf(asked.c_str(), "bytes=%" SCNd64 "-%" SCNd64, &first, &last) < 1) return response;
    auto const size = static_cast<std::int64_t>(bytes.size());
    if (last < 0 || last >= size) last = size - 1;
    ContentRange range{first, last, size};
    std::string body = bytes.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
    // The header is written from the range after this call, so bend decides whether header and
    // body still agree. Leaving the first block alone lets open succeed, which puts the failure in
    // a later read.
    if (first > 0) bend(range, body);
    response.status = 206;
    response.headers.set("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                                              "/" + std::to_string(range.total));
    response.body = std::move(body);
    return response;
  };
}

// Each case breaks a different agreement: with the range asked for, with the total learned from
// the first answer, and between the header and the length of the body.
TEST(PlatformDecoder, WrongBytesLaterInTheFileEndTheReadAsAFailure) {
  std::string const bytes = fixtureBytes("long.wav");
  struct Case {
    char const* name;
    std::function<void(ContentRange&, std::string&)> bend;
  };
  Case const cases[] = {
      {"bytes from 4 further on, labelled so",
       [&bytes](ContentRange& r, std::string& body) {
         // Label and body move together, so the answer is consistent in itself. A request for
         // 262144-524287 gets 262148-524291, and only a comparison with the asked range shows the
         // error.
         r.first += 4;
         r.last += 4;
         body = bytes.substr(static_cast<std::size_t>(r.first), body.size());
       }},
      {"another total", [](ContentRange& r, std::string&) { r.total += 1; }},
      {"fewer bytes than the range", [](ContentRange&, std::string& body) { body.resize(body.size() / 2); }},
  };
  for (auto const& c : cases) {
    http::FakeClient host(bentHost(bytes, c.bend));
    NetworkOptions network;
    // The options hold a plain pointer, so the client is declared before the decoder and is
    // destroyed after it.
    network.client = &host;
    auto decoder = makeStreamDecoder("https://media.example/long.wav", network);
    std::string error;
    ASSERT_TRUE(decoder->open("https://media.example/long.wav", error)) << c.name << ": " << error;
    std::vector<float> block(4096 * 2);
    std::size_t frames = 0;
    while (std::size_t got = decoder->read(block.data(), 4096)) frames += got;
    // A read of 0 frames ends the loop both at the end of the file and on an error; failed() is
    // what tells them apart.
    EXPECT_TRUE(decoder->failed()) << c.name;
    // Only the first block (262144 bytes, about 1.49 s) is heard.
    EXPECT_LT(static_cast<double>(frames) / 44100, 2.0) << c.name;
  }
}

// Samples are interleaved, so the number of frames is samples.size() divided by channels. After a
// failed open, rate and channels stay 0 and must not be used as divisors.
struct Decoded {
  std::vector<float> samples;
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
  double duration = 0;
  bool failed = false;
};

// Reads a source to its end and sets failed both when open fails and when a later read does. The
// error text is written only for a failed open, so after a failed read errorOut keeps its old
// value and samples holds what was decoded up to then.
Decoded decodeAll(std::string const& source, std::string* errorOut = nullptr) {
  Decoded out;
  auto decoder = makeStreamDecoder(source);
  std::string error;
  if (!decoder->open(source, error)) {
    if (errorOut) *errorOut = error;
    out.failed = true;
    return out;
  }
  out.rate = decoder->sampleRate();
  out.channels = decoder->channels();
  out.duration = decoder->duration();
  // The channel count is known only after open. read() counts frames, not floats, so 4096 stereo
  // frames need 8192 floats.
  std::vector<float> block(4096 * out.channels);
  while (std::size_t got = decoder->read(block.data(), 4096)) {
    // The last read may fill only part of the block; the rest still holds samples from the read
    // before and must not be appended.
    out.samples.insert(out.samples.end(), block.begin(), block.begin() + got * out.channels);
  }
  out.failed = decoder->failed();
  return out;
}

TEST(PlatformDecoder, RemoteFormatsDecodeWholeWithTheirOwnRateAndChannels) {
  struct Case {
    char const* file;
    std::uint32_t rate;
    std::uint32_t channels;
  };
  Case const cases[] = {
      {"tone.wav", 44100, 2}, {"tone.flac", 48000, 1}, {"tone.mp3", 44100, 2}, {"tone.m4a", 44100, 2},
  };
  Media media;
  for (auto const& c : cases) {
    media.put(c.file, fixtureBytes(c.file));
    std::string error;
    auto const d = decodeAll(media.url() + c.file, &error);
    ASSERT_FALSE(d.failed) << c.file << ": " << error;
    EXPECT_EQ(d.rate, c.rate) << c.file;
    EXPECT_EQ(d.channels, c.channels) << c.file;
    EXPECT_NEAR(d.duration, 1.5, 0.1) << c.file;
    // Counts the length from the samples themselves, apart from the duration the decoder reports.
    // For the mono 48000 Hz file, 1.5 s is 72000 samples; the margin of 0.1 s allows for the
    // padding that lossy codecs add.
    double const seconds = static_cast<double>(d.samples.size()) / c.channels / c.rate;
    EXPECT_NEAR(seconds, 1.5, 0.1) << c.file;
    float peak = 0;
    for (float s : d.samples) peak = std::max(peak, std::fabs(s));
    // A wrong scale in the conversion to float would move the peak away from 0.5, while the margin
    // absorbs the small overshoot of lossy coding.
    EXPECT_NEAR(peak, 0.5f, 0.08f) << c.file;
  }
}

TEST(PlatformDecoder, LocalPathAndFileAddressOpenTheSameFile) {
  auto const plain = decodeAll(fixture("tone.wav"));
  auto const address = decodeAll("file://" + fixture("tone.wav"));
  ASSERT_FALSE(plain.failed);
  ASSERT_FALSE(address.failed);
  EXPECT_EQ(plain.samples, address.samples);
}

TEST(PlatformDecoder, SeekLandsOnTheAskedTime) {
  Media media;
  media.put("long.wav", fixtureBytes("long.wav"));
  auto decoder = makeStreamDecoder(media.url() + "long.wav");
  std::string error;
  ASSERT_TRUE(decoder->open(media.url() + "long.wav", error));
  ASSERT_TRUE(decoder->seek(8.0));
  std::vector<float> block(4096 * 2);
  std::size_t total = 0;
  while (std::size_t got = decoder->read(block.data(), 4096)) total += got;
  // total counts the frames from the landing point to the end. With 2.0 s, or 88200 frames,
  // expected after a seek to 8.0, the margin of 0.01 s lets the seek miss by 441 frames at most.
  EXPECT_NEAR(static_cast<double>(total) / 44100, 2.0, 0.01);
  // The file's first blocks were not fetched again for the tail.
  for (auto const& l : media.requests()) EXPECT_NE(l.status, 200);
}

TEST(PlatformDecoder, OpenFailuresSayWhatWentWrong) {
  Media media;
  media.put("text.mp3", std::string(5000, 'a'));
  // A playlist served as audio must not make the decoder read a local file.
  media.put("list.m3u8", "#EXTM3U\n#EXTINF:1,\nfile:///etc/passwd\n");
  // The extension gives the type hint "wav", but the content is a script that names a local file.
  // It must be refused like the playlist above.
  media.put("concat.wav", "ffconcat version 1.0\nfile /etc/hostname\n");
  struct Case {
    std::string source;
    char const* error;
  };
  // The sentence depends on where opening stops. A missing remote file and an ftp address give the
  // general one, while a missing local file gives the same sentence as content that can't be
  // recognised.
  Case const cases[] = {
      {media.url() + "missing.wav", "Couldn't open the audio"},
      {media.url() + "text.mp3", "This audio format isn't supported"},
      {media.url() + "list.m3u8", "This audio format isn't supported"},
      {media.url() + "concat.wav", "This audio format isn't supported"},
      {"/nonexistent/file.wav", "This audio format isn't supported"},
      {"ftp://example.invalid/a.mp3", "Couldn't open the audio"},
  };
  for (auto const& c : cases) {
    testing::CapturedLog log;
    std::string error;
    auto const d = decodeAll(c.source, &error);
    EXPECT_TRUE(d.failed) << c.source;
    EXPECT_EQ(error, c.error) << c.source;
    // Converted to std::string because comparing two char pointers would compare addresses, not
    // text. The open bracket in the log line shows that a detail follows the sentence.
    if (std::string(c.error) == "This audio format isn't supported") {
      EXPECT_TRUE(log.contains("audio: This audio format isn't supported (")) << c.source;
    }
  }
}

// Frames that differ from one another or from their header: each is
// converted as it is, to the first frame's rate and channels, from a file
// and over the network alike.
TEST(PlatformDecoder, EveryFrameIsTakenWithItsOwnLayoutFormatAndRate) {
  struct Case {
    char const* file;
    std::uint32_t rate;
    std::uint32_t channels;
    std::vector<TonePart> parts;
  };
  Case const cases[] = {
      // Stereo 44.1 kHz, mono 22.05 kHz (heard on both channels), stereo again.
      {"stereo_mono_stereo.mp3", 44100, 2, {{0.08, 0.28, 440}, {0.42, 0.66, 660}, {0.76, 0.98, 440}}},
      // The header claims 5 channels of a mono stream.
      {"header_5_channels.flac", 44100, 1, {{0.02, 0.18, 440}}},
  };
  Media media;
  for (auto const& c : cases) {
    media.put(c.file, sampleBytes(c.file));
    // Running each file from disk and from the server holds both ways of feeding the decoder to
    // the same result.
    for (std::string const& source : {sampleFile(c.file), media.url() + c.file}) {
      std::string error;
      auto const d = decodeAll(source, &error);
      ASSERT_FALSE(d.failed) << source << ": " << error;
      EXPECT_EQ(d.rate, c.rate) << source;
      // For header_5_channels.flac this must be 1, so the count has to come from the decoded
      // frames and not from the header.
      EXPECT_EQ(d.channels, c.channels) << source;
      testing::expectTones(d.samples, d.channels, d.rate, c.parts, source);
    }
  }
}

// Nothing is sized from a header no sound has, and a file that decodes to
// nothing does not open as an empty sound.
TEST(PlatformDecoder, AbsurdHeadersAndFilesThatDecodeToNothingFailToOpen) {
  struct Case {
    char const* file;
    char const* error;
  };
  // The first header is refused as a format. The two FLAC files get past that point but give no
  // sound, so they fail with a sentence of their own.
  Case const cases[] = {
      {"au_200mhz_8ch.au", "This audio format isn't supported"},
      {"garbage_after_100.flac", "The file has no audio"},
      {"header_inverted.flac", "The file has no audio"},  // 8 channels of 32 bits in the header only
  };
  Media media;
  for (auto const& c : cases) {
    media.put(c.file, sampleBytes(c.file));
    for (std::string const& source : {sampleFile(c.file), media.url() + c.file}) {
      testing::CapturedLog log;
      std::string error;
      auto const d = decodeAll(source, &error);
      EXPECT_TRUE(d.failed) << source;
      EXPECT_EQ(error, c.error) << source;
      EXPECT_TRUE(log.contains(std::string("audio: ") + c.error + " (")) << source;
    }
  }
}

// The cut at byte 700000 falls in the third block, 524288-786431, so two whole blocks arrive
// before the failure.
TEST(PlatformDecoder, BodyCutMidwayEndsTheReadAsAFailure) {
  Media media;
  media.put("long.wav", fixtureBytes("long.wav"));
  media.fault("long.wav", {Media::FaultKind::cut, 700000});
  testing::CapturedLog log;
  auto const d = decodeAll(media.url() + "long.wav");
  EXPECT_TRUE(d.failed);
  double const seconds = static_cast<double>(d.samples.size()) / 2 / 44100;
  // Everything before the failed range (524288 bytes, about 2.97 s) is heard.
  EXPECT_GT(seconds, 2.9);
  // Even if the part of the third block before the cut were used, 700000 bytes at 176400 a second
  // give about 3.97 s. A longer result would mean that reading went on past the cut.
  EXPECT_LT(seconds, 4.0);
  EXPECT_TRUE(log.contains("audio: range 524288 failed:"));
}

// A mono recording is given out as stereo, so callers can count on two channels, and at 48000 Hz,
// the rate Opus decodes at.
TEST(OpusFileDecoder, MonoRecordingDecodesToTwoIdenticalChannelsAt48k) {
  auto decoder = makeStreamDecoder(fixture("voice.opus"));
  std::string error;
  ASSERT_TRUE(decoder->open(fixture("voice.opus"), error)) << error;
  EXPECT_EQ(decoder->sampleRate(), 48000u);
  EXPECT_EQ(decoder->channels(), 2u);
  EXPECT_NEAR(decoder->duration(), 1.5, 0.05);
  std::vector<float> block(4096 * 2);
  std::size_t total = 0;
  bool same = true;
  float peak = 0;
  while (std::size_t got = decoder->read(block.data(), 4096)) {
    for (std::size_t i = 0; i < got; ++i) {
      // Carries the result across all blocks, so one differing pair anywhere in the recording
      // fails the test. The comparison is exact because both channels must be copies of one
      // signal.
      same = same && block[2 * i] == block[2 * i + 1];
      peak = std::max(peak, std::fabs(block[2 * i]));
    }
    total += got;
  }
  EXPECT_TRUE(same);
  EXPECT_GT(peak, 0.1f);  // the fixture tone is at 1/8 of full scale
  EXPECT_NEAR(static_cast<double>(total) / 48000, 1.5, 0.05);
  EXPECT_FALSE(decoder->failed());
}

// Separates a file that can't be opened from one that opens but holds no Opus. The added ".ogg"
// makes a path that doesn't exist and also selects the Opus decoder.
TEST(OpusFileDecoder, UnreadableRecording) {
  auto decoder = makeStreamDecoder(fixture("tone.wav") + ".ogg");
  std::string error;
  EXPECT_FALSE(decoder->open(fixture("tone.wav") + ".ogg", error));
  EXPECT_EQ(error, "Couldn't open the recording");
  // Made directly, because makeStreamDecoder would pick the platform decoder for a ".wav" path.
  auto notOpus = makeOpusFileDecoder();
  EXPECT_FALSE(notOpus->open(fixture("tone.wav"), error));
  EXPECT_EQ(error, "The recording can't be read");
}

}  // namespace
}  // namespace talvoro::audio
