// Partitioned convolution: each partition p of the filter meets the input
// window that ends p blocks ago; the products are summed in the frequency
// domain and one inverse transform per ear gives the newest samples.
#include "platform/hrtf/convolver.h"
#include "platform/hrtf/native_module.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace talvoro::hrtf {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

template <typename T>
T* alignedArray(std::size_t count) {
  std::size_t bytes = (count * sizeof(T) + 63) / 64 * 64;
  if (bytes == 0) bytes = 64;
  void* p = std::aligned_alloc(64, bytes);
  if (p != nullptr) std::memset(p, 0, bytes);
  return static_cast<T*>(p);
}

// acc += x * h, bin by bin.
void multiplyAdd(AVComplexFloat* acc, AVComplexFloat const* x, AVComplexFloat const* h, std::uint32_t bins) {
  for (std::uint32_t i = 0; i < bins; ++i) {
    float const re = x[i].re * h[i].re - x[i].im * h[i].im;
    float const im = x[i].re * h[i].im + x[i].im * h[i].re;
    acc[i].re += re;
    acc[i].im += im;
  }
}

}  // namespace

// A plan exists only when the module was opened.
FftPlan::~FftPlan() {
  hrtfNative()->txUninit(&fwd);
  hrtfNative()->txUninit(&inv);
}

std::unique_ptr<FftPlan> FftPlan::make(std::uint32_t partition) {
  HrtfNativeModule const* native = hrtfNative();
  if (partition == 0 || partition > (1u << 20) || native == nullptr) return nullptr;
  std::unique_ptr<FftPlan> plan(new FftPlan);
  plan->block = partition;
  float scale = 1.0f;
  int const len = static_cast<int>(2 * partition);
  if (native->txInit(&plan->fwd, &plan->fwdFn, AV_TX_FLOAT_RDFT, 0, len, &scale, 0) < 0) return nullptr;
  float invScale = 1.0f / static_cast<float>(len);
  if (native->txInit(&plan->inv, &plan->invFn, AV_TX_FLOAT_RDFT, 1, len, &invScale, 0) < 0) return nullptr;
  return plan;
}

void FftPlan::forward(float const* in, AVComplexFloat* out) const {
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
  std::free(acc);
  std::free(fresh);
  std::free(window);
  std::free(out);
}

bool Convolver::init(FftPlan const* fftPlan, std::uint32_t maxFilterTaps) {
  if (fftPlan == nullptr) return false;
  if (history != nullptr) return true;
  plan = fftPlan;
  std::uint32_t const b = plan->partition();
  partitions = std::max<std::uint32_t>(1, (maxFilterTaps + b - 1) / b);
  bins = b + 1;
  stride = (bins + 7) / 8 * 8;
  history = alignedArray<float>(static_cast<std::size_t>(partitions + 1) * b);
  inputSpectra = alignedArray<AVComplexFloat>(static_cast<std::size_t>(partitions) * stride);
  lag = alignedArray<std::uint32_t>(partitions);
  current = alignedArray<AVComplexFloat>(static_cast<std::size_t>(2 * partitions) * stride);
  previous = alignedArray<AVComplexFloat>(static_cast<std::size_t>(2 * partitions) * stride);
  acc = alignedArray<AVComplexFloat>(static_cast<std::size_t>(4) * stride);
  fresh = alignedArray<AVComplexFloat>(stride);
  window = alignedArray<float>(2 * b);
  out = alignedArray<float>(static_cast<std::size_t>(4) * 2 * b);
  if (!history || !inputSpectra || !lag || !current || !previous || !acc || !fresh || !window || !out) return false;
  reset();
  return true;
}

void Convolver::reset() {
  if (history == nullptr) return;
  std::uint32_t const b = plan->partition();
  std::memset(history, 0, sizeof(float) * (partitions + 1) * b);
  for (std::uint32_t k = 0; k < partitions; ++k) lag[k] = kNone;
  filtersSet = false;
  fading = false;
  previousSet = false;
}

