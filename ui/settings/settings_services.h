// What the settings dialog, the problem report and the licences reach of the
// program beyond the other services: the app sounds, game sounds, global
// hotkeys, the reporter, the audio devices and level meter, and the hangout
// pages. The application context lends it (ctx.settings); start-up fills it
// once, tests lend their own. An empty entry means the program has no such
// thing (an empty page, no report).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/recorder.h"
#include "ui/settings/problem_report_rules.h"

class wxWindow;

namespace kit {
class ViewPanel;
}

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// Listens to a microphone for the level check.
class LevelListener {
 public:
  virtual ~LevelListener() = default;
  // False with the spoken reason in `error` when the microphone can't start.
  virtual bool listen(audio::RecordingOptions const& options, std::string& error) = 0;
  virtual float level() const = 0;
  virtual void stop() = 0;
};

// One global action as the hotkeys list shows it.
struct HotkeyRow {
  std::string label;
  std::string keys;  // the hotkey in words: "Ctrl+Alt+Shift+R"
  bool on = false;
  bool refused = false;
};

// A hotkey as the capture form edits it.
struct HotkeyChoice {
  bool ctrl = false, alt = false, shift = false, win = false;
  int key = 0;  // index into keyLabels
};

// The global hotkeys as the shortcuts page edits them.
class HotkeyEditor {
 public:
  virtual ~HotkeyEditor() = default;
  virtual std::size_t count() const = 0;
  virtual HotkeyRow row(std::size_t index) const = 0;
  virtual HotkeyChoice choice(std::size_t index) const = 0;
  virtual std::vector<std::string> keyLabels() const = 0;
  virtual bool allowed(HotkeyChoice const& choice) const = 0;
  virtual std::string describe(HotkeyChoice const& choice) const = 0;
  // The label of another action holding the key, on or off.
  virtual std::optional<std::string> holder(std::size_t index, HotkeyChoice const& choice) const = 0;
  virtual std::optional<HotkeyChoice> defaultChoice(std::size_t index) const = 0;
  // False with a sentence in `error` when the system refuses the key.
  virtual bool set(std::size_t index, bool on, HotkeyChoice const& choice, std::string& error) = 0;
  virtual void reset(std::size_t index) = 0;
};

struct SettingsServices {
  struct Sound {
    std::string key;
    std::string label;
  };
  // The app's notification sounds, in table order.
  std::vector<Sound> sounds;
  std::function<bool(std::size_t)> soundOn;
  std::function<void(std::size_t, bool)> setSoundOn;
  std::function<float()> soundVolume;
  std::function<void(float)> setSoundVolume;
  std::function<void(std::size_t)> previewSound;

  std::function<bool()> gameSoundsOn;
  std::function<void(bool)> setGameSoundsOn;
  std::function<float()> gameVolume;
  std::function<void(float)> setGameVolume;
  // Plays the short game sample at the stored volume, when game sounds are on.
  std::function<void()> playGameSample;

  // Read through devicesOf().
  std::function<std::vector<std::string>()> inputDevices;
  std::function<std::vector<std::string>()> outputDevices;
  std::function<std::unique_ptr<LevelListener>()> levelMeter;

  // Empty, or it answers none, when global hotkeys are unavailable.
  std::function<HotkeyEditor*(app::AppContext&)> hotkeys;

  // The hangout audio page, unbuilt.
  std::function<kit::ViewPanel*(wxWindow*, app::AppContext&)> hangoutAudioPage;

  std::function<bool()> reportsAvailable;
  // The hangout's diagnostic facts, in order; empty outside a hangout.
  std::function<std::vector<std::pair<std::string, std::string>>(app::AppContext&)> hangoutFacts;
  // Runs on a worker: adds the recent log and posts the report within the limit.
  std::function<bool(ProblemReport const&, std::int64_t timeoutMs)> sendReport;
  std::int64_t reportTimeoutMs = 15000;

  // The resources folder holding the notices file; empty: the program's own.
  std::string resourcesDir;
};

// The devices a device list gives; none when the program has no such list.
inline std::vector<std::string> devicesOf(std::function<std::vector<std::string>()> const& list) {
  return list ? list() : std::vector<std::string>{};
}

}  // namespace talvoro::ui
