/*
 * Turns menu commands into calls on the one hangout session in the context, and turns the
 * session's signals back into the tab label, the status field and stored preferences. Commands act
 * on the session, and its changed signal brings control to render, which reads everything afresh.
 * The game table and mixer are reached through optional callbacks in the view directory, so each
 * is tested before it is called. start connects the signals and bindCommands the menu; neither
 * calls the other.
 */
#include "app/window/hangout_controls.h"

#include <wx/menu.h>
#include <wx/window.h>

#include <cmath>
#include <functional>

#include "a11y/announcer.h"
#include "app/window/menu_table.h"
#include "app/window/window_host.h"
#include "app/window/window_rules.h"
#include "hangout/hangout_session.h"
#include "kit/form_dialog.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "ui/hangouts/hangout_prefs.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::app {

namespace {

float clampUnit(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

// Gathers the session's state into one plain value, so the tab label and the status text built
// from it in render describe the same moment.
HangoutView viewOf(hangout::HangoutSession const& session) {
  HangoutView view;
  using State = hangout::HangoutSession::State;
  switch (session.state()) {
    case State::Joining:
      view.phase = HangoutPhase::connecting;
      break;
    case State::Connected:
      view.phase = HangoutPhase::connected;
      break;
    case State::Reconnecting:
      view.phase = HangoutPhase::reconnecting;
      break;
    case State::Idle:
      view.phase = HangoutPhase::disconnected;
      break;
  }
  view.title = session.hangoutTitle();
  view.onStage = session.roster().onStage();
  view.micMuted = session.audio().microphoneMuted();
  view.handRaised = session.roster().handRaised();
  view.extrasOn = session.audio().extrasSending();
  return view;
}

}  // namespace

HangoutControls::HangoutControls(AppContext& context, WindowHost& host, wxWindow& window)
    : ctx(context), window(host), frame(window) {}

bool HangoutControls::inHangout() const { return ctx.hangout.state() != hangout::HangoutSession::State::Idle; }

// The stored preferences go into the session before the saving handlers are connected, so a change
// signalled while they load is not written straight back. The later handlers save each change as
// it is signalled, and there is no separate save on leaving.
void HangoutControls::start() {
  auto& session = ctx.hangout;
  session.audio().setAudioSettings(ui::loadHangoutAudio());
  session.roster().replaceVolumes(ui::loadPersonVolumes());
  session.roster().replaceCentred(ui::loadCentredPeople());
  session.audio().setMixer(ui::loadExtraInputs(), ui::loadMicGain());
  personVolumeConnection = session.volumeChanged.connect(
      [](std::string const& id, float volume) { ui::savePersonVolume(id, volume); });
  personCentredConnection = session.centredChanged.connect(
      [](std::string const& id, bool centred) { ui::savePersonCentred(id, centred); });
  // One signal covers both the extra inputs and the microphone gain, so both are stored whichever
  // of them changed.
  mixerConnection = session.audio().mixerChanged.connect([&session] {
    ui::saveExtraInputs(session.audio().extraInputs());
    ui::saveMicGain(session.audio().microphoneGain());
  });
  changedConnection = session.changed.connect([this] { render(); });
  endedConnection = session.ended.connect([this](std::string const&) { window.resetTab(WindowTab::Hangouts); });
}

void HangoutControls::bindCommands() {
  auto on = [this](int id, std::function<void()> action) {
    frame.Bind(wxEVT_MENU, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
  };
  auto& session = ctx.hangout;
  // Wraps an action so that the hangout check runs when the command is chosen, not when it is
  // bound; the same binding therefore serves for the whole life of the window, in and out of
  // hangouts.
  auto inside = [this](std::function<void()> action) {
    return [this, action = std::move(action)] {
      if (!inHangout()) return window.say("You're not in a hangout", true);
      action();
    };
  };
  on(command::mute, inside([&session] { session.audio().setMicMuted(!session.audio().microphoneMuted()); }));
  // Someone already on the stage has no hand to raise, so the command says so and leaves the
  // session alone.
  on(command::hand, inside([this, &session] {
       if (session.roster().onStage()) return window.say("You're on the stage", true);
       session.setHandRaised(!session.roster().handRaised());
     }));
  on(command::whoIsSpeaking, inside([this, &session] { window.say(session.whoIsSpeaking(), true); }));
  on(command::spatial, [this] { toggleSpatial(); });
  on(command::hangoutVolumeUp, [this] { stepVolume(0.1f); });
  on(command::hangoutVolumeDown, [this] { stepVolume(-0.1f); });
  on(command::newHangout, [this] { newHangout(); });
  on(command::extraSources, inside([&session] { session.audio().setExtrasOn(!session.audio().extrasSending()); }));
  // The mark comes from what the session reports, not from the click that toggled the item, so it
  // also follows changes made elsewhere.
  frame.Bind(wxEVT_UPDATE_UI, [&session](wxUpdateUIEvent& event) { event.Check(session.audio().extrasSending()); },
             command::extraSources);
  on(command::mixer, inside([this] { toggleMixer(); }));
  on(command::startGame, [this] { startGame(); });
  on(command::gameTable, [this] { gameTable(); });
  frame.Bind(
      wxEVT_UPDATE_UI,
      [this](wxUpdateUIEvent& event) {
        // Without a hangout view, a room or a mixerShown callback, the item is simply unchecked.
        kit::ViewPanel* room = roomView();
        event.Check(room != nullptr && views().mixerShown && views().mixerShown(room));
      },
      command::mixer);
  on(command::editHangout, inside([this] {
       if (!views().editHangout) return window.say(kNotAvailable, true);
       views().editHangout(&frame, ctx);
     }));
  on(command::leaveHangout, [this] { leave(); });
  on(command::endHangout, inside([this] { end(); }));
  frame.Bind(
      wxEVT_UPDATE_UI, [&session](wxUpdateUIEvent& event) { event.Check(session.audio().audioSettings().spatial); },
      command::spatial);
  // Outside a hangout the hangout's own commands stay enabled, so choosing
  // one says why it does nothing; inside one, editing and ending are
  // offered only to those who may.
  frame.Bind(
      wxEVT_UPDATE_UI,
      [this, &session](wxUpdateUIEvent& event) { event.Enable(!inHangout() || session.roster().canEnd()); },
      command::endHangout);
  frame.Bind(
      wxEVT_UPDATE_UI,
      [this, &session](wxUpdateUIEvent& event) { event.Enable(!inHangout() || session.roster().isModerator()); },
      command::editHangout);
}

// The settings are copied, changed and set as a whole, so the volume and other fields keep their
// values. Saving and the announcement both read them back from the session, so they report what it
// holds afterwards. This works outside a hangout too, where it sets up the next one.
void HangoutControls::toggleSpatial() {
  auto settings = ctx.hangout.audio().audioSettings();
  settings.spatial = !settings.spatial;
  ctx.hangout.audio().setAudioSettings(settings);
  saveSettings();
  window.say(ctx.hangout.audio().audioSettings().spatial
                 ? "Spatial audio on. Each speaker has their own place around you. Headphones recommended."
                 : "Spatial audio off",
             true);
}

void HangoutControls::stepVolume(float step) {
  auto settings = ctx.hangout.audio().audioSettings();
  // Clamping keeps the volume between 0 and 1 at either end: 0.95 plus a step of 0.1 gives 1.05,
  // which becomes 1 and is announced as 100%.
  settings.volume = clampUnit(settings.volume + step);
  ctx.hangout.audio().setAudioSettings(settings);
  saveSettings();
  // Rounding rather than truncating matters because repeated steps of 0.1 are inexact in a float;
  // a value just under 0.7 is still announced as 70%.
  window.say("Hangout volume " + std::to_string(static_cast<long>(std::lround(settings.volume * 100.0f))) + "%",
             true);
}

void HangoutControls::saveSettings() { ui::saveHangoutAudio(ctx.hangout.audio().audioSettings()); }

void HangoutControls::newHangout() {
  if (inHangout()) return window.say("Leave this hangout first to start another", true);
  // The tab comes forward before the callbacks are checked, so the user lands on Hangouts even if
  // starting one is not available.
  window.selectTab(WindowTab::Hangouts);
  if (!views().isHangoutList || !views().startHangout) return window.say(kNotAvailable, true);
  kit::ViewPanel* current = window.stackOf(WindowTab::Hangouts)->current();
  // Starting needs the list itself on top of the stack. With another view there, the command goes
  // no further than showing the tab.
  if (viewIs(views().isHangoutList, current)) views().startHangout(current);
}

// Looks at the front of the stack, its bottom, so the hangout is found even while other views
// cover it. Returns null when the stack is empty or something else lies at the bottom; callers
// must check.
kit::ViewPanel* HangoutControls::hangoutView() const {
  auto const stacked = window.stackOf(WindowTab::Hangouts)->views();
  if (stacked.empty() || !viewIs(views().isHangout, stacked.front())) return nullptr;
  return stacked.front();
}

kit::ViewPanel* HangoutControls::roomView() const {
  kit::ViewPanel* hangout = hangoutView();
  if (hangout == nullptr || !views().roomView) return nullptr;
  return views().roomView(hangout);
}

void HangoutControls::startGame() {
  if (!inHangout()) return window.say("You're not in a hangout", true);
  kit::ViewPanel* hangout = hangoutView();
  if (hangout == nullptr || !views().startGame) return;
  window.selectTab(WindowTab::Hangouts);
  views().startGame(hangout);
}

// Three cases follow. With the hangout on top, in the selected tab and showing its table, the
// command returns to the room. With the hangout on top otherwise, it selects the tab and shows the
// table. With another view covering the hangout, the table is set underneath and the user is told
// to go back to it.
void HangoutControls::gameTable() {
  if (!inHangout()) return window.say("You're not in a hangout", true);
  kit::ViewPanel* hangout = hangoutView();
  auto& directory = views();
  if (hangout == nullptr || !directory.showTable || !directory.showRoom || !directory.showingTable) return;
  if (window.stackOf(WindowTab::Hangouts)->current() == hangout) {
    if (window.currentTab() == WindowTab::Hangouts && directory.showingTable(hangout)) {
      directory.showRoom(hangout);
      return;
    }
    window.selectTab(WindowTab::Hangouts);
    // The deferred call runs from a later turn of the event loop, after the tab change, and the
    // view may be destroyed by then. The weak reference then yields null, the cast of null stays
    // null, and nothing is shown.
    wxWeakRef<wxWindow> held(hangout);
    frame.CallAfter([held] {
      if (auto* view = dynamic_cast<kit::ViewPanel*>(held.get())) views().showTable(view);
    });
    return;
  }
  window.selectTab(WindowTab::Hangouts);
  directory.showTable(hangout);
  // Asked only after showTable, so the message is spoken only if the hangout really holds a table
  // by then.
  if (directory.holdsGameTable && directory.holdsGameTable(hangout)) {
    window.say("Game table shown. Go back to the hangout to use it.", false);
  }
}

void HangoutControls::join(std::string const& id, std::string const& title) {
  auto& session = ctx.hangout;
  if (inHangout()) {
    // Joining the hangout one is already in only brings its tab forward; asking to switch, or
    // joining again, would disturb a running session.
    if (session.id() == id) {
      window.selectTab(WindowTab::Hangouts);
      return;
    }
    kit::ConfirmOptions question{"Switch hangouts?",
                                 wxString::FromUTF8("You're in " + session.hangoutTitle() +
                                                    ". Joining this hangout will leave it."),
                                 "Switch", "Cancel", false};
    if (!window.confirm(question)) return;
  }
  session.join(id, title);
  // The state read right after join tells whether it took hold. If the session is still idle, the
  // tab keeps its present views.
  if (!inHangout()) return;
  // Resetting before selecting means the tab comes forward with its stack already rebuilt for the
  // new hangout.
  window.resetTab(WindowTab::Hangouts);
  window.selectTab(WindowTab::Hangouts);
}

void HangoutControls::leave() {
  if (!inHangout()) return window.say("You're not in a hangout", false);
  kit::ConfirmOptions question{wxString::FromUTF8("Leave " + ctx.hangout.hangoutTitle() + "?"),
                               "You can come back while it's live.", "Leave", "Cancel", false};
  if (window.confirm(question)) ctx.hangout.leave();
}

void HangoutControls::end() {
  // Repeats the rule that enables the menu item, since end is public and can be called without
  // going through the menu.
  if (!inHangout() || !ctx.hangout.roster().canEnd()) return;
  kit::ConfirmOptions question{"End Hangout",
                               "Are you sure you want to end the hangout for everyone? This action cannot be undone.",
                               "End Hangout", "Keep Hangout", true};
  if (window.confirm(question)) ctx.hangout.end();
}

void HangoutControls::showLiveHangouts(std::int64_t count) {
  // The count is kept because render also runs on session changes, which bring no count of their
  // own.
  liveHangouts = count;
  render();
}

void HangoutControls::render() {
  auto const view = viewOf(ctx.hangout);
  window.setTabText(WindowTab::Hangouts, hangoutTabLabel(view, liveHangouts));
  // The text is stored before statusChanged is called, so whoever reads statusText during that
  // call gets the new one.
  status = hangoutStatusText(view);
  window.statusChanged();
}

// Hiding happens in place, without changing tab. Showing depends on whether the hangout is the top
// view: if it is, the tab is selected and the mixer opened afterwards; if it is covered, the mixer
// is set underneath and a message says where to find it. The last argument to setMixerShown is
// false only in that covered case.
void HangoutControls::toggleMixer() {
  kit::ViewPanel* room = roomView();
  auto& directory = views();
  if (room == nullptr || !directory.mixerShown || !directory.setMixerShown) return;
  if (directory.mixerShown(room)) {
    directory.setMixerShown(room, false, true);
    return;
  }
  kit::ViewPanel* hangout = hangoutView();
  if (window.stackOf(WindowTab::Hangouts)->current() == hangout) {
    window.selectTab(WindowTab::Hangouts);
    // The mixer belongs to the room, so a game table in front of it gives way first.
    if (directory.showingTable && directory.showingTable(hangout) && directory.showRoom) directory.showRoom(hangout);
    // As with the game table, the room may be gone when the deferred call runs, so it is held
    // weakly.
    wxWeakRef<wxWindow> held(room);
    frame.CallAfter([held] {
      if (auto* view = dynamic_cast<kit::ViewPanel*>(held.get())) views().setMixerShown(view, true, true);
    });
    return;
  }
  directory.setMixerShown(room, true, false);
  window.say("Mixer shown. Go back to the hangout to use it.", false);
}

}  // namespace talvoro::app
