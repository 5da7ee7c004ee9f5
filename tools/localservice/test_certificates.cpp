#include "tools/localservice/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace talvoro::localservice {

namespace {

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeCert {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;
using Cert = std::unique_ptr<X509, FreeCert>;

void check(bool ok, char const* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what + " failed");
}

Key makeKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

void addExtension(X509* cert, X509* issuer, int nid, char const* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The "hash" value is worked out from the subject's public key, reached through this context, so
  // that key must be set on cert beforehand.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `subjectKey` named `commonName`, signed by `issuerKey`;
// self-signed when `issuer` is null.
Cert makeCert(EVP_PKEY* subjectKey, char const* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey) {
  Cert cert(X509_new());
  check(cert != nullptr, "certificate");
  // The field counts from zero: 2 means version 3, which extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, which tolerates a clock slightly behind, until two days from now, so
  // the files do not serve for long.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60L * 60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 2);
  X509_set_pubkey(cert.get(), subjectKey);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const*>(commonName), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  // For a self-signed certificate the signer is cert itself, so its subject name has to be filled
  // in before this copy.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (issuer) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the fields and extensions set above; X509_sign
  // returns the signature's size, zero on failure.
  check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
  return cert;
}

void writePem(std::filesystem::path const& file, X509* cert, EVP_PKEY* key) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  check(out != nullptr, "opening a PEM file");
  bool ok = cert ? PEM_write_X509(out, cert) == 1
                 : PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose stands first so that the file is closed even after a failed write; it can also report
  // buffered bytes that did not get out.
  ok = std::fclose(out) == 0 && ok;
  check(ok, "writing a PEM file");
}

}  // namespace

TestCertificates makeTestCertificates(std::filesystem::path const& folder) {
  std::filesystem::create_directories(folder);
  Key caKey = makeKey();
  Cert ca = makeCert(caKey.get(), "Talvoro throw-away test CA", 1, nullptr, caKey.get());
  Key serverKey = makeKey();
  Cert server = makeCert(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get());
  TestCertificates files{folder / "ca.pem", folder / "server.pem", folder / "server-key.pem"};
  // The authority's key is not written: once this returns, it can sign nothing more, and another
  // call on the same folder replaces the three files with an unrelated set.
  writePem(files.caFile, ca.get(), nullptr);
  writePem(files.certFile, server.get(), nullptr);
  writePem(files.keyFile, nullptr, serverKey.get());
  return files;
}

}  // namespace talvoro::localservice
