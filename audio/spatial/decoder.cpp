// Byte sources for the spatial engine's decoders, and the decoders
// themselves, which live in a module opened on the first sound decoded: the
// program starts without opusfile and FFmpeg.
#include "audio/spatial/decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/spatial/decoder_module.h"
#include "base/module.h"

namespace talvoro::spatial {

namespace {

// Supplies encoded sound bytes from a private memory copy or an open stdio file, and passes them
// to a decoder obtained from a separately loaded module. Both sources sit behind the ByteSource
// interface, so a decoder reads, seeks and asks for the size without knowing where the bytes live.
// openDecoder takes ownership of the source, finds the module through decoders() and forwards the
// call to its function table.
class MemoryBytes : public ByteSource {
 public:
  MemoryBytes(void const* bytes, std::size_t size)
      : data(static_cast<unsigned char const*>(bytes), static_cast<unsigned char const*>(bytes) + size) {}
  long read(unsigned char* dst, std::size_t n) override {
    std::size_t const left = data.size() - pos;
    n = std::min(n, left);
    std::memcpy(dst, data.data() + pos, n);
    pos += n;
    return static_cast<long>(n);
  }
  bool seek(std::int64_t offset, int whence) override {
    std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(pos)
                                                                   : static_cast<std::int64_t>(data.size());
    // Past this check base is one of the three real origins. The target may equal the size: with
    // 100 bytes, seeking to 100 succeeds and the next read returns 0, while 101 is refused.
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return false;
    std::int64_t const target = base + offset;
    if (target < 0 || target > static_cast<std::int64_t>(data.size())) return false;
    pos = static_cast<std::size_t>(target);
    return true;
  }
  std::int64_t tell() override { return static_cast<std::int64_t>(pos); }
  std::int64_t size() override { return static_cast<std::int64_t>(data.size()); }

 private:
  std::vector<unsigned char> data;
  std::size_t pos = 0;
};

class FileBytes : public ByteSource {
 public:
  explicit FileBytes(std::FILE* f) : file(f) {}
  ~FileBytes() override { std::fclose(file); }
  long read(unsigned char* dst, std::size_t n) override {
    std::size_t const got = std::fread(dst, 1, n, file);
    // A zero count is an error only when the stream's error flag is set; otherwise it is the end.
    // Bytes read before an error are still returned.
    if (got == 0 && std::ferror(file)) return -1;
    return static_cast<long>(got);
  }
  bool seek(std::int64_t offset, int whence) override { return fseeko(file, offset, whence) == 0; }
  std::int64_t tell() override { return ftello(file); }
  // Measures by seeking to the end and back, so the caller's read position is unchanged after a
  // successful call.
  std::int64_t size() override {
    off_t const here = ftello(file);
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    off_t const end = ftello(file);
    fseeko(file, here, SEEK_SET);
    return end;
  }

 private:
  std::FILE* file;
};

// The static local runs the lookup once, even with concurrent first calls. A null result is kept
// too, so a failed load is not tried again.
SpatialDecoderModule const* decoders() {
  static SpatialDecoderModule const* const module = moduleTable<SpatialDecoderModule>(
      "libaudio_spatial_decoders.so", TALVORO_SPATIAL_DECODER_MODULE, kSpatialDecoderModuleEntry);
  return module;
}

}  // namespace

std::unique_ptr<ByteSource> memoryBytes(void const* bytes, std::size_t size) {
  return std::make_unique<MemoryBytes>(bytes, size);
}

std::unique_ptr<ByteSource> fileBytes(std::string const& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return nullptr;
  return std::make_unique<FileBytes>(f);
}

std::unique_ptr<Decoder> openDecoder(std::unique_ptr<ByteSource> source, std::uint32_t rate) {
  if (!source || rate == 0) return nullptr;
  auto const* module = decoders();
  if (module == nullptr) return nullptr;
  return module->open(std::move(source), rate);
}

}  // namespace talvoro::spatial
