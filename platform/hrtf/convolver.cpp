// Partitioned convolution: each partition p of the filter meets the input
// window that ends p blocks ago; the products are summed in the frequency
// domain and one inverse transform per ear gives the newest samples.
#include "platform/hrtf/convolver.h"
#include "platform/hrtf/native_module.h"

#include "base/vector_clones.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The vector functions carry their own target attributes, so the file builds for any x86-64 and
// convertsHalves() decides at run time whether they are called.
#define TALVORO_HALF_VECTORS 1
#endif

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace talvoro::hrtf {

namespace {

// The lag of a slot that holds no spectrum yet. Ageing has to skip it, since adding to the largest
// value would wrap to a small, believable lag.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// The history holds this many times the samples the partitions look back on.
constexpr std::uint32_t kHistoryRounds = 4;

// Zeroed memory on a 64-byte boundary, to be released with std::free(); null when it cannot be
// had.
template <typename T>
T* alignedArray(std::size_t count) {
  // aligned_alloc wants a multiple of the alignment: 33 complex values are 264 bytes and become
  // 320. An empty request still gets 64 bytes, so null means failure alone.
  std::size_t bytes = (count * sizeof(T) + 63) / 64 * 64;
  if (bytes == 0) bytes = 64;
  void* p = std::aligned_alloc(64, bytes);
  // The products run over the whole stride while split() fills just the bins, so the padding
  // behind the bins has to start as zeros.
  if (p != nullptr) std::memset(p, 0, bytes);
  return static_cast<T*>(p);
}

// A split spectrum: its `stride` real parts, then as many imaginary parts.
float* reals(AVComplexFloat* spectrum) {
  // The array's `stride` complex values are used as 2 × stride plain floats, which is the same
  // room in another order.
  return &spectrum->re;
}
float const* reals(AVComplexFloat const* spectrum) {
  return &spectrum->re;
}

// The transform's interleaved bins into a split spectrum, and back.
TALVORO_VECTOR_CLONES void split(AVComplexFloat const* src, float* __restrict re, float* __restrict im,
                                 std::uint32_t bins) {
  for (std::uint32_t i = 0; i < bins; ++i) {
    // Separate runs of real and imaginary parts let the products load eight neighbours at once
    // without shuffling.
    re[i] = src[i].re;
    im[i] = src[i].im;
  }
}

TALVORO_VECTOR_CLONES void join(float const* __restrict re, float const* __restrict im,
                                AVComplexFloat* __restrict dst, std::uint32_t bins) {
  for (std::uint32_t i = 0; i < bins; ++i) {
    dst[i].re = re[i];
    dst[i].im = im[i];
  }
}

// One bin of both ears' x × h, plus what `accLeft`/`accRight` hold for it
// (none when null): {left re, left im, right re, right im}.
struct EarBin {
  float l[2];
  float r[2];
};
// `accLeft` alone is tested, so both accumulators must be null or both given.
inline EarBin earBin(float const* x, FilterValue const* hl, FilterValue const* hr, std::uint32_t stride,
                     std::uint32_t i, float const* accLeft, float const* accRight) {
  float const xr = x[i];
  float const xi = x[stride + i];
  float const lr = fromFilterValue(hl[i]);
  float const li = fromFilterValue(hl[stride + i]);
  float const rr = fromFilterValue(hr[i]);
  float const ri = fromFilterValue(hr[stride + i]);
  // A complex product per ear: x = 1 + 2i and h = 3 + 4i give 3 - 8 = -5 and 4 + 6 = 10.
  EarBin out{{xr * lr - xi * li, xr * li + xi * lr}, {xr * rr - xi * ri, xr * ri + xi * rr}};
  if (accLeft != nullptr) {
    out.l[0] += accLeft[i];
    out.l[1] += accLeft[stride + i];
    out.r[0] += accRight[i];
    out.r[1] += accRight[stride + i];
  }
  return out;
}

// Both ears' accumulators (split, `stride` apart) take x × h of one
// partition: set by the first partition, added to by the others. The
// filters are half precision; x and the sums single.
void earProductsPlain(float* __restrict left, float* __restrict right, float const* __restrict x,
                      FilterValue const* __restrict hl, FilterValue const* __restrict hr, std::uint32_t stride,
                      bool first) {
  for (std::uint32_t i = 0; i < stride; ++i) {
    // The first partition overwrites whatever the previous block left in the accumulators, so they
    // need no clearing.
    EarBin const b = earBin(x, hl, hr, stride, i, first ? nullptr : left, first ? nullptr : right);
    left[i] = b.l[0];
    left[stride + i] = b.l[1];
    right[i] = b.r[0];
    right[stride + i] = b.r[1];
  }
}

#ifdef TALVORO_HALF_VECTORS
// Eight half-precision values from `p`, widened.
__attribute__((target("avx2,fma,f16c"), always_inline)) inline __m256 load8(FilterValue const* p) {
  // Eight 16-bit values fill one 128-bit load; the unaligned form allows any starting offset.
  return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<__m128i const*>(p)));
}

