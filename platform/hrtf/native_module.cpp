// The module's entry: the functions of libmysofa and libavutil used here.
#include "platform/hrtf/native_module.h"

// Hands out one constant table of library functions, so a program that opens this module needs to
// look up a single symbol.
extern "C" __attribute__((visibility("default"))) talvoro::hrtf::HrtfNativeModule const* talvoro_hrtf_native_module() {
  // The addresses fill the fields of HrtfNativeModule by position. Some neighbours have the same
  // signature, such as mysofa_open and mysofa_open_no_norm, so swapping them would still compile.
  static talvoro::hrtf::HrtfNativeModule const table{&mysofa_open,
                                                     &mysofa_open_no_norm,
                                                     &mysofa_open_data,
                                                     &mysofa_open_data_no_norm,
                                                     &mysofa_close,
                                                     &mysofa_getfilter_float,
                                                     &mysofa_getfilter_float_nointerp,
                                                     &av_tx_init,
                                                     &av_tx_uninit};
  return &table;
}
