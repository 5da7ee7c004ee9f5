// Opens the module of libmysofa and libavutil's transforms once.
#include "base/module.h"
#include "platform/hrtf/native_module.h"

namespace talvoro::hrtf {

HrtfNativeModule const* hrtfNative() {
  static HrtfNativeModule const* const module =
      moduleTable<HrtfNativeModule>("libplatform_hrtf_native.so", TALVORO_HRTF_NATIVE_MODULE, kHrtfNativeModuleEntry);
  return module;
}

}  // namespace talvoro::hrtf