// Eight bins of both ears' x × h, plus what `accLeft`/`accRight` hold for
// them (none when null).
struct EarBins8 {
  __m256 lre, lim, rre, rim;
};
__attribute__((target("avx2,fma,f16c"), always_inline)) inline EarBins8 earBins8(
    float const* x, FilterValue const* hl, FilterValue const* hr, std::uint32_t stride, std::uint32_t i,
    float const* accLeft, float const* accRight) {
  __m256 const xr = _mm256_loadu_ps(x + i);
  __m256 const xi = _mm256_loadu_ps(x + stride + i);
  __m256 const lr = load8(hl + i);
  __m256 const li = load8(hl + stride + i);
  __m256 const rr = load8(hr + i);
  __m256 const ri = load8(hr + stride + i);
  // The same arithmetic as earBin(), but the fused steps round once, so the last bits may differ
  // from the plain form.
  EarBins8 out{_mm256_fmsub_ps(xr, lr, _mm256_mul_ps(xi, li)), _mm256_fmadd_ps(xr, li, _mm256_mul_ps(xi, lr)),
               _mm256_fmsub_ps(xr, rr, _mm256_mul_ps(xi, ri)), _mm256_fmadd_ps(xr, ri, _mm256_mul_ps(xi, rr))};
  if (accLeft != nullptr) {
    out.lre = _mm256_add_ps(out.lre, _mm256_loadu_ps(accLeft + i));
    out.lim = _mm256_add_ps(out.lim, _mm256_loadu_ps(accLeft + stride + i));
    out.rre = _mm256_add_ps(out.rre, _mm256_loadu_ps(accRight + i));
    out.rim = _mm256_add_ps(out.rim, _mm256_loadu_ps(accRight + stride + i));
  }
  return out;
}

// earProductsPlain()'s products eight bins a step (`stride` is a multiple
// of 8).
__attribute__((target("avx2,fma,f16c"))) void earProductsF16c(float* __restrict left, float* __restrict right,
                                                            float const* __restrict x,
                                                            FilterValue const* __restrict hl,
                                                            FilterValue const* __restrict hr, std::uint32_t stride,
                                                            bool first) {
  for (std::uint32_t i = 0; i < stride; i += 8) {
    EarBins8 const b = earBins8(x, hl, hr, stride, i, first ? nullptr : left, first ? nullptr : right);
    _mm256_storeu_ps(left + i, b.lre);
    _mm256_storeu_ps(left + stride + i, b.lim);
    _mm256_storeu_ps(right + i, b.rre);
    _mm256_storeu_ps(right + stride + i, b.rim);
  }
}

// The last partition's products straight into a sum of voices: both
// ears' sums take w × (acc + x × h), acc what the earlier partitions gave
// (null when there were none).
__attribute__((target("avx2,fma,f16c"))) void earProductsIntoF16c(float* __restrict left, float* __restrict right,
                                                                float w, float const* __restrict accLeft,
                                                                float const* __restrict accRight,
                                                                float const* __restrict x,
                                                                FilterValue const* __restrict hl,
                                                                FilterValue const* __restrict hr,
                                                                std::uint32_t stride) {
  __m256 const weight = _mm256_set1_ps(w);
  for (std::uint32_t i = 0; i < stride; i += 8) {
    // The accumulators are read and not written back, which spares a store and a second pass that
    // would add them to the sums.
    EarBins8 const b = earBins8(x, hl, hr, stride, i, accLeft, accRight);
    _mm256_storeu_ps(left + i, _mm256_fmadd_ps(weight, b.lre, _mm256_loadu_ps(left + i)));
    _mm256_storeu_ps(left + stride + i, _mm256_fmadd_ps(weight, b.lim, _mm256_loadu_ps(left + stride + i)));
    _mm256_storeu_ps(right + i, _mm256_fmadd_ps(weight, b.rre, _mm256_loadu_ps(right + i)));
    _mm256_storeu_ps(right + stride + i, _mm256_fmadd_ps(weight, b.rim, _mm256_loadu_ps(right + stride + i)));
  }
}

#endif

