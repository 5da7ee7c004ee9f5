/*
 * Plays an auth service in memory: it issues sign-in links and codes, trades them for sessions,
 * refreshes and ends those sessions, and names the user behind a token. POST /auth/v1/otp creates
 * a link and a code; the PKCE exchange, the code check and the refresh each end in State::session,
 * which fills the token maps. identify, knows and endAccount work on the same maps for callers in
 * this process. One mutex guards them: handle() and the public methods take it, while State's
 * other methods expect it to be held already.
 */
#include "tools/localservice/auth_server.h"

#include <sodium.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "base/encoding.h"
#include "base/random.h"
#include "base/sha256.h"
#include "tools/localservice/http_host.h"
#include "tools/localservice/people.h"

namespace talvoro::localservice {
namespace {

using nlohmann::json;

// `bytes` counts random bytes, not characters: 24 bytes become 32 characters.
std::string randomText(std::size_t bytes) { return toBase64Url(randomBytes(bytes)); }

std::string sixDigits() {
  char text[7];
  // Drawn evenly from 0 to 999999 and padded with zeros, so 42 becomes "000042". The seventh char
  // holds the terminator.
  std::snprintf(text, sizeof(text), "%06u", randombytes_uniform(1000000));
  return text;
}

// The PKCE S256 transform. The result is compared as text with the challenge the client sent.
std::string s256(std::string const& verifier) { return toBase64Url(Sha256::of(verifier)); }

Reply fault(int status, std::string const& code, std::string const& message) {
  return Reply::json(status, json{{"code", status}, {"error_code", code}, {"msg", message}}.dump());
}

// The id follows from the address alone, so it stays the same between sessions and runs. The first
// 16 bytes of the digest give 32 hex digits, cut 8-4-4-4-12 like a UUID. Spelling counts: another
// letter case is another id.
std::string userId(std::string const& email) {
  auto const digest = Sha256::of(email);
  std::string const hex = toHex(ByteView(digest).first(16));
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

// The redirect address with `params` added to its query; what it carries
// already stays, in its place.
std::string withQuery(std::string const& address, std::string const& params) {
  return address + (address.find('?') == std::string::npos ? "?" : "&") + params;
}

}  // namespace

std::string SentLink::callbackUrl() const { return withQuery(redirectTo, "code=" + authCode); }

struct AuthServer::State {
  Options options;
  Scripts& scripts;
  RequestLog& log;

  mutable std::mutex mutex;  // guards what follows
  std::optional<SentLink> last;
  std::map<std::string, SentLink> links;          // by auth code
  // The token in the link is apart from the auth code in `links`, so following a link doesn't use
  // up its code.
  std::map<std::string, std::pair<SentLink, bool>> linkTokens;  // by the e-mailed link's token; whether followed
  std::map<std::string, std::string> emailCodes;  // address to its current code
  std::map<std::string, std::string> refreshTokens;  // live refresh token to address
  std::map<std::string, std::string> accessTokens;   // access token to address
  std::map<std::string, int> deletions;  // address to how many accounts it had that were deleted

  // The id of the account an address signs in to now: a deleted account's
  // address signs in to a new one.
  std::string idOf(std::string const& email) const {
    auto const found = deletions.find(email);
    return found == deletions.end() ? userId(email) : userId(email + "#" + std::to_string(found->second));
  }

  HttpHost host{"auth server"};  // last: it stops first

  State(Options o, Scripts& scripts, RequestLog& log) : options(std::move(o)), scripts(scripts), log(log) {}

  // A fresh session for `email`; refresh tokens rotate, so each is good once.
  Reply session(std::string const& email) {
    std::string const access = "at-" + randomText(24);
    std::string const refresh = "rt-" + randomText(12);
    // Earlier sessions of the same address stay valid next to the new one.
    accessTokens[access] = email;
    refreshTokens[refresh] = email;
    auto const now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    // The lifetime is only told to the client. An access token keeps working until logout or
    // endAccount removes it.
    json body = {{"access_token", access},
                 {"token_type", "bearer"},
                 {"expires_in", options.expiresIn},
                 {"expires_at", now + options.expiresIn},
                 {"refresh_token", refresh},
                 {"user", {{"id", idOf(email)}, {"aud", "authenticated"}, {"email", email}}}};
    return Reply::json(200, body.dump());
  }

