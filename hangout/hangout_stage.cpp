/*
 * Gives each remote voice a pull feed in the spatial engine, either placed on an arc or as plain
 * stereo, and plays short sounds through the same engine. The stage's methods keep a map of
 * voices, and relayout turns that map into positions and gives a feed to each voice lacking one.
 * From then on the engine's device thread calls back into Voice::pull, which takes samples from
 * the voice's input, measures them and applies the volumes. The two sides share atomics, a serial
 * that tells the current feed from older ones, and two locks per voice, of which pull only tries
 * the input's. Nothing reaches the engine before start has succeeded, and stop forgets voices and
 * loaded names alike.
 */
#include "hangout/hangout_stage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <spdlog/spdlog.h>

#include "audio/sound_pack.h"
#include "audio/spatial/spatial.h"
#include "format/hangout.h"

namespace talvoro::hangout {
namespace {

// The lead in Voice::stats and the nominal frame count in deviceStats have this rate written in as
// 48 and 48000, so the three must change together.
constexpr std::uint32_t kRate = 48000;
constexpr float kRadius = 1.5f;
constexpr std::uint32_t kHighMs = 150;
constexpr std::uint32_t kTargetMs = 60;
constexpr float kRange = 1000.0f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// What a voice's feed in the engine holds: the voice, the feed's shape, and
// which of the voice's feeds it is: a feed that is fading out after it was
// stopped (the voice moved from placed to stationary, or went) pulls nothing,
// so it takes no audio from the feed that follows it.
struct VoiceFeed {
  std::shared_ptr<Voice> voice;
  std::uint32_t channels;
  std::uint64_t serial;
};

// Runs on the device thread. A feed whose serial is no longer the voice's gives no frames and
// leaves the input untouched.
std::uint32_t pullVoice(float* out, std::uint32_t capacity, void* user) {
  auto& feed = *static_cast<VoiceFeed*>(user);
  if (feed.voice->feedSerial.load(std::memory_order_acquire) != feed.serial) return 0;
  return feed.voice->pull(out, capacity, feed.channels);
}

// The feed holds a share of its voice, so the voice outlives its removal from the map until the
// engine releases the feed here.
void releaseVoice(void* user) { delete static_cast<VoiceFeed*>(user); }

}  // namespace

// Centred voices take no slot on the arc. Three placed voices span 100 degrees and stand at -50, 0
// and 50; five would need 200, so they get 150 and stand at -75, -37.5, 0, 37.5 and 75. A single
// one stands straight ahead at (0, -1.5).
std::vector<StagePosition> stagePlacement(std::vector<bool> const& centred) {
  auto const placed = static_cast<std::size_t>(std::count(centred.begin(), centred.end(), false));
  std::size_t const count = std::max<std::size_t>(placed, 1);
  std::vector<StagePosition> out;
  out.reserve(centred.size());
  std::size_t index = 0;
  for (bool const c : centred) {
    // A centred voice still needs an entry, so that the result lines up with the input by index;
    // its position goes unused, since place makes its feed stationary.
    std::size_t const i = c ? 0 : index++;
    float angle = 0.0f;
    if (count > 1) {
      float const span = std::min(50.0f * static_cast<float>(count - 1), 150.0f);
      angle = -span / 2.0f + span * static_cast<float>(i) / static_cast<float>(count - 1);
    }
    float const radians = angle * std::numbers::pi_v<float> / 180.0f;
    out.push_back({kRadius * std::sin(radians), -kRadius * std::cos(radians)});
  }
  return out;
}

// ---- Voice

void Voice::listen(std::shared_ptr<VoiceInput> from) {
  {
    std::lock_guard guard(inputLock);
    input.swap(from);
  }
  // `from` holds the input before, let go here.
}

bool Voice::listening() {
  std::lock_guard guard(inputLock);
  return input != nullptr;
}

// Frames are counted per stereo pair, so scratch holds two floats for each and the request is
// capped at kPullFrames whatever the engine asks for.
std::uint32_t Voice::pull(float* out, std::uint32_t capacity, std::uint32_t feedChannels) {
  std::size_t frames = 0;
  {
    // The lock is held while the input is read, so listen can't let the input go in the middle of
    // a pull. If listen has it, this block is given up rather than making the device thread wait.
    std::unique_lock guard(inputLock, std::try_to_lock);
    if (!guard.owns_lock() || !input) return 0;
    frames = input->pull(scratch.data(), std::min(capacity, kPullFrames));
  }
  if (frames == 0) return 0;
  float const* in = scratch.data();
  std::size_t const n = 2 * frames;
  // Audibility, peak and the stereo report are taken from the samples before any volume, so a
  // person turned down to 0 still counts as audible.
  if (format::audible(in, n)) lastAudible.store(now ? now() : std::chrono::steady_clock::now());
  float blockPeak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) blockPeak = std::max(blockPeak, std::abs(in[i]));
  if (blockPeak > peak.load(std::memory_order_relaxed)) peak.store(blockPeak, std::memory_order_relaxed);
  // Once decided, found never returns to 0, so the report examines no further blocks.
  if (found.load(std::memory_order_relaxed) == 0)
    if (auto const decided = report.examine(in, frames))
      found.store(*decided == "stereo" ? 1 : 2, std::memory_order_release);

