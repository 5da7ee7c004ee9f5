/*
 * Assembles a zip archive in one pass over the entries: local headers and data go to `out` while
 * the matching central directory records collect in `central`, which is appended at the end,
 * followed by the end record. Both headers take the same values from the entry, so an overridden
 * size or checksum is the same in both places. Sizes and offsets are 32-bit and counts 16-bit,
 * with no zip64 support.
 */
#include "tests/brixupdate/package/zip_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace brixupdate::testing {
namespace {

// Low byte first, as zip requires: 0x0314 becomes 14 03. Bits above the lowest 16 are dropped.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::string deflateRaw(std::string const& data) {
  z_stream z{};
  // Negative window bits select raw deflate without zlib's header and trailer, the form a zip
  // entry holds.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete.
  // The string is cut to the real length afterwards.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int const rc = deflate(&z, Z_FINISH);
  // Comes before the check of `rc`, so the stream's memory is freed even when the next line
  // throws.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  return out;
}

}  // namespace

std::string makeZip(std::vector<ZipEntry> const& entries) {
  std::string out;
  std::string central;
  for (auto const& e : entries) {
    std::string const stored = e.method == 8 ? deflateRaw(e.data) : e.data;
    std::uint32_t const crc =
        e.crc.value_or(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<Bytef const*>(e.data.data()),
                                                        static_cast<uInt>(e.data.size()))));
    std::uint32_t const size = e.declaredSize.value_or(static_cast<std::uint32_t>(e.data.size()));
    std::uint32_t const compressed = e.declaredCompressedSize.value_or(static_cast<std::uint32_t>(stored.size()));
    // Taken before the local header is written, because the central record must point to where
    // that header starts.
    auto const offset = static_cast<std::uint32_t>(out.size());

    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, 0);       // time
    put16(out, 0x5821);  // date
    put32(out, crc);
    put32(out, compressed);
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += stored;

    put32(central, 0x02014b50);
    put16(central, e.mode != 0 ? 0x0314 : 0x0014);  // made by Unix or DOS
    put16(central, 20);
    put16(central, e.flags);
    put16(central, e.method);
    put16(central, 0);
    put16(central, 0x5821);
    put32(central, crc);
    put32(central, compressed);
    put32(central, size);
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    // The Unix mode fills the upper 16 bits: a link's 0120777 is 0xA1FF and becomes 0xA1FF0000.
    put32(central, (e.mode << 16) | e.dosAttributes);
    put32(central, offset);
    central += e.name;
  }
  auto const centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

ZipEntry file(std::string name, std::string data, std::uint32_t mode) {
  ZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.mode = mode;
  return e;
}

// The name is written as given, so the caller supplies the trailing slash.
ZipEntry folder(std::string name) {
  ZipEntry e;
  e.name = std::move(name);
  e.method = 0;
  e.mode = 040755;
  return e;
}

// A zip stores a symbolic link's target as the entry's content.
ZipEntry link(std::string name, std::string target) {
  ZipEntry e;
  e.name = std::move(name);
  e.data = std::move(target);
  e.method = 0;
  e.mode = 0120777;
  return e;
}

}  // namespace brixupdate::testing
