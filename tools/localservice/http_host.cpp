/*
 * Runs an HTTP or HTTPS server on a thread of its own and sends replies that can be late, held,
 * cut off, slow or endless. `listen` binds and waits until the server runs; `stop` ends it once,
 * and the destructor calls it too. The sending methods and `stop` share the `ending` flag, its
 * mutex and `wake`, so that a delayed or streaming answer gives up soon after a stop instead of
 * holding up the join.
 */
#include "tools/localservice/http_host.h"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>

namespace talvoro::localservice {

// Headers go into a list, so a repeated name keeps each of its values.
RecordedRequest recordOf(httplib::Request const& req) {
  RecordedRequest record;
  record.method = req.method;
  record.target = req.target;
  record.path = req.path;
  record.body = req.body;
  for (auto const& [name, value] : req.headers) record.headers.emplace_back(name, value);
  record.query.assign(req.params.begin(), req.params.end());
  return record;
}

HttpHost::HttpHost(std::string name) : name(std::move(name)), http(std::make_unique<httplib::Server>()) {}

HttpHost::HttpHost(std::string name, std::filesystem::path const& certFile, std::filesystem::path const& keyFile)
    : name(std::move(name)),
      tls(true),
      http(std::make_unique<httplib::SSLServer>(certFile.string().c_str(), keyFile.string().c_str())) {
  // A bad certificate or key shows here, before any port is taken. `this->name` is used because
  // the parameter has been moved from.
  if (!http->is_valid())
    throw std::runtime_error(this->name + ": can't load " + certFile.string() + " and " + keyFile.string());
}

HttpHost::~HttpHost() { stop(); }

void HttpHost::listen(Listen const& where) {
  address = where.host;
  // Port 0 lets the system choose. Binding happens on the caller's thread, so a failure is thrown
  // to the caller and `url` has the real port once this returns.
  if (where.port == 0) {
    bound = http->bind_to_any_port(where.host);
  } else {
    bound = http->bind_to_port(where.host, where.port) ? where.port : -1;
  }
  if (bound <= 0) throw std::runtime_error(name + ": can't listen on " + where.host + ":" + std::to_string(where.port));
  thread = std::thread([this] { http->listen_after_bind(); });
  // stop() does nothing before the server runs: a host stopped at once would
  // otherwise answer for ever.
  while (!http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// `stop` takes the list once, so a hook has to be added before then to be run.
void HttpHost::onStop(std::function<void()> release) {
  std::lock_guard lock(mutex);
  releases.push_back(std::move(release));
}

// The hooks run without the mutex, so they may call `stopping` or `pauseFor`, which lock it. They
// come before the join, which waits for answers they may have to release.
void HttpHost::stop() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(mutex);
    if (ending) return;
    ending = true;
    hooks = std::move(releases);
  }
  wake.notify_all();
  for (auto const& release : hooks) release();
  if (thread.joinable()) {
    http->stop();
    thread.join();
  }
}

std::string HttpHost::url() const {
  return std::string(tls ? "https" : "http") + "://" + address + ":" + std::to_string(bound);
}

// True when the whole pause passed, false as soon as the host is stopping.
bool HttpHost::pauseFor(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex);
  return !wake.wait_for(lock, pause, [this] { return ending; });
}

bool HttpHost::stopping() const {
  std::lock_guard lock(mutex);
  return ending;
}

// False means the host stopped during the delay or at the gate, with `res` still untouched.
bool HttpHost::send(Reply reply, httplib::Response& res) {
  if (reply.delay.count() > 0 && !pauseFor(reply.delay)) return false;
  // Waits in turns of 20 ms so that a stop is noticed while the gate stays shut.
  while (reply.gate && !reply.gate->waitFor(std::chrono::milliseconds(20))) {
    if (stopping()) return false;
  }
  res.status = reply.status;
  for (auto const& [field, value] : reply.headers) res.set_header(field, value);
  if (reply.hangUp) {
    // Promises at least 64 bytes and gives none, so even an empty body breaks off after the
    // headers.
    res.set_content_provider(std::max<std::size_t>(reply.body.size(), 64), reply.contentType,
                             [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    return true;
  }
  if (reply.chunkSize == 0 || reply.body.empty()) {
    if (!reply.body.empty() || !reply.contentType.empty()) res.set_content(reply.body, reply.contentType);
    return true;
  }
  // The provider runs after this method has returned, so it shares ownership of the body.
  auto body = std::make_shared<std::string>(std::move(reply.body));
  auto const size = reply.chunkSize;
  auto const pause = reply.chunkPause;
  res.set_content_provider(body->size(), reply.contentType,
                           [this, body, size, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             // No pause before the first piece. Ten bytes in chunks of 4 go out as
                             // 4, 4 and 2, with two pauses.
                             if (offset > 0 && !pauseFor(pause)) return false;
                             auto const n = std::min(size, body->size() - offset);
                             return sink.write(body->data() + offset, n);
                           });
  return true;
}

// `most` is checked before each block of 65536 bytes, so the total can pass it: with 100000, two
// blocks go out, 131072 bytes. Without `sent` there is no limit, and it ends when the client
// leaves or the host stops.
void HttpHost::sendEndless(httplib::Response& res, std::string const& contentType, char fill,
                           std::atomic<std::uint64_t>* sent, std::uint64_t most) {
  auto const block = std::make_shared<std::string const>(65536, fill);
  res.set_chunked_content_provider(contentType, [this, block, sent, most](std::size_t, httplib::DataSink& sink) {
    if ((sent != nullptr && sent->load() >= most) || !sink.is_writable() || stopping()) return false;
    if (!sink.write(block->data(), block->size())) return false;
    if (sent != nullptr) *sent += block->size();
    return true;
  });
}

}  // namespace talvoro::localservice
