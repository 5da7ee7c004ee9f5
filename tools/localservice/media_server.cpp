/*
 * Serves named byte blobs over HTTP, whole or by range, and bends the answer according to the
 * fault scripted for the name. A request looks up its item under the mutex, then passes a chain of
 * cases whose order decides which fault wins: unknown name, fixed status, endless body, whole
 * body, range past the end, and last the faults that alter a 206. Items in the map are replaced
 * and not edited, so an answer in progress keeps the bytes and fault it began with. The handler
 * and the stop hook are registered before listening starts.
 */
#include "tools/localservice/media_server.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <httplib.h>

#include "base/files.h"

namespace talvoro::localservice {
namespace {

// Both ends are inclusive, as in the HTTP header, so the length is last - first + 1.
struct Range {
  std::int64_t first = 0;
  std::int64_t last = -1;  // -1: to the end
};

// "bytes=a-b" or "bytes=a-"; nothing for anything else (served whole).
std::optional<Range> parseRange(std::string const& header) {
  if (header.rfind("bytes=", 0) != 0) return std::nullopt;
  std::string const spec = header.substr(6);
  auto const dash = spec.find('-');
  // A list of several ranges is not supported and counts as no range.
  if (dash == std::string::npos || spec.find(',') != std::string::npos) return std::nullopt;
  Range range;
  auto const [p1, e1] = std::from_chars(spec.data(), spec.data() + dash, range.first);
  // The number must fill all the text before the dash. A suffix range such as "bytes=-500" has
  // nothing there, so it fails here and the whole body is served.
  if (e1 != std::errc() || p1 != spec.data() + dash) return std::nullopt;
  if (dash + 1 < spec.size()) {
    auto const [p2, e2] = std::from_chars(spec.data() + dash + 1, spec.data() + spec.size(), range.last);
    // The first dash ends the first number, so `first` can't be negative. With `last` not below
    // it, -1 remains free to mean an open end.
    if (e2 != std::errc() || p2 != spec.data() + spec.size() || range.last < range.first) return std::nullopt;
  }
  return range;
}

}  // namespace

MediaServer::MediaServer(Options options) {
  // A stalled body waits on this class's own condition variable, which the host doesn't know.
  // Without this hook, stopping would wait for a handler that nothing wakes.
  host.onStop([this] { releaseStalls(); });
  host.server().Get(R"(/media/(.+))", [this](httplib::Request const& req, httplib::Response& res) {
    // We answer ranges ourselves, faults included; keep the library from
    // slicing the body a second time.
    const_cast<httplib::Request&>(req).ranges.clear();
    std::string const name = req.matches[1];
    std::string const rangeHeader = req.get_header_value("Range");
    // Sharing ownership lets the answer outlive the lock: put() or fault() may replace the map
    // entry while this item is still being sent.
    std::shared_ptr<Item> item;
    {
      std::lock_guard guard(lock);
      if (auto found = items.find(name); found != items.end()) item = found->second;
    }
    // Takes the mutex itself, so it must not be called with the lock held: std::mutex is not
    // recursive.
    auto record = [&](int status) {
      std::lock_guard guard(lock);
      log.push_back(Logged{req.path, rangeHeader, status, req.remote_port});
    };
    if (!item) {
      record(404);
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    Fault const fault = item->fault;
    auto const size = static_cast<std::int64_t>(item->bytes.size());
    if (fault.kind == FaultKind::status) {
      record(fault.status);
      res.status = fault.status;
      res.set_content("scripted failure", "text/plain");
      return;
    }
    auto range = parseRange(rangeHeader);
    // Tested before the 416 check, so a range past the end gets the endless body too.
    if (fault.kind == FaultKind::endless) {
      // Bounded by the client: it ends when the client hangs up or the server stops.
      record(fault.status);
      res.status = fault.status;
      if (fault.status == 206 && range) {
        std::int64_t const last = range->last < 0 ? size - 1 : std::min(range->last, size - 1);
        res.set_header("Content-Range",
                       "bytes " + std::to_string(range->first) + "-" + std::to_string(last) + "/" + std::to_string(size));
      }
      host.sendEndless(res, item->contentType, 'x');
      return;
    }
    // Without a usable range the answer ends here, so the faults handled below, stall and cut
    // among them, act only on ranged requests.
    if (fault.kind == FaultKind::whole || !range) {
      record(200);
      res.status = 200;
      res.set_content(item->bytes, item->contentType);
      return;
    }
    // An empty item has size 0, so any range on it ends here and the arithmetic below can count on
    // at least one byte.
    if (range->first >= size) {
      record(416);
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      res.set_content("", "text/plain");
      return;
    }
    // With 1000 bytes and `at` 100, a request for 0-99 is answered with 100-199. The start is held
    // at the last byte, so 950- becomes 999-999, and the end is clamped just below.
    if (fault.kind == FaultKind::shifted) {
      range->first = std::min(range->first + fault.at, size - 1);
      if (range->last >= 0) range->last += fault.at;
    }
    std::int64_t const last = range->last < 0 ? size - 1 : std::min(range->last, size - 1);
    std::int64_t const first = range->first;
    std::string const total = fault.kind == FaultKind::starTotal ? "*" : std::to_string(size);
    record(206);
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + total);
    // `at` is an offset in the file, not in the body. With `at` 500, the range 0-99 arrives intact
    // while 400-999 breaks off.
    bool const breaks = (fault.kind == FaultKind::stall || fault.kind == FaultKind::cut) && fault.at >= first &&
                        fault.at <= last;
    if (fault.kind == FaultKind::shortBody) {
      // Content-Range above still names the full range: for 0-99 with `at` 10 the body has ten
      // bytes.
      std::int64_t const length = std::min(fault.at, last - first + 1);
      res.set_content(item->bytes.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(length)),
                      item->contentType);
      return;
    }
    if (!breaks) {
      res.set_content(item->bytes.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1)),
                      item->contentType);
      return;
    }
    // Announce the whole range, send part of it, then stall or hang up.
    std::int64_t const length = last - first + 1;
    // For the range 400-999 with `at` 500, 600 bytes are announced and 100 are sent. An `at` equal
    // to `first` sends none.
    std::int64_t const sendable = fault.at - first;
    // The library calls the provider repeatedly, after this handler has returned, with the offset
    // reached so far. It therefore captures `item` by value, which keeps the bytes alive. Each
    // call writes at most 65536 bytes.
    res.set_content_provider(
        static_cast<std::size_t>(length), item->contentType,
        [this, item, first, sendable, kind = fault.kind](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          auto const sent = static_cast<std::int64_t>(offset);
          if (sent < sendable) {
            std::size_t const n = static_cast<std::size_t>(std::min<std::int64_t>(sendable - sent, 65536));
            sink.write(item->bytes.data() + first + sent, n);
            return true;
          }
          // Returning false aborts the answer, so the client sees the connection close short of
          // the announced length.
          if (kind == FaultKind::cut) return false;
          std::unique_lock guard(lock);
          // Waiting gives up the mutex, so other requests go on being served. The flag stays set
          // once raised, so a later stall ends as soon as it gets here.
          released.wait(guard, [this] { return stallsReleased; });
          return false;
        });
  });
  host.listen(options);
}

