// The libcurl client as a module: libcurl and the libraries it brings (TLS,
// Kerberos, LDAP, SSH and more) are opened at the first exchange, off the
// program's start. Its one entry point hands out the client and the
// redirect rule, which reads addresses with libcurl's own parser.
#pragma once

#include <string>

#include "platform/http/http.h"

namespace talvoro::http {

struct CurlModule {
  // A new client the caller owns; with `keepAlive` it keeps its
  // connections open between exchanges.
  Client* (*make)(bool keepAlive);
  RedirectCheck (*checkRedirect)(std::string const& from, std::string const& to);
};

inline constexpr char kCurlModuleEntry[] = "talvoro_http_curl_module";

}  // namespace talvoro::http

extern "C" talvoro::http::CurlModule const* talvoro_http_curl_module();
