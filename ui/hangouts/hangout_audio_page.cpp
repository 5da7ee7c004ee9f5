/*
 * Builds the controls from the session's present audio settings and writes each change back to
 * both the session and the stored preferences. Choices go through a short timer and the checkbox
 * and slider apply at once, but all end in apply, which reads every control. The level check
 * listens to the session's microphone when that is live and to a capture of its own otherwise.
 */
#include "ui/hangouts/hangout_audio_page.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "a11y/announcer.h"
#include "base/timer.h"
#include "format/hangout.h"
#include "hangout/hangout_session.h"
#include "hangout/mic_capture.h"
#include "kit/rules.h"
#include "kit/view_panel.h"
#include "platform/audio/hub.h"
#include "ui/hangouts/hangout_prefs.h"
#include "ui/settings/settings_rules.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/spoken_level_check.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;

class AudioSettingsPage : public kit::ViewPanel {
 public:
  AudioSettingsPage(wxWindow* parent, app::AppContext& ctx)
      : kit::ViewPanel(parent),
        ctx(ctx),
        mic(audio::defaultHub()),
        applyTimer(ctx.time, [this] { apply(); }),
        levelCheck(ctx.time, ctx.announcer, [this] { return level(); }, [this] { mic.stop(); }) {}

  // A change made just before the dialog closed still counts.
  ~AudioSettingsPage() override {
    if (applyTimer.running()) apply();
  }

  void initUi() override {
    auto const settings = ctx.hangout.audio().audioSettings();
    inputs = devicesOf(ctx.settings.inputDevices);
    outputs = devicesOf(ctx.settings.outputDevices);
    // Each new choice restarts the 400 ms wait, so stepping through a list with the arrow keys
    // applies the entry the user stops at and not each device on the way.
    auto const later = [this](int) { applyTimer.startOnce(400ms); };
    addChoice({"Microphone", kit::namesAfter("System default", inputs), kit::nameIndex(inputs, settings.micDevice),
               later, {"microphone", "main", 0}});
    addChoice({"Output", kit::namesAfter("System default", outputs), kit::nameIndex(outputs, settings.outputDevice),
               later, {"output", "main", 0}});
    addChoice({"Listening on", {"Headphones", "Speakers"}, settings.speakers ? 1 : 0, later,
               {"listening_on", "main", 0}});
    // The index is the stored value: 0 automatic, 1 always on, 2 off. A larger number is shown as
    // off.
    addChoice({"Echo cancellation",
               {"Automatic: on while you're on stage with speakers", "Always on", "Off"},
               static_cast<int>(std::min<std::uint32_t>(settings.echo, 2)), later, {"echo", "main", 0}});
    addCheckbox({"Spatial audio (headphones recommended)", settings.spatial, [this](bool) { apply(); },
                 {"spatial", "main", 0}});
    // The slider works in whole percent: a stored 0.75 shows as 75, and apply divides it back to
    // 0.75.
    addSlider({"Hangout volume", static_cast<int>(std::lround(settings.volume * 100.0f)), 0, 100,
               [this](int) { apply(); }, {"volume", "main", 0}});
    addButton({"Check level", [this] { checkLevel(); }, false, true, {"check_level", "main", 0}});
  }

  void apply() {
    // Stopping the timer matters when the checkbox or slider calls this during the wait: the
    // pending choice is read here too and need not be applied twice.
    applyTimer.stop();
    // Starting from the current settings keeps any value that this page has no control for.
    auto next = ctx.hangout.audio().audioSettings();
    next.micDevice = kit::nameAt(inputs, choices.at("microphone")->GetSelection());
    next.outputDevice = kit::nameAt(outputs, choices.at("output")->GetSelection());
    next.speakers = choices.at("listening_on")->GetSelection() == 1;
    int const echo = choices.at("echo")->GetSelection();
    next.echo = echo == wxNOT_FOUND ? 0u : static_cast<std::uint32_t>(echo);
    next.spatial = checkboxes.at("spatial")->GetValue();
    next.volume = static_cast<float>(sliders.at("volume")->GetValue()) / 100.0f;
    ctx.hangout.audio().setAudioSettings(next);
    saveHangoutAudio(next);
  }

  void checkLevel() {
    if (levelCheck.running()) return;
    // A microphone picked within the last 400 ms is applied first, so the check hears the device
    // that the box shows.
    if (applyTimer.running()) apply();
    if (!ctx.hangout.audio().microphoneLive()) {
      auto const device = kit::nameAt(inputs, choices.at("microphone")->GetSelection());
      // The samples themselves are dropped, as only the capture's level is wanted. A failure is
      // spoken and no check begins.
      if (auto const failed = mic.start(device, [](std::int16_t*, std::size_t) {})) {
        ctx.announcer.announce(*failed, a11y::Priority::normal);
        return;
      }
    }
    levelCheck.begin();
  }

  float level() const { return mic.running ? mic.level.load() : ctx.hangout.audio().microphoneLevel(); }

  app::AppContext& ctx;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  hangout::MicCapture mic;
  Timer applyTimer;
  // Declared after mic and so destroyed before it, since its callbacks read and stop that capture.
  SpokenLevelCheck levelCheck;
};

}  // namespace

kit::ViewPanel* hangoutAudioPage(wxWindow* parent, app::AppContext& ctx) { return new AudioSettingsPage(parent, ctx); }

}  // namespace talvoro::ui
