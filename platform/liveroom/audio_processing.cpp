#include "platform/liveroom/audio_processing.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <atomic>
#include <stdexcept>
#include <string>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

namespace talvoro::liveroom {
namespace {

std::atomic<int> callsUntilThrow{0};

void countCall() {
  int left = callsUntilThrow.load();
  while (left > 0 && !callsUntilThrow.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) throw std::runtime_error("the audio processing call failed (test)");
}

void check(int code, char const* what) {
  if (code != webrtc::AudioProcessing::kNoError)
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
  std::unique_ptr<webrtc::AudioProcessing> apm;
  std::vector<float> in;
  std::vector<float> out;
};

AudioProcessingModule::AudioProcessingModule(AudioProcessingOptions options) : impl(std::make_unique<Impl>()) {
  countCall();
  impl->apm.reset(webrtc::AudioProcessing::Create());
  if (!impl->apm) throw std::runtime_error("the audio processing module couldn't be made");
  check(impl->apm->echo_cancellation()->Enable(options.echoCancellation), "echo cancellation");
  check(impl->apm->gain_control()->Enable(options.gainControl), "gain control");
  check(impl->apm->high_pass_filter()->Enable(options.highPassFilter), "high-pass filter");
  check(impl->apm->noise_suppression()->Enable(options.noiseSuppression), "noise suppression");
}

AudioProcessingModule::AudioProcessingModule() = default;
AudioProcessingModule::~AudioProcessingModule() = default;

void AudioProcessingModule::processStream(AudioFrame& frame) {
  countCall();
  if (!impl) return;
  std::size_t const n = toFloats(frame, impl->in);
  impl->out.resize(n);
  float const* src[] = {impl->in.data()};
  float* dest[] = {impl->out.data()};
  check(impl->apm->ProcessStream(src, n, frame.sampleRate, webrtc::AudioProcessing::kMono, frame.sampleRate,
                                 webrtc::AudioProcessing::kMono, dest),
        "processing the stream");
  for (std::size_t i = 0; i < n; ++i)
    frame.data[i] = static_cast<std::int16_t>(std::lround(std::clamp(impl->out[i] * 32768.0f, -32768.0f, 32767.0f)));
}

void AudioProcessingModule::processReverseStream(AudioFrame& frame) {
  countCall();
  if (!impl) return;
  std::size_t const n = toFloats(frame, impl->in);
  float const* src[] = {impl->in.data()};
  check(impl->apm->AnalyzeReverseStream(src, n, frame.sampleRate, webrtc::AudioProcessing::kMono),
        "processing the reverse stream");
}

void AudioProcessingModule::setStreamDelayMs(int delayMs) {
  countCall();
  if (!impl) return;
  check(impl->apm->set_stream_delay_ms(delayMs), "setting the stream delay");
}

void AudioProcessingModule::throwOnCall(int n) { callsUntilThrow.store(std::max(n, 0)); }

}  // namespace talvoro::liveroom
