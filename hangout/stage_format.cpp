#include "hangout/stage_format.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "platform/liveroom/liveroom.h"

namespace talvoro::hangout {

void ToStageFormat::convert(liveroom::AudioFrame const& frame) {
  produced = 0;
  resampled = false;
  if (frame.sampleRate <= 0) {
    if (!std::exchange(warnedRate, true))
      spdlog::warn("hangout: {} sends audio at {} Hz; those frames are dropped", identity, frame.sampleRate);
    return;
  }
  auto const ch = static_cast<std::size_t>(std::max(frame.numChannels, 1));
  auto const out = static_cast<std::uint32_t>(std::min<std::size_t>(ch, 2));
  if (out != outChannels) {
    outChannels = out;
    position = 0;
    last[0] = last[1] = 0;
  }
  std::size_t n = frame.samplesPerChannel > 0 ? static_cast<std::size_t>(frame.samplesPerChannel) : 0;
  n = std::min(n, frame.data.size() / ch);  // never read past what the frame holds
  if (n == 0) return;
  input.resize(out * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::uint32_t c = 0; c < out; ++c)
      input[i * out + c] = static_cast<float>(frame.data[i * ch + c]) * (1.0f / 32768.0f);
  if (frame.sampleRate == 48000) {
    produced = n;
    return;
  }
  resampled = true;
  double const step = frame.sampleRate / 48000.0;
  output.clear();
  auto const end = static_cast<double>(n) - 1.0;  // signed: one frame gives no interval
  while (position < end) {
    auto const k = static_cast<std::ptrdiff_t>(std::floor(position));
    auto const f = static_cast<float>(position - static_cast<double>(k));
    for (std::uint32_t c = 0; c < out; ++c) {
      float const a = k >= 0 ? input[static_cast<std::size_t>(k) * out + c] : last[c];
      float const b = input[static_cast<std::size_t>(k + 1) * out + c];
      output.push_back(a + (b - a) * f);
    }
    position += step;
    ++produced;
  }
  position -= static_cast<double>(n);
  for (std::uint32_t c = 0; c < out; ++c) last[c] = input[(n - 1) * out + c];
}

std::optional<std::string> ChannelReport::examine(float const* block, std::size_t frames) {
  if (done) return std::nullopt;
  for (std::size_t i = 0; i < frames; ++i) {
    float const l = block[2 * i];
    float const r = block[2 * i + 1];
    if (std::abs(l - r) > 0.001f) {
      done = true;
      return "stereo";
    }
    if (std::abs(l) > 0.001f) ++loudEqual;
  }
  if (loudEqual >= 480000) {
    done = true;
    return "mono, as far as 10 s of sound show";
  }
  return std::nullopt;
}

}  // namespace talvoro::hangout
