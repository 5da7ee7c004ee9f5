#include "hangout/hangout_stage.h"

#include <algorithm>

#include <spdlog/spdlog.h>

namespace talvoro::hangout {

HangoutStage::~HangoutStage() { stop(); }

void HangoutStage::stop() {
  voices.clear();
  earcons.clear();
  sounds.clear();
  engine.reset();
  started = false;
}

void HangoutStage::setSpatial(bool on) { spatial = on; }

void HangoutStage::setVolume(float value) {
  volume = std::clamp(value, 0.0f, 1.0f);
  for (auto const& [identity, v] : voices) v->gain.store(volume);
}

void HangoutStage::setOutputDevice(std::string const& /*name*/) {
  // Device choice belongs to the engine; there is nothing to switch while stopped.
  if (!started) return;
}

void HangoutStage::setCentred(std::string const& identity, bool on) {
  if (auto const found = voices.find(identity); found != voices.end()) found->second->centred = on;
}

std::shared_ptr<Voice> HangoutStage::voice(std::string const& identity) const {
  auto const found = voices.find(identity);
  return found == voices.end() ? nullptr : found->second;
}

bool HangoutStage::playSound(std::string const& name, Loader const& loader, float gain) {
  if (!started || !engine) return false;
  if (std::find(sounds.begin(), sounds.end(), name) == sounds.end()) {
    auto bytes = loader ? loader() : std::nullopt;
    if (!bytes || !engine->loadSound(name, std::move(*bytes))) {
      spdlog::warn("stage: couldn't load the sound {}", name);
      return false;
    }
    sounds.push_back(name);
  }
  return engine->playStationary(name, std::clamp(gain, 0.0f, 1.0f));
}

}  // namespace talvoro::hangout
