/*
 * Fills the settings pages' table of callbacks, so the pages reach sounds, devices, hotkeys and
 * reports without knowing those parts. Most callbacks read or write the live setting on each call
 * and cache nothing. The sample player and the hotkey editor are made on demand and live in
 * holders the callbacks share. The sound preview keeps a reference to the sounds passed in, so the
 * wiring has to be cleared before they are destroyed.
 */
#include "app/settings_wiring.h"

#include <wx/config.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/app_sounds.h"
#include "app/hotkeys.h"
#include "app/reporting.h"
#include "audio/devices.h"
#include "audio/recorder.h"
#include "audio/sound_effects.h"
#include "audio/sound_pack.h"
#include "base/log.h"
#include "ui/hangouts/hangout_audio_page.h"
#include "ui/settings/settings_services.h"
#include "ui/shell/app_context.h"

namespace talvoro::app {
namespace {

constexpr char kGameSoundsKey[] = "/Games/Sounds";
constexpr char kGameVolumeKey[] = "/Games/SoundVolume";

// On unless the setting was stored as off.
bool gameSoundsOn() {
  bool on = true;
  wxConfigBase::Get()->Read(kGameSoundsKey, &on, true);
  return on;
}

float gameVolume() {
  double value = 1.0;
  wxConfigBase::Get()->Read(kGameVolumeKey, &value, 1.0);
  // Tested before the clamp, which would let NaN through. It counts as full volume, and a stored
  // 1.7 plays as 1.0.
  if (std::isnan(value)) return 1.0f;
  return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// The first take of the games' soft tap, from the sound pack's bank.
std::optional<std::vector<unsigned char>> gameSample() {
  auto const& pack = AppSounds::pack();
  auto const bank = pack.read("games/bank.json");
  if (!bank) return std::nullopt;
  // Parses without exceptions: broken text gives a discarded value, which is no object, so takes
  // ends up null.
  auto const json = nlohmann::json::parse(bank->begin(), bank->end(), nullptr, false);
  auto const* takes = json.is_object() && json.contains("sounds") && json["sounds"].contains("tap-soft")
                          ? &json["sounds"]["tap-soft"]["takes"]
                          : nullptr;
  if (takes == nullptr || !takes->is_array() || takes->empty() || !(*takes)[0].contains("file") ||
      !(*takes)[0]["file"].is_string()) {
    return std::nullopt;
  }
  // The bank gives the name without folder or extension: "tap1" is read from "games/tap1.flac".
  return pack.read("games/" + (*takes)[0]["file"].get<std::string>() + ".flac");
}

// Shows the microphone level through a recorder of its own, which goes away with the meter.
class RecorderMeter : public ui::LevelListener {
 public:
  bool listen(audio::RecordingOptions const& options, std::string& error) override {
    if (recorder.listen(options)) return true;
    // Written only on failure, with a general message when the recorder gives no reason, so the
    // page has something to show.
    error = recorder.snapshot().error;
    if (error.empty()) error = "Couldn't open the microphone";
    return false;
  }
  float level() const override { return recorder.snapshot().level; }
  void stop() override { recorder.stop(); }

 private:
  audio::Recorder recorder;
};

// The main window's global hotkeys as the shortcuts page edits them.
class HotkeysEditor : public ui::HotkeyEditor {
 public:
  // Holds a reference, so the hotkeys must outlive the editor.
  explicit HotkeysEditor(GlobalHotkeys& hotkeys) : hotkeys(hotkeys) {}

  std::size_t count() const override { return globalActions().size(); }
  ui::HotkeyRow row(std::size_t index) const override {
    auto const& state = stateOf(index);
    return {state.info.label, describeHotkey(state.hotkey).utf8_string(), state.on, state.failed};
  }
  ui::HotkeyChoice choice(std::size_t index) const override { return choiceOf(stateOf(index).hotkey); }
  std::vector<std::string> keyLabels() const override {
    std::vector<std::string> labels;
    for (auto const& key : hotkeyKeys()) labels.emplace_back(key.label);
    return labels;
  }
  bool allowed(ui::HotkeyChoice const& choice) const override { return hotkeyAllowed(hotkeyOf(choice)); }
  std::string describe(ui::HotkeyChoice const& choice) const override {
    return describeHotkey(hotkeyOf(choice)).utf8_string();
  }
  std::optional<std::string> holder(std::size_t index, ui::HotkeyChoice const& choice) const override {
    auto const* other = hotkeys.holder(hotkeyOf(choice), actionOf(index));
    if (other == nullptr) return std::nullopt;
    return std::string(other->info.label);
  }
  // Empty when the action's default text doesn't parse as a hotkey.
  std::optional<ui::HotkeyChoice> defaultChoice(std::size_t index) const override {
    auto const parsed = parseHotkey(globalActions().at(index).defaultKeys);
    if (!parsed) return std::nullopt;
    return choiceOf(*parsed);
  }
  bool set(std::size_t index, bool on, ui::HotkeyChoice const& choice, std::string& error) override {
    return hotkeys.set(actionOf(index), on, hotkeyOf(choice), &error);
  }
  void reset(std::size_t index) override { hotkeys.reset(actionOf(index)); }

 private:
  // A row number is a position in globalActions(), the same list count() measures.
  static GlobalAction actionOf(std::size_t index) { return globalActions().at(index).action; }
  GlobalHotkeys::State const& stateOf(std::size_t index) const { return hotkeys.state(actionOf(index)); }

  // The page knows a key by its position in hotkeyKeys(), not by its code. Ctrl with the third key
  // gives ctrl set and key 2; a code missing from the list gives -1.
  static ui::HotkeyChoice choiceOf(Hotkey hotkey) {
    auto const& keys = hotkeyKeys();
    auto const found = std::find_if(keys.begin(), keys.end(), [&](auto const& key) { return key.code == hotkey.key; });
    return {(hotkey.modifiers & hotkeyCtrl) != 0, (hotkey.modifiers & hotkeyAlt) != 0,
            (hotkey.modifiers & hotkeyShift) != 0, (hotkey.modifiers & hotkeyWin) != 0,
            found == keys.end() ? -1 : static_cast<int>(found - keys.begin())};
  }
  // The reverse of choiceOf. A position of -1 or past the list leaves the key at Hotkey's initial
  // value, so the range is tested before the cast index is used.
  static Hotkey hotkeyOf(ui::HotkeyChoice const& choice) {
    Hotkey hotkey;
    if (choice.ctrl) hotkey.modifiers |= hotkeyCtrl;
    if (choice.alt) hotkey.modifiers |= hotkeyAlt;
    if (choice.shift) hotkey.modifiers |= hotkeyShift;
    if (choice.win) hotkey.modifiers |= hotkeyWin;
    auto const& keys = hotkeyKeys();
    if (choice.key >= 0 && static_cast<std::size_t>(choice.key) < keys.size()) {
      hotkey.key = keys[static_cast<std::size_t>(choice.key)].code;
    }
    return hotkey;
  }

  GlobalHotkeys& hotkeys;
};

}  // namespace

void wireSettings(ui::SettingsServices& services, AppSounds& sounds) {
  // Emptied first, so wiring the same services twice doesn't double the rows.
  services.sounds.clear();
  // Rows follow the order of kAppSounds because the callbacks below use the row number as an index
  // into it.
  for (auto const& info : kAppSounds) services.sounds.push_back({info.key, info.label});
  services.soundOn = [](std::size_t row) { return AppSounds::enabled(kAppSounds.at(row).sound); };
  services.setSoundOn = [](std::size_t row, bool on) { AppSounds::setEnabled(kAppSounds.at(row).sound, on); };
  services.soundVolume = [] { return AppSounds::volume(); };
  services.setSoundVolume = [](float value) { AppSounds::setVolume(value); };
  services.previewSound = [&sounds](std::size_t row) { sounds.preview(kAppSounds.at(row).sound); };

  services.gameSoundsOn = gameSoundsOn;
  services.setGameSoundsOn = [](bool on) {
    wxConfigBase::Get()->Write(kGameSoundsKey, on);
    // Written out at once rather than when the configuration object is destroyed.
    wxConfigBase::Get()->Flush();
  };
  services.gameVolume = gameVolume;
  services.setGameVolume = [](float value) {
    // NaN is ignored and the stored volume stays; other values are clamped, so 1.5 is saved as
    // 1.0.
    if (std::isnan(value)) return;
    wxConfigBase::Get()->Write(kGameVolumeKey, static_cast<double>(std::clamp(value, 0.0f, 1.0f)));
    wxConfigBase::Get()->Flush();
  };
  // Made on the first sample: nothing loads the audio stack at start-up.
  auto effects = std::make_shared<std::unique_ptr<audio::SoundEffects>>();
  // A std::function needs a copyable callable, hence the shared holder; copies of the callback use
  // the same SoundEffects.
  services.playGameSample = [effects] {
    // Read on each call, so switching game sounds off silences the sample immediately.
    if (!gameSoundsOn()) return;
    auto bytes = gameSample();
    if (!bytes) return;
    if (!*effects) *effects = std::make_unique<audio::SoundEffects>();
    (*effects)->play(std::move(*bytes), gameVolume());
  };

  services.inputDevices = [] { return audio::inputDevices(); };
  services.outputDevices = [] { return audio::outputDevices(); };
  services.levelMeter = []() -> std::unique_ptr<ui::LevelListener> { return std::make_unique<RecorderMeter>(); };
  services.hangoutAudioPage = ui::hangoutAudioPage;

  auto editor = std::make_shared<std::unique_ptr<HotkeysEditor>>();
  services.hotkeys = [editor](AppContext& ctx) -> ui::HotkeyEditor* {
    // Null tells the page there are no hotkeys to edit. Otherwise each call replaces the editor,
    // so a pointer from an earlier call must no longer be used.
    if (!GlobalHotkeys::available() || ctx.hotkeys == nullptr) return nullptr;
    *editor = std::make_unique<HotkeysEditor>(*ctx.hotkeys);
    return editor->get();
  };

  services.reportsAvailable = [] { return report::available(); };
  // Posts on the calling thread, which waits for the outcome. The log is collected at this moment,
  // so it includes what was logged while the user wrote the report.
  services.sendReport = [](ui::ProblemReport const& problem, std::int64_t timeoutMs) {
    report::Report sent{problem.subject, problem.area,     problem.description, log::recent(120000),
                        problem.userId,  problem.userEmail, problem.extra};
    return report::send(sent, timeoutMs);
  };
}

// Assigning a fresh value drops the callbacks along with the reference to the sounds and the
// shared holders. A hotkey editor obtained earlier goes with them once no copy of its callback is
// left.
void clearSettingsWiring(ui::SettingsServices& services) { services = ui::SettingsServices{}; }

}  // namespace talvoro::app
