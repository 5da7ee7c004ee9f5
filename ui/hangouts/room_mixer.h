// The room's mixer: the microphone and the extra sources the user sends,
// each row's level strip, the level check, adding and removing sources and
// sending them or not. It reaches the hangout's sound only through the
// session's audio controls.
#pragma once

#include <wx/menu.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/timer.h"
#include "format/hangout.h"
#include "hangout/mic_capture.h"
#include "hangout/records.h"
#include "kit/list_rows.h"
#include "kit/view_panel.h"
#include "ui/hangouts/level_strip.h"
#include "ui/hangouts/mixer_rules.h"

namespace talvoro::app {
struct AppContext;
}
namespace talvoro::hangout {
class AudioControls;
}

namespace talvoro::ui {

class MixerListSource : public kit::ListRows<format::MixerEntry> {
 protected:
  std::string id(format::MixerEntry const& entry) const override { return mixerRowId(entry); }
  std::string text(format::MixerEntry const& entry) const override;
};

class RoomMixer {
 public:
  // The controls go on `view`, which outlives this part; hiding the mixer
  // while it has the focus hands the focus to `focusElsewhere`.
  RoomMixer(kit::ViewPanel& view, app::AppContext& ctx, hangout::AudioControls& sound,
            std::function<void()> focusElsewhere);

  void build();
  void render();
  void setShown(bool shown, bool focus);
  bool isShown() const { return shown; }

  std::unique_ptr<wxMenu> menu();
  void checkLevel(format::MixerEntry const& entry);
  void removeSource(format::MixerEntry const& entry);
  void addApp();

  kit::VirtualList* list() const { return mixerList; }
  LevelStrip* strip() const { return mixerStrip.get(); }
  MixerListSource const& rows() const { return mixerSource; }
  bool levelTimerRunning() const { return levelTimer.running(); }

 private:
  std::optional<format::MixerEntry> selected() const;
  void showStrip();
  void showActions();
  bool onKey(wxKeyEvent& event);
  void toggleSource(format::MixerEntry const& entry);
  void setLevel(format::MixerEntry const& entry, int percent);
  void applyLevel(format::MixerEntry const& entry, int percent);
  float takePeak(format::MixerEntry const& entry);
  void levelTick();
  void showAddMenu(wxWindow* anchor);
  void addDevice();
  void addSource(hangout::ExtraInput input);
  void say(std::string const& text);
  void reply(std::string const& text);

  kit::ViewPanel& view;
  app::AppContext& ctx;
  hangout::AudioControls& sound;
  std::function<void()> focusElsewhere;
  MixerListSource mixerSource;
  kit::VirtualList* mixerList = nullptr;
  std::unique_ptr<LevelStrip> mixerStrip;
  bool shown = false;
  MixerCheck check;
  hangout::MicCapture levelTest;
  Timer levelTimer;
  // The peaks read in the tick under way, by row id: each is read once.
  std::map<std::string, float> tickPeaks;
};

}  // namespace talvoro::ui
