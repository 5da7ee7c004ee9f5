// The libcurl client opened from its module at the first exchange.
#include <memory>
#include <mutex>

#include "base/module.h"
#include "platform/http/curl_module.h"
#include "platform/http/http.h"

namespace talvoro::http {

namespace {

CurlModule const* curlModule() {
  // The static runs the lookup once, even when threads race to it, and keeps its result: a null
  // from a failed opening is kept too, so no later call tries again.
  static CurlModule const* const module =
      moduleTable<CurlModule>("libplatform_http_curl.so", TALVORO_HTTP_CURL_MODULE, kCurlModuleEntry);
  return module;
}

// Opens the module, and makes the libcurl client, at its first exchange.
class ModuleClient final : public Client {
 public:
  explicit ModuleClient(bool keepAlive) : keepAlive(keepAlive) {}

  Response perform(Request const& request) override {
    // Threads that arrive during the first exchange wait here until `real` is settled; after that
    // it is only read, so no lock is needed around the call below.
    std::call_once(made, [this] {
      if (CurlModule const* module = curlModule()) real.reset(module->make(keepAlive));
    });
    if (real) return real->perform(request);
    // Without the module the caller still gets an ordinary answer: `status` stays 0 and `ok()` is
    // false.
    Response failed;
    failed.url = request.url;
    failed.failure = Failure::other;
    failed.error = "the HTTP library could not be opened";
    return failed;
  }

 private:
  bool const keepAlive;
  std::once_flag made;
  std::unique_ptr<Client> real;
};

}  // namespace

RedirectCheck checkRedirect(std::string const& from, std::string const& to) {
  CurlModule const* module = curlModule();
  // With no module both flags are false, so the redirect counts as not allowed.
  return module != nullptr ? module->checkRedirect(from, to) : RedirectCheck{};
}

std::unique_ptr<Client> makeCurlClient() { return std::make_unique<ModuleClient>(false); }

std::unique_ptr<Client> makeCurlSession() { return std::make_unique<ModuleClient>(true); }

void openClientLibrary() { curlModule(); }

Client& defaultClient() {
  static ModuleClient client(false);
  return client;
}

}  // namespace talvoro::http
