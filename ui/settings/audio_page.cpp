// The Audio page: microphone, mono, recording level with a spoken check,
// the output device (applied 400 ms after the last change) and the skip.
#include <wx/stattext.h>

#include <chrono>
#include <memory>

#include "a11y/announcer.h"
#include "audio/devices.h"
#include "audio/playback_controller.h"
#include "audio/content_player.h"
#include "base/timer.h"
#include "kit/rules.h"
#include "kit/view_panel.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_rules.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/spoken_level_check.h"
#include "ui/shell/app_context.h"
#include "ui/shell/preferences.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;

class AudioPage : public kit::ViewPanel {
 public:
  // The level callback gives 0 while there is no meter, as before the first check and after
  // stopMeter().
  AudioPage(wxWindow* parent, app::AppContext& ctx)
      : kit::ViewPanel(parent),
        ctx(ctx),
        inputs(devicesOf(ctx.settings.inputDevices)),
        outputs(devicesOf(ctx.settings.outputDevices)),
        outputTimer(ctx.time, [this] { applyOutput(); }),
        levelCheck(
            ctx.time, ctx.announcer, [this] { return meter ? meter->level() : 0.0f; }, [this] { stopMeter(); }) {}

  ~AudioPage() override {
    // An output chosen less than 400 ms before closing is still applied and saved.
    if (outputTimer.running()) applyOutput();
    if (meter) meter->stop();
  }

  void initUi() override {
    // Loaded before the controls are built, since they take their first values from it. Their
    // callbacks change one field and save the whole struct, so the other fields must already hold
    // the stored values.
    options = loadRecordingOptions();
    addGroup({"Recording", "recording", "main"});
    auto* microphone = addChoice({"Microphone", kit::namesAfter("System default", inputs),
                                  deviceSelection(inputs, options.microphone),
                                  [this](int item) {
                                    options.microphone = deviceAt(inputs, item);
                                    saveRecordingOptions(options);
                                  },
                                  {"microphone", "recording", 0}});
    addDescription({"For pondles, voice messages and audio comments. Hangouts have their own, on the Hangouts tab.",
                    microphone, {"microphone_about", "recording", 0}});
    addCheckbox({"Convert to mono", options.mono,
                 [this](bool on) {
                   options.mono = on;
                   saveRecordingOptions(options);
                 },
                 {"mono", "recording", 0}});
    // Position and gain differ by a factor of 100: position 150 is saved as 1.5, and the range 0
    // to 200 gives gains from 0 to 2.
    addSlider({"Recording level", sliderPosition(options.gain, 100), 0, 200,
               [this](int value) {
                 options.gain = static_cast<float>(value) / 100.0f;
                 saveRecordingOptions(options);
               },
               {"level", "recording", 0}});
    addButton({"Check level", [this] { checkLevel(); }, false, true, {"check_level", "recording", 0}});

    addGroup({"Playback", "playback", "main"});
    // The selection comes from the device the audio code reports, not from the saved preference.
    // The callback just restarts the wait; applyOutput() reads the item later.
    auto* output = addChoice({"Output", kit::namesAfter("System default", outputs),
                              deviceSelection(outputs, audio::outputDevice()),
                              [this](int) { outputTimer.startOnce(400ms); }, {"output", "playback", 0}});
    addDescription({"For pondles, voice messages, audio comments and Talvoro's sounds. Hangouts have their own.",
                    output, {"output_about", "playback", 0}});
    std::vector<wxString> steps;
    for (int const seconds : kSkipSteps) steps.push_back(wxString::Format("%d seconds", seconds));
    addChoice({"Skip back and forward by", steps, skipSelection(loadSkipSeconds()),
               [](int item) {
                 // The range is checked before the cast, as a negative item such as wxNOT_FOUND
                 // would become a huge index.
                 if (item >= 0 && item < static_cast<int>(kSkipSteps.size())) {
                   saveSkipSeconds(kSkipSteps[static_cast<std::size_t>(item)]);
                 }
               },
               {"skip", "playback", 0}});
  }

  // Reached from the timer or the destructor, hence the stop() first.
  void applyOutput() {
    outputTimer.stop();
    auto const name = outputToApply(outputs, choices.at("output")->GetSelection(), audio::outputDevice());
    // No name means there is nothing to apply, so the player's output is not reopened.
    if (!name) return;
    audio::setOutputDevice(*name);
    saveOutputDevice(*name);
    // Comes after setOutputDevice(), so that the new device is already set when the player opens
    // its output again.
    ctx.playback.player().reopenOutput();
  }

  void checkLevel() {
    // A second press during a check is ignored; going on would replace the meter that the running
    // check reads.
    if (levelCheck.running()) return;
    auto const& make = ctx.settings.levelMeter;
    // The factory may be unset, which ends in the same announcement as a microphone that can't be
    // opened.
    meter = make ? make() : nullptr;
    // This text is what gets announced when there is no meter, as listen() is then not called.
    std::string error = "Couldn't open the microphone";
    if (!meter || !meter->listen(options, error)) {
      // Dropped before returning, so a meter that failed to listen is not kept for the level
      // callback or the destructor.
      meter.reset();
      ctx.announcer.announce(error, a11y::Priority::normal);
      return;
    }
    levelCheck.begin();
  }

  // Handed to the level check as a callback. It does nothing without a meter, so a repeated call
  // is harmless.
  void stopMeter() {
    if (meter) meter->stop();
    meter.reset();
  }

  app::AppContext& ctx;
  audio::RecordingOptions options{"", false, 1.0f};
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::unique_ptr<LevelListener> meter;
  Timer outputTimer;
  SpokenLevelCheck levelCheck;  // after the meter: it goes first
};

}  // namespace

kit::ViewPanel* audioPage(wxWindow* parent, app::AppContext& ctx) { return new AudioPage(parent, ctx); }

}  // namespace talvoro::ui
