// The live room the user is in: the roster with each person's state and
// volume, the mixer of what the user sends, the chat and the message box.
// The view decides nothing about the hangout: it calls the session and
// renders again when the session says something changed, at most once every
// kRenderSpacing: changes that come while a render is held back are rendered
// together when the spacing is up.
#pragma once

#include <wx/menu.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "base/signal.h"
#include "base/timer.h"
#include "format/hangout.h"
#include "hangout/mic_capture.h"
#include "hangout/records.h"
#include "kit/list_rows.h"
#include "kit/view_panel.h"
#include "ui/hangouts/level_strip.h"
#include "ui/hangouts/mixer_rules.h"
#include "ui/pictures/face_rows.h"

namespace talvoro::app {
struct AppContext;
}
namespace talvoro::hangout {
class HangoutSession;
}

namespace talvoro::ui {

class RosterSource : public FaceRows<hangout::Person> {
 public:
  static std::vector<kit::ListColumn> columns();

  bool spatial = false;

 protected:
  std::string id(hangout::Person const& person) const override { return person.identity; }
  std::string text(hangout::Person const& person) const override;
  std::string cell(hangout::Person const& person, std::size_t column) const override;
  std::optional<Face> face(hangout::Person const& person) const override;

 private:
  format::RosterEntry entry(hangout::Person const& person) const;
};

class HangoutChatSource : public kit::ListRows<hangout::ChatLine> {
 protected:
  std::string id(hangout::ChatLine const& line) const override { return line.id; }
  std::string text(hangout::ChatLine const& line) const override;
};

class MixerListSource : public kit::ListRows<format::MixerEntry> {
 protected:
  std::string id(format::MixerEntry const& entry) const override { return mixerRowId(entry); }
  std::string text(format::MixerEntry const& entry) const override;
};

class HangoutRoomView : public kit::ViewPanel {
 public:
  static constexpr std::chrono::milliseconds kRenderSpacing{250};

  HangoutRoomView(wxWindow* parent, app::AppContext& ctx, hangout::HangoutSession& session);

  wxWindow* initialFocus() override;
  void initUi() override;

  void render();
  void showPersonStrip();
  void sendChat();

  // People.
  void showPersonActions();
  // The menu for the selected person, unshown; none without a selection.
  std::unique_ptr<wxMenu> personMenu();
  void nudgeVolume(hangout::Person const& person, int step);
  void toggleCentred(hangout::Person const& person);
  void confirmBan(hangout::Person const& person);

  // Mixer.
  void renderMixer();
  void setMixerShown(bool shown, bool focus);
  bool isMixerShown() const { return mixerShown; }
  void showMixerStrip();
  std::optional<format::MixerEntry> selectedMixerRow() const;
  void showMixerActions();
  std::unique_ptr<wxMenu> mixerMenu();
  void toggleSource(format::MixerEntry const& entry);
  void setLevel(format::MixerEntry const& entry, int percent);
  void applyLevel(format::MixerEntry const& entry, int percent);
  void removeSource(format::MixerEntry const& entry);
  void checkLevel(format::MixerEntry const& entry);
  float takePeak(format::MixerEntry const& entry);
  void levelTick();
  void showAddMenu(wxWindow* anchor);
  void addDevice();
  void addApp();
  void addSource(hangout::ExtraInput input);

  // For tests and the main window.
  kit::VirtualList* people() const { return rosterList; }
  kit::VirtualList* chat() const { return chatList; }
  kit::VirtualList* mixer() const { return mixerList; }
  LevelStrip* personLevel() const { return personStrip.get(); }
  LevelStrip* mixerLevel() const { return mixerStrip.get(); }
  RosterSource const& roster() const { return rosterRows; }
  HangoutChatSource const& chatRows() const { return chatSource; }
  MixerListSource const& mixerRows() const { return mixerSource; }
  bool levelTimerRunning() const { return levelTimer.running(); }
  std::size_t renders() const { return renderCount; }

 private:
  // The session changed: renders now, or once the spacing is up.
  void onSessionChanged();
  void onRenderDue();
  void onChatAdded(hangout::ChatLine const& line);
  void showChatActions(std::optional<std::size_t> row);
  bool onPeopleKey(wxKeyEvent& event);
  bool onMixerKey(wxKeyEvent& event);
  std::optional<hangout::Person> selectedPerson() const;
  void say(std::string const& text);
  void reply(std::string const& text);

  app::AppContext& ctx;
  hangout::HangoutSession& session;
  RosterSource rosterRows;
  HangoutChatSource chatSource;
  kit::VirtualList* rosterList = nullptr;
  kit::VirtualList* chatList = nullptr;
  MixerListSource mixerSource;
  kit::VirtualList* mixerList = nullptr;
  std::unique_ptr<LevelStrip> personStrip;
  std::unique_ptr<LevelStrip> mixerStrip;
  bool mixerShown = false;
  MixerCheck check;
  hangout::MicCapture levelTest;
  Timer levelTimer;
  // Runs while renders are held back; `renderOwed` when a change came meanwhile.
  Timer renderTimer;
  bool renderOwed = false;
  // The room came on screen before anyone was listed: the People list takes
  // the focus once it has its rows.
  bool peopleFocusOwed = false;
  std::size_t renderCount = 0;
  // The peaks read in the tick under way, by row id: each is read once.
  std::map<std::string, float> tickPeaks;
  bool sending = false;
  CancelScope reporting;  // reports sent from the people menu
  Connection changedConnection;
  Connection chatConnection;
};

}  // namespace talvoro::ui
