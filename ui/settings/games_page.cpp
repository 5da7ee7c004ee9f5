// The Games page: game sounds on or off and their volume, with one short
// sample 250 ms after the last change.
#include <chrono>

#include "base/timer.h"
#include "kit/view_panel.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_rules.h"
#include "ui/settings/settings_services.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;

// Changes go to the services at once and the timer delays just the sample, so closing the page
// early loses no setting.
class GamesPage : public kit::ViewPanel {
 public:
  GamesPage(wxWindow* parent, app::AppContext& ctx)
      : kit::ViewPanel(parent), services(ctx.settings), preview(ctx.time, [this] { play(); }) {}

  void initUi() override {
    // A service function may be unset: the box then starts ticked, and the volume below starts at
    // 1.0, position 100.
    addCheckbox({"Game sounds", services.gameSoundsOn ? services.gameSoundsOn() : true,
                 [this](bool on) {
                   if (services.setGameSoundsOn) services.setGameSoundsOn(on);
                   // Both controls share one timer, so ticking the box and then moving the slider
                   // within 250 ms gives one sample. Turning sounds off starts none.
                   if (on) preview.startOnce(250ms);
                 },
                 {"sounds", "main", 0}});
    addSlider({"Game sound volume", sliderPosition(services.gameVolume ? services.gameVolume() : 1.0f, 100), 0, 100,
               [this](int value) {
                 // Position 35 is passed on as 0.35.
                 if (services.setGameVolume) services.setGameVolume(value / 100.0f);
                 preview.startOnce(250ms);
               },
               {"volume", "main", 0}});
  }

  void play() const {
    if (services.playGameSample) services.playGameSample();
  }

  // A reference into the context, which must outlive the page.
  SettingsServices const& services;
  Timer preview;
};

}  // namespace

kit::ViewPanel* gamesPage(wxWindow* parent, app::AppContext& ctx) { return new GamesPage(parent, ctx); }

}  // namespace talvoro::ui
