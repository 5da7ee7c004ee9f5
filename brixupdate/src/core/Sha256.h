// Incremental SHA-256.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace brixupdate {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(Sha256 const&) = delete;
  Sha256& operator=(Sha256 const&) = delete;

  void update(std::span<std::uint8_t const> bytes);
  // Completes the digest; the object is not used afterwards.
  Digest finish();

  static Digest of(std::span<std::uint8_t const> bytes);

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace brixupdate