  std::optional<std::string> bearer(httplib::Request const& req) const {
    std::string const value = req.get_header_value("Authorization");
    // The prefix must match exactly, and its seven characters are cut off before the lookup.
    if (value.rfind("Bearer ", 0) != 0) return std::nullopt;
    auto const it = accessTokens.find(value.substr(7));
    if (it == accessTokens.end()) return std::nullopt;
    return it->second;
  }

  // The browser follows an e-mailed link: it is sent back to the link's
  // redirect address with the code the first time, with the error of a used
  // link after that.
  Reply followLink(std::string const& token) {
    auto const found = linkTokens.find(token);
    if (found == linkTokens.end()) return fault(403, "otp_expired", "Email link is invalid or has expired");
    // Bound by reference, so marking the link as followed changes the stored entry.
    auto& [link, followed] = found->second;
    // Comes before the link is marked, so a link without a redirect address isn't used up by this
    // error.
    if (link.redirectTo.empty()) return fault(400, "validation_failed", "No redirect address");
    if (std::exchange(followed, true))
      return Reply::redirect(303, withQuery(link.redirectTo, "error=access_denied&error_code=otp_expired&"
                                                             "error_description=Email+link+is+invalid+or+has+expired"));
    return Reply::redirect(303, link.callbackUrl());
  }