  // With a person's volume of 1.5 and a hangout volume of 0.5 the factor is 0.75; a frame of 0.4
  // and 0.2 then gives 0.225 in a mono feed, or 0.3 and 0.15 in a stereo one.
  float const g = volume.load(std::memory_order_relaxed) * gain.load(std::memory_order_relaxed);
  for (std::size_t f = 0; f < frames; ++f) {
    float const left = in[2 * f];
    float const right = in[2 * f + 1];
    if (feedChannels == 1) {
      out[f] = (left + right) / 2.0f * g;
    } else {
      out[2 * f] = left * g;
      out[2 * f + 1] = right * g;
    }
  }
  return static_cast<std::uint32_t>(frames);
}

// The exchange to 3 succeeds for one caller only, which makes the answer come once. On success
// `decided` keeps the 1 or 2 it was compared with, so it can still pick the text.
std::optional<std::string> Voice::channelNews() {
  int decided = found.load(std::memory_order_acquire);
  if ((decided != 1 && decided != 2) || !found.compare_exchange_strong(decided, 3)) return std::nullopt;
  return decided == 1 ? "stereo" : "mono, as far as 10 s of sound show";
}

// The lock keeps the source from being stopped or replaced during the query. Without a live feed
// the result is all zeros and the peak is left for a later read.
Voice::Stats Voice::stats(bool takePeak) {
  std::lock_guard guard(lock);
  Stats out;
  sa_feed_stats s{};
  if (source == -1 || sa_feed_get_stats(source, &s) != SA_OK) return out;
  out.pushed = s.pushed;
  out.dropped = s.dropped + s.skipped;
  out.underrun = s.underrun_frames;
  out.flushes = s.trims;
  // 48 frames last one millisecond, so a lead of 2880 frames is 60 ms.
  out.leadMs = s.lead / 48;
  out.gaps = s.underruns;
  out.ratePpm = s.rate_offset_ppm;
  out.peak = takePeak ? peak.exchange(0.0f, std::memory_order_relaxed) : peak.load(std::memory_order_relaxed);
  return out;
}

format::HangoutAudioFailure audioFailureOf(std::uint32_t code) {
  switch (code) {
    case SA_ERROR_DEVICE_FAILED: return format::HangoutAudioFailure::outputDevice;
    case SA_ERROR_OUT_OF_MEMORY: return format::HangoutAudioFailure::memory;
    case SA_ERROR_PHONON_FAILED: return format::HangoutAudioFailure::spatialSound;
    default: return format::HangoutAudioFailure::internal;
  }
}

// ---- Stage

HangoutStage::~HangoutStage() { stop(); }

// A second call while running changes neither the device nor the tap. A device that can't be found
// or opened is only logged, and the engine stays on the output it has.
std::optional<std::string> HangoutStage::start(std::string const& device, StageOutputTap tap) {
  if (started) return std::nullopt;
  sa_config const config{kRate, 0, 64, nullptr};
  if (auto const result = sa_init(&config); result != SA_OK) {
    spdlog::warn("stage: couldn't start ({})", sa_result_string(result));
    return format::hangoutAudioFailureText(audioFailureOf(result));
  }
  // Set before the device is chosen, because setOutputDevice and deviceStats do nothing while this
  // is false.
  started = true;
  spdlog::info("stage: started at {} Hz", kRate);
  if (device.empty())
    logDevice("the system default");
  else
    setOutputDevice(device);
  if (tap.function != nullptr) sa_set_output_tap(tap.function, tap.user);
  return std::nullopt;
}

void HangoutStage::stop() {
  if (!started) return;
  // Others may still hold these voices, so each is detached first: the new serial silences its
  // feed, and -1 keeps stats from asking the engine about a handle that is gone.
  for (auto const& [identity, v] : voices) {
    std::lock_guard guard(v->lock);
    v->feedSerial.fetch_add(1);
    v->source = -1;
  }
  voices.clear();
  earcons.clear();
  sounds.clear();
  sa_shutdown();
  started = false;
}

