#include "update/http_client.h"

#include <span>
#include <string_view>
#include <utility>

namespace talvoro::update {

CprHttpClient::CprHttpClient(std::string userAgent, HttpSettings settings, http::Client& client)
    : agent(std::move(userAgent)), settings(std::move(settings)), client(client) {}

brixupdate::HttpResponse CprHttpClient::get(std::string const& url, ChunkFn const& onChunk, std::stop_token stop,
                                            std::chrono::milliseconds timeout) {
  // A request of its own for every call; nothing is shared between calls.
  http::Request request;
  request.url = url;
  request.headers.set("User-Agent", agent);
  request.connectTimeout = settings.connectTimeout;
  request.lowSpeedBytes = settings.lowSpeedBytes;
  request.lowSpeedTime = settings.lowSpeedTime;
  if (timeout.count() > 0) request.timeout = timeout;
  request.followRedirects = true;
  request.testCaFile = settings.testCaFile;
  request.progress = [&stop](http::Progress const&) { return !stop.stop_requested(); };
  request.onBody = [&onChunk](std::string_view chunk) {
    return onChunk(std::span<std::uint8_t const>(reinterpret_cast<std::uint8_t const*>(chunk.data()), chunk.size()));
  };

  http::Response const response = client.perform(request);
  // A refused or endless redirect chain never reached a final answer: its
  // last status is a redirect the update may not follow.
  // A transfer that fell below the speed floor or ran past its time limit
  // is a network failure even when a status had arrived: what came is cut
  // short and must not pass for an answer.
  bool const reachedAnswer = response.failure != http::Failure::refused &&
                             response.failure != http::Failure::tooManyRedirects &&
                             response.failure != http::Failure::timedOut;
  if (response.status != 0 && reachedAnswer) return {response.status, {}};
  std::string error = response.error.empty() ? "the transfer failed" : response.error;
  return {0, std::move(error)};
}

}  // namespace talvoro::update
