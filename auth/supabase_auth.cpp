/*
 * Turns each sign-in step into an HTTP request to the auth server, and its answer into a Session
 * or an Error. Requests go out through post() or withBearer(); answers come back through
 * readSession(), or through success() and errorFrom() where no session is expected. A request that
 * got no answer becomes "network", a refusal carries the server's own code where it gives one, and
 * a success of the wrong shape becomes "parse". No session is kept here: the caller holds the
 * tokens and passes them in again.
 */
#include "auth/supabase_auth.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/bounded_json.h"
#include "base/percent.h"
#include "platform/http/http.h"

namespace talvoro::auth {
namespace {

using nlohmann::json;
using Clock = std::chrono::system_clock;

// Applies to each request, so exchangeCode, which may send two, can take twice as long.
constexpr std::chrono::milliseconds kTimeout{20000};
constexpr char kUnreadable[] = "The sign-in server sent something unreadable";

using Query = std::vector<std::pair<std::string, std::string>>;

// An empty value is written as the bare name.
std::string withQuery(std::string url, Query const& query) {
  // Expects a url without a query of its own, since the first pair is always joined with '?'. For
  // example, grant_type and pkce append "?grant_type=pkce".
  char separator = '?';
  for (auto const& [name, value] : query) {
    url += separator;
    url += percentEncode(name);
    if (!value.empty()) url += '=' + percentEncode(value);
    separator = '&';
  }
  return url;
}

http::Response post(http::Client& client, AuthConfig const& config, std::string const& path, Query const& query,
                    json const& body) {
  http::Request request;
  request.method = "POST";
  request.url = withQuery(config.url + path, query);
  request.headers.add("apikey", config.publishableKey);
  request.headers.add("Content-Type", "application/json");
  // Typed text may hold invalid UTF-8, on which dump() throws by default; `replace` writes the
  // replacement character instead.
  request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  request.timeout = kTimeout;
  return client.perform(request);
}

http::Response withBearer(http::Client& client, AuthConfig const& config, std::string const& method,
                          std::string const& path, std::string const& accessToken) {
  http::Request request;
  request.method = method;
  request.url = config.url + path;
  request.headers.add("apikey", config.publishableKey);
  request.headers.add("Authorization", "Bearer " + accessToken);
  if (method == "POST") {
    // No body, stated as a zero length so no server waits for one; the
    // empty field keeps the HTTP library from adding a content type.
    request.body = std::string();
    request.headers.add("Content-Type", "");
  }
  request.timeout = kTimeout;
  return client.perform(request);
}

// ok() says only that an answer arrived; the status then tells whether the server agreed.
bool success(http::Response const& answer) { return answer.ok() && answer.status >= 200 && answer.status <= 299; }

Error errorFrom(http::Response const& answer) {
  if (!answer.ok()) return Error{0, "network", answer.error, ""};
  // These defaults stand when the body is no JSON object: a 502 with an HTML page stays "http_502"
  // and "Request failed".
  Error error{answer.status, "http_" + std::to_string(answer.status), "Request failed", ""};
  json const body = parseBoundedJson(answer.body);
  if (body.is_object()) {
    // The first key holding text wins, and other types are passed over: {"code": 400, "msg":
    // "Bad"} keeps "http_400" as its code and takes "Bad" as its message.
    for (char const* key : {"error_code", "error", "code"}) {
      auto const it = body.find(key);
      if (it != body.end() && it->is_string()) {
        error.code = it->get<std::string>();
        break;
      }
    }
    for (char const* key : {"msg", "error_description", "message"}) {
      auto const it = body.find(key);
      if (it != body.end() && it->is_string()) {
        error.message = it->get<std::string>();
        break;
      }
    }
  }
  return error;
}

Result<json> jsonFrom(http::Response const& answer) {
  if (!success(answer)) return errorFrom(answer);
  json body = parseBoundedJson(answer.body);
  if (!body.is_object()) return Error{answer.status, "parse", kUnreadable, ""};
  return body;
}

// Absent is empty; present with another type (null included) is false:
// the answer is unreadable.
bool readText(json const& object, char const* key, std::string& out) {
  auto const it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

Error unreadable() { return Error{0, "parse", kUnreadable, ""}; }

// A wrongly typed answer is the "parse" error, with the answer's status.
template <typename Read>
Result<Session> readSession(http::Response const& answer, Read read) {
  // TRY returns a failed answer's error from here unchanged, so a refusal keeps its own code and
  // only a misread success is renamed below.
  auto body = TRY(jsonFrom(answer));
  Result<Session> session = read(body);
  // The reader's own error has status 0, as it never sees the response; it is replaced to carry
  // the real one.
  if (!session.ok()) return Error{answer.status, "parse", kUnreadable, ""};
  return session;
}

}  // namespace

// The expiry comes from the absolute expires_at if that is a number, else from expires_in counted
// from `now`, else it is one hour after `now`.
Result<Session> sessionFromTokenResponse(json const& answer, Clock::time_point now) {
  Session session;
  if (!readText(answer, "access_token", session.accessToken) || !readText(answer, "refresh_token", session.refreshToken))
    return unreadable();
  auto const at = answer.find("expires_at");
  if (at != answer.end() && at->is_number()) {
    // Seconds beyond what the clock can hold would overflow it; no real
    // answer comes near the bound.
    constexpr std::int64_t kMost = 9'000'000'000;
    std::int64_t seconds = 0;
    if (at->is_number_float()) {
      double const d = at->get<double>();
      // Converting a double outside the integer's range is undefined, so both bounds are tested
      // before the cast; d != d holds only for NaN, which becomes 0.
      seconds = d != d ? 0 : d >= double(kMost) ? kMost : d <= -double(kMost) ? -kMost : static_cast<std::int64_t>(d);
    } else if (at->is_number_unsigned()) {
      // Compared while still unsigned: a value above the signed maximum would turn negative if it
      // were cast first.
      seconds = static_cast<std::int64_t>(std::min<std::uint64_t>(at->get<std::uint64_t>(), kMost));
    } else {
      seconds = std::clamp<std::int64_t>(at->get<std::int64_t>(), -kMost, kMost);
    }
    session.expiresAt = Clock::time_point(std::chrono::seconds(seconds));
  } else {
    // Also reached when expires_at is present but not a number, such as null; that alone doesn't
    // fail the sign-in.
    auto const in = answer.find("expires_in");
    std::int64_t seconds = 3600;
    if (in != answer.end()) {
      // Read as the records read integers: a fraction is cut off, and a value
      // beyond 32 bits saturates instead of failing the sign-in.
      using Limits = std::numeric_limits<std::int32_t>;
      // Has to be tested first, because is_number_integer() is true for unsigned numbers too.
      // 5000000000 becomes 2147483647 here.
      if (in->is_number_unsigned()) {
        seconds = static_cast<std::int64_t>(std::min<std::uint64_t>(in->get<std::uint64_t>(), Limits::max()));
      } else if (in->is_number_integer()) {
        seconds = std::clamp<std::int64_t>(in->get<std::int64_t>(), Limits::min(), Limits::max());
      } else if (in->is_number_float()) {
        double const d = in->get<double>();
        // 3599.9 becomes 3599; the bounds are tested before the cast, as for expires_at.
        seconds = d != d ? 0 : d >= double(Limits::max()) ? Limits::max() : d <= double(Limits::min()) ? Limits::min()
                                                                                                     : static_cast<std::int64_t>(d);
      } else {
        // Stricter than expires_at: an expires_in that is text or null makes the whole answer
        // unreadable.
        return unreadable();
      }
    }
    // A negative value is kept, giving a session that has already expired: -5 ends five seconds
    // before `now`.
    session.expiresAt = now + std::chrono::seconds(seconds);
  }
  auto const user = answer.find("user");
  // The user is optional: without it the id and email stay empty and the session still counts.
  if (user != answer.end() && user->is_object()) {
    if (!readText(*user, "id", session.userId) || !readText(*user, "email", session.email)) return unreadable();
  }
  return session;
}

SupabaseAuth::SupabaseAuth(AuthConfig config_)
    : config(std::move(config_)), client(&http::defaultClient()), clock([] { return Clock::now(); }) {}

// The client is held by pointer and not owned, so it has to outlive this object.
SupabaseAuth::SupabaseAuth(AuthConfig config_, http::Client& client_, SystemClock clock_)
    : config(std::move(config_)), client(&client_), clock(std::move(clock_)) {}

Result<Unit> SupabaseAuth::sendMagicLink(std::string const& email, std::string const& redirectTo,
                                         std::string const& challenge) const {
  // create_user false keeps an unknown address from opening an account. Only the challenge goes
  // out here; the verifier follows in exchangeCode, which ties the code to this program.
  json const body = {{"email", email},
                     {"create_user", false},
                     {"code_challenge", challenge},
                     {"code_challenge_method", "s256"}};
  auto const answer = post(*client, config, "/auth/v1/otp", {{"redirect_to", redirectTo}}, body);
  if (success(answer)) return Unit{};
  return errorFrom(answer);
}

Result<Session> SupabaseAuth::exchangeCode(std::string const& code, std::string const& verifier) const {
  json const body = {{"auth_code", code}, {"code_verifier", verifier}};
  Query const query = {{"grant_type", "pkce"}};
  auto answer = post(*client, config, "/auth/v1/token", query, body);
  // Only a missing answer is retried; a refusal is final. If the first request did reach the
  // server, the code may be spent already, and the retry then returns that refusal.
  if (!answer.ok()) {
    spdlog::warn("auth: code exchange network error ({}), retrying once", answer.error);
    answer = post(*client, config, "/auth/v1/token", query, body);
  }
  // Read after the last answer, so time spent on a failed first try doesn't shorten the session.
  auto const now = clock();
  return readSession(answer, [&](json const& j) { return sessionFromTokenResponse(j, now); });
}

Result<Session> SupabaseAuth::verifyEmailCode(std::string const& email, std::string const& code) const {
  json const body = {{"type", "email"}, {"email", email}, {"token", code}};
  auto const answer = post(*client, config, "/auth/v1/verify", {}, body);
  auto const now = clock();
  return readSession(answer, [&](json const& j) { return sessionFromTokenResponse(j, now); });
}

Result<Session> SupabaseAuth::refresh(std::string const& refreshToken) const {
  json const body = {{"refresh_token", refreshToken}};
  auto const answer = post(*client, config, "/auth/v1/token", {{"grant_type", "refresh_token"}}, body);
  auto const now = clock();
  // Built from the answer alone: if it has no refresh token, the session's is empty, not the one
  // passed in.
  return readSession(answer, [&](json const& j) { return sessionFromTokenResponse(j, now); });
}

Result<Session> SupabaseAuth::sessionFromTokens(std::string const& accessToken, std::string const& refreshToken,
                                                std::int64_t expiresIn) const {
  // The tokens arrived through the browser, so the server is asked whose they are; if it refuses
  // the access token, no session is made.
  auto const answer = withBearer(*client, config, "GET", "/auth/v1/user", accessToken);
  auto const now = clock();
  return readSession(answer, [&](json const& user) -> Result<Session> {
    Session session;
    session.accessToken = accessToken;
    session.refreshToken = refreshToken;
    // This endpoint answers with the user object itself, so id and email are read at the top
    // level, not under "user".
    if (!readText(user, "id", session.userId) || !readText(user, "email", session.email)) return unreadable();
    // A validity past what the clock can hold is capped rather than overflowing it.
    std::int64_t const seconds = expiresIn > 0 ? std::min<std::int64_t>(expiresIn, std::numeric_limits<std::int32_t>::max()) : 3600;
    // A validity of 0 or less, as when the callback's number couldn't be read, has become 3600 by
    // now.
    session.expiresAt = now + std::chrono::seconds(seconds);
    return session;
  });
}

Result<Unit> SupabaseAuth::signOut(std::string const& accessToken) const {
  auto const answer = withBearer(*client, config, "POST", "/auth/v1/logout", accessToken);
  // 401 means the server no longer accepts the token, so there is nothing left to sign out and it
  // counts as done.
  if (success(answer) || (answer.ok() && answer.status == 401)) return Unit{};
  return errorFrom(answer);
}

}  // namespace talvoro::auth