void earProductsIntoPlain(float* __restrict left, float* __restrict right, float w, float const* __restrict accLeft,
                          float const* __restrict accRight, float const* __restrict x,
                          FilterValue const* __restrict hl, FilterValue const* __restrict hr, std::uint32_t stride) {
  for (std::uint32_t i = 0; i < stride; ++i) {
    EarBin const b = earBin(x, hl, hr, stride, i, accLeft, accRight);
    left[i] += w * b.l[0];
    left[stride + i] += w * b.l[1];
    right[i] += w * b.r[0];
    right[stride + i] += w * b.r[1];
  }
}

// dst = Σ weights[k] × sources[k] over `count` sources of `values` values
// (a multiple of 8), rounded to half precision once.
void weightedSumPlain(FilterValue* dst, FilterValue const* const* sources, float const* weights, std::uint32_t count,
                      std::size_t values) {
  for (std::size_t i = 0; i < values; ++i) {
    // The first source starts the sum, so `count` must be at least 1; setBlend() sees to that.
    float sum = fromFilterValue(sources[0][i]) * weights[0];
    for (std::uint32_t k = 1; k < count; ++k) sum += fromFilterValue(sources[k][i]) * weights[k];
    dst[i] = toFilterValue(sum);
  }
}

#ifdef TALVORO_HALF_VECTORS
// weightedSumPlain() eight values a step.
__attribute__((target("avx2,fma,f16c"))) void weightedSumF16c(FilterValue* dst, FilterValue const* const* sources,
                                                            float const* weights, std::uint32_t count,
                                                            std::size_t values) {
  for (std::size_t i = 0; i < values; i += 8) {
    __m256 sum = _mm256_mul_ps(load8(sources[0] + i), _mm256_set1_ps(weights[0]));
    for (std::uint32_t k = 1; k < count; ++k) sum = _mm256_fmadd_ps(load8(sources[k] + i), _mm256_set1_ps(weights[k]), sum);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm256_cvtps_ph(sum, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
  }
}

// The processor converts half precision itself (nearly every x86-64 made
// since 2013): the vector forms, else the plain ones.
bool convertsHalves() {
  // All three are required because the target attributes above name all three; a processor lacking
  // one would stop at an illegal instruction. The answer is kept after the first call.
  static bool const yes =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c");
  return yes;
}
#endif

// The single place that chooses between the two forms, so callers need not know the processor.
// Both take the same layout and the same `first` rule.
void earProducts(float* left, float* right, float const* x, FilterValue const* hl, FilterValue const* hr,
                 std::uint32_t stride, bool first) {
#ifdef TALVORO_HALF_VECTORS
  if (convertsHalves()) {
    earProductsF16c(left, right, x, hl, hr, stride, first);
    return;
  }
#endif
  earProductsPlain(left, right, x, hl, hr, stride, first);
}

void earProductsInto(float* left, float* right, float w, float const* accLeft, float const* accRight, float const* x,
                     FilterValue const* hl, FilterValue const* hr, std::uint32_t stride) {
#ifdef TALVORO_HALF_VECTORS
  if (convertsHalves()) {
    earProductsIntoF16c(left, right, w, accLeft, accRight, x, hl, hr, stride);
    return;
  }
#endif
  earProductsIntoPlain(left, right, w, accLeft, accRight, x, hl, hr, stride);
}

void weightedSum(FilterValue* dst, FilterValue const* const* sources, float const* weights, std::uint32_t count,
                 std::size_t values) {
#ifdef TALVORO_HALF_VECTORS
  if (convertsHalves()) {
    weightedSumF16c(dst, sources, weights, count, values);
    return;
  }
#endif
  weightedSumPlain(dst, sources, weights, count, values);
}

// dst += w × src, and dst += w × (a - b), over `floats` values.
TALVORO_VECTOR_CLONES void addScaled(float* __restrict dst, float const* __restrict src, float w, std::size_t floats) {
  for (std::size_t i = 0; i < floats; ++i) dst[i] += w * src[i];
}

TALVORO_VECTOR_CLONES void addScaledDifference(float* __restrict dst, float const* __restrict a,
                                               float const* __restrict b, float w, std::size_t floats) {
  // Given old as `a` and new as `b`, this gathers what a crossfade has to add back to the new
  // sound.
  for (std::size_t i = 0; i < floats; ++i) dst[i] += w * (a[i] - b[i]);
}

}  // namespace