  Reply answer(httplib::Request const& req, json const& body) {
    // A missing field and one that isn't text both read as empty, so the checks below need no case
    // for them.
    auto text = [&](char const* key) {
      auto const it = body.find(key);
      return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string const grant = req.get_param_value("grant_type");
    if (req.method == "POST" && req.path == "/auth/v1/otp") {
      std::string const email = text("email");
      if (email.find('@') == std::string::npos) return fault(400, "validation_failed", "Unable to validate email address: invalid format");
      std::string const token = randomText(16);
      // With `people` set, the code is the fixed one, so a person trying the program can sign in
      // without receiving an e-mail.
      SentLink link{email, req.get_param_value("redirect_to"), randomText(16),
                    options.people ? kPeopleSignInCode : sixDigits(), text("code_challenge"),
                    host.url() + "/auth/v1/verify?token=" + token + "&type=magiclink"};
      links[link.authCode] = link;
      linkTokens[token] = {link, false};
      // A new request replaces the address's earlier code, while links sent earlier keep working.
      emailCodes[email] = link.emailCode;
      last = link;
      // The reply gives nothing away about the link; a test reads it through lastLink().
      return Reply::json(200, "{}");
    }
    if (req.method == "POST" && req.path == "/auth/v1/token" && grant == "pkce") {
      auto const it = links.find(text("auth_code"));
      if (it == links.end()) return fault(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
      // Copied, because erasing the entry would leave a reference dangling. The erase comes before
      // the verifier check, so a wrong verifier uses up the code as well.
      SentLink const link = it->second;
      links.erase(it);  // a code is good once
      // A link requested without a challenge can't be redeemed here at all; its address signs in
      // with the e-mailed code instead.
      if (link.challenge.empty() || s256(text("code_verifier")) != link.challenge)
        return fault(400, "bad_code_verifier", "code challenge does not match previously saved code verifier");
      return session(link.email);
    }
    if (req.method == "GET" && req.path == "/auth/v1/verify") return followLink(req.get_param_value("token"));
    if (req.method == "POST" && req.path == "/auth/v1/verify") {
      std::string const email = text("email");
      std::string const token = text("token");
      auto const it = emailCodes.find(email);
      // In this mode the fixed code signs in any address with an "@", even one that never asked
      // for a code.
      bool const people = options.people && token == kPeopleSignInCode && email.find('@') != std::string::npos;
      if (text("type") != "email" || (!people && (it == emailCodes.end() || it->second != token)))
        return fault(403, "otp_expired", "Token has expired or is invalid");
      // There may be no entry when the fixed code was used. Otherwise the code goes, so it works
      // once.
      if (it != emailCodes.end()) emailCodes.erase(it);
      return session(email);
    }
    if (req.method == "POST" && req.path == "/auth/v1/token" && grant == "refresh_token") {
      auto const it = refreshTokens.find(text("refresh_token"));
      if (it == refreshTokens.end())
        return fault(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
      // Copied before the erase that frees it. Sending the same refresh token again finds nothing
      // and gets the 400 above.
      std::string const email = it->second;
      refreshTokens.erase(it);
      return session(email);
    }
    if (req.method == "GET" && req.path == "/auth/v1/user") {
      auto const email = bearer(req);
      if (!email) return fault(401, "bad_jwt", "invalid JWT");
      return Reply::json(200, json{{"id", idOf(*email)}, {"aud", "authenticated"}, {"email", *email}}.dump());
    }
    if (req.method == "POST" && req.path == "/auth/v1/logout") {
      auto const email = bearer(req);
      if (!email) return fault(401, "bad_jwt", "invalid JWT");
      // Ends all sessions of the address, not just the one that asked. `email` is a copy, so it
      // survives the removal of the token it was looked up by.
      std::erase_if(refreshTokens, [&](auto const& entry) { return entry.second == *email; });
      std::erase_if(accessTokens, [&](auto const& entry) { return entry.second == *email; });
      Reply done;
      done.status = 204;
      // A 204 has no body, so it names no content type either.
      done.contentType.clear();
      return done;
    }
    return fault(404, "not_found", "Not found");
  }

  void handle(httplib::Request const& req, httplib::Response& res) {
    std::size_t const entry = log.add(recordOf(req));
    Reply reply;
    // A script wins before the key is checked and without taking the mutex.
    if (auto s = scripts.next(req.method, req.path)) {
      reply = std::move(*s);
    } else {
      // Held for the whole answer, so looking up a code and erasing it are one step and two
      // requests can't both redeem it.
      std::lock_guard lock(mutex);
      // The e-mailed link is opened by a browser, which sends no key.
      bool const browser = req.method == "GET" && req.path == "/auth/v1/verify";
      // An empty publishableKey turns the check off.
      if (!browser && !options.publishableKey.empty() && req.get_header_value("apikey") != options.publishableKey) {
        reply = fault(401, "no_api_key", "Invalid API key");
      } else {
        // Requests without a body, such as a GET, count as an empty object. Bad JSON, or JSON that
        // is no object, gets the 400 below.
        json const body = json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
        reply = body.is_object() ? answer(req, body) : fault(400, "bad_json", "Could not parse request body as JSON");
      }
    }
    int const status = reply.status;
    if (host.send(std::move(reply), res)) log.answered(entry, status);
  }
};

AuthServer::AuthServer(Options options) {
  // Needed before the first random number is drawn. A positive result means that libsodium was
  // already started, so only a negative one is an error.
  if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
  state = std::make_shared<State>(std::move(options), scripts, log);
  // State owns the host that keeps this handler, so a plain pointer avoids a cycle of ownership.
  auto* s = state.get();
  auto handler = [s](httplib::Request const& req, httplib::Response& res) { s->handle(req, res); };
  s->host.server().Get("/auth/v1/.*", handler);
  s->host.server().Post("/auth/v1/.*", handler);
  s->host.listen({s->options.host, s->options.port});
}

int AuthServer::port() const { return state->host.port(); }

std::string AuthServer::url() const { return state->host.url(); }

std::optional<SentLink> AuthServer::lastLink() const {
  std::lock_guard lock(state->mutex);
  return state->last;
}

std::optional<Identity> AuthServer::identify(std::string const& accessToken) const {
  std::lock_guard lock(state->mutex);
  auto const it = state->accessTokens.find(accessToken);
  if (it == state->accessTokens.end()) return std::nullopt;
  // Goes through idOf, so the id matches the one in the session reply and in /auth/v1/user.
  return Identity{state->idOf(it->second), it->second};
}

bool AuthServer::knows(std::string const& email) const {
  std::lock_guard lock(state->mutex);
  auto const holds = [&](std::map<std::string, std::string> const& tokens) {
    return std::any_of(tokens.begin(), tokens.end(), [&](auto const& entry) { return entry.second == email; });
  };
  // A code not yet used is enough. After a logout the address is unknown again, unless a newer
  // code is waiting.
  return state->emailCodes.count(email) != 0 || holds(state->accessTokens) || holds(state->refreshTokens);
}

void AuthServer::endAccount(std::string const& email) {
  std::lock_guard lock(state->mutex);
  std::erase_if(state->accessTokens, [&](auto const& entry) { return entry.second == email; });
  std::erase_if(state->refreshTokens, [&](auto const& entry) { return entry.second == email; });
  // The first deletion creates the counter at 0 and makes it 1. Links and codes are left alone, so
  // one sent earlier can still be used and signs in to the new account.
  ++state->deletions[email];
}

void AuthServer::setExpiresIn(int seconds) {
  std::lock_guard lock(state->mutex);
  // Applies to sessions opened from now on; replies already sent keep the lifetime they named.
  state->options.expiresIn = seconds;
}

}  // namespace talvoro::localservice