void HangoutStage::setOutputDevice(std::string const& name) {
  if (!started) return;
  std::array<sa_device_info, 64> table{};
  std::uint32_t count = 0;
  if (sa_list_devices(table.data(), static_cast<std::uint32_t>(table.size()), &count) != SA_OK) return;
  // The reported count is capped at the table's size, so the search stays within the 64 entries.
  count = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(table.size()));
  sa_device_info const* chosen = nullptr;
  for (std::uint32_t i = 0; i < count && chosen == nullptr; ++i) {
    auto const& entry = table[i];
    // An empty name picks the entry flagged as default. The length of an entry's name is bounded
    // by its array, in case no terminator fits.
    bool const match = name.empty() ? entry.is_default != 0
                                    : std::string_view(entry.name, strnlen(entry.name, sizeof entry.name)) == name;
    if (match) chosen = &entry;
  }
  if (chosen == nullptr) {
    spdlog::warn("stage: output \"{}\" not found, keeping the current one", name);
    return;
  }
  std::string const entryName(chosen->name, strnlen(chosen->name, sizeof chosen->name));
  if (sa_set_device(static_cast<std::int32_t>(chosen->index)) != SA_OK) {
    spdlog::warn("stage: couldn't switch to \"{}\"", entryName);
    return;
  }
  logDevice("\"" + entryName + "\"");
}

void HangoutStage::logDevice(std::string const& label) {
  if (auto const s = deviceStats())
    spdlog::info("stage: playing on {} ({}, {} Hz, period {} x {})", label, s->backend, s->sampleRate,
                 s->periodFrames, s->periods);
  else
    spdlog::info("stage: playing on {}", label);
}

std::optional<HangoutStage::DeviceStats> HangoutStage::deviceStats() const {
  if (!started) return std::nullopt;
  sa_device_stats s{};
  if (sa_get_device_stats(&s) != SA_OK) return std::nullopt;
  DeviceStats out;
  out.backend.assign(s.backend, strnlen(s.backend, sizeof s.backend));
  out.sampleRate = s.native_sample_rate;
  out.periodFrames = s.period_size;
  out.periods = s.period_count;
  out.largestRequest = s.largest_request;
  out.seconds = s.seconds;
  // Compares the frames mixed with what 48 kHz would give: 480048 frames in 10 seconds against
  // 480000 is 100 ppm fast. At zero seconds the result is 0, which avoids the division.
  double const nominal = 48000.0 * s.seconds;
  out.clockPpm = nominal > 0 ? (static_cast<double>(s.frames_mixed) / nominal - 1.0) * 1000000.0 : 0.0;
  return out;
}

std::uint64_t HangoutStage::clippedSamples() const { return started ? sa_get_clamped_samples() : 0; }

// Called with the voice's lock held. Raising the serial makes the new feed the only one that
// matches: from 4 it becomes 5, and a feed still carrying 4 goes quiet.
std::int64_t HangoutStage::createSource(std::shared_ptr<Voice> const& v, StagePosition at, bool stationary) {
  sa_handle h = -1;
  auto* feed = new VoiceFeed{v, stationary ? 2u : 1u, v->feedSerial.fetch_add(1) + 1};
  sa_result const result =
      stationary ? sa_play_stationary_pull_feed(2, pullVoice, feed, releaseVoice, kHighMs, kTargetMs, &h, 1.0f)
                 : sa_play_3d_pull_feed(pullVoice, feed, releaseVoice, kHighMs, kTargetMs, &h, at.x, 0.0f, at.z, 1.0f,
                                        kRange);
  if (result != SA_OK) {
    spdlog::warn("stage: couldn't create a voice ({})", sa_result_string(result));
    return -1;
  }
  return h;
}

// The serial rises before the engine is told to stop, so the fading feed can't take samples meant
// for its successor. Source -1 is what makes the next place create a new feed.
void HangoutStage::stopSource(Voice& v) {
  std::lock_guard guard(v.lock);
  v.feedSerial.fetch_add(1);
  if (v.source != -1) sa_stop(v.source);
  v.source = -1;
}

void HangoutStage::place(std::shared_ptr<Voice> const& v, StagePosition at) {
  bool const stationary = !spatial || v->centred;
  std::lock_guard guard(v->lock);
  // A live feed is only moved, never changed from placed to stationary or back, so whoever changes
  // the mode must call stopSource first. A voice whose creation failed still has -1 and is tried
  // again at the next relayout.
  if (v->source != -1) {
    if (!stationary) sa_set_position(v->source, at.x, 0.0f, at.z);
    return;
  }
  v->source = createSource(v, at, stationary);
  v->channels = stationary ? 2 : 1;
}

// Both loops walk the map in identity order, which is what matches positions to voices. Someone
// joining or leaving can shift everybody: two voices at -25 and 25 become three at -50, 0 and 50.
void HangoutStage::relayout() {
  std::vector<bool> centred;
  centred.reserve(voices.size());
  for (auto const& [identity, v] : voices) centred.push_back(v->centred);
  auto const positions = stagePlacement(centred);
  std::size_t i = 0;
  for (auto const& [identity, v] : voices) place(v, positions[i++]);
}

