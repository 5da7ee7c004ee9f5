/*
 * Runs 16-bit mono frames through the filter module, which works on floats. Making a module opens
 * the library's table, creates a processor and sets each filter; the stream calls then convert
 * samples into the module's own buffers, call through the table and turn its codes into Results.
 * Every public operation first passes a process-wide counter through which tests can make a chosen
 * call fail. A module built by its plain constructor has no processor and simply reports success.
 */
#include "platform/liveroom/audio_processing.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <atomic>
#include <string>
#include <utility>

#include "base/module.h"
#include "platform/liveroom/apm_module.h"

namespace talvoro::liveroom {
namespace {

// Calls left up to and including the one that fails; 0 means no failure is due.
std::atomic<int> callsUntilFailure{0};

Error failure(std::string message) { return Error{0, "audio processing", std::move(message), {}}; }

// The failure a test asked for with failOnCall, on its call.
Result<Unit> countCall() {
  int left = callsUntilFailure.load();
  // A failed exchange reloads `left`, so two threads never take the same count. After
  // failOnCall(2) the first call takes 2 and passes, the second takes 1 and fails, and the third
  // finds 0 and passes.
  while (left > 0 && !callsUntilFailure.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) return failure("the audio processing call failed (test)");
  return Unit{};
}

ApmModule const* apmModule() {
  static ApmModule const* const module =
      moduleTable<ApmModule>("libplatform_liveroom_apm.so", TALVORO_LIVEROOM_APM_MODULE, kApmModuleEntry);
  return module;
}

Result<Unit> check(int code, char const* what) {
  if (code != 0) return failure(std::string(what) + " failed with " + std::to_string(code));
  return Unit{};
}

// The module's float form takes every native rate; frames are mono.
Result<std::size_t> toFloats(AudioFrame const& in, std::vector<float>& out) {
  // The sample count is checked against the data before anything is read; data may be longer, and
  // the surplus is ignored.
  if (in.numChannels != 1 || in.samplesPerChannel <= 0 || in.sampleRate <= 0 ||
      static_cast<std::size_t>(in.samplesPerChannel) > in.data.size())
    return failure("audio frame of " + std::to_string(in.data.size()) + " samples, " +
                   std::to_string(in.numChannels) + " channels doesn't fit");
  auto const n = static_cast<std::size_t>(in.samplesPerChannel);
  out.resize(n);
  // Maps the 16-bit range to -1.0 up to just under 1.0: -32768 gives -1.0 and 16384 gives 0.5.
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
  // Owned, and null when the library made none, which `make` checks before using it.
  void* apm;
  // Scratch buffers kept between calls, so frames of a steady size don't allocate each time.
  std::vector<float> in;
  std::vector<float> out;
};

Result<std::unique_ptr<AudioProcessingModule>> AudioProcessingModule::make(AudioProcessingOptions options) {
  TRY(countCall());
  ApmModule const* module = apmModule();
  if (module == nullptr) return failure("the audio processing library couldn't be opened");
  auto made = std::make_unique<AudioProcessingModule>();
  made->impl = std::make_unique<Impl>(*module);
  void* const apm = made->impl->apm;
  if (apm == nullptr) return failure("the audio processing module couldn't be made");
  struct Filter {
    ApmModule::Filter filter;
    bool on;
    char const* name;
  };
  Filter const filters[] = {{ApmModule::echoCancellation, options.echoCancellation, "echo cancellation"},
                            {ApmModule::gainControl, options.gainControl, "gain control"},
                            {ApmModule::highPassFilter, options.highPassFilter, "high-pass filter"},
                            {ApmModule::noiseSuppression, options.noiseSuppression, "noise suppression"}};
  // Filters that are off are set as well, so none rests on the library's default. The first
  // failure returns, and `made` then frees the processor.
  for (auto const& f : filters)
    TRY(check(module->enable(apm, f.filter, f.on), f.name));
  return made;
}

// Defined here because `Impl` is incomplete in the header, where its unique_ptr couldn't be
// destroyed.
AudioProcessingModule::AudioProcessingModule() = default;
AudioProcessingModule::~AudioProcessingModule() = default;

Result<Unit> AudioProcessingModule::processStream(AudioFrame& frame) {
  // Without an `impl`, `counted` is a success here and the frame stays untouched; a failure asked
  // for by a test is still returned.
  if (auto counted = countCall(); !counted || !impl) return counted;
  std::size_t const n = TRY(toFloats(frame, impl->in));
  impl->out.resize(n);
  auto processed = check(impl->module.process(impl->apm, impl->in.data(), n, frame.sampleRate, impl->out.data()),
                         "processing the stream");
  // Samples are written back only after success, so a failed call leaves the frame as it was.
  if (!processed) return processed;
  // Scaling back can overshoot: 1.0 becomes 32768, which 16 bits can't hold, so it is clamped to
  // 32767 before rounding.
  for (std::size_t i = 0; i < n; ++i)
    frame.data[i] = static_cast<std::int16_t>(std::lround(std::clamp(impl->out[i] * 32768.0f, -32768.0f, 32767.0f)));
  return Unit{};
}

Result<Unit> AudioProcessingModule::processReverseStream(AudioFrame& frame) {
  if (auto counted = countCall(); !counted || !impl) return counted;
  std::size_t const n = TRY(toFloats(frame, impl->in));
  // The frame is only read here, although it is passed as mutable.
  return check(impl->module.analyzeReverse(impl->apm, impl->in.data(), n, frame.sampleRate),
               "processing the reverse stream");
}

Result<Unit> AudioProcessingModule::setStreamDelayMs(int delayMs) {
  if (auto counted = countCall(); !counted || !impl) return counted;
  return check(impl->module.setStreamDelayMs(impl->apm, delayMs), "setting the stream delay");
}

// Negative counts become 0, which turns the failure off. Making a module uses up a count just as
// the stream and delay calls do.
void AudioProcessingModule::failOnCall(int n) { callsUntilFailure.store(std::max(n, 0)); }

}  // namespace talvoro::liveroom
