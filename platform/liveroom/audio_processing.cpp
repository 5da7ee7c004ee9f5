#include "platform/liveroom/audio_processing.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <atomic>
#include <stdexcept>
#include <string>

#include "base/module.h"
#include "platform/liveroom/apm_module.h"

namespace talvoro::liveroom {
namespace {

std::atomic<int> callsUntilThrow{0};

void countCall() {
  int left = callsUntilThrow.load();
  while (left > 0 && !callsUntilThrow.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) throw std::runtime_error("the audio processing call failed (test)");
}

ApmModule const* apmModule() {
  static ApmModule const* const module =
      moduleTable<ApmModule>("libplatform_liveroom_apm.so", TALVORO_LIVEROOM_APM_MODULE, kApmModuleEntry);
  return module;
}

void check(int code, char const* what) {
  if (code != 0)
    throw std::runtime_error(std::string(what) + " failed with " + std::to_string(code));
}

// The module's float form takes every native rate; frames are mono.
std::size_t toFloats(AudioFrame const& in, std::vector<float>& out) {
  if (in.numChannels != 1 || in.samplesPerChannel <= 0 || in.sampleRate <= 0 ||
      static_cast<std::size_t>(in.samplesPerChannel) > in.data.size())
    throw std::invalid_argument("audio frame of " + std::to_string(in.data.size()) + " samples, " +
                                std::to_string(in.numChannels) + " channels doesn't fit");
  auto const n = static_cast<std::size_t>(in.samplesPerChannel);
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(in.data[i]) / 32768.0f;
  return n;
}

}  // namespace

struct AudioProcessingModule::Impl {
  explicit Impl(ApmModule const& module) : module(module), apm(module.make()) {}
  ~Impl() {
    if (apm != nullptr) module.destroy(apm);
  }
  Impl(Impl const&) = delete;
  Impl& operator=(Impl const&) = delete;

  ApmModule const& module;
  void* apm;
  std::vector<float> in;
  std::vector<float> out;
};

AudioProcessingModule::AudioProcessingModule(AudioProcessingOptions options) {
  countCall();
  ApmModule const* module = apmModule();
  if (module == nullptr) throw std::runtime_error("the audio processing library couldn't be opened");
  impl = std::make_unique<Impl>(*module);
  if (impl->apm == nullptr) throw std::runtime_error("the audio processing module couldn't be made");
  check(module->enable(impl->apm, ApmModule::echoCancellation, options.echoCancellation), "echo cancellation");
  check(module->enable(impl->apm, ApmModule::gainControl, options.gainControl), "gain control");
  check(module->enable(impl->apm, ApmModule::highPassFilter, options.highPassFilter), "high-pass filter");
  check(module->enable(impl->apm, ApmModule::noiseSuppression, options.noiseSuppression), "noise suppression");
}

AudioProcessingModule::AudioProcessingModule() = default;
AudioProcessingModule::~AudioProcessingModule() = default;

void AudioProcessingModule::processStream(AudioFrame& frame) {
  countCall();
  if (!impl) return;
  std::size_t const n = toFloats(frame, impl->in);
  impl->out.resize(n);
  check(impl->module.process(impl->apm, impl->in.data(), n, frame.sampleRate, impl->out.data()),
        "processing the stream");
  for (std::size_t i = 0; i < n; ++i)
    frame.data[i] = static_cast<std::int16_t>(std::lround(std::clamp(impl->out[i] * 32768.0f, -32768.0f, 32767.0f)));
}

void AudioProcessingModule::processReverseStream(AudioFrame& frame) {
  countCall();
  if (!impl) return;
  std::size_t const n = toFloats(frame, impl->in);
  check(impl->module.analyzeReverse(impl->apm, impl->in.data(), n, frame.sampleRate), "processing the reverse stream");
}

void AudioProcessingModule::setStreamDelayMs(int delayMs) {
  countCall();
  if (!impl) return;
  check(impl->module.setStreamDelayMs(impl->apm, delayMs), "setting the stream delay");
}

void AudioProcessingModule::throwOnCall(int n) { callsUntilThrow.store(std::max(n, 0)); }

}  // namespace talvoro::liveroom
