// The libcurl client, as a module the program opens at its first exchange
// (see curl_module.h).
#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "base/ascii.h"
#include "platform/http/curl_module.h"
#include "platform/http/http.h"

namespace talvoro::http {

namespace {

// Runs HTTP exchanges on libcurl and follows redirects itself, one transfer per hop. perform()
// checks the request, then loops: performHop() does a single transfer, whose callbacks fill the
// response or pass it to the caller through a shared Hop, and reports whether a redirect is to be
// followed. Before the next hop the target goes through curlCheckRedirect(), and method, body and
// headers are adjusted on a private copy of the request. One deadline covers all hops. The only
// state kept between exchanges is the optional share of open connections.
void globalInit() {
  static std::once_flag once;
  // curl_global_init() must not race with itself in older libcurl versions, so the first caller
  // runs it and others wait for it to finish.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlParts {
  bool valid = false;
  std::string scheme, host, port;
};

// Splits an address with libcurl's parser; valid stays false unless scheme, host and port were all
// read. An address without a scheme fails, as no flag allows guessing one. The host is lowercased
// and a missing port is filled in from the scheme (443 for https), so that two spellings of one
// origin compare equal.
UrlParts parseUrl(std::string const& url) {
  // curlCheckRedirect() can be called through the module's table before a client exists, so the
  // constructor's call is not enough.
  globalInit();
  UrlParts parts;
  CURLU* h = curl_url();
  if (!h) return parts;
  if (curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      parts.valid = true;
      parts.scheme = scheme;
      parts.host = asciiLower(host);
      parts.port = port;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(h);
  return parts;
}

bool webScheme(std::string const& scheme) { return scheme == "http" || scheme == "https"; }

// A line break in a header would end the field early and let the rest of the
// value be read as further fields or as the body; a null byte cuts it short.
constexpr std::string_view kUnsafeInHeader("\r\n\0", 3);
bool unsafeInHeader(std::string_view text) { return text.find_first_of(kUnsafeInHeader) != std::string_view::npos; }

// Methods whose requests carry a body, even an empty one: servers may refuse
// them without a length.
bool sendsBody(std::string const& method) { return method == "POST" || method == "PUT" || method == "PATCH"; }

}  // namespace

// Both addresses must be absolute. The target has to be http or https, and https may not step down
// to http. An allowed target is of the same origin only when scheme, host and port all match:
// https on port 443 and https with no port given are one origin, while http to https on one host
// is allowed but crosses origins.
RedirectCheck curlCheckRedirect(std::string const& from, std::string const& to) {
  auto const a = parseUrl(from);
  auto const b = parseUrl(to);
  RedirectCheck check;
  if (!a.valid || !b.valid || !webScheme(b.scheme)) return check;
  if (a.scheme == "https" && b.scheme != "https") return check;
  check.allowed = true;
  check.sameOrigin = a.scheme == b.scheme && a.host == b.host && a.port == b.port;
  return check;
}

namespace {

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// How much of a redirect's body is read (and dropped) before the transfer
// of that hop is ended.
constexpr std::size_t kMaxRedirectBody = 65536;

// State of one hop's transfer, shared with libcurl's callbacks.
struct Hop {
  CURL* curl = nullptr;
  Request const* request = nullptr;
  Response* response = nullptr;
  bool willFollow = false;  // this hop's answer is a redirect we go on from
  bool sawBody = false;
  bool discard = false;
  std::size_t discarded = 0;
  bool cutRedirectBody = false;  // the redirect's body passed its cap; the redirect still holds
  bool answered = false;  // onResponse has been called
  bool abortedByUs = false;

  // Called by libcurl once per header line, with the status line and the closing blank line among
  // them; the data has no terminating null. The name ends at the first colon, so a value may hold
  // more of them, and a line without one is passed over. Returning anything but the full size
  // would end the transfer.
  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto& hop = *static_cast<Hop*>(self);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      hop.response->headers.clear();  // a new answer (after 100 Continue)
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      auto name = line.substr(0, colon);
      auto value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      hop.response->headers.add(std::string(name), std::string(value));
    }
    return size * count;
  }

