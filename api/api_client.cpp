/*
 * Carries out one HTTP exchange at a time and turns whatever happens into JSON or an Error. A call
 * first gets its access token through withAccessToken(), then runs exchange() on a worker, which
 * checks the request, sends it and sorts the answer by size, transport result and status. The
 * exchange works on the shared State alone, not on the client object. The stop flag in that State
 * is read before sending and again while the transfer runs.
 */
#include "api/api_client.h"

#include <spdlog/spdlog.h>

#include "api/error_mapping.h"
#include "base/bounded_json.h"

namespace talvoro::api {

using namespace std::chrono_literals;

namespace {

// A path segment of "." or ".." would be taken out by the transport (or by a
// server) and the request would reach another resource: a member id of ".."
// would turn "remove this member" into "remove the conversation".
bool hasDotSegment(std::string const& path) {
  std::size_t start = 0;
  for (;;) {
    auto const end = path.find('/', start);
    auto const segment = std::string_view(path).substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Whole segments are compared, so "a..b" passes. In "/a/../b" the segments tested are "", "a"
    // and then "..", which ends the search; the last segment is tested before the loop gives up.
    if (segment == "." || segment == "..") return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace

// The HTTP client is held by reference inside the shared State, so it must outlive the exchanges
// still running on workers, not just this object.
ApiClient::ApiClient(Executor& executor, auth::SessionAccess& session, ApiConfig config, http::Client& http)
    : executor(executor), session(session), state(std::make_shared<State>(std::move(config), http)) {}

Result<nlohmann::json> ApiClient::perform(sdk::Request const& request, std::string const& accessToken) const {
  return exchange(*state, request, accessToken);
}

Result<nlohmann::json> ApiClient::exchange(State const& state, sdk::Request const& request,
                                           std::string const& accessToken) {
  auto const& config = state.config;
  auto& http = state.http;
  auto const& stopFlag = state.stopFlag;
  if (stopFlag.load()) return Error{0, "stopping", "Talvoro is closing", ""};
  auto const& method = request.method;
  if (method != "GET" && method != "POST" && method != "PUT" && method != "PATCH" && method != "DELETE")
    return Error{0, "method", "Unsupported method " + method, ""};
  if (hasDotSegment(request.path)) {
    spdlog::info("api: {} {} not sent: a path parameter is a dot segment", method, request.path);
    return Error{0, "invalid", "That item's name isn't valid", ""};
  }

  http::Request out;
  out.method = method;
  out.url = config.baseUrl + request.target();
  out.headers = {{"X-API-Key", config.apiKey}, {"X-Client", config.client}, {"Accept", "application/json"}};
  if (!accessToken.empty()) out.headers.add("Authorization", "Bearer " + accessToken);
  out.timeout = request.rawBody ? 180000ms : 30000ms;
  out.followRedirects = true;
  out.maxRedirects = 50;
  // The flag is captured by reference: whoever calls exchange() must keep the State alive until
  // perform() returns, as the worker's task does with its shared pointer.
  out.progress = [&stopFlag](http::Progress const&) { return !stopFlag.load(); };
  // The answer is read into memory: past the cap it is refused, not kept.
  auto body = std::make_shared<std::string>();
  auto tooLarge = std::make_shared<bool>(false);
  out.onBody = [body, tooLarge](std::string_view chunk) {
    // Written as a subtraction, which cannot wrap because the body never grows past the cap. With
    // 33,554,000 of the 33,554,432 bytes held, a chunk of 432 still fits and one of 433 is
    // refused.
    if (chunk.size() > kMaxAnswerBytes - body->size()) {
      *tooLarge = true;
      return false;
    }
    body->append(chunk);
    return true;
  };
  if (request.body) {
    try {
      out.body = request.body->dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (nlohmann::json::exception const& e) {
      // A string in the body is not valid UTF-8: nothing is sent, and the
      // caller hears about it like any other failed request.
      spdlog::info("api: {} {} not sent: {}", method, request.path, e.what());
      return Error{0, "parse", "The request holds text that isn't valid UTF-8", ""};
    }
    out.headers.add("Content-Type", "application/json");
  } else if (request.rawBody) {
    out.body = *request.rawBody;
    out.headers.add("Content-Type", request.contentType);
  }

  auto const answer = http.perform(out);
  // Tested before answer.ok(), so a transfer broken off for its size is reported as "parse" and
  // not as "network".
  if (*tooLarge) {
    spdlog::info("api: {} {} -> answer larger than {} bytes", method, request.path, kMaxAnswerBytes);
    return Error{answer.status, "parse", "The server sent something unreadable", ""};
  }
  if (!answer.ok()) {
    Error error{0, "network", "You're offline or the server can't be reached", ""};
    spdlog::info("api: {} {} -> {} {}", method, request.path, error.status, error.code);
    return error;
  }
  if (answer.status >= 200 && answer.status <= 299) {
    // An answer without a body, such as a 204, counts as an empty object, which would otherwise
    // fail as unreadable JSON.
    if (body->empty()) return nlohmann::json::object();
    auto value = parseBoundedJson(*body);
    // The Error keeps the 2xx status here, so a caller must not take such a status in an Error as
    // success.
    if (value.is_discarded()) return Error{answer.status, "parse", "The server sent something unreadable", ""};
    return value;
  }
  auto error = errorFromBody(answer.status, *body);
  spdlog::info("api: {} {} -> {} {}", method, request.path, error.status, error.code);
  return error;
}

void ApiClient::withAccessToken(std::function<void(std::string)> continuation, int minimumSeconds) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (session.state() != auth::AuthState::signedIn) {
    // Signed out, the continuation runs before this method returns; otherwise the session decides
    // when it runs.
    continuation({});
    return;
  }
  session.accessToken(
      [continuation = std::move(continuation)](Result<std::string> token) {
        // A failed refresh is passed on as an empty token, not as an error. exchange() then leaves
        // out the Authorization header and the server's answer decides the outcome.
        continuation(token.ok() ? std::move(token).value() : std::string());
      },
      std::chrono::seconds(minimumSeconds));
}

Error ApiClient::unexpectedRecord(std::string_view endpoint, char const* why) {
  spdlog::info("api: {} -> the answer is not the endpoint's record: {}", endpoint, why);
  return Error{0, "parse", why, std::string(endpoint)};
}

void ApiClient::post(sdk::Request request) {
  // Built before the request is moved away. The reply is tied to the client's own scope, and
  // although its content is dropped, exchange() still parses it, so an unreadable 2xx body is
  // logged as a failure.
  auto label = request.method + " " + request.path;
  call<sdk::Empty>(std::move(request), alive.token(), [label = std::move(label)](Result<sdk::Empty> result) {
    if (!result.ok()) spdlog::debug("api: {} failed ({} {})", label, result.error().status, result.error().code);
  });
}

}  // namespace talvoro::api