FilterValue toFilterValue(float value) {
  std::uint32_t f = std::bit_cast<std::uint32_t>(value);
  // The sign moves from bit 31 to bit 15 and the steps below work on the magnitude alone.
  auto const sign = static_cast<FilterValue>((f >> 16) & 0x8000u);
  f &= 0x7fffffffu;
  // 0x477ff000 is 65520, halfway between 65504 and 65536. From there on the result is held at
  // 65504 with its sign, so no infinity or NaN enters a filter spectrum.
  if (f >= 0x477ff000u) return sign | 0x7bffu;  // would round past 65504 (or is no number)
  if (f < 0x38800000u) {
    // Below 2^-14, a subnormal half: adding one half aligns its last bit
    // with the float's, which rounds to nearest even.
    float const aligned = std::bit_cast<float>(f) + 0.5f;
    // 0x3f000000 is 0.5, so what remains counts steps of 2^-24: an input of 2^-15 leaves 0x200. A
    // value rounding up to 2^-14 leaves 0x400, which is the smallest normal half.
    return sign | static_cast<FilterValue>(std::bit_cast<std::uint32_t>(aligned) - 0x3f000000u);
  }
  std::uint32_t const odd = (f >> 13) & 1u;
  // The 13 bits shifted out carry upward when they exceed half a step, and on an exact tie only if
  // the kept bit is odd. 1.0f, 0x3f800000, becomes 0x07800fff and then 0x3c00.
  f += 0xc8000fffu + odd;  // the exponent rebased from 127 to 15, rounded to nearest even
  return sign | static_cast<FilterValue>(f >> 13);
}

// 0x3c00 moves to 0x07800000, which is 2^-112, and the multiplication brings it to 1.0. Infinity
// and NaN patterns would come out as ordinary numbers, but toFilterValue() does not produce them.
float fromFilterValue(FilterValue value) {
  std::uint32_t const sign = static_cast<std::uint32_t>(value & 0x8000u) << 16;
  // The exponent and fraction moved into a float's place, then the
  // exponent rebased from 15 to 127 (subnormals included) by 2^112.
  float const magnitude = std::bit_cast<float>(static_cast<std::uint32_t>(value & 0x7fffu) << 13) * 0x1p112f;
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(magnitude) | sign);
}

// A plan exists only when the module was opened.
FftPlan::~FftPlan() {
  // A plan given up halfway through make() ends here too; free() accepts the null of an array not
  // yet made.
  std::free(work.acc);
  std::free(work.fresh);
  std::free(work.joined);
  std::free(work.out);
  hrtfNative()->txUninit(&fwd);
  hrtfNative()->txUninit(&inv);
}

std::unique_ptr<FftPlan> FftPlan::make(std::uint32_t partition) {
  HrtfNativeModule const* native = hrtfNative();
  // The upper limit keeps the transform length 2 × partition well inside an int. Without the
  // module there is no plan, which lets the destructor use it unchecked.
  if (partition == 0 || partition > (1u << 20) || native == nullptr) return nullptr;
  std::unique_ptr<FftPlan> plan(new FftPlan);
  plan->block = partition;
  float scale = 1.0f;
  int const len = static_cast<int>(2 * partition);
  if (native->txInit(&plan->fwd, &plan->fwdFn, AV_TX_FLOAT_RDFT, 0, len, &scale, 0) < 0) return nullptr;
  // A forward and an unscaled inverse transform together multiply by their length. Dividing it out
  // here, by 256 for blocks of 128, leaves the stored spectra unscaled.
  float invScale = 1.0f / static_cast<float>(len);
  if (native->txInit(&plan->inv, &plan->invFn, AV_TX_FLOAT_RDFT, 1, len, &invScale, 0) < 0) return nullptr;
  // Four spectra: left and right through the current filters, then left and right through the
  // previous ones. `out` has four runs of 2B samples in the same order.
  plan->work.acc = alignedArray<AVComplexFloat>(static_cast<std::size_t>(4) * plan->stride());
  plan->work.fresh = alignedArray<AVComplexFloat>(plan->stride());
  plan->work.joined = alignedArray<AVComplexFloat>(plan->stride());
  plan->work.out = alignedArray<float>(static_cast<std::size_t>(4) * 2 * partition);
  if (!plan->work.acc || !plan->work.fresh || !plan->work.joined || !plan->work.out) return nullptr;
  return plan;
}

void FftPlan::forward(float const* in, AVComplexFloat* out) const {
  // Convolver passes its history directly as `in`, so the transform must leave its input as it
  // was.
  fwdFn(fwd, out, const_cast<float*>(in), sizeof(float));
}

void FftPlan::inverse(AVComplexFloat* in, float* out) const {
  invFn(inv, out, in, sizeof(AVComplexFloat));
}

Convolver::~Convolver() {
  std::free(history);
  std::free(inputSpectra);
  std::free(lag);
  std::free(current);
  std::free(previous);
  std::free(window);
  std::free(staging);
}

