// Decoding sounds for the spatial engine: Ogg Opus through opusfile first,
// then FFmpeg (WAV, FLAC, MP3 and the other whitelisted formats), always
// converted to interleaved 32-bit float at the engine's rate with the
// source's own channel count. Bytes come from memory, a local file or a
// caller's byte source; FFmpeg opens nothing else (no protocols, no nested
// inputs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace talvoro::spatial {

// A readable, optionally seekable run of bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes; 0 at the end; -1 on error.
  virtual long read(unsigned char* dst, std::size_t n) = 0;
  // whence as for fseek; false when the position cannot be reached.
  virtual bool seek(std::int64_t offset, int whence) = 0;
  virtual std::int64_t tell() = 0;
  // Total size, or -1 when unknown.
  virtual std::int64_t size() = 0;
};

std::unique_ptr<ByteSource> memoryBytes(void const* bytes, std::size_t size);  // copies
std::unique_ptr<ByteSource> fileBytes(std::string const& path);                 // null when unreadable

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual std::uint32_t channels() const = 0;
  // Up to `frames` frames at the engine's rate; 0 at the end or on error.
  virtual std::uint32_t read(float* out, std::uint32_t frames) = 0;
  // True once a read ended on data that can't be decoded or converted
  // rather than at the end; a rewind starts afresh.
  virtual bool failed() const = 0;
  // Back to the first frame; false when the source cannot seek there.
  virtual bool rewind() = 0;
  virtual char const* backend() const = 0;  // "opus" or "ffmpeg"
};

// Null when no backend understands the bytes, or they decode to nothing.
std::unique_ptr<Decoder> openDecoder(std::unique_ptr<ByteSource> source, std::uint32_t rate);

}  // namespace talvoro::spatial
