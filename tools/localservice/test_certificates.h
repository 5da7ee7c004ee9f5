// Throw-away TLS material for the local service's HTTPS servers: a
// certificate authority made on the spot and a server certificate it signed
// for 127.0.0.1 and localhost. Clients trust the authority through their
// test-only CA file setting; nothing turns verification off.
#pragma once

#include <filesystem>

namespace talvoro::localservice {

struct TestCertificates {
  std::filesystem::path caFile;    // the authority's certificate (PEM)
  std::filesystem::path certFile;  // the server's certificate (PEM)
  std::filesystem::path keyFile;   // the server's private key (PEM)
};

// Writes ca.pem, server.pem and server-key.pem into `folder` (created when
// missing). Throws std::runtime_error when OpenSSL fails.
TestCertificates makeTestCertificates(std::filesystem::path const& folder);

}  // namespace talvoro::localservice
