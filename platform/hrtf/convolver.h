// Uniformly partitioned FFT convolution of one mono signal with a pair of
// filters (left and right ear), on libavutil's real FFTs.
//
// - Blocks of any length up to the partition size are exact: full blocks
//   reuse the spectra of earlier blocks, shorter ones recompute what they need.
// - A new filter pair takes over within one block: the block after
//   setFilters() crossfades linearly from the old pair's output to the new.
// - A filter pair can be transformed ahead of time (transformPair) and a
//   weighted sum of such pairs taken over (setBlend): the same as
//   setFilters() with the taps summed the same way, without a transform.
// - Spectra are kept split, every real part of a spectrum before its
//   imaginary parts, so the products over the partitions are plain
//   multiply-adds; bin() reads one back.
// - Filter spectra are kept in half precision (FilterValue): a voice's
//   filters and a table of them take half the memory, and the products,
//   which wait on memory far more than they compute, half the traffic.
//   Each value keeps 11 significant bits, an error of at most 1 part in
//   2048 (-66 dB) per bin, far below hearing; the signal's own spectra
//   and every sum stay single precision.
// - Many convolvers' ears can be summed as spectra (processInto an EarSum),
//   so that one inverse transform per ear serves them all.
// - process(), processInto(), setFilters() and setBlend() allocate nothing
//   and take no lock; init() allocates everything. A plan is shared by convolvers used on
//   one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/tx.h>
}

namespace talvoro::hrtf {

// One value of a stored filter spectrum: an IEEE half-precision float.
using FilterValue = std::uint16_t;
FilterValue toFilterValue(float value);  // rounded to nearest; beyond the range, the largest
float fromFilterValue(FilterValue value);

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

  // Work space of the convolvers that share the plan (they run on one
  // thread, one at a time), so the many voices of a mix share one warm copy.
  struct Scratch {
    AVComplexFloat* acc;    // 4 split spectra: current L, R, previous L, R
    AVComplexFloat* fresh;  // one recomputed input spectrum, split
    AVComplexFloat* joined; // one spectrum as the transforms take it
    float* out;             // 4 x 2B samples
  };
  Scratch const& scratch() const { return work; }
  // Complex values a spectrum takes in memory: B + 1, padded.
  std::uint32_t stride() const { return (block + 1 + 7) / 8 * 8; }

 private:
  FftPlan() = default;
  Scratch work{};
  std::uint32_t block = 0;
  AVTXContext* fwd = nullptr;
  AVTXContext* inv = nullptr;
  av_tx_fn fwdFn = nullptr;
  av_tx_fn invFn = nullptr;
};