bool Convolver::init(FftPlan const* fftPlan, std::uint32_t maxFilterTaps) {
  if (fftPlan == nullptr) return false;
  if (history != nullptr) return true;
  // The plan is borrowed and has to outlive the convolver. Its scratch is shared too, so
  // convolvers on one plan must not process at the same time on different threads.
  plan = fftPlan;
  std::uint32_t const b = plan->partition();
  // Rounded up: 300 taps in blocks of 128 take 3 partitions. At least one remains even for 0 taps.
  partitions = std::max<std::uint32_t>(1, (maxFilterTaps + b - 1) / b);
  bins = b + 1;
  stride = plan->stride();
  // Three partitions of 128 look back on 512 samples and get room for 2048, so the history is
  // moved to the front once in many blocks instead of at each one.
  historyRoom = kHistoryRounds * (partitions + 1) * b;
  history = alignedArray<float>(historyRoom);
  inputSpectra = alignedArray<AVComplexFloat>(static_cast<std::size_t>(partitions) * stride);
  lag = alignedArray<std::uint32_t>(partitions);
  current = alignedArray<FilterValue>(pairValues());
  previous = alignedArray<FilterValue>(pairValues());
  window = alignedArray<float>(2 * b);
  staging = alignedArray<AVComplexFloat>(stride);
  if (!history || !inputSpectra || !lag || !current || !previous || !window || !staging) return false;
  reset();
  return true;
}

void Convolver::reset() {
  if (history == nullptr) return;
  std::uint32_t const b = plan->partition();
  // The first block already looks back over (P + 1) × B samples, so that much silence stands
  // before it. What lies beyond is written before it is read.
  historyEnd = (partitions + 1) * b;
  std::memset(history, 0, sizeof(float) * historyEnd);
  // The slots' old spectra stay in memory, but without a lag no partition will accept them.
  for (std::uint32_t k = 0; k < partitions; ++k) lag[k] = kNone;
  newest = 0;
  filtersSet = false;
  fading = false;
  previousSet = false;
}

void Convolver::transformFilter(float const* taps, std::uint32_t count, FilterValue* dst) {
  std::uint32_t const b = plan->partition();
  for (std::uint32_t p = 0; p < partitions; ++p) {
    // B taps followed by B zeros: the zeros keep the circular product of 2B samples from wrapping
    // into its last B, which are the ones used.
    std::memset(window, 0, sizeof(float) * 2 * b);
    std::uint32_t const start = p * b;
    // With 300 taps and blocks of 128, the third partition takes 44. Partitions past the end
    // become zero spectra, so a short filter leaves nothing of a longer one behind.
    if (start < count) std::memcpy(window, taps + start, sizeof(float) * std::min(b, count - start));
    plan->forward(window, staging);
    FilterValue* const part = filterSpectrum(dst, p);
    for (std::uint32_t i = 0; i < bins; ++i) {
      part[i] = toFilterValue(staging[i].re);
      part[stride + i] = toFilterValue(staging[i].im);
    }
  }
}

AVComplexFloat Convolver::bin(FilterValue const* pair, std::uint32_t ear, std::uint32_t partition,
                              std::uint32_t k) const {
  // A pair is laid out by ear, then partition, then real and imaginary runs. With 3 partitions,
  // ear 1 and partition 2 are at spectrum 5.
  FilterValue const* re = pair + static_cast<std::size_t>(ear * partitions + partition) * 2 * stride;
  return {fromFilterValue(re[k]), fromFilterValue(re[stride + k])};
}

void Convolver::transformPair(float const* left, float const* right, std::uint32_t taps, FilterValue* dst) {
  if (history == nullptr) return;
  // Taps beyond what init() made room for are cut off. `dst` needs room for pairValues() values,
  // with the right ear's spectra after all of the left's.
  taps = std::min(taps, maxTaps());
  transformFilter(left, taps, dst);
  transformFilter(right, taps, filterSpectrum(dst, partitions));
}

// The filters in use become the ones faded from in the next block.
void Convolver::beginChange() {
  // The first filters have nothing to fade from and start at full gain. Later the swap avoids a
  // copy and leaves the older pair in `current` for the caller to overwrite.
  if (filtersSet) {
    std::swap(current, previous);
    previousSet = true;
    fading = true;
  }
}

void Convolver::setFilters(float const* left, float const* right, std::uint32_t taps) {
  if (history == nullptr) return;
  // The swap must come before the transform, which would otherwise overwrite the filters the fade
  // still needs.
  beginChange();
  transformPair(left, right, taps, current);
  filtersSet = true;
}