void Convolver::transformFilter(float const* taps, std::uint32_t count, AVComplexFloat* dst) {
  std::uint32_t const b = plan->partition();
  for (std::uint32_t p = 0; p < partitions; ++p) {
    std::memset(window, 0, sizeof(float) * 2 * b);
    std::uint32_t const start = p * b;
    if (start < count) std::memcpy(window, taps + start, sizeof(float) * std::min(b, count - start));
    plan->forward(window, spectrum(dst, p));
  }
}

void Convolver::setFilters(float const* left, float const* right, std::uint32_t taps) {
  if (history == nullptr) return;
  taps = std::min(taps, maxTaps());
  if (filtersSet) {
    std::swap(current, previous);
    previousSet = true;
    fading = true;
  }
  transformFilter(left, taps, current);
  transformFilter(right, taps, spectrum(current, partitions));
  filtersSet = true;
}

void Convolver::process(float const* in, float* left, float* right, std::uint32_t n) {
  std::uint32_t const b = plan->partition();
  if (history == nullptr || n == 0 || n > b) return;
  std::uint32_t const total = (partitions + 1) * b;
  std::memmove(history, history + n, sizeof(float) * (total - n));
  std::memcpy(history + total - n, in, sizeof(float) * n);

  // Age the stored spectra and make room for this block's window.
  for (std::uint32_t k = partitions; k-- > 1;) {
    lag[k] = lag[k - 1] == kNone ? kNone : lag[k - 1] + n;
    std::memcpy(spectrum(inputSpectra, k), spectrum(inputSpectra, k - 1), sizeof(AVComplexFloat) * bins);
  }
  plan->forward(history + total - 2 * b, spectrum(inputSpectra, 0));
  lag[0] = 0;

  if (!filtersSet) {
    std::memset(left, 0, sizeof(float) * n);
    std::memset(right, 0, sizeof(float) * n);
    return;
  }
  bool const both = fading && previousSet;
  std::memset(acc, 0, sizeof(AVComplexFloat) * 4 * stride);
  for (std::uint32_t p = 0; p < partitions; ++p) {
    AVComplexFloat const* x = nullptr;
    if (lag[p] == p * b) {
      x = spectrum(inputSpectra, p);
    } else {
      // The window ending p blocks ago was never transformed on its own
      // (a shorter block came between): transform it now.
      plan->forward(history + (partitions - 1 - p) * b, fresh);
      x = fresh;
    }
    multiplyAdd(spectrum(acc, 0), x, spectrum(current, p), bins);
    multiplyAdd(spectrum(acc, 1), x, spectrum(current, partitions + p), bins);
    if (both) {
      multiplyAdd(spectrum(acc, 2), x, spectrum(previous, p), bins);
      multiplyAdd(spectrum(acc, 3), x, spectrum(previous, partitions + p), bins);
    }
  }
  std::uint32_t const tail = 2 * b - n;
  float* outL = out;
  float* outR = out + 2 * b;
  plan->inverse(spectrum(acc, 0), outL);
  plan->inverse(spectrum(acc, 1), outR);
  if (!both) {
    std::memcpy(left, outL + tail, sizeof(float) * n);
    std::memcpy(right, outR + tail, sizeof(float) * n);
    fading = false;
    return;
  }
  float* oldL = out + 4 * b;
  float* oldR = out + 6 * b;
  plan->inverse(spectrum(acc, 2), oldL);
  plan->inverse(spectrum(acc, 3), oldR);
  float const step = 1.0f / static_cast<float>(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    float const g = static_cast<float>(i + 1) * step;
    left[i] = outL[tail + i] * g + oldL[tail + i] * (1.0f - g);
    right[i] = outR[tail + i] * g + oldR[tail + i] * (1.0f - g);
  }
  fading = false;
}

}  // namespace talvoro::hrtf
