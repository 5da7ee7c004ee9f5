/*
 * Implements the pieces the servers share: lookups in a recorded request, ready-made replies, the
 * gate, the script queues and the request log. Gate, queues and log each guard their data with a
 * mutex of their own. Queues and log hand out copies, so callers never hold a reference into them.
 */
#include "tools/localservice/wire.h"

#include <nlohmann/json.hpp>

#include "base/ascii.h"

namespace talvoro::localservice {

std::optional<std::string> RecordedRequest::header(std::string const& name) const {
  for (auto const& [key, value] : headers)
    if (asciiEqualsIgnoreCase(key, name)) return value;
  return std::nullopt;
}

std::optional<std::string> RecordedRequest::param(std::string const& name) const {
  for (auto const& [key, value] : query)
    if (key == name) return value;
  return std::nullopt;
}

Reply Reply::json(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Reply Reply::text(int status, std::string body, std::string contentType) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

Reply Reply::redirect(int status, std::string location) {
  Reply r;
  r.status = status;
  // There is no body, so the default JSON type is dropped.
  r.contentType.clear();
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

Reply Reply::error(int status, std::string code, std::string message) {
  nlohmann::json envelope{{"success", false}, {"error", {{"code", std::move(code)}, {"message", std::move(message)}}}};
  return json(status, envelope.dump());
}

Reply okReply(nlohmann::json data) {
  return Reply::json(200, nlohmann::json{{"success", true}, {"data", std::move(data)}}.dump());
}

Reply forbidden(std::string message) { return Reply::error(403, "FORBIDDEN", std::move(message)); }

void Gate::open() {
  {
    std::lock_guard lock(mutex);
    isOpen = true;
  }
  opened.notify_all();
}

bool Gate::waitFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex);
  // The condition also covers a gate opened before the wait began. Nothing closes a gate again.
  return opened.wait_for(lock, limit, [this] { return isOpen; });
}

void Scripts::add(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(mutex);
  queues[{std::move(method), std::move(path)}].push_back(std::move(reply));
}

std::optional<Reply> Scripts::next(std::string const& method, std::string const& path) {
  std::lock_guard lock(mutex);
  auto it = queues.find({method, path});
  if (it == queues.end() || it->second.empty()) return std::nullopt;
  Reply reply = it->second.front();
  // With times = 2 the first request leaves 1, and the second leaves 0 and removes the script.
  // With times = 0 it stays and hides later scripts for the pair until clear().
  if (reply.times > 0 && --it->second.front().times == 0) it->second.pop_front();
  return reply;
}

void Scripts::clear() {
  std::lock_guard lock(mutex);
  queues.clear();
}

std::size_t RequestLog::add(RecordedRequest request) {
  std::lock_guard lock(mutex);
  seen.push_back(std::move(request));
  // Numbers go on across clear(): after three requests and a clear, the next is 3 + 1 - 1 = 3.
  return cleared + seen.size() - 1;
}

void RequestLog::answered(std::size_t entry, int status) {
  std::lock_guard lock(mutex);
  // An answer may finish after its entry was cleared; its number is then below `cleared` and is
  // ignored.
  if (entry >= cleared && entry - cleared < seen.size()) seen[entry - cleared].status = status;
}

std::vector<RecordedRequest> RequestLog::all() const {
  std::lock_guard lock(mutex);
  return seen;
}

void RequestLog::clear() {
  std::lock_guard lock(mutex);
  cleared += seen.size();
  seen.clear();
}

}  // namespace talvoro::localservice
