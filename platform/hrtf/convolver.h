// Uniformly partitioned FFT convolution of one mono signal with a pair of
// filters (left and right ear), on libavutil's real FFTs.
//
// - Blocks of any length up to the partition size are exact: full blocks
//   reuse the spectra of earlier blocks, shorter ones recompute what they need.
// - A new filter pair takes over within one block: the block after
//   setFilters() crossfades linearly from the old pair's output to the new.
// - process() and setFilters() allocate nothing and take no lock; init()
//   allocates everything. A plan is shared by convolvers used on one thread.
#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/tx.h>
}

namespace talvoro::hrtf {

// Forward and inverse real transforms of twice the partition size.
class FftPlan {
 public:
  ~FftPlan();
  FftPlan(FftPlan const&) = delete;
  FftPlan& operator=(FftPlan const&) = delete;
  static std::unique_ptr<FftPlan> make(std::uint32_t partition);

  std::uint32_t partition() const { return block; }
  void forward(float const* in, AVComplexFloat* out) const;   // 2B reals -> B+1 bins
  void inverse(AVComplexFloat* in, float* out) const;         // B+1 bins -> 2B reals, scaled; overwrites in

 private:
  FftPlan() = default;
  std::uint32_t block = 0;
  AVTXContext* fwd = nullptr;
  AVTXContext* inv = nullptr;
  av_tx_fn fwdFn = nullptr;
  av_tx_fn invFn = nullptr;
};

class Convolver {
 public:
  Convolver() = default;
  ~Convolver();
  Convolver(Convolver const&) = delete;
  Convolver& operator=(Convolver const&) = delete;

  // Room for filters of up to `maxTaps` taps; false when memory runs out.
  bool init(FftPlan const* plan, std::uint32_t maxTaps);
  std::uint32_t maxTaps() const { return partitions * (plan != nullptr ? plan->partition() : 0); }

  // Forgets the signal and the filters (silence until setFilters).
  void reset();
  // Filters longer than maxTaps() are cut.
  void setFilters(float const* left, float const* right, std::uint32_t taps);
  bool hasFilters() const { return filtersSet; }
  // n <= partition size.
  void process(float const* in, float* left, float* right, std::uint32_t n);

 private:
  void transformFilter(float const* taps, std::uint32_t count, AVComplexFloat* dst);
  AVComplexFloat* spectrum(AVComplexFloat* base, std::uint32_t index) const { return base + index * stride; }
  FftPlan const* plan = nullptr;
  std::uint32_t partitions = 0;
  std::uint32_t bins = 0;         // B + 1, padded to `stride`
  std::uint32_t stride = 0;       // complex values per spectrum in memory
  float* history = nullptr;       // (P + 1) * B input samples, newest last
  AVComplexFloat* inputSpectra = nullptr;  // P spectra, slot k = k blocks ago
  std::uint32_t* lag = nullptr;   // frames since each stored spectrum's window ended; UINT32_MAX none
  AVComplexFloat* current = nullptr;   // [ear][partition]
  AVComplexFloat* previous = nullptr;  // [ear][partition]
  AVComplexFloat* acc = nullptr;       // [4]: current L, R, previous L, R
  AVComplexFloat* fresh = nullptr;     // one recomputed input spectrum
  float* window = nullptr;             // 2B
  float* out = nullptr;                // 2B, four of them
  bool filtersSet = false;
  bool fading = false;
  bool previousSet = false;
};

}  // namespace talvoro::hrtf