class EarSum;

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
  // Values of one transformed pair: both ears, every partition, real and
  // imaginary parts.
  std::size_t pairValues() const { return static_cast<std::size_t>(4) * partitions * stride; }
  // The spectra setFilters() would take, written to `dst` (pairValues()
  // values); the convolver's state is untouched.
  void transformPair(float const* left, float const* right, std::uint32_t taps, FilterValue* dst);
  // Bin k (0 to B) of one ear (0 left, 1 right) and partition of a pair
  // transformPair() wrote.
  AVComplexFloat bin(FilterValue const* pair, std::uint32_t ear, std::uint32_t partition, std::uint32_t k) const;
  std::uint32_t partitionCount() const { return partitions; }
  // Takes over Σ weights[i] × pairs[i] (count from 1 to 4) as setFilters()
  // takes a pair, crossfading from the filters before.
  void setBlend(FilterValue const* const* pairs, float const* weights, std::uint32_t count);
  // Asks the memory for what the next block's process() or processInto()
  // reads, and with `pairs` what setBlend() of them reads and writes, so
  // that other work in between hides the wait: the spectra of many voices
  // are far more than the processor's nearer caches hold. Changes nothing.
  void prefetch(FilterValue const* const* pairs, std::uint32_t count) const;
  // The ears' newest n samples, in the plan's work space: valid until the
  // next process() of a convolver on the same plan. Both null when it cannot run (not initialised,
  // n of 0 or above the partition size).
  struct Ears {
    float const* left;
    float const* right;
  };
  Ears process(float const* in, std::uint32_t n);
  // The same, copied out; n <= partition size.
  void process(float const* in, float* left, float* right, std::uint32_t n);
  // Adds the ears' newest n samples, times `weight`, to `sum` (which holds
  // the same n and the same plan); false, adding nothing, when process()
  // would give null.
  bool processInto(float const* in, std::uint32_t n, float weight, EarSum& sum);

 private:
  void transformFilter(float const* taps, std::uint32_t count, FilterValue* dst);
  void beginChange();
  // Takes in the block and leaves the ears' spectra in the plan's work
  // space: 0 when it cannot run, 1 without filters, 2 for the current pair
  // (L, R), 4 for the current and the previous pair during a change. With
  // sums and no change under way, adds the ears' spectra times `weight`
  // to the sums instead, leaving none in the work space: 3.
  std::uint32_t earSpectra(float const* in, std::uint32_t n, float* sumLeft = nullptr, float* sumRight = nullptr,
                           float weight = 0.0f);
  // The stored spectrum of the window that ended k blocks ago.
  AVComplexFloat* stored(std::uint32_t k) const { return spectrum(inputSpectra, (newest + k) % partitions); }
  std::uint32_t& storedLag(std::uint32_t k) const { return lag[(newest + k) % partitions]; }
  AVComplexFloat* spectrum(AVComplexFloat* base, std::uint32_t index) const { return base + index * stride; }
  // One ear's partition of a pair: `stride` real parts, then as many imaginary.
  FilterValue* filterSpectrum(FilterValue* pair, std::uint32_t index) const {
    return pair + static_cast<std::size_t>(index) * 2 * stride;
  }
  FftPlan const* plan = nullptr;
  std::uint32_t partitions = 0;
  std::uint32_t bins = 0;         // B + 1, padded to `stride`
  std::uint32_t stride = 0;       // complex values per spectrum in memory
  // Room for several times (P + 1) * B input samples: the newest (P + 1) * B
  // end at historyEnd, and move back to the start only when the room runs out.
  float* history = nullptr;
  std::uint32_t historyRoom = 0;
  std::uint32_t historyEnd = 0;
  AVComplexFloat* inputSpectra = nullptr;  // P spectra in a ring, the newest at `newest`
  std::uint32_t* lag = nullptr;   // frames since each stored spectrum's window ended; UINT32_MAX none
  std::uint32_t newest = 0;
  FilterValue* current = nullptr;   // [ear][partition]
  FilterValue* previous = nullptr;  // [ear][partition]
  float* window = nullptr;             // 2B
  AVComplexFloat* staging = nullptr;   // one spectrum as the transform gives it
  bool filtersSet = false;
  bool fading = false;
  bool previousSet = false;
};

// What several convolvers on one plan give, summed: each block begin(),
// then the convolvers' processInto(), then addInto(). A change under way in
// any of them crossfades over the block as its own process() would.
class EarSum {
 public:
  ~EarSum();
  EarSum(EarSum const&) = delete;
  EarSum& operator=(EarSum const&) = delete;
  // Null when memory runs out or there is no plan.
  static std::unique_ptr<EarSum> make(FftPlan const* plan);

  void begin(std::uint32_t n);
  // The summed ears added into n interleaved stereo frames.
  void addInto(float* stereo);

 private:
  friend class Convolver;
  EarSum() = default;
  FftPlan const* plan = nullptr;
  AVComplexFloat* sums = nullptr;  // 4 split spectra: L, R, and the changes' old minus new L, R
  float* out = nullptr;            // 4 x 2B samples
  std::uint32_t frames = 0;
  bool any = false;
  bool changing = false;
};

}  // namespace talvoro::hrtf