void Convolver::setBlend(FilterValue const* const* pairs, float const* weights, std::uint32_t count) {
  // A count outside 1 to 4 changes nothing: the filters in use stay and no fade begins.
  if (history == nullptr || count == 0 || count > 4) return;
  beginChange();
  // The transform is linear, so summing spectra equals transforming the summed taps, and a blend
  // of 0.75 and 0.25 needs no transform. The pairs must have this convolver's partition size and
  // count.
  weightedSum(current, pairs, weights, count, pairValues());
  filtersSet = true;
}

namespace {

// Every cache line of `bytes` from `p` on, to be read (or written). Asked
// into the second level: the first level's few misses in flight are left
// to the work in between.
void prefetchLines(void const* p, std::size_t bytes, bool write) {
  auto const* c = static_cast<char const*>(p);
  for (std::size_t at = 0; at < bytes; at += 64) {
    // Two calls because the builtin takes its read/write argument as a compile-time constant.
    // These are hints: a line left out costs time and leaves the result as it is.
    if (write) {
      __builtin_prefetch(c + at, 1, 1);
    } else {
      __builtin_prefetch(c + at, 0, 1);
    }
  }
}

}  // namespace

void Convolver::prefetch(FilterValue const* const* pairs, std::uint32_t count) const {
  if (history == nullptr) return;
  std::size_t const spectrumBytes = sizeof(AVComplexFloat) * stride;
  std::size_t const pairBytes = sizeof(FilterValue) * pairValues();
  // The next block's window, the stored spectra the older partitions meet
  // and the slot the newest takes, and the filters.
  std::uint32_t const b = plan->partition();
  if (historyEnd >= b) prefetchLines(history + historyEnd - b, sizeof(float) * b, false);
  for (std::uint32_t k = 0; k + 1 < partitions; ++k) prefetchLines(stored(k), spectrumBytes, false);
  // The next block steps the ring back by one, so the slot now last becomes the newest and is
  // overwritten; the others each serve one partition later.
  prefetchLines(stored(partitions - 1), spectrumBytes, true);
  // Read in either case: for the products, or as the pair faded from if a blend comes first.
  if (filtersSet) prefetchLines(current, pairBytes, false);
  if (pairs == nullptr || count == 0 || count > 4) return;
  // A blend writes into the pair the change frees.
  prefetchLines(previous, pairBytes, true);
  for (std::uint32_t i = 0; i < count; ++i) prefetchLines(pairs[i], pairBytes, false);
}

void Convolver::process(float const* in, float* left, float* right, std::uint32_t n) {
  Ears const ears = process(in, n);
  // A refused block leaves `left` and `right` untouched.
  if (ears.left == nullptr) return;
  std::memcpy(left, ears.left, sizeof(float) * n);
  std::memcpy(right, ears.right, sizeof(float) * n);
}

