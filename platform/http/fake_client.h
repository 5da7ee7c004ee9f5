// A stand-in for the HTTP client in tests: records every request and answers
// from a handler (by default an empty 200).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/http/http.h"

namespace talvoro::http {

// Answers each request from a replaceable handler and then runs the request's callbacks in the
// real client's order, onResponse before onBody, on the caller's thread. The mutex guards the
// handler and the list of requests.
class FakeClient final : public Client {
 public:
  using Handler = std::function<Response(Request const&)>;

  explicit FakeClient(Handler handler = {}) : handler(std::move(handler)) {}

  void answerWith(Handler next) {
    std::lock_guard lock(mutex);
    handler = std::move(next);
  }

  Response perform(Request const& request) override {
    Handler h;
    {
      // The handler is copied under the lock and called after it is released, so it may itself
      // call requests() or answerWith() without a deadlock.
      std::lock_guard lock(mutex);
      seen.push_back(request);
      h = handler;
    }
    Response response = h ? h(request) : Response{200, {}, {}, request.url, Failure::none, {}};
    if (response.ok()) {
      if (request.onResponse && !request.onResponse(response.status, response.headers))
        return aborted(response);
      // The whole body arrives in one call, and none is made for an empty one. A body handed over
      // is cleared from the response.
      if (request.onBody) {
        if (!response.body.empty() && !request.onBody(response.body)) return aborted(response);
        response.body.clear();
      }
    }
    return response;
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex);
    return seen;
  }

 private:
  static Response aborted(Response response) {
    response.failure = Failure::aborted;
    response.error = "aborted by callback";
    return response;
  }

  mutable std::mutex mutex;
  Handler handler;
  std::vector<Request> seen;
};

}  // namespace talvoro::http