  // Decides, at the first body byte or at the end, whether the caller sees this answer.
  bool start() {
    // Runs its decision once per hop; later body pieces pass straight through.
    if (sawBody) return true;
    sawBody = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // All three conditions are needed: with followRedirects off, or without a Location header, a
    // 302 goes to the caller like any other answer. The headers are complete by now, since the
    // body comes after them.
    willFollow = request->followRedirects && isRedirectStatus(status) && response->headers.has("Location");
    discard = willFollow;
    if (discard || answered) return true;
    answered = true;
    if (request->onResponse && !request->onResponse(static_cast<int>(status), response->headers)) {
      abortedByUs = true;
      return false;
    }
    return true;
  }

  static size_t onWrite(char* data, size_t size, size_t count, void* self) {
    auto& hop = *static_cast<Hop*>(self);
    size_t const n = size * count;
    // Returning fewer bytes than were delivered makes libcurl stop with CURLE_WRITE_ERROR;
    // abortedByUs and cutRedirectBody later tell why.
    if (!hop.start()) return 0;
    if (hop.discard) {
      // Nobody reads a redirect's body: a server that sends an endless one
      // is cut off, and the redirect is followed all the same.
      hop.discarded += n;
      // The cap is inclusive: four pieces of 16384 bytes make 65536 and are taken, and the fifth
      // ends the transfer.
      if (hop.discarded <= kMaxRedirectBody) return n;
      hop.cutRedirectBody = true;
      return 0;
    }
    if (hop.request->onBody) {
      if (!hop.request->onBody(std::string_view(data, n))) {
        hop.abortedByUs = true;
        return 0;
      }
    } else {
      hop.response->body.append(data, n);
    }
    return n;
  }

  static int onProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto& hop = *static_cast<Hop*>(self);
    if (!hop.request->progress) return 0;
    Progress p{dlNow, dlTotal, ulNow, ulTotal};
    // A false from the caller's progress function means stop; a nonzero return is how libcurl is
    // told so.
    if (hop.request->progress(p)) return 0;
    hop.abortedByUs = true;
    return 1;
  }
};

Failure failureOf(CURLcode code, bool abortedByUs) {
  // Tested first because a body callback that stops the transfer shows up as CURLE_WRITE_ERROR,
  // which the switch would turn into Failure::other.
  if (abortedByUs) return Failure::aborted;
  switch (code) {
    case CURLE_OK: return Failure::none;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return Failure::refused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return Failure::connect;
    // The whole-transfer limit, the connect limit and the low speed limit all end in this code.
    case CURLE_OPERATION_TIMEDOUT: return Failure::timedOut;
    case CURLE_ABORTED_BY_CALLBACK: return Failure::aborted;
    case CURLE_TOO_MANY_REDIRECTS: return Failure::tooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return Failure::tls;
    default: return Failure::other;
  }
}