// Takes one block into the history and leaves its spectra in the plan's scratch. Returns 0 when
// nothing was taken in, 1 when the input was stored but no filters are set, 2 with the current
// filters' ears in acc 0 and 1, 3 when the weighted result went straight into the given sums, and
// 4 with the previous filters' ears in acc 2 and 3 as well.
std::uint32_t Convolver::earSpectra(float const* in, std::uint32_t n, float* sumLeft, float* sumRight, float weight) {
  if (history == nullptr || n == 0 || n > plan->partition()) return 0;
  std::uint32_t const b = plan->partition();
  std::uint32_t const total = (partitions + 1) * b;
  if (historyEnd + n > historyRoom) {
    // Keeps just enough for the new samples to complete the look-back. With 512 of 2048 samples
    // filled by reset(), twelve blocks of 128 fit and the thirteenth moves 384 samples to the
    // front.
    std::memmove(history, history + historyEnd - (total - n), sizeof(float) * (total - n));
    historyEnd = total - n;
  }
  std::memcpy(history + historyEnd, in, sizeof(float) * n);
  historyEnd += n;
  float const* const recent = history + historyEnd - total;  // the last (P + 1) * B samples

  // Age the stored spectra; the oldest slot takes this block's window.
  for (std::uint32_t k = 0; k < partitions; ++k) {
    // A lag is how many samples ago the slot's window ended. Slots are reused after P blocks, so
    // it cannot grow past P × B.
    if (lag[k] != kNone) lag[k] += n;
  }
  // One step back around the ring, with P - 1 added so the unsigned index cannot go below 0: for
  // three slots 0, 2, 1, 0.
  newest = (newest + partitions - 1) % partitions;
  AVComplexFloat* const joined = plan->scratch().joined;
  plan->forward(recent + total - 2 * b, joined);
  split(joined, reals(stored(0)), reals(stored(0)) + stride, bins);
  storedLag(0) = 0;
  // The input is stored before this exit, so filters set later find the sound that came before
  // them.
  if (!filtersSet) return 1;

  AVComplexFloat* const acc = plan->scratch().acc;
  AVComplexFloat* const fresh = plan->scratch().fresh;
  bool const both = fading && previousSet;
  // During a change the sums also need the difference between old and new, so both results must
  // first stand apart in the scratch.
  bool const into = sumLeft != nullptr && !both;
  for (std::uint32_t p = 0; p < partitions; ++p) {
    AVComplexFloat const* x = nullptr;
    // Full blocks give lags 0, B, 2B and match. After blocks of 64 with B = 128, slot 1 has a lag
    // of 64 where 128 is needed.
    if (storedLag(p) == p * b) {
      x = stored(p);
    } else {
      // The window ending p blocks ago was never transformed on its own
      // (a shorter block came between): transform it now.
      plan->forward(recent + (partitions - 1 - p) * b, joined);
      // With three partitions, p = 1 takes samples B to 3B of the 4B looked back on, ending one
      // block ago. It goes to scratch, so the slots and their lags still agree.
      split(joined, reals(fresh), reals(fresh) + stride, bins);
      x = fresh;
    }
    if (into && p + 1 == partitions) {
      // With a single partition nothing has been accumulated, and null keeps leftovers of an
      // earlier block out of the sum.
      earProductsInto(sumLeft, sumRight, weight, p == 0 ? nullptr : reals(spectrum(acc, 0)),
                      p == 0 ? nullptr : reals(spectrum(acc, 1)), reals(x), filterSpectrum(current, p),
                      filterSpectrum(current, partitions + p), stride);
      fading = false;
      return 3;
    }
    earProducts(reals(spectrum(acc, 0)), reals(spectrum(acc, 1)), reals(x), filterSpectrum(current, p),
                filterSpectrum(current, partitions + p), stride, p == 0);
    if (both) {
      // The old filters meet the same input spectrum, so a change costs more products but no
      // further forward transforms.
      earProducts(reals(spectrum(acc, 2)), reals(spectrum(acc, 3)), reals(x), filterSpectrum(previous, p),
                  filterSpectrum(previous, partitions + p), stride, p == 0);
    }
  }
  // A fade lasts exactly one block, whatever its length.
  fading = false;
  return both ? 4 : 2;
}

namespace {

// One split spectrum inverse transformed into 2B samples.
void inverseSplit(FftPlan const& plan, AVComplexFloat const* spectrum, float* dst) {
  std::uint32_t const stride = plan.stride();
  // The inverse transform takes a writable input, so it gets this scratch copy and the caller's
  // spectrum stays intact.
  AVComplexFloat* const joined = plan.scratch().joined;
  join(reals(spectrum), reals(spectrum) + stride, joined, plan.partition() + 1);
  plan.inverse(joined, dst);
}

}  // namespace

// The returned pointers lie in the plan's scratch and hold until a convolver on the same plan
// processes its next block.
Convolver::Ears Convolver::process(float const* in, std::uint32_t n) {
  std::uint32_t const made = earSpectra(in, n);
  if (made == 0) return {nullptr, nullptr};
  std::uint32_t const b = plan->partition();
  AVComplexFloat* const acc = plan->scratch().acc;
  float* const out = plan->scratch().out;
  // The first half of the 2B samples is spoiled by wrap-around, so the newest n are taken from the
  // end: B = 128 and n = 100 start at 156. This needs n no larger than B.
  std::uint32_t const tail = 2 * b - n;
  float* outL = out;
  float* outR = out + 2 * b;
  if (made == 1) {
    std::memset(outL + tail, 0, sizeof(float) * n);
    std::memset(outR + tail, 0, sizeof(float) * n);
    return {outL + tail, outR + tail};
  }
  inverseSplit(*plan, spectrum(acc, 0), outL);
  inverseSplit(*plan, spectrum(acc, 1), outR);
  if (made == 2) return {outL + tail, outR + tail};
  float* oldL = out + 4 * b;
  float* oldR = out + 6 * b;
  inverseSplit(*plan, spectrum(acc, 2), oldL);
  inverseSplit(*plan, spectrum(acc, 3), oldR);
  float const step = 1.0f / static_cast<float>(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    // Over four samples the gain runs 0.25, 0.5, 0.75, 1, so the block ends on the new filters
    // alone and the next one joins without a step.
    float const g = static_cast<float>(i + 1) * step;
    outL[tail + i] = outL[tail + i] * g + oldL[tail + i] * (1.0f - g);
    outR[tail + i] = outR[tail + i] * g + oldR[tail + i] * (1.0f - g);
  }
  return {outL + tail, outR + tail};
}

