// libcrypto's digest calls for SHA-256 as one table: the main program opens
// them as a module with its first hash, while the installer, which runs as a
// lone copy, links them. Without the module libsodium's portable SHA-256
// stands in: the same digests, more slowly.
#pragma once

#include <openssl/evp.h>

namespace talvoro {

struct Sha256Module {
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
  decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
  decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
  decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
  decltype(&::EVP_sha256) EVP_sha256;
};

inline constexpr char kSha256ModuleFile[] = "libtalvoro_base_sha256.so";
inline constexpr char kSha256ModuleEntry[] = "talvoro_base_sha256_module";

// The table the hashes use: the one given to useSha256Module, otherwise the
// module's, opened now if it is not open yet; null without the module.
Sha256Module const* sha256Module();

// Makes the hashes use `module` (the linked one) instead of opening one.
// Called once, before the first hash.
void useSha256Module(Sha256Module const& module);

// The table over the libcrypto linked into this program (sha256_table.cpp,
// built into the module and into the installer).
Sha256Module const& linkedSha256Module();

}  // namespace talvoro

extern "C" talvoro::Sha256Module const* talvoro_base_sha256_module();
