// The Sounds page: the app's notification sounds, each switched with Space
// and played with Enter, and their common volume with one sample 250 ms
// after the slider comes to rest.
#include <wx/menu.h>

#include <chrono>
#include <memory>

#include "a11y/announcer.h"
#include "base/timer.h"
#include "kit/form_dialog.h"
#include "kit/list_rows.h"
#include "kit/view_panel.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_rules.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/switch_list.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;

bool soundOn(SettingsServices const& services, std::size_t row) {
  auto const& on = services.soundOn;
  return on ? on(row) : true;
}

// One sound as its row shows it.
struct SoundLine {
  SettingsServices::Sound const& sound;
  bool on;
};

class AppSoundSource : public kit::ListRows<SoundLine, kit::RowsThrough<SoundLine>> {
 public:
  // `services` outlives the source.
  explicit AppSoundSource(SettingsServices const& services) {
    items.count = [&services] { return services.sounds.size(); };
    items.at = [&services](std::size_t place) { return SoundLine{services.sounds[place], soundOn(services, place)}; };
  }

 protected:
  std::string id(SoundLine const& line) const override { return line.sound.key; }
  std::string text(SoundLine const& line) const override { return soundRowText(line.sound.label, line.on); }
  std::string cell(SoundLine const& line, std::size_t column) const override {
    if (column == 0) return line.sound.label;
    return line.on ? "on" : "off";
  }
};

class SoundsPage : public kit::ViewPanel {
 public:
  SoundsPage(wxWindow* parent, app::AppContext& ctx)
      : kit::ViewPanel(parent),
        ctx(ctx),
        services(ctx.settings),
        source(ctx.settings),
        sample(ctx.time, [this] { play(list->selectedRow().value_or(0)); }) {}

  void initUi() override {
    addText({"Space turns a sound on or off, Enter plays it.", {"about", "main", 0}});
    list = addList({"Sounds", &source, {{"Sound", 240}, {"State", 120}}, false, kit::ListBackendDefault,
                    {"sounds", "main", 0}});
    list->window()->SetMinSize(wxSize(-1, 110));
    list->onActivate = [this](std::size_t row) { play(row); };
    list->onKey = spaceSwitches(*list, [this](std::size_t row) { toggle(row); });
    list->onContextMenu = [this](std::optional<std::size_t>) { showMenu(); };
    list->selectRow(0);
    addButton({"Turn on or off", [this] { onSelected([this](std::size_t row) { toggle(row); }); }, false, true,
               {"toggle", "sound_buttons", 0}});
    addButton({"Play", [this] { onSelected([this](std::size_t row) { play(row); }); }, false, true,
               {"play", "sound_buttons", 0}});
    auto const& volume = services.soundVolume;
    addSlider({"Volume", sliderPosition(volume ? volume() : 1.0f, 100), 0, 100,
               [this](int value) {
                 if (services.setSoundVolume) services.setSoundVolume(value / 100.0f);
                 sample.startOnce(250ms);
               },
               {"volume", "main", 0}});
  }

  void onSelected(std::function<void(std::size_t)> const& act) {
    if (auto const row = list->selectedRow()) act(*row);
  }

  void toggle(std::size_t row) {
    if (row >= services.sounds.size()) return;
    bool const was = soundOn(services, row);
    if (services.setSoundOn) services.setSoundOn(row, !was);
    ctx.announcer.announce(switchedText(services.sounds[row].label, !was), a11y::Priority::normal);
    list->refresh(true);
  }

  void play(std::size_t row) const {
    if (services.previewSound && row < services.sounds.size()) services.previewSound(row);
  }

  void showMenu() {
    auto const row = list->selectedRow();
    if (!row) return;
    wxMenu menu;
    kit::appendMenuItem(menu, soundOn(services, *row) ? "Turn &off\tSpace" : "Turn &on\tSpace",
                        [this, r = *row] { toggle(r); });
    kit::appendMenuItem(menu, "&Play\tEnter", [this, r = *row] { play(r); });
    list->window()->PopupMenu(&menu);
  }

  app::AppContext& ctx;
  SettingsServices const& services;
  AppSoundSource source;
  kit::VirtualList* list = nullptr;
  Timer sample;
};

}  // namespace

kit::ViewPanel* soundsPage(wxWindow* parent, app::AppContext& ctx) { return new SoundsPage(parent, ctx); }

}  // namespace talvoro::ui
