// libcrypto's SHA-256 calls as a table: the hashes' module, and the same
// table linked into the installer.
#include "base/sha256_module.h"

namespace talvoro {

Sha256Module const& linkedSha256Module() {
  static Sha256Module const table{
      &::EVP_MD_CTX_new,   &::EVP_MD_CTX_free,    &::EVP_DigestInit_ex,
      &::EVP_DigestUpdate, &::EVP_DigestFinal_ex, &::EVP_sha256,
  };
  return table;
}

}  // namespace talvoro

extern "C" __attribute__((visibility("default"))) talvoro::Sha256Module const* talvoro_base_sha256_module() {
  return &talvoro::linkedSha256Module();
}
