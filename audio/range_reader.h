// Reads a remote file in 256 KiB blocks over HTTP ranges, keeping the 64
// most recently used blocks, so playback starts and seeks without fetching
// the whole file. Used by one decoding thread only.
//
// A host is not trusted to answer what was asked: a range answer is kept
// only when its Content-Range names the range asked (and the size learned
// before) and its body is exactly that long; nothing past what was asked is
// read, a whole-file answer is read up to the options' limit, and every
// request ends by the options' transfer deadline.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/stream_decoder.h"

namespace talvoro::audio {

// A Content-Range header of a 206 answer: "bytes <first>-<last>/<total>",
// the total -1 for "*".
struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t total = -1;
  friend bool operator==(ContentRange const&, ContentRange const&) = default;
};
// Nothing for any other form (several ranges, "*" in place of the range,
// a last byte before the first, a total not above the last byte).
std::optional<ContentRange> parseContentRange(std::string_view header);

class RangeReader {
 public:
  static constexpr std::int64_t blockSize = 262144;
  static constexpr std::size_t maxBlocks = 64;

  RangeReader(std::string url, NetworkOptions options);

  // The block's bytes, fetched when not cached; null on failure (logged).
  std::vector<char> const* block(std::int64_t index);
  // Copies up to `count` bytes at `position` into `out`; answers the bytes
  // copied (fewer at the end of the file or before a failed range), or -1
  // when a range failed before anything was copied.
  std::int64_t readAt(std::int64_t position, char* out, std::int64_t count);

  std::int64_t size() const { return total; }
  bool whole() const { return wholeFile; }
  std::list<std::int64_t> const& recent() const { return recentBlocks; }
  bool cached(std::int64_t index) const { return blocks.count(index) != 0; }

 private:
  std::vector<char> const* fetch(std::int64_t index);

  std::string url;
  NetworkOptions options;
  // Our own kept-alive session when the options name no client.
  std::unique_ptr<http::Client> session;
  std::int64_t total = 0;
  bool wholeFile = false;
  std::map<std::int64_t, std::vector<char>> blocks;
  std::list<std::int64_t> recentBlocks;  // most recently used first
};

}  // namespace talvoro::audio
