// The hangout around the session: the Hangout menu, joining, leaving and
// ending with their questions, the tab label and status field, the mixer.
#include <wx/menu.h>
#include <wx/notebook.h>

#include <cmath>

#include "a11y/announcer.h"
#include "app/main_frame.h"
#include "app/window/menu_table.h"
#include "app/window/window_rules.h"
#include "hangout/hangout_session.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "ui/hangout_prefs.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::app {

namespace {

// Both ends are inclusive: 0.95 + 0.1 comes back as 1.0, 0.05 - 0.1 as 0.0. A NaN fails both
// comparisons and is returned as it came.
float clampUnit(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

// Takes a snapshot of the session for renderHangout(), so the tab label and the status text are
// built from the same values.
HangoutView viewOf(hangout::HangoutSession const& session) {
  HangoutView view;
  using State = hangout::HangoutSession::State;
  // There is no default case: a State added without a line here leaves view.phase at whatever
  // HangoutView starts with.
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
  view.onStage = session.onStage();
  view.micMuted = session.microphoneMuted();
  view.handRaised = session.handRaised();
  view.extrasOn = session.extrasSending();
  return view;
}

}  // namespace

// Joining and Reconnecting count as being in a hangout, not just Connected. The menu guards, the
// switch question and the enabling of menu items all rest on this reading.
bool MainFrame::inHangout() const { return ctx.hangout.state() != hangout::HangoutSession::State::Idle; }

void MainFrame::loadHangoutPreferences() {
  auto& session = ctx.hangout;
  // The saved values go into the session before the saving handlers below are connected, so
  // loading them doesn't run those handlers and write the same values straight back.
  session.setAudioSettings(ui::loadHangoutAudio());
  session.replaceVolumes(ui::loadPersonVolumes());
  session.replaceCentred(ui::loadCentredPeople());
  session.setMixer(ui::loadExtraInputs(), ui::loadMicGain());
  personVolumeConnection = session.volumeChanged.connect(
      [](std::string const& id, float volume) { ui::savePersonVolume(id, volume); });
  personCentredConnection = session.centredChanged.connect(
      [](std::string const& id, bool centred) { ui::savePersonCentred(id, centred); });
  // One signal covers both the extra inputs and the microphone gain, so both are written whichever
  // of them changed.
  mixerConnection = session.mixerChanged.connect([&session] {
    ui::saveExtraInputs(session.extraInputs());
    ui::saveMicGain(session.microphoneGain());
  });
  hangoutChangedConnection = session.changed.connect([this] { renderHangout(); });
  hangoutEndedConnection = session.ended.connect([this](std::string const&) { onHangoutEnded(); });
}

// Runs from the session's ended signal. The string the signal carries is dropped, so the tab is
// reset in the same way whatever it says.
void MainFrame::onHangoutEnded() { resetTab(Tab::Hangouts); }

void MainFrame::bindHangoutCommands() {
  auto on = [this](int id, std::function<void()> action) {
    Bind(wxEVT_MENU, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
  };
  // The handlers capture this reference, which stands for ctx.hangout itself and not for a local,
  // so they stay valid after this method returns as long as ctx.hangout lives.
  auto& session = ctx.hangout;
  // Wraps an action so the hangout test runs when the command is chosen, not when it is bound.
  // Commands bound without it either work outside a hangout, like the volume steps, or make their
  // own test, like startGame().
  auto inside = [this](std::function<void()> action) {
    return [this, action = std::move(action)] {
      if (!inHangout()) return announce("You're not in a hangout");
      action();
    };
  };
  on(command::mute, inside([&session] { session.setMicMuted(!session.microphoneMuted()); }));
  on(command::hand, inside([this, &session] {
       // A speaker has no hand to raise, so the command says why and leaves handRaised as it is.
       if (session.onStage()) return announce("You're on the stage");
       session.setHandRaised(!session.handRaised());
     }));
  on(command::whoIsSpeaking, inside([this, &session] { announce(session.whoIsSpeaking()); }));
  on(command::spatial, [this] { toggleSpatial(); });
  on(command::hangoutVolumeUp, [this] { stepHangoutVolume(0.1f); });
  on(command::hangoutVolumeDown, [this] { stepHangoutVolume(-0.1f); });
  on(command::newHangout, [this] { newHangout(); });
  on(command::extraSources, inside([&session] { session.setExtrasOn(!session.extrasSending()); }));
  // The check mark is read from the session on each update event, so it also follows changes that
  // didn't come from this menu.
  Bind(wxEVT_UPDATE_UI, [&session](wxUpdateUIEvent& event) { event.Check(session.extrasSending()); }, command::extraSources);
  on(command::mixer, inside([this] { toggleMixer(); }));
  on(command::startGame, [this] { this->startGame(); });
  on(command::gameTable, [this] { this->gameTable(); });
  Bind(
      wxEVT_UPDATE_UI,
      [this](wxUpdateUIEvent& event) {
        // Looked up afresh each time, since the room view comes and goes with the hangout. With no
        // room, or no mixerShown in the directory, the item is unchecked.
        kit::ViewPanel* room = roomView();
        event.Check(room != nullptr && views().mixerShown && views().mixerShown(room));
      },
      command::mixer);
  on(command::audioSettings, [this] { showSettings(3); });
  on(command::editHangout, inside([this] {
       if (!views().editHangout) return announce(kNotAvailable);
       views().editHangout(this, ctx);
     }));
  on(command::leaveHangout, [this] { this->leaveHangout(); });
  on(command::endHangout, inside([this] { this->endHangout(); }));
  Bind(wxEVT_UPDATE_UI, [&session](wxUpdateUIEvent& event) { event.Check(session.audioSettings().spatial); }, command::spatial);
  // Outside a hangout the hangout's own commands stay enabled, so choosing
  // one says why it does nothing; inside one, editing and ending are
  // offered only to those who may.
  Bind(
      wxEVT_UPDATE_UI, [this, &session](wxUpdateUIEvent& event) { event.Enable(!inHangout() || session.canEnd()); },
      command::endHangout);
  Bind(
      wxEVT_UPDATE_UI,
      [this, &session](wxUpdateUIEvent& event) { event.Enable(!inHangout() || session.isModerator()); },
      command::editHangout);
}

void MainFrame::toggleSpatial() {
  auto settings = ctx.hangout.audioSettings();
  settings.spatial = !settings.spatial;
  // The session gets the new settings first, because saveHangoutSettings() and the announcement
  // both read them back from it. Saving before this line would store the old value.
  ctx.hangout.setAudioSettings(settings);
  saveHangoutSettings();
  announce(ctx.hangout.audioSettings().spatial
               ? "Spatial audio on. Each speaker has their own place around you. Headphones recommended."
               : "Spatial audio off");
}

void MainFrame::stepHangoutVolume(float step) {
  auto settings = ctx.hangout.audioSettings();
  // At the limit the step still saves and speaks: volume up from 100% says 100% again, so the key
  // never seems dead.
  settings.volume = clampUnit(settings.volume + step);
  ctx.hangout.setAudioSettings(settings);
  saveHangoutSettings();
  // Rounded, not truncated: steps of 0.1 add up inexactly in floating point, and a sum just under
  // 0.7 should be heard as 70%, not 69%.
  announce("Hangout volume " + std::to_string(static_cast<long>(std::lround(settings.volume * 100.0f))) + "%");
}

void MainFrame::saveHangoutSettings() { ui::saveHangoutAudio(ctx.hangout.audioSettings()); }

void MainFrame::newHangout() {
  if (inHangout()) return announce("Leave this hangout first to start another");
  selectTab(Tab::Hangouts);
  if (!views().isHangoutList || !views().startHangout) return announce(kNotAvailable);
  kit::ViewPanel* current = page(Tab::Hangouts)->stack->current();
  // The start view is opened from the hangout list, so the list must be on top of the stack. With
  // another view on top, the command ends with the tab brought forward.
  if (viewIs(views().isHangoutList, current)) views().startHangout(current);
}

kit::ViewPanel* MainFrame::hangoutView() const {
  // Looks at the bottom of the stack, not the top, so the hangout is found even when other screens
  // cover it. Callers compare the result with current() to learn whether it is covered.
  auto* stack = page(Tab::Hangouts)->stack;
  auto const stacked = stack->views();
  if (stacked.empty() || !viewIs(views().isHangout, stacked.front())) return nullptr;
  return stacked.front();
}

// A non-null room implies a non-null hangoutView(); toggleMixer() relies on that when it fetches
// the hangout without testing it.
kit::ViewPanel* MainFrame::roomView() const {
  kit::ViewPanel* hangout = hangoutView();
  if (hangout == nullptr || !views().roomView) return nullptr;
  return views().roomView(hangout);
}

void MainFrame::startGame() {
  if (!inHangout()) return announce("You're not in a hangout");
  kit::ViewPanel* hangout = hangoutView();
  if (hangout == nullptr || !views().startGame) return;
  selectTab(Tab::Hangouts);
  views().startGame(hangout);
}

void MainFrame::gameTable() {
  if (!inHangout()) return announce("You're not in a hangout");
  kit::ViewPanel* hangout = hangoutView();
  auto& directory = views();
  // All three handlers are tested before anything moves, which lets the deferred call below use
  // showTable without testing it again.
  if (hangout == nullptr || !directory.showTable || !directory.showRoom || !directory.showingTable) return;
  if (page(Tab::Hangouts)->stack->current() == hangout) {
    // The command swaps back to the room only when the table is in front of the user. Chosen from
    // another tab with the table already showing, it brings the table forward instead of hiding
    // it.
    if (currentTab() == Tab::Hangouts && directory.showingTable(hangout)) {
      directory.showRoom(hangout);
      return;
    }
    selectTab(Tab::Hangouts);
    // The view may be destroyed before the deferred call runs. The weak reference then turns null,
    // the cast gives null and nothing happens; a plain pointer would dangle.
    wxWeakRef<wxWindow> held(hangout);
    CallAfter([held] {
      if (auto* view = dynamic_cast<kit::ViewPanel*>(held.get())) views().showTable(view);
    });
    return;
  }
  // Here another screen covers the hangout. The table is switched on underneath it, and the user
  // is told to go back, but only once holdsGameTable confirms there is a table.
  selectTab(Tab::Hangouts);
  directory.showTable(hangout);
  if (directory.holdsGameTable && directory.holdsGameTable(hangout)) {
    announce("Game table shown. Go back to the hangout to use it.", false);
  }
}

void MainFrame::joinHangout(std::string const& id, std::string const& title) {
  auto& session = ctx.hangout;
  if (inHangout()) {
    // Joining the hangout one is already in just shows it, with no question and no second join.
    if (session.id() == id) {
      selectTab(Tab::Hangouts);
      return;
    }
    kit::ConfirmOptions question{"Switch hangouts?",
                                 wxString::FromUTF8("You're in " + session.hangoutTitle() +
                                                    ". Joining this hangout will leave it."),
                                 "Switch", "Cancel", false};
    if (!options.confirm(question)) return;
  }
  session.join(id, title);
  // Still Idle after join() means no joining has begun, so the tabs are left as they were.
  if (!inHangout()) return;
  resetTab(Tab::Hangouts);
  selectTab(Tab::Hangouts);
}

void MainFrame::leaveHangout() {
  if (!inHangout()) return announce("You're not in a hangout", false);
  kit::ConfirmOptions question{wxString::FromUTF8("Leave " + ctx.hangout.hangoutTitle() + "?"),
                               "You can come back while it's live.", "Leave", "Cancel", false};
  if (options.confirm(question)) ctx.hangout.leave();
}

void MainFrame::endHangout() {
  // Tested again although the menu item is disabled for those who can't end the hangout:
  // permission is checked where the action happens, and a refusal here is silent.
  if (!inHangout() || !ctx.hangout.canEnd()) return;
  kit::ConfirmOptions question{"End Hangout",
                               "Are you sure you want to end the hangout for everyone? This action cannot be undone.",
                               "End Hangout", "Keep Hangout", true};
  if (options.confirm(question)) ctx.hangout.end();
}

// Runs on each change the session signals. The label also depends on liveHangouts, which isn't
// part of the session, so a change to that count needs its own call to refresh the label.
void MainFrame::renderHangout() {
  auto const view = viewOf(ctx.hangout);
  setPageText(Tab::Hangouts, wxString::FromUTF8(hangoutTabLabel(view, liveHangouts)));
  hangoutText = hangoutStatusText(view);
  renderStatus();
}

void MainFrame::toggleMixer() {
  kit::ViewPanel* room = roomView();
  auto& directory = views();
  if (room == nullptr || !directory.mixerShown || !directory.setMixerShown) return;
  // Hiding comes first and needs no tab change, so it works the same whether or not the hangout is
  // covered.
  if (directory.mixerShown(room)) {
    directory.setMixerShown(room, false, true);
    return;
  }
  kit::ViewPanel* hangout = hangoutView();
  if (page(Tab::Hangouts)->stack->current() == hangout) {
    selectTab(Tab::Hangouts);
    // The mixer belongs to the room, so a game table in front is swapped for the room before the
    // mixer is shown.
    if (directory.showingTable && directory.showingTable(hangout) && directory.showRoom) directory.showRoom(hangout);
    wxWeakRef<wxWindow> held(room);
    // Put off until after the tab switch has been handled, as in gameTable(), with the room held
    // weakly in case it is gone by then.
    CallAfter([held] {
      if (auto* view = dynamic_cast<kit::ViewPanel*>(held.get())) views().setMixerShown(view, true, true);
    });
    return;
  }
  directory.setMixerShown(room, true, false);
  announce("Mixer shown. Go back to the hangout to use it.", false);
}

}  // namespace talvoro::app