std::string MediaServer::url() const { return host.url() + "/media/"; }

void MediaServer::put(std::string const& name, std::string bytes, std::string contentType) {
  auto item = std::make_shared<Item>();
  item->bytes = std::move(bytes);
  item->contentType = std::move(contentType);
  std::lock_guard guard(lock);
  // The fault belongs to the name rather than to the bytes, so it survives new content and may be
  // scripted before the content exists.
  if (auto found = items.find(name); found != items.end()) item->fault = found->second->fault;
  items[name] = std::move(item);
}

// On a read failure the name keeps whatever it served before.
bool MediaServer::putFile(std::string const& name, std::string const& path) {
  auto bytes = readFileBytes(path);
  if (!bytes) return false;
  put(name, std::move(*bytes));
  return true;
}

bool MediaServer::has(std::string const& name) const {
  std::lock_guard guard(lock);
  return items.count(name) != 0;
}

// Swaps in a changed copy, since an answer in progress may be reading the old item without the
// lock. For an unknown name it creates an item with an empty body, which is how a status can be
// scripted for a file that was not put.
void MediaServer::fault(std::string const& name, Fault value) {
  std::lock_guard guard(lock);
  auto& item = items[name];
  auto copy = std::make_shared<Item>(item ? *item : Item{});
  copy->fault = value;
  item = std::move(copy);
}

void MediaServer::releaseStalls() {
  std::lock_guard guard(lock);
  // Set under the mutex, so a body about to wait either sees the flag or gets the wake-up.
  stallsReleased = true;
  released.notify_all();
}

std::vector<MediaServer::Logged> MediaServer::requests() const {
  std::lock_guard guard(lock);
  return log;
}

void MediaServer::clearRequests() {
  std::lock_guard guard(lock);
  log.clear();
}

}  // namespace talvoro::localservice
