// libmysofa and libavutil's transforms as a module, opened with the first
// head-related set or convolution (the spatial engine's start), so the
// program starts without them and the video acceleration libraries libavutil
// brings: its one entry point hands out the functions used here.
#pragma once

#include <mysofa.h>

extern "C" {
#include <libavutil/tx.h>
}

namespace talvoro::hrtf {

struct HrtfNativeModule {
  decltype(&mysofa_open) open;
  decltype(&mysofa_open_no_norm) openNoNorm;
  decltype(&mysofa_open_data) openData;
  decltype(&mysofa_open_data_no_norm) openDataNoNorm;
  decltype(&mysofa_close) close;
  decltype(&mysofa_getfilter_float) filter;
  decltype(&mysofa_getfilter_float_nointerp) filterNearest;
  decltype(&av_tx_init) txInit;
  decltype(&av_tx_uninit) txUninit;
};

inline constexpr char kHrtfNativeModuleEntry[] = "talvoro_hrtf_native_module";

// The module's table; null, after a warning in the log, when it cannot be
// opened. Any thread.
HrtfNativeModule const* hrtfNative();

}  // namespace talvoro::hrtf

extern "C" talvoro::hrtf::HrtfNativeModule const* talvoro_hrtf_native_module();
