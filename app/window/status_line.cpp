/*
 * Draws a four-field status bar from two strings kept here and two fetched through the Field
 * callbacks. Player messages and connection changes each update one string and call render(),
 * which also hands screen readers the joined text. Before create() there is nothing to draw on,
 * but the strings are kept, so the first render() after it shows them.
 */
#include "app/window/status_line.h"

#include <wx/frame.h>
#include <wx/statusbr.h>

#include <gtk/gtk.h>

#include <utility>

#include "a11y/announcer.h"
#include "app/window/window_rules.h"
#include "audio/playback_controller.h"
#include "auth/auth_manager.h"
#include "ui/shell/app_context.h"

namespace talvoro::app {

namespace {

// The status bar is drawn by the toolkit and reaches no screen reader on
// its own: give it the status-bar role and its fields' texts as its name.
void exposeStatus(wxStatusBar* bar, wxString const& text) {
  AtkObject* accessible = gtk_widget_get_accessible(static_cast<GtkWidget*>(bar->GetHandle()));
  if (accessible == nullptr) return;
  atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
  atk_object_set_name(accessible, text.utf8_str());
}

}  // namespace

StatusLine::StatusLine(AppContext& context, wxFrame& window, Field hangoutField, Field updateField)
    : ctx(context), frame(window), hangout(std::move(hangoutField)), update(std::move(updateField)) {}

void StatusLine::start() {
  playbackMessageConnection =
      ctx.playback.message.connect([this](std::string const& message) { show(wxString::FromUTF8(message), true); });
  connectionStateConnection =
      ctx.realtime.stateChanged.connect([this](realtime::ConnectionState state) { onLiveState(state); });
}

void StatusLine::create() {
  auto* status = frame.CreateStatusBar(4, wxSTB_DEFAULT_STYLE, 0, "status_line");
  // Negative widths are shares of the free space: of 1100 pixels these get 300, 300, 200 and 300.
  int const widths[] = {-3, -3, -2, -3};
  status->SetStatusWidths(4, widths);
  // -1 keeps the menu items' help texts out of the bar; they would overwrite a field.
  frame.SetStatusBarPane(-1);
}

void StatusLine::show(wxString const& shown, bool announce) {
  text = shown.utf8_string();
  render();
  if (announce) ctx.announcer.announce(text, a11y::Priority::normal);
}

void StatusLine::onLiveState(realtime::ConnectionState state) {
  LiveState live = LiveState::disconnected;
  if (state == realtime::ConnectionState::connected) {
    // Never cleared, so a later drop can be worded differently from a connection that was never
    // made.
    wasLive = true;
    live = LiveState::connected;
  } else if (state == realtime::ConnectionState::connecting) {
    live = LiveState::connecting;
  }
  liveText = liveUpdatesText(live, wasLive, ctx.auth.state() == auth::AuthState::signedIn);
  render();
}

void StatusLine::render() {
  auto* bar = frame.GetStatusBar();
  if (bar == nullptr) return;
  // In field order. The callbacks return references, so their strings must stay alive through the
  // loop.
  std::string const* texts[] = {&text, &hangout(), &liveText, &update()};
  wxString spoken;
  for (int index = 0; index < 4; ++index) {
    wxString const shown = wxString::FromUTF8(*texts[index]);
    if (bar->GetStatusText(index) != shown) bar->SetStatusText(shown, index);
    // Empty fields leave no stray comma: "A", "", "B", "" is named "A, B".
    if (!shown.empty()) spoken += (spoken.empty() ? "" : ", ") + shown;
  }
  exposeStatus(bar, spoken);
}

wxString StatusLine::field(int index) const {
  auto* bar = frame.GetStatusBar();
  return bar != nullptr ? bar->GetStatusText(index) : wxString();
}

}  // namespace talvoro::app
