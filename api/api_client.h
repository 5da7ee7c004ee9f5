// The one client of the service's HTTP API. Views hand `call` an endpoint's
// call (sdk/endpoint_table.h), a cancellation token and a callback; the
// answer arrives on the GUI thread as the endpoint's record or an Error.
#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "auth/session_access.h"
#include "base/sequence_checker.h"
#include "base/cancel.h"
#include "base/executor.h"
#include "platform/http/http.h"
#include "sdk/endpoint.h"
#include "sdk/request.h"

namespace talvoro::api {

struct ApiConfig {
  std::string baseUrl;  // the request target is appended as is
  std::string apiKey;   // sent as "X-API-Key"
  std::string client;   // sent as "X-Client"
};

class ApiClient {
 public:
  // The largest answer body read; a larger one is an unreadable answer.
  static constexpr std::size_t kMaxAnswerBytes = 32 * 1024 * 1024;

  using TokenCallback = std::function<void(Result<std::string>)>;

  // Borrows the executor, the sign-in session and the HTTP client.
  ApiClient(Executor& executor, auth::SessionAccess& session, ApiConfig config,
            http::Client& http = http::defaultClient());

  ApiClient(ApiClient const&) = delete;
  ApiClient& operator=(ApiClient const&) = delete;

  // One blocking exchange; called on workers only. The answer's JSON, or the
  // error: "stopping", "method", "invalid" (a path parameter of "." or ".."),
  // "network", "parse" (also an answer nested too deep or too large), or the
  // mapped error status.
  Result<nlohmann::json> perform(sdk::Request const& request, std::string const& accessToken) const;

  // Runs the endpoint's call on a worker with a fresh access token and hands
  // its answer, read as the endpoint's record, to `callback` on the GUI
  // thread, unless `token` was cancelled by then:
  //   api.call(endpoints::profile(sdk::UserId{id}), loading.renew(), [this](Result<ProfileDetailSuccessResponse> a) {...});
  // An answer that does not read as the record is a "parse" error: the
  // reader's words as its message, the endpoint's route as its detail.
  template <typename Answer, typename Callback>
  void call(sdk::Call<Answer> request, CancelToken token, Callback callback) {
    auto const endpoint = request.endpoint;
    send<Answer>(std::move(request), endpoint, std::move(token), std::move(callback));
  }
  // The same with an endpoint that sends no body and its path values apart:
  //   api.call(endpoints::profile, {sdk::UserId{id}}, loading.renew(), ...);
  template <typename Answer, sdk::Route R, typename... Ids, typename Callback>
  void call(sdk::Endpoint<Answer, R, sdk::Path<Ids...>> const& endpoint,
            typename sdk::Endpoint<Answer, R, sdk::Path<Ids...>>::Values const& values, CancelToken token,
            Callback callback) {
    call(std::apply(endpoint, values), std::move(token), std::move(callback));
  }

  // Runs a request built by hand, its answer read as T (an API record,
  // sdk::Empty or nlohmann::json). An endpoint's call never comes here, so
  // it cannot be read as another record than its endpoint's.
  template <typename T, typename Callback, std::same_as<sdk::Request> R>
  void call(R request, CancelToken token, Callback callback) {
    send<T>(std::move(request), {}, std::move(token), std::move(callback));
  }

  // Hands the continuation an access token valid for at least `minimumSeconds`,
  // or an empty one when signed out or when the refresh failed. GUI thread.
  void withAccessToken(std::function<void(std::string)> continuation, int minimumSeconds);

  // The blocking exchange of an endpoint's call, read as its record; any
  // failure, a reader's included, is an Error.
  template <typename Answer>
  Result<Answer> perform(sdk::Call<Answer> const& request, std::string const& accessToken) const {
    return exchangeAs<Answer>(*state, request, accessToken, request.endpoint);
  }

  // Sends without waiting and without reading the answer; a failure is only
  // logged at debug level.
  void post(sdk::Request request);

  // The client's own scope, for a reply that must outlive the view that asked
  // (a save, the spoken outcome of a pin): it is dropped once the client goes.
  // What such a reply captures outlives the client (the announcer) or is the
  // client itself.
  CancelToken const& lifetime() const noexcept { return alive.token(); }

  // Raised once at shut-down: later exchanges answer "stopping" and running
  // ones are aborted.
  void stop() { state->stopFlag.store(true); }
  bool stopping() const { return state->stopFlag.load(); }

 private:
  // What an exchange uses; shared with the work on workers, which may
  // outlive the client.
  struct State {
    State(ApiConfig config_, http::Client& http_) : config(std::move(config_)), http(http_) {}
    ApiConfig config;
    http::Client& http;
    std::atomic<bool> stopFlag{false};
  };

  static Result<nlohmann::json> exchange(State const& state, sdk::Request const& request,
                                         std::string const& accessToken);

  template <typename T, typename Callback>
  void send(sdk::Request request, std::string_view endpoint, CancelToken token, Callback callback) {
    auto job = std::make_shared<Pending<Callback>>(
        Pending<Callback>{std::move(request), endpoint, std::move(token), std::move(callback)});
    withAccessToken(
        [this, live = alive.token(), job](std::string accessToken) {
          if (live.cancelled()) return;  // the client went while the token was renewed
          executor.run(
              job->token,
              [state = state, request = std::move(job->request), endpoint = job->endpoint,
               accessToken = std::move(accessToken)] { return exchangeAs<T>(*state, request, accessToken, endpoint); },
              std::move(job->callback));
        },
        60);
  }

  // An answer that is not the endpoint's record; logged with the endpoint.
  static Error unexpectedRecord(std::string_view endpoint, char const* why);

  template <typename T>
  static Result<T> exchangeAs(State const& state, sdk::Request const& request, std::string const& accessToken,
                              std::string_view endpoint) {
    auto answer = TRY(exchange(state, request, accessToken));
    if constexpr (std::is_same_v<T, sdk::Empty>) {
      return sdk::Empty{};
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
      return answer;
    } else {
      try {
        T value{};
        answer.get_to(value);
        return value;
      } catch (std::exception const& e) {
        if (!endpoint.empty()) return unexpectedRecord(endpoint, e.what());
        return Error{0, "parse", e.what(), ""};
      }
    }
  }

  template <typename Callback>
  struct Pending {
    sdk::Request request;
    std::string_view endpoint;  // a route of the endpoint table: static text
    CancelToken token;
    Callback callback;
  };

  Executor& executor;
  auth::SessionAccess& session;
  std::shared_ptr<State> state;
  CancelScope alive;  // drops token answers that arrive after the client went
  TALVORO_SEQUENCE_CHECKER(sequence);  // withAccessToken: GUI thread only
};

}  // namespace talvoro::api
