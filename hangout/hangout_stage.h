// The hangout's output: one voice per remote person and the one-off sounds
// other parts play while a hangout runs, so that everything comes out of the
// hangout's device. The spatial engine underneath sits behind StageEngine.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvoro::hangout {

// One remote person's voice on the stage.
struct Voice {
  std::atomic<float> volume{1.0f};  // the listening volume of this person, 0..2
  std::atomic<float> gain{1.0f};    // the stage's hangout volume
  // The last pushed block that was audible; zero: never.
  std::atomic<std::chrono::steady_clock::time_point> lastAudible{};
  bool centred = false;
};

// What the stage asks of the spatial engine it owns while started.
class StageEngine {
 public:
  virtual ~StageEngine() = default;
  // Loads encoded sound bytes under a name; false when the engine refuses them.
  virtual bool loadSound(std::string const& name, std::vector<unsigned char> bytes) = 0;
  // Plays a loaded sound once, not placed in space; false when it did not start.
  virtual bool playStationary(std::string const& name, float gain) = 0;
};

class HangoutStage {
 public:
  using Loader = std::function<std::optional<std::vector<unsigned char>>()>;

  HangoutStage() = default;
  ~HangoutStage();
  HangoutStage(HangoutStage const&) = delete;
  HangoutStage& operator=(HangoutStage const&) = delete;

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
  void setCentred(std::string const& identity, bool on);

  // Empty when the person has no voice.
  std::shared_ptr<Voice> voice(std::string const& identity) const;

  // Plays a sound once at `gain` (clamped to 0..1). False at once while not
  // started; a name is loaded through `loader` on first use and not again,
  // and a failed load is tried again on the next call.
  bool playSound(std::string const& name, Loader const& loader, float gain);

 private:
  friend class HangoutStageTestPeer;

  bool started = false;
  bool spatial = false;
  float volume = 1.0f;
  std::map<std::string, std::shared_ptr<Voice>> voices;
  std::vector<std::string> earcons;
  std::vector<std::string> sounds;
  std::unique_ptr<StageEngine> engine;
};

}  // namespace talvoro::hangout
