#include "base/sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace talvoro {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  ~State() { EVP_MD_CTX_free(context); }
};

namespace {

// A digest that cannot be set up means a broken libcrypto: nothing that
// relies on a hash may go on.
void require(int ok) {
  if (ok != 1) std::abort();
}

}  // namespace

Sha256::Sha256() : state(std::make_unique<State>()) {
  state->context = EVP_MD_CTX_new();
  if (state->context == nullptr) std::abort();
  require(EVP_DigestInit_ex(state->context, EVP_sha256(), nullptr));
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(ByteView bytes) {
  if (bytes.empty()) return;
  require(EVP_DigestUpdate(state->context, bytes.data(), bytes.size()));
}

Digest Sha256::finish() {
  Digest out{};
  unsigned int length = 0;
  require(EVP_DigestFinal_ex(state->context, out.data(), &length));
  if (length != out.size()) std::abort();
  return out;
}

Digest Sha256::of(ByteView bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

}  // namespace talvoro
