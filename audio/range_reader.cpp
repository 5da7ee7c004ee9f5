// HTTP range reading with a small least-recently-used block cache.
#include "audio/range_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <spdlog/spdlog.h>

namespace talvoro::audio {

RangeReader::RangeReader(std::string address, NetworkOptions network)
    : url(std::move(address)), options(std::move(network)) {
  if (!options.client) session = http::makeCurlSession();
}

std::vector<char> const* RangeReader::block(std::int64_t index) {
  if (wholeFile) index = 0;
  if (auto found = blocks.find(index); found != blocks.end()) {
    recentBlocks.remove(index);
    recentBlocks.push_front(index);
    return &found->second;
  }
  return fetch(index);
}

std::vector<char> const* RangeReader::fetch(std::int64_t index) {
  std::int64_t const start = index * blockSize;
  std::int64_t const end = total > 0 ? std::min(start + blockSize, total) - 1 : start + blockSize - 1;
  http::Client& client = options.client ? *options.client : *session;
  http::Request request;
  request.url = url;
  request.headers.set("Range", "bytes=" + std::to_string(start) + "-" + std::to_string(end));
  request.connectTimeout = options.connectTimeout;
  request.lowSpeedBytes = 1;
  request.lowSpeedTime = options.lowSpeedTime;
  if (auto stop = options.stop) {
    request.progress = [stop](http::Progress const&) { return !stop->load(); };
  }
  if (options.stop && options.stop->load()) return nullptr;
  http::Response response = client.perform(request);
  if (index == 0 && response.ok() && response.status == 416) {
    request.headers.set("Range", "bytes=0-");
    response = client.perform(request);
  }
  if (!response.ok()) {
    spdlog::warn("audio: range {} failed: {} {}", start, response.status, response.error);
    return nullptr;
  }
  if (response.status == 200) {
    if (index != 0) return nullptr;
    total = static_cast<std::int64_t>(response.body.size());
    wholeFile = true;
  } else if (response.status == 206) {
    if (total == 0) {
      std::string const range = response.headers.get("Content-Range").value_or("");
      auto const slash = range.rfind('/');
      std::int64_t value = 0;
      if (slash != std::string::npos) {
        char const* first = range.data() + slash + 1;
        char const* last = range.data() + range.size();
        auto const [ptr, ec] = std::from_chars(first, last, value);
        if (ec != std::errc() || ptr != last) value = 0;
      }
      if (value <= 0) {
        spdlog::warn("audio: no size in Content-Range \"{}\"", range);
        return nullptr;
      }
      total = value;
    }
  } else {
    spdlog::warn("audio: range {} failed: {} {}", start, response.status, "");
    return nullptr;
  }
  if (!wholeFile && blocks.size() >= maxBlocks && !recentBlocks.empty()) {
    blocks.erase(recentBlocks.back());
    recentBlocks.pop_back();
  }
  recentBlocks.remove(index);
  recentBlocks.push_front(index);
  auto& bytes = blocks[index];
  bytes.assign(response.body.begin(), response.body.end());
  return &bytes;
}

std::int64_t RangeReader::readAt(std::int64_t position, char* out, std::int64_t count) {
  // The first block tells the size.
  if (total == 0 && blocks.empty() && count > 0 && !block(0)) return -1;
  std::int64_t copied = 0;
  while (copied < count && position < total) {
    std::int64_t const index = wholeFile ? 0 : position / blockSize;
    std::vector<char> const* bytes = block(index);
    // What was copied before a failed range still counts; the next read fails.
    if (!bytes) return copied > 0 ? copied : -1;
    std::int64_t const offset = position - index * blockSize;
    std::int64_t const have = static_cast<std::int64_t>(bytes->size()) - offset;
    if (have <= 0) break;
    std::int64_t const n = std::min(have, count - copied);
    std::memcpy(out + copied, bytes->data() + offset, static_cast<std::size_t>(n));
    copied += n;
    position += n;
  }
  return copied;
}

}  // namespace talvoro::audio
