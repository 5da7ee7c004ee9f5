// The hangout's output: one voice per remote person on an arc in front of
// the listener (or plain stereo), the hangout earcons, and the one-off
// sounds other parts play while a hangout runs, so that everything comes out
// of the hangout's device. The stage owns the spatial engine while started.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "format/hangout.h"
#include "hangout/stage_format.h"

namespace talvoro::audio {
class SoundPack;
}

namespace talvoro::hangout {

// What a voice's audio comes from: the person's stream (the room's), or a
// test's own.
class VoiceInput {
 public:
  virtual ~VoiceInput() = default;
  // On the stage's device thread: at most `capacity` frames of interleaved
  // 48 kHz stereo that came since the last pull, never waiting; the frames
  // written.
  virtual std::size_t pull(float* out, std::size_t capacity) = 0;
};

// One remote person's voice on the stage, pulled by the stage's own audio
// callback (the engine's device thread) whenever it renders a block: no
// thread of its own.
struct Voice {
  // The clock audible blocks are stamped with: the one the stamps are
  // compared against (the session's time source). Read on the device thread.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  struct Stats {
    std::uint64_t pushed = 0;  // frames that reached the voice's feed
    std::uint64_t dropped = 0;
    std::uint64_t underrun = 0;
    std::uint32_t flushes = 0;
    std::uint32_t leadMs = 0;
    std::uint32_t gaps = 0;
    std::int32_t ratePpm = 0;
    float peak = 0;
  };
  // Frames a pull takes at most.
  static constexpr std::uint32_t kPullFrames = 2048;

  Voice() : scratch(2 * kPullFrames) {}

  std::mutex lock;             // guards source and channels and the engine calls for this voice
  std::int64_t source = -1;    // the live feed in the engine; -1: none
  std::uint32_t channels = 1;  // 1: a placed feed, 2: a stationary stereo feed
  bool centred = false;
  std::atomic<float> volume{1.0f};  // the listening volume of this person, 0..2
  std::atomic<float> gain{1.0f};    // the stage's hangout volume
  // The last pulled block that was audible; zero: never.
  std::atomic<std::chrono::steady_clock::time_point> lastAudible{};
  Clock now;  // set before the voice is heard; empty: the steady clock
  std::atomic<float> peak{0.0f};  // highest absolute sample since the last statistics read
  // The voice's feed in the engine that pulls it; a later one replaces it.
  std::atomic<std::uint64_t> feedSerial{0};

  // Where the voice is pulled from from now on (none: silence); on any
  // thread but the device's. The input before is let go on this thread,
  // once no pull uses it.
  void listen(std::shared_ptr<VoiceInput> from);
  bool listening();
  // On the device thread: what came since the last pull in the feed's
  // `feedChannels` (1: both sides' mean), with the person's volume and the
  // stage's; never waits (while the input is being changed it gives none).
  std::uint32_t pull(float* out, std::uint32_t capacity, std::uint32_t feedChannels);
  // `takePeak`: the peak starts again from zero (the statistics log does).
  Stats stats(bool takePeak = true);
  // Once the voice's stereo report decided ("stereo", or mono as far as
  // 10 s show): that answer, the first time it is asked for.
  std::optional<std::string> channelNews();

 private:
  std::mutex inputLock;  // the device thread only tries it
  std::shared_ptr<VoiceInput> input;
  std::vector<float> scratch;  // device thread
  ChannelReport report;        // device thread
  std::atomic<int> found{0};   // 0: undecided, 1: stereo, 2: mono, 3: told
};

// Called on the engine's device thread with every output block.
struct StageOutputTap {
  void (*function)(float const* samples, std::uint32_t frames, std::uint32_t channels, void* user) = nullptr;
  void* user = nullptr;
};

// Where a voice stands: listener frame, x to the right, the listener facing -z.
struct StagePosition {
  float x = 0;
  float z = 0;
  friend bool operator==(StagePosition, StagePosition) = default;
};

// The positions of voices in placement order, given which are centred: the
// voices that are not centred stand 50 degrees apart on a circle of radius
// 1.5 while that fits within 150 degrees, and spread evenly over 150 degrees
// beyond; a centred voice gets the position of index 0.
std::vector<StagePosition> stagePlacement(std::vector<bool> const& centred);

// What a code of the spatial engine means to the listener; the code itself
// goes to the log only.
format::HangoutAudioFailure audioFailureOf(std::uint32_t code);

class HangoutStage {
 public:
  using Loader = std::function<std::optional<std::vector<unsigned char>>()>;

  struct DeviceStats {
    std::string backend;
    std::uint32_t sampleRate = 0;
    std::uint32_t periodFrames = 0;
    std::uint32_t periods = 0;
    std::uint32_t largestRequest = 0;
    double clockPpm = 0;
    double seconds = 0;
  };

  HangoutStage() = default;
  // Every voice's audible blocks are stamped with `now` (read on the
  // device thread); the default is the steady clock.
  explicit HangoutStage(Voice::Clock now) : clock(std::move(now)) {}
  ~HangoutStage();
  HangoutStage(HangoutStage const&) = delete;
  HangoutStage& operator=(HangoutStage const&) = delete;

  // Starts the engine on `device` ("" for the system default) and installs
  // the tap; the error text when the engine cannot start.
  std::optional<std::string> start(std::string const& device, StageOutputTap tap = {});
  // Detaches every voice, forgets loaded sounds and shuts the engine down.
  void stop();
  bool running() const { return started; }

  void setSpatial(bool on);
  bool isSpatial() const { return spatial; }
  // Clamped to 0..1 and copied into every voice.
  void setVolume(float value);
  float hangoutVolume() const { return volume; }
  // Switches the engine's output device; only while started.
  void setOutputDevice(std::string const& name);
  void logDevice(std::string const& label);
  std::optional<DeviceStats> deviceStats() const;
  std::uint64_t clippedSamples() const;

  // The existing voice of that identity, or a new one placed on the stage.
  std::shared_ptr<Voice> addVoice(std::string const& identity, bool centred);
  void removeVoice(std::string const& identity);
  void setCentred(std::string const& identity, bool on);
  // Empty when the person has no voice.
  std::shared_ptr<Voice> voice(std::string const& identity) const;
  std::vector<std::pair<std::string, Voice::Stats>> voiceStats();
  // Who has a voice, in identity order.
  std::vector<std::string> voiceIdentities() const;

  // Loads the pack's hangouts/*.wav under their short names; only while started.
  void loadEarcons(audio::SoundPack const& pack);
  void playEarcon(std::string const& name, float gain);
  // Plays a sound once at `gain` (clamped to 0..1). False at once while not
  // started; a name is loaded through `loader` on first use and not again,
  // and a failed load is tried again on the next call.
  bool playSound(std::string const& name, Loader const& loader, float gain);

 private:
  friend class HangoutStageTestPeer;

  void relayout();
  void place(std::shared_ptr<Voice> const& v, StagePosition at);
  std::int64_t createSource(std::shared_ptr<Voice> const& v, StagePosition at, bool stationary);
  static void stopSource(Voice& v);

  bool started = false;
  bool spatial = false;
  float volume = 1.0f;
  Voice::Clock clock;
  std::map<std::string, std::shared_ptr<Voice>> voices;
  std::vector<std::string> earcons;
  std::vector<std::string> sounds;
};

}  // namespace talvoro::hangout
