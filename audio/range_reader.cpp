// HTTP range reading with a small least-recently-used block cache.
#include "audio/range_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <spdlog/spdlog.h>

#include "base/ascii.h"

namespace talvoro::audio {

namespace {

// Takes the whole text or nothing. from_chars stops quietly at the first character it can't use,
// so "12x" is caught by the end check; it also reads a minus sign, hence the test for a negative
// value. A number too big for 64 bits comes back as an error. After false, `value` may already
// have been overwritten.
bool readNumber(std::string_view text, std::int64_t& value) {
  if (text.empty()) return false;
  auto const [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size() && value >= 0;
}

}  // namespace

std::optional<ContentRange> parseContentRange(std::string_view header) {
  while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) header.remove_suffix(1);
  // The prefix includes the space: six characters, the same six removed next.
  if (!asciiStartsWithIgnoreCase(header, "bytes ")) return std::nullopt;
  header.remove_prefix(6);
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  auto const dash = header.find('-');
  auto const slash = header.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
  ContentRange range;
  if (!readNumber(header.substr(0, dash), range.first) ||
      !readNumber(header.substr(dash + 1, slash - dash - 1), range.last) || range.last < range.first) {
    return std::nullopt;
  }
  std::string_view const size = header.substr(slash + 1);
  // For "*" the total keeps its default of -1, which check() takes as "not told".
  if (size != "*") {
    if (!readNumber(size, range.total) || range.total <= range.last) return std::nullopt;
  }
  return range;
}

RangeReader::RangeReader(std::string address, NetworkOptions network)
    : url(std::move(address)), options(std::move(network)) {
  if (!options.client) session = http::makeCurlSession();
}

std::vector<char> const* RangeReader::block(std::int64_t index) {
  // Once the whole file is held it lies under key 0, however long it is, so every index leads
  // there.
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
  // The last byte is inclusive. With a total of 300000, block 1 asks for 262144-299999; while the
  // total is unknown, block 0 asks for 0-262143.
  std::int64_t const end = total > 0 ? std::min(start + blockSize, total) - 1 : start + blockSize - 1;
  http::Client& client = options.client ? *options.client : *session;
  // A stop already requested saves the connection; one that comes during the transfer is seen by
  // the progress callback below.
  if (options.stop && options.stop->load()) return nullptr;

  // What the answer turned out to be, settled at its headers so that a
  // wrong answer is dropped before its body is read.
  enum class Verdict { keep, noSize, wrongRange, notWhole, otherStatus };
  struct Answer {
    Verdict verdict = Verdict::keep;
    int status = 0;
    std::string contentRange;
    std::int64_t size = 0;   // the file's size a 206 answer tells
    std::int64_t limit = 0;  // the body's exact length (206) or its cap (200)
    bool tooLong = false;
    std::string body;
  } answer;
  // `askedEnd` -1 asks for everything from `start` on.
  auto const check = [&](std::int64_t askedEnd, http::Headers const& headers) {
    answer.contentRange = headers.get("Content-Range").value_or("");
    // The total stays 0 until an answer has been accepted, so a "*" size is refused here but
    // passes later, when the known total stands in for it.
    if (total == 0) {
      // The first answer must tell the file's size after its last "/".
      auto const slash = answer.contentRange.rfind('/');
      std::int64_t size = 0;
      if (slash == std::string::npos || !readNumber(std::string_view(answer.contentRange).substr(slash + 1), size) ||
          size <= 0) {
        return Verdict::noSize;
      }
    }
    auto const got = parseContentRange(answer.contentRange);
    if (!got || got->first != start) return Verdict::wrongRange;
    if (got->total >= 0 && total > 0 && got->total != total) return Verdict::wrongRange;
    if (askedEnd < 0) {
      if (got->total >= 0 && got->last != got->total - 1) return Verdict::wrongRange;
      // `last - first` is one less than the length, so a body of exactly the limit still passes.
      if (got->last - got->first >= options.wholeFileLimit) return Verdict::wrongRange;
    } else if (got->last != askedEnd) {
      // Only the first request, made before the size is known, may get less:
      // the whole of a file shorter than a block.
      if (total > 0 || got->last > askedEnd || got->total != got->last + 1) return Verdict::wrongRange;
    }
    answer.size = got->total >= 0 ? got->total : total;
    answer.limit = got->last - got->first + 1;
    return Verdict::keep;
  };
  auto const exchange = [&](std::int64_t askedEnd) {
    // A second exchange must not inherit the verdict, status or body of the first.
    answer = Answer{};
    http::Request request;
    request.url = url;
    request.headers.set("Range", "bytes=" + std::to_string(start) + "-" +
                                     (askedEnd < 0 ? std::string() : std::to_string(askedEnd)));
    request.connectTimeout = options.connectTimeout;
    request.lowSpeedBytes = 1;
    request.lowSpeedTime = options.lowSpeedTime;
    request.timeout = options.transferTimeout;
    if (auto stop = options.stop) {
      request.progress = [stop](http::Progress const&) { return !stop->load(); };
    }
    request.onResponse = [&, askedEnd](int status, http::Headers const& headers) {
      answer.status = status;
      if (status == 200) {
        answer.limit = options.wholeFileLimit;
        // A 200 body begins at byte 0, so its bytes would be wrong for a block that starts further
        // in.
        if (index != 0) answer.verdict = Verdict::notWhole;
      } else if (status == 206) {
        answer.verdict = check(askedEnd, headers);
      } else {
        answer.verdict = Verdict::otherStatus;  // its text is not read
      }
      return answer.verdict == Verdict::keep;
    };
    request.onBody = [&](std::string_view chunk) {
      // Tested before appending, so the body never grows past the limit, even by part of a chunk.
      if (static_cast<std::int64_t>(chunk.size()) > answer.limit - static_cast<std::int64_t>(answer.body.size())) {
        answer.tooLong = true;
        return false;
      }
      answer.body.append(chunk);
      return true;
    };
    return client.perform(request);
  };

  http::Response response = exchange(end);
  // A host may refuse a range that ends beyond a short file. The one retry names no end, and
  // check() then wants the answer to reach the last byte.
  if (index == 0 && answer.verdict == Verdict::otherStatus && answer.status == 416) response = exchange(-1);
  // The verdict and `tooLong` are looked at before the response, so a refusal decided in the
  // callbacks is logged with its own reason. If no headers came, the verdict is still `keep` and
  // `response.ok()` decides.
  switch (answer.verdict) {
    case Verdict::keep: break;
    case Verdict::otherStatus:
      spdlog::warn("audio: range {} failed: {} {}", start, answer.status, "");
      return nullptr;
    case Verdict::notWhole: return nullptr;  // a later block is never the whole file
    case Verdict::noSize:
      spdlog::warn("audio: no size in Content-Range \"{}\"", answer.contentRange);
      return nullptr;
    case Verdict::wrongRange:
      spdlog::warn("audio: range {} answered with the range \"{}\"", start, answer.contentRange);
      return nullptr;
  }
  if (answer.tooLong) {
    spdlog::warn("audio: range {} answered with more than {} bytes", start, answer.limit);
    return nullptr;
  }
  if (!response.ok()) {
    spdlog::warn("audio: range {} failed: {} {}", start, response.status, response.error);
    return nullptr;
  }
  if (response.status == 200) {
    total = static_cast<std::int64_t>(answer.body.size());
    wholeFile = true;
  } else if (response.status == 206) {
    // Longer bodies were cut off in onBody, so a mismatch here means too few bytes. Caching them
    // would leave a gap inside the file.
    if (static_cast<std::int64_t>(answer.body.size()) != answer.limit) {
      spdlog::warn("audio: range {} answered with {} bytes of the {} announced", start, answer.body.size(),
                   answer.limit);
      return nullptr;
    }
    total = answer.size;
  }
  // Evicting frees the vector, so a pointer from block() is good only until a later call has to
  // fetch.
  if (!wholeFile && blocks.size() >= maxBlocks && !recentBlocks.empty()) {
    blocks.erase(recentBlocks.back());
    recentBlocks.pop_back();
  }
  recentBlocks.remove(index);
  recentBlocks.push_front(index);
  auto& bytes = blocks[index];
  bytes.assign(answer.body.begin(), answer.body.end());
  return &bytes;
}

std::int64_t RangeReader::readAt(std::int64_t position, char* out, std::int64_t count) {
  // The first block tells the size.
  if (total == 0 && blocks.empty() && count > 0 && !block(0)) return -1;
  std::int64_t copied = 0;
  // A position at or past the end copies nothing and answers 0, not -1. An empty file answered
  // with 200 does the same: its total is 0, but its cached block keeps the first-block fetch from
  // being repeated.
  while (copied < count && position < total) {
    std::int64_t const index = wholeFile ? 0 : position / blockSize;
    std::vector<char> const* bytes = block(index);
    // What was copied before a failed range still counts; the next read fails.
    if (!bytes) return copied > 0 ? copied : -1;
    // With a total of 300000, reading 1000 bytes at 262000 takes 144 from the end of block 0, then
    // 856 from offset 0 of block 1.
    std::int64_t const offset = position - index * blockSize;
    std::int64_t const have = static_cast<std::int64_t>(bytes->size()) - offset;
    // Without this, a block that ends before the position would make the loop spin or hand memcpy
    // a negative size.
    if (have <= 0) break;
    std::int64_t const n = std::min(have, count - copied);
    std::memcpy(out + copied, bytes->data() + offset, static_cast<std::size_t>(n));
    copied += n;
    position += n;
  }
  return copied;
}

}  // namespace talvoro::audio
