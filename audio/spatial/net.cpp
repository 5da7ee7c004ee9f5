// The network reader of streams: one libcurl transfer at a time on a thread
// of its own, into a byte ring; repeating readers fetch again after the end
// and retry after errors with growing delays. Only http and https are
// spoken, also after redirects, and an https address never redirects to http.
// Built as a module (net_module.h).
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/spatial/net_module.h"
#include "audio/spatial/stream.h"

namespace talvoro::spatial {

// Moves the bytes of an HTTP body from a producer thread to one reading caller through a ring
// without locks. Opening a reader takes a count on libcurl's process-wide state, builds the
// handles and starts the producer, whose transfers feed the write callback; reading copies bytes
// out and so makes room for more. The producer alone advances `write` and the reading side alone
// advances `read`. Clearing `running` is the stop signal that the callbacks, the transfer loop and
// the retry wait look at. Closing joins the thread before it frees what the thread uses.
struct sa_net {
  char address[1024];
  bool repeat = false;
  std::unique_ptr<unsigned char[]> ring;
  std::size_t capacity = 0;
  std::atomic<std::size_t> write{0};
  std::atomic<std::size_t> read{0};
  std::thread thread;
  std::atomic<bool> running{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> failed{false};
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
};

namespace {

// A power of two (2^19), because positions are turned into ring indices by masking with capacity -
// 1.
constexpr std::size_t kRingBytes = 524288;

std::mutex g_net_lock;  // guards the use count and the share handle's set-up
int g_net_init_count = 0;
CURLSH* g_curl_share = nullptr;
std::mutex g_share_mutex[3];
std::function<void(int)>* g_retry_wait = nullptr;

// Split because the nanosecond part must stay below one second: 1500 ms gives 1 s and 500000000
// ns.
void sleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

std::mutex* shareMutex(curl_lock_data data) {
  switch (data) {
    case CURL_LOCK_DATA_CONNECT:
      return &g_share_mutex[0];
    case CURL_LOCK_DATA_DNS:
      return &g_share_mutex[1];
    case CURL_LOCK_DATA_SSL_SESSION:
      return &g_share_mutex[2];
    default:
      return nullptr;
  }
}

void shareLock(CURL*, curl_lock_data data, curl_lock_access, void*) {
  if (std::mutex* m = shareMutex(data)) m->lock();
}

void shareUnlock(CURL*, curl_lock_data data, void*) {
  if (std::mutex* m = shareMutex(data)) m->unlock();
}

// The first reader sets up libcurl and the share handle, later ones only raise the count. The
// matching globalDown is in sa_net_close.
void globalUp() {
  std::lock_guard lock(g_net_lock);
  if (g_net_init_count++ > 0) return;
  curl_global_init(CURL_GLOBAL_ALL);
  g_curl_share = curl_share_init();
  if (g_curl_share != nullptr) {
    curl_share_setopt(g_curl_share, CURLSHOPT_LOCKFUNC, shareLock);
    curl_share_setopt(g_curl_share, CURLSHOPT_UNLOCKFUNC, shareUnlock);
    curl_share_setopt(g_curl_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(g_curl_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(g_curl_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
}

void globalDown() {
  std::lock_guard lock(g_net_lock);
  if (--g_net_init_count > 0) return;
  if (g_curl_share != nullptr) curl_share_cleanup(g_curl_share);
  g_curl_share = nullptr;
  curl_global_cleanup();
}

// Runs on the producer thread inside curl_multi_perform. A full ring holds the transfer here until
// the reader makes room, so no byte is dropped. Returning fewer bytes than were given makes
// libcurl end the transfer with a write error.
std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* net = static_cast<sa_net*>(user);
  std::size_t const total = size * count;
  std::size_t done = 0;
  while (done < total) {
    if (!net->running.load()) return 0;  // closing: abort the transfer
    std::size_t const w = net->write.load(std::memory_order_relaxed);
    // Both positions only grow and are masked on access, so their difference is the fill level:
    // write 524200 and read 100 leave 188 bytes free, the first 88 at the ring's end and the rest
    // from index 0.
    std::size_t const space = net->capacity - (w - net->read.load(std::memory_order_acquire));
    if (space == 0) {
      sleepMs(2);
      continue;
    }
    std::size_t const k = std::min(space, total - done);
    for (std::size_t i = 0; i < k; ++i) net->ring[(w + i) & (net->capacity - 1)] = static_cast<unsigned char>(data[done + i]);
    // Released after the copy, so a reader that sees the new position also sees the bytes before
    // it.
    net->write.store(w + k, std::memory_order_release);
    done += k;
  }
  return total;
}

// A nonzero return aborts the transfer, which lets a close take effect even while no data arrives.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<sa_net*>(user)->running.load() ? 0 : 1;
}

// One transfer; the curl result.
CURLcode fetchOnce(sa_net* net) {
  CURL* e = net->easy;
  // The handle is reused for each fetch; the reset clears its options but keeps its live
  // connections and caches.
  curl_easy_reset(e);
  bool const secure = std::strncmp(net->address, "https://", 8) == 0;
  curl_easy_setopt(e, CURLOPT_URL, net->address);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 8L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 10L);
  // Under 128 bytes a second for 15 seconds counts as an error, so a stalled server leads to a
  // retry or a failure instead of an endless wait.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 128L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 15L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "vextonal/1.0");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, net);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, net);
  // libcurl calls the progress callback only with this set to 0.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  // Makes HTTP statuses of 400 and above errors, so an error page isn't passed on as stream data.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  if (g_curl_share != nullptr) curl_easy_setopt(e, CURLOPT_SHARE, g_curl_share);
  curl_multi_add_handle(net->multi, e);
  // Stays in force when the loop is left by a close before libcurl reports a result.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  for (;;) {
    int runningHandles = 0;
    curl_multi_perform(net->multi, &runningHandles);
    int queued = 0;
    bool done = false;
    while (CURLMsg* msg = curl_multi_info_read(net->multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        done = true;
      }
    }
    if (done || !net->running.load()) break;
    int activity = 0;
    curl_multi_poll(net->multi, nullptr, 0, 100, &activity);
    if (activity == 0) sleepMs(10);
  }
  curl_multi_remove_handle(net->multi, e);
  return result;
}

void retryWait(sa_net* net, int delayMs) {
  if (g_retry_wait != nullptr) {
    (*g_retry_wait)(delayMs);
    return;
  }
  // Slept in 50 ms slices so that a close doesn't have to sit out the whole delay.
  for (int waited = 0; waited < delayMs && net->running.load(); waited += 50) sleepMs(50);
}

void producer(sa_net* net) {
  int delay = 500;
  while (net->running.load()) {
    CURLcode const r = fetchOnce(net);
    if (!net->running.load()) return;
    if (r == CURLE_OK) {
      if (!net->repeat) {
        net->finished.store(true);
        return;
      }
      // A repeating reader fetches again at once; the new bytes follow the old in the ring with no
      // mark between them.
      delay = 500;
      continue;
    }
    if (r == CURLE_ABORTED_BY_CALLBACK || r == CURLE_WRITE_ERROR) return;
    if (!net->repeat) {
      // Set before `finished`, so whoever sees the end also sees that it was a failure.
      net->failed.store(true);
      net->finished.store(true);
      return;
    }
    retryWait(net, delay);
    // Waits run 500, 1000, 2000, 4000, then 8000 ms for each further error, until a success resets
    // them.
    if (delay < 5000) delay *= 2;
  }
}

}  // namespace

// An empty hook brings back the timed wait.
void sa_net_set_retry_wait(std::function<void(int)> hook) {
  delete g_retry_wait;
  g_retry_wait = hook ? new std::function<void(int)>(std::move(hook)) : nullptr;
}

sa_net* sa_net_open(char const* address, bool repeat) {
  if (address == nullptr || address[0] == '\0' || std::strlen(address) > 1023) return nullptr;
  if (std::strncmp(address, "http://", 7) != 0 && std::strncmp(address, "https://", 8) != 0) return nullptr;
  globalUp();
  auto* net = new sa_net;
  std::memset(net->address, 0, sizeof(net->address));
  std::strncpy(net->address, address, sizeof(net->address) - 1);
  net->repeat = repeat;
  net->ring.reset(new unsigned char[kRingBytes]);
  net->capacity = kRingBytes;
  net->multi = curl_multi_init();
  net->easy = curl_easy_init();
  if (net->multi == nullptr || net->easy == nullptr) {
    // Close copes with a half-built reader and also gives back the count taken by globalUp.
    sa_net_close(net);
    return nullptr;
  }
  net->running.store(true);
  try {
    net->thread = std::thread(producer, net);
  } catch (...) {
    net->running.store(false);
    sa_net_close(net);
    return nullptr;
  }
  return net;
}

// Never waits: returns what is there, up to n, and 0 when the ring is empty. For one reading
// thread only.
std::size_t sa_net_read(sa_net* net, unsigned char* dst, std::size_t n) {
  if (net == nullptr) return 0;
  std::size_t const r = net->read.load(std::memory_order_relaxed);
  std::size_t const available = net->write.load(std::memory_order_acquire) - r;
  std::size_t const k = std::min(n, available);
  for (std::size_t i = 0; i < k; ++i) dst[i] = net->ring[(r + i) & (net->capacity - 1)];
  // Released after the copy, since the producer may overwrite these bytes once it sees the new
  // position.
  net->read.store(r + k, std::memory_order_release);
  return k;
}

std::size_t sa_net_available(sa_net const* net) {
  if (net == nullptr) return 0;
  return net->write.load(std::memory_order_acquire) - net->read.load(std::memory_order_relaxed);
}

bool sa_net_finished(sa_net const* net) {
  if (net == nullptr) return true;
  // `finished` is loaded first: no bytes are added after it is set, so an empty ring then really
  // is the end.
  return net->finished.load() && sa_net_available(net) == 0;
}

bool sa_net_failed(sa_net const* net) {
  return net == nullptr || net->failed.load();
}

void sa_net_close(sa_net* net) {
  if (net == nullptr) return;
  net->running.store(false);
  if (net->thread.joinable()) net->thread.join();
  if (net->easy != nullptr) curl_easy_cleanup(net->easy);
  if (net->multi != nullptr) curl_multi_cleanup(net->multi);
  delete net;
  // Last, because the share handle can be cleaned up only once no easy handle uses it.
  globalDown();
}

}  // namespace talvoro::spatial

extern "C" __attribute__((visibility("default"))) talvoro::spatial::SpatialNetModule const* talvoro_spatial_net_module() {
  using namespace talvoro::spatial;
  // Filled by position, so the order must match the fields of SpatialNetModule.
  static SpatialNetModule const table{&sa_net_open,   &sa_net_read,  &sa_net_available,     &sa_net_finished,
                                      &sa_net_failed, &sa_net_close, &sa_net_set_retry_wait};
  return &table;
}
