// The live room the user is in: the controls row, the status line, and the
// parts it owns: the People list with each person's state and volume, the
// mixer of what the user sends, and the chat with its message box.
// The view decides nothing about the hangout: it calls the session and
// renders again when the session says something changed, at most once every
// kRenderSpacing: changes that come while a render is held back are rendered
// together when the spacing is up.
#pragma once

#include <chrono>
#include <cstddef>

#include "base/signal.h"
#include "base/timer.h"
#include "kit/view_panel.h"
#include "ui/hangouts/room_chat.h"
#include "ui/hangouts/room_mixer.h"
#include "ui/hangouts/room_people.h"

namespace talvoro::app {
struct AppContext;
}
namespace talvoro::hangout {
class HangoutSession;
}

namespace talvoro::ui {

class HangoutRoomView : public kit::ViewPanel {
 public:
  static constexpr std::chrono::milliseconds kRenderSpacing{250};

  HangoutRoomView(wxWindow* parent, app::AppContext& ctx, hangout::HangoutSession& session);

  wxWindow* initialFocus() override;
  void initUi() override;
  // The room given the focus as a whole (its notebook page selected as the
  // notebook is made, a window passing the focus down) while the People
  // list is owed it keeps it for the list, not its first control.
  void SetFocus() override;

  void render();

  // Its parts, for the main window and tests.
  RoomPeople& people() { return peoplePart; }
  RoomMixer& mixer() { return mixerPart; }
  RoomChat& chat() { return chatPart; }
  RoomMixer const& mixer() const { return mixerPart; }
  std::size_t renders() const { return renderCount; }

 private:
  // The session changed: renders now, or once the spacing is up.
  void onSessionChanged();
  void onRenderDue();
  // The People list takes the focus the room was owed once it has rows.
  void focusPeopleIfOwed();

  app::AppContext& ctx;
  hangout::HangoutSession& session;
  RoomPeople peoplePart;
  RoomMixer mixerPart;
  RoomChat chatPart;
  // Runs while renders are held back; `renderOwed` when a change came meanwhile.
  Timer renderTimer;
  bool renderOwed = false;
  // The room came on screen before anyone was listed: the People list takes
  // the focus once it has its rows.
  bool peopleFocusOwed = false;
  std::size_t renderCount = 0;
  Connection changedConnection;
};

}  // namespace talvoro::ui