class CurlClient final : public Client {
 public:
  CurlClient() { globalInit(); }
  // keepAlive: connections stay open between exchanges and are reused.
  explicit CurlClient(bool keepAlive) : CurlClient() {
    if (!keepAlive) return;
    // Each hop has its own easy handle, and cleaning that up would close its connection. The share
    // holds the connections instead, so they outlive the handle. If it cannot be made, the client
    // still works, without reuse.
    share = curl_share_init();
    if (!share) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &CurlClient::lockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &CurlClient::unlockShare);
    curl_share_setopt(share, CURLSHOPT_USERDATA, &shareLock);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }
  ~CurlClient() override {
    // Cleanup calls the lock functions, so it has to run while shareLock still exists; members are
    // destroyed only after this body.
    if (share) curl_share_cleanup(share);
  }
  CurlClient(CurlClient const&) = delete;
  CurlClient& operator=(CurlClient const&) = delete;

  Response perform(Request const& original) override {
    using Clock = std::chrono::steady_clock;
    auto const deadline = Clock::now() + original.timeout;
    Request request = original;  // redirects may change method, body and headers
    Response response;
    auto const first = parseUrl(request.url);
    if (!first.valid || !webScheme(first.scheme)) {
      response.failure = Failure::refused;
      response.error = "Only http and https addresses are allowed";
      return response;
    }
    for (auto const& [name, value] : request.headers.fields()) {
      if (unsafeInHeader(name) || unsafeInHeader(value)) {
        response.failure = Failure::refused;
        // The name is cut at its first unsafe character, so the message itself holds no line
        // break.
        response.error = "The header \"" + name.substr(0, name.find_first_of(kUnsafeInHeader)) +
                         "\" holds a line break or a null byte, so nothing was sent";
        return response;
      }
    }
    // Done once, before the loop: a redirect that turns the request into a GET drops the body, and
    // it must not come back.
    if (!request.body && sendsBody(request.method)) request.body.emplace();
    for (int hops = 0;; ++hops) {
      std::chrono::milliseconds left{0};
      if (original.timeout.count() > 0) {
        left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A timeout of zero means no limit and skips this test. With a limit, 0.6 ms left rounds
        // down to 0 and counts as timed out here; passed on, that 0 would read as no limit in
        // performHop().
        if (left.count() <= 0) {
          response.failure = Failure::timedOut;
          response.error = "Timed out";
          return response;
        }
      }
      std::string location;
      bool const follow = performHop(request, left, response, location, share);
      if (!follow) return response;
      // With maxRedirects at 2, hops 0 and 1 may redirect and a redirect from the third transfer
      // fails; with 0 the first one does.
      if (hops >= request.maxRedirects) {
        response.failure = Failure::tooManyRedirects;
        response.error = "Too many redirects";
        return response;
      }
      auto const check = curlCheckRedirect(request.url, location);
      if (!check.allowed) {
        response.failure = Failure::refused;
        response.error = "Refused a redirect to " + location;
        return response;
      }
      // The fields are copied for the loop because remove() changes the list being walked. What is
      // removed stays removed, even if a later hop leads back to the first origin.
      if (!check.sameOrigin)
        for (auto const& field : std::vector(request.headers.fields()))
          if (isCredentialHeader(field.first)) request.headers.remove(field.first);
      // The usual browser rules: 303 always, and 301 or 302 after a POST, go on as GET without a body.
      if (response.status == 303 || ((response.status == 301 || response.status == 302) && request.method == "POST")) {
        // HEAD stays HEAD, since a GET would bring a body that was not asked for.
        if (request.method != "HEAD") request.method = "GET";
        request.body.reset();
        request.headers.remove("Content-Type");
      }
      request.url = location;
      // Headers, status and body of the redirect must not mix with those of the next answer.
      response = Response{};
    }
  }

 private:
  static void lockShare(CURL*, curl_lock_data, curl_lock_access, void* user) {
    static_cast<std::mutex*>(user)->lock();
  }
  static void unlockShare(CURL*, curl_lock_data, void* user) { static_cast<std::mutex*>(user)->unlock(); }

  CURLSH* share = nullptr;
  std::mutex shareLock;

  // Runs one exchange; true when its answer is a redirect to follow to `location`.
  static bool performHop(Request const& request, std::chrono::milliseconds left, Response& response,
                         std::string& location, CURLSH* share) {
    // A fresh handle for each hop, so no option of the previous request, such as its body or
    // method, carries over.
    CURL* curl = curl_easy_init();
    if (!curl) {
      response.failure = Failure::other;
      response.error = "Couldn't start a transfer";
      return false;
    }
    Hop hop{curl, &request, &response};
    // Starts out empty because libcurl may fail without writing a text; the first character then
    // decides between this and the general message for the code.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (auto const& [name, value] : request.headers.fields())  // "Name;" is libcurl's way to send an empty value
      headers = curl_slist_append(headers, (value.empty() ? name + ";" : name + ": " + value).c_str());
    // A header with nothing after its colon removes the one libcurl would add, so a large body is
    // sent without waiting for 100 Continue.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    if (share) curl_easy_setopt(curl, CURLOPT_SHARE, share);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // libcurl must stop at the redirect: following it here would skip the checks and the removal
    // of credential headers in perform().
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Replaces the list of accepted authorities; the certificate and host name are still checked.
    if (!request.testCaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.testCaFile.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Hop::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Hop::onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &hop);
    // Progress calls are off by default in libcurl, and onProgress would not run without this.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Hop::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &hop);
    if (left.count() > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    if (request.connectTimeout.count() > 0)
      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    if (request.lowSpeedBytes > 0 && request.lowSpeedTime.count() > 0) {
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.lowSpeedBytes));
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.lowSpeedTime.count()));
    }

    if (request.method == "HEAD") {
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET" && !request.body) {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
      // Changes only the method's name. For a request with a body, CURLOPT_POSTFIELDS below makes
      // libcurl send it as a POST would, and this name, PUT for example, replaces the word POST.
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
      // The explicit size lets the body hold null bytes. libcurl does not copy the data, so
      // request.body has to stay unchanged until the transfer ends.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    }

    CURLcode const code = curl_easy_perform(curl);
    if (code == CURLE_OK) hop.start();  // an answer without body still reaches onResponse
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    char* effective = nullptr;
    // The text belongs to the handle, so it is copied before the cleanup below, as is the
    // redirect's target.
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) response.url = effective;
    bool follow = false;
    // A redirect whose body was cut off ends in a write error of our own making, and still counts
    // as finished.
    bool const finished = code == CURLE_OK || (hop.cutRedirectBody && code == CURLE_WRITE_ERROR);
    if (finished && hop.willFollow) {
      char* target = nullptr;
      if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) {
        location = target;
        follow = true;
      } else if (auto const given = response.headers.get("Location"); given && hop.cutRedirectBody) {
        // libcurl works the target out only for a transfer that ended
        // normally: resolve it against the address as a browser would.
        if (CURLU* url = curl_url()) {
          char* resolved = nullptr;
          // Setting a relative address on a handle that already holds a full one resolves it: from
          // the path /a/b, "../c" gives /c.
          if (curl_url_set(url, CURLUPART_URL, request.url.c_str(), 0) == CURLUE_OK &&
              curl_url_set(url, CURLUPART_URL, given->c_str(), 0) == CURLUE_OK &&
              curl_url_get(url, CURLUPART_URL, &resolved, 0) == CURLUE_OK && resolved) {
            location = resolved;
            follow = true;
          }
          curl_free(resolved);
          curl_url_cleanup(url);
        }
      }
    }
    // The second test catches an answer without a body that onResponse turned down: the transfer
    // itself ended in CURLE_OK.
    if (!finished || hop.abortedByUs) {
      response.failure = failureOf(code, hop.abortedByUs);
      response.error = errorText[0] ? errorText : curl_easy_strerror(code);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (follow) return true;
    if (hop.willFollow && response.ok()) {
      // A redirect whose target libcurl could not work out: give it back as it is.
      hop.discard = false;
    }
    return false;
  }
};

}  // namespace

}  // namespace talvoro::http

// The table is filled by position and lives as long as the module. The client is deleted through
// its base pointer, which reaches the destructor here.
extern "C" __attribute__((visibility("default"))) talvoro::http::CurlModule const* talvoro_http_curl_module() {
  static talvoro::http::CurlModule const table{
      [](bool keepAlive) -> talvoro::http::Client* {
        return keepAlive ? new talvoro::http::CurlClient(true) : new talvoro::http::CurlClient();
      },
      &talvoro::http::curlCheckRedirect};
  return &table;
}
