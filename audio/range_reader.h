// Reads a remote file in 256 KiB blocks over HTTP ranges, keeping the 64
// most recently used blocks, so playback starts and seeks without fetching
// the whole file. Used by one decoding thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/stream_decoder.h"

namespace talvoro::audio {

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
