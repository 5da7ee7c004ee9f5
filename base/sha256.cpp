/*
 * Hashes bytes with SHA-256 through a table of libcrypto calls, or through libsodium when no table
 * can be had. Each hash picks its backend when it is constructed and keeps it, so update and
 * finish branch on the same module pointer. A library call that reports failure aborts the process
 * rather than yield a digest.
 */
#include "base/sha256.h"

#include <sodium.h>

#include <atomic>
#include <cstdlib>

#include "base/module.h"
#include "base/sha256_module.h"

namespace talvoro {
namespace {

std::atomic<Sha256Module const*> given{nullptr};

// A digest that cannot be set up means a broken libcrypto: nothing that
// relies on a hash may go on.
void require(int ok) {
  if (ok != 1) std::abort();
}

}  // namespace

Sha256Module const* sha256Module() {
  if (Sha256Module const* module = given.load()) return module;
  // The static runs the lookup once, even when several threads hash first, and a null outcome is
  // remembered too: a module that appears later is not picked up.
  static Sha256Module const* const opened = [] {
    auto const found = findModuleEntry(kSha256ModuleFile, TALVORO_SHA256_MODULE, kSha256ModuleEntry);
    if (found.address == nullptr) return static_cast<Sha256Module const*>(nullptr);
    return reinterpret_cast<Sha256Module const* (*)()>(found.address)();
  }();
  return opened;
}

// Only the address is kept, so `module` has to outlive the hashes that use it.
void useSha256Module(Sha256Module const& module) { given.store(&module); }

// libcrypto's context when the module is there, libsodium's state otherwise.
struct Sha256::State {
  Sha256Module const* module = nullptr;
  EVP_MD_CTX* context = nullptr;
  crypto_hash_sha256_state portable{};
  ~State() {
    if (context != nullptr) module->EVP_MD_CTX_free(context);
  }
};

Sha256::Sha256() : state(std::make_unique<State>()) {
  state->module = sha256Module();
  if (state->module == nullptr) {
    // libsodium reports success as 0 while require expects libcrypto's 1, hence the conversion.
    require(crypto_hash_sha256_init(&state->portable) == 0 ? 1 : 0);
    return;
  }
  state->context = state->module->EVP_MD_CTX_new();
  if (state->context == nullptr) std::abort();
  require(state->module->EVP_DigestInit_ex(state->context, state->module->EVP_sha256(), nullptr));
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(ByteView bytes) {
  if (bytes.empty()) return;
  if (state->module == nullptr) {
    require(crypto_hash_sha256_update(&state->portable, bytes.data(), bytes.size()) == 0 ? 1 : 0);
    return;
  }
  require(state->module->EVP_DigestUpdate(state->context, bytes.data(), bytes.size()));
}

Digest Sha256::finish() {
  Digest out{};
  if (state->module == nullptr) {
    require(crypto_hash_sha256_final(&state->portable, out.data()) == 0 ? 1 : 0);
    return out;
  }
  unsigned int length = 0;
  require(state->module->EVP_DigestFinal_ex(state->context, out.data(), &length));
  // `length` is what libcrypto wrote; anything but 32 would leave `out` partly filled.
  if (length != out.size()) std::abort();
  return out;
}

Digest Sha256::of(ByteView bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

}  // namespace talvoro