void HangoutStage::setSpatial(bool on) {
  if (spatial == on) return;
  spatial = on;
  if (!started) return;
  for (auto const& [identity, v] : voices) stopSource(*v);
  relayout();
}

// Voices pick the new gain up at their next pull; earcons use the value current when they start.
void HangoutStage::setVolume(float value) {
  volume = clamp01(value);
  for (auto const& [identity, v] : voices) v->gain.exchange(volume);
}

void HangoutStage::setCentred(std::string const& identity, bool on) {
  auto const found = voices.find(identity);
  if (found == voices.end() || found->second->centred == on) return;
  found->second->centred = on;
  // Without spatial sound the feed is stationary either way, so the flag is just kept for when
  // spatial sound is turned on.
  if (!started || !spatial) return;
  stopSource(*found->second);
  // The others move too, as the number of voices sharing the arc has changed.
  relayout();
}

// For an identity already present, `centred` is ignored; setCentred changes it.
std::shared_ptr<Voice> HangoutStage::addVoice(std::string const& identity, bool centred) {
  if (auto const found = voices.find(identity); found != voices.end()) return found->second;
  auto v = std::make_shared<Voice>();
  // Clock, gain and flag are set before relayout, since the device thread may pull the voice as
  // soon as it has a feed.
  v->now = clock;
  v->gain.store(volume);
  v->centred = centred;
  voices.emplace(identity, v);
  if (started) relayout();
  return v;
}

void HangoutStage::removeVoice(std::string const& identity) {
  auto const found = voices.find(identity);
  if (found == voices.end()) return;
  stopSource(*found->second);
  voices.erase(found);
  if (started) relayout();
}

std::shared_ptr<Voice> HangoutStage::voice(std::string const& identity) const {
  auto const found = voices.find(identity);
  return found == voices.end() ? nullptr : found->second;
}

std::vector<std::string> HangoutStage::voiceIdentities() const {
  std::vector<std::string> out;
  for (auto const& entry : voices) out.push_back(entry.first);
  return out;
}

// Reading the statistics resets each live voice's peak, so a peak covers the time since the
// previous read.
std::vector<std::pair<std::string, Voice::Stats>> HangoutStage::voiceStats() {
  std::vector<std::pair<std::string, Voice::Stats>> out;
  out.reserve(voices.size());
  for (auto const& [identity, v] : voices) {
    out.emplace_back(identity, v->stats());
    if (auto const news = v->channelNews()) spdlog::info("hangout: {} sends {}", identity, *news);
  }
  return out;
}

void HangoutStage::loadEarcons(audio::SoundPack const& pack) {
  if (!started) return;
  std::string_view const prefix = "hangouts/";
  std::string_view const suffix = ".wav";
  for (auto const& name : pack.names(prefix)) {
    // The size test keeps the subtraction below from wrapping. "hangouts/join.wav" has 17
    // characters; without 9 and 4 the 4 of "join" remain.
    if (name.size() < prefix.size() + suffix.size() || !name.ends_with(suffix)) continue;
    std::string const shortName = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    auto const bytes = pack.read(name);
    if (bytes && sa_load_bytes(shortName.c_str(), bytes->data(), bytes->size()) == SA_OK)
      earcons.push_back(shortName);
    else
      spdlog::warn("stage: couldn't load the sound {}", shortName);
  }
}

// A name that was not loaded is ignored. A gain of 0.5 at a hangout volume of 0.8 plays at 0.4.
void HangoutStage::playEarcon(std::string const& name, float gain) {
  if (!started || std::find(earcons.begin(), earcons.end(), name) == earcons.end()) return;
  sa_handle h = -1;
  sa_play_stationary(name.c_str(), 0, 0, &h, 1.0f, clamp01(gain) * volume);
}

bool HangoutStage::playSound(std::string const& name, Loader const& loader, float gain) {
  if (!started) return false;
  if (std::find(sounds.begin(), sounds.end(), name) == sounds.end()) {
    auto bytes = loader ? loader() : std::nullopt;
    if (!bytes || sa_load_bytes(name.c_str(), bytes->data(), bytes->size()) != SA_OK) {
      spdlog::warn("stage: couldn't load the sound {}", name);
      return false;
    }
    // Noted only after a successful load, which is why a failed one is retried.
    sounds.push_back(name);
  }
  sa_handle h = -1;
  // Unlike an earcon, this sound isn't scaled by the hangout volume.
  return sa_play_stationary(name.c_str(), 0, 0, &h, 1.0f, clamp01(gain)) == SA_OK;
}

}  // namespace talvoro::hangout
