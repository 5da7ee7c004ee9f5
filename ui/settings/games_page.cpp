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

class GamesPage : public kit::ViewPanel {
 public:
  GamesPage(wxWindow* parent, app::AppContext& ctx) : kit::ViewPanel(parent), preview(ctx.time, [] { play(); }) {}

  void initUi() override {
    auto const& services = settingsServices();
    addCheckbox({"Game sounds", services.gameSoundsOn ? services.gameSoundsOn() : true,
                 [this](bool on) {
                   if (settingsServices().setGameSoundsOn) settingsServices().setGameSoundsOn(on);
                   if (on) preview.startOnce(250ms);
                 },
                 {"sounds", "main", 0}});
    addSlider({"Game sound volume", sliderPosition(services.gameVolume ? services.gameVolume() : 1.0f, 100), 0, 100,
               [this](int value) {
                 if (settingsServices().setGameVolume) settingsServices().setGameVolume(value / 100.0f);
                 preview.startOnce(250ms);
               },
               {"volume", "main", 0}});
  }

  static void play() {
    if (settingsServices().playGameSample) settingsServices().playGameSample();
  }

  Timer preview;
};

}  // namespace

kit::ViewPanel* gamesPage(wxWindow* parent, app::AppContext& ctx) { return new GamesPage(parent, ctx); }

}  // namespace talvoro::ui