bool Convolver::processInto(float const* in, std::uint32_t n, float weight, EarSum& sum) {
  // Spectra add up only if their transforms and block lengths agree. A mismatch is refused before
  // the input enters the history.
  if (sum.plan != plan || sum.frames != n) return false;
  std::uint32_t const made = earSpectra(in, n, reals(spectrum(sum.sums, 0)), reals(spectrum(sum.sums, 1)), weight);
  if (made == 0) return false;
  // The block was accepted but is silent for want of filters, so the sum is not marked as holding
  // sound.
  if (made == 1) return true;
  sum.any = true;
  // earSpectra() has already added the weighted result; adding it again would double the voice.
  if (made == 3) return true;
  AVComplexFloat* const acc = plan->scratch().acc;
  // Real and imaginary runs lie back to back, so one pass over 2 × stride floats covers both.
  std::size_t const floats = 2 * static_cast<std::size_t>(stride);
  addScaled(reals(spectrum(sum.sums, 0)), reals(spectrum(acc, 0)), weight, floats);
  addScaled(reals(spectrum(sum.sums, 1)), reals(spectrum(acc, 1)), weight, floats);
  if (made == 4) {
    // Sums 0 and 1 hold the new sound in full; 2 and 3 take weight × (old - new), which addInto()
    // fades out. Voices without a change add nothing there.
    addScaledDifference(reals(spectrum(sum.sums, 2)), reals(spectrum(acc, 2)), reals(spectrum(acc, 0)), weight,
                        floats);
    addScaledDifference(reals(spectrum(sum.sums, 3)), reals(spectrum(acc, 3)), reals(spectrum(acc, 1)), weight,
                        floats);
    sum.changing = true;
  }
  return true;
}

EarSum::~EarSum() {
  std::free(sums);
  std::free(out);
}

std::unique_ptr<EarSum> EarSum::make(FftPlan const* plan) {
  if (plan == nullptr) return nullptr;
  std::unique_ptr<EarSum> sum(new EarSum);
  sum->plan = plan;
  sum->sums = alignedArray<AVComplexFloat>(static_cast<std::size_t>(4) * plan->stride());
  sum->out = alignedArray<float>(static_cast<std::size_t>(4) * 2 * plan->partition());
  // Dropping the half-made sum frees whichever array was had.
  if (sum->sums == nullptr || sum->out == nullptr) return nullptr;
  return sum;
}

// Call before the block's first processInto(), with the same frame count. The flags are read
// before they are lowered, so only spectra written since the last begin() are cleared.
void EarSum::begin(std::uint32_t n) {
  std::size_t const spectrumBytes = sizeof(AVComplexFloat) * plan->stride();
  if (any) std::memset(sums, 0, 2 * spectrumBytes);
  if (changing) std::memset(sums + 2 * plan->stride(), 0, 2 * spectrumBytes);
  any = false;
  changing = false;
  frames = n;
}

// new + (1 - g) × (old - new) is what each convolver's crossfade
// g × new + (1 - g) × old gives, summed.
void EarSum::addInto(float* stereo) {
  // With no voice heard, `stereo` stays as it was and no transform is spent.
  if (!any || frames == 0) return;
  std::uint32_t const b = plan->partition();
  std::uint32_t const n = frames;
  std::uint32_t const tail = 2 * b - n;
  std::uint32_t const stride = plan->stride();
  float* const l = out;
  float* const r = out + 2 * b;
  // The inverse transforms number two, or four during a change, however many voices were summed.
  inverseSplit(*plan, sums, l);
  inverseSplit(*plan, sums + stride, r);
  if (changing) {
    float* const dl = out + 4 * b;
    float* const dr = out + 6 * b;
    inverseSplit(*plan, sums + 2 * stride, dl);
    inverseSplit(*plan, sums + 3 * stride, dr);
    float const step = 1.0f / static_cast<float>(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      // Four samples keep 0.75, 0.5, 0.25 and 0 of the difference. With new 2 and old 6 the first
      // gives 2 + 0.75 × 4 = 5, the same as 0.25 × 2 + 0.75 × 6.
      float const keep = 1.0f - static_cast<float>(i + 1) * step;
      l[tail + i] += keep * dl[tail + i];
      r[tail + i] += keep * dr[tail + i];
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    // Adds to what the buffer holds, so the caller must have filled or cleared n stereo frames
    // beforehand.
    stereo[2 * i] += l[tail + i];
    stereo[2 * i + 1] += r[tail + i];
  }
}

}  // namespace talvoro::hrtf
