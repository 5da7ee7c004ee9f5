// The main window's status line: the sign-in and playback field, the
// hangout's and the update flow's fields as their owners keep them, and the
// live-updates field. The toolkit draws it; screen readers find one status
// bar named by its fields.
#pragma once

#include <wx/string.h>

#include <functional>
#include <string>

#include "base/signal.h"
#include "realtime/realtime_service.h"

class wxFrame;

namespace talvoro::app {

struct AppContext;

class StatusLine {
 public:
  // A field another owner keeps, read each time the line is drawn.
  using Field = std::function<std::string const&()>;

  StatusLine(AppContext& ctx, wxFrame& frame, Field hangout, Field update);
  StatusLine(StatusLine const&) = delete;
  StatusLine& operator=(StatusLine const&) = delete;

  // Follows the player's messages and the realtime connection.
  void start();
  // The status bar in the window, its four fields drawn once shown.
  void create();
  // The first field; said too when `announce`.
  void show(wxString const& text, bool announce);
  // Draws the fields that changed and names the bar by all of them.
  void render();
  // The field's text as drawn, empty before the bar is there.
  wxString field(int index) const;

 private:
  void onLiveState(realtime::ConnectionState state);

  AppContext& ctx;
  wxFrame& frame;
  Field hangout;
  Field update;
  std::string text = "Signed out";
  std::string liveText;
  bool wasLive = false;
  Signal<std::string>::Connection playbackMessageConnection;
  Signal<realtime::ConnectionState>::Connection connectionStateConnection;
};

}  // namespace talvoro::app
