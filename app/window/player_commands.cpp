/*
 * Ties the Player menu's command ids to handlers that act on the playback controller and speak
 * through the window host. Play, pause and skip look for an active clip first and turn to the
 * current pondle only when there is none. The speed commands and the stored speed at start go
 * through setSpeed(), which keeps player, preference and menu in step. The menu bar must be on the
 * frame before any of this touches its items.
 */
#include "app/window/player_commands.h"

#include <wx/frame.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "app/window/menu_labels.h"
#include "app/window/menu_table.h"
#include "app/window/window_host.h"
#include "audio/content_player.h"
#include "audio/playback_controller.h"
#include "format/links.h"
#include "format/time.h"
#include "ui/shell/app_context.h"
#include "ui/shell/preferences.h"

namespace talvoro::app {

namespace {

// Volume steps act in whole percent: 0.95 + 0.1 is 100 %, not 105.
float clampVolume(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

// Rounds, since a float product can fall just under the whole number and a bare cast would then
// speak one percent less.
std::string percent(float volume) { return std::to_string(static_cast<long>(std::lround(volume * 100.0f))) + "%"; }

}  // namespace

PlayerCommands::PlayerCommands(AppContext& context, WindowHost& host, wxFrame& menuFrame)
    : ctx(context), window(host), frame(menuFrame) {}

// The handlers keep `this`, so this object must live as long as the frame can send menu events.
// `playback` is captured by reference but names the context's object, so it stays valid after this
// call returns.
void PlayerCommands::bindCommands() {
  auto on = [this](int id, std::function<void()> action) {
    frame.Bind(wxEVT_MENU, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
  };
  auto say = [this](std::string const& text) { window.say(text, true); };
  auto& playback = ctx.playback;
  on(command::playPause, [this] { playPause(); });
  on(command::stop, [say, &playback] { say(playback.stopAll() ? "Stopped" : "Nothing playing"); });
  on(command::skipBack, [this] { skip(false); });
  on(command::skipForward, [this] { skip(true); });
  on(command::nextInQueue, [say, &playback] {
    if (!playback.next()) say("End of the queue");
  });
  on(command::previousInQueue, [say, &playback] {
    if (!playback.previous()) say("Start of the queue");
  });
  on(command::volumeUp, [this] { stepVolume(0.1f); });
  on(command::volumeDown, [this] { stepVolume(-0.1f); });
  on(command::whatsPlaying, [say, &playback] { say(playback.describe()); });
  on(command::faster, [this, &playback] { setSpeed(format::stepSpeed(playback.player().speed(), true), true); });
  on(command::slower, [this, &playback] { setSpeed(format::stepSpeed(playback.player().speed(), false), true); });
  frame.Bind(
      wxEVT_MENU,
      [this](wxCommandEvent& event) {
        // The ids from firstSpeed on follow the order of kPlaybackSpeeds: firstSpeed + 2 picks
        // entry 2. setSpeed() finds the item to check by the same rule.
        setSpeed(format::kPlaybackSpeeds[static_cast<std::size_t>(event.GetId() - command::firstSpeed)], true);
      },
      command::firstSpeed, command::lastSpeed);
  setSpeed(ui::loadPlaybackSpeed(), false);
}

void PlayerCommands::setSpeed(float speed, bool announce) {
  float const snapped = format::nearestSpeed(speed);
  ctx.playback.setSpeed(snapped);
  ui::savePlaybackSpeed(snapped);
  for (std::size_t i = 0; i < format::kPlaybackSpeeds.size(); ++i) {
    // The exact float comparison needs nearestSpeed() to return a table entry unaltered; a value
    // off by a rounding error would check no item.
    if (format::kPlaybackSpeeds[i] == snapped) frame.GetMenuBar()->Check(command::firstSpeed + static_cast<int>(i), true);
  }
  if (announce) window.say("Playback speed " + format::speedLabel(snapped), true);
}

void PlayerCommands::updateSkipLabels() {
  auto* bar = frame.GetMenuBar();
  // Read from the preferences, so a new step has to be stored before this call.
  int const seconds = ui::loadSkipSeconds();
  bar->SetLabel(command::skipBack, skipBackLabel(seconds));
  bar->SetLabel(command::skipForward, skipForwardLabel(seconds));
}

void PlayerCommands::playPause() {
  auto& playback = ctx.playback;
  if (auto* clip = playback.activeClip()) {
    auto const state = clip->snapshot().state;
    // A clip that is still loading counts as playing and is paused; in any other state it is
    // resumed.
    if (state == audio::ContentPlayer::State::Loading || state == audio::ContentPlayer::State::Playing) {
      clip->pause();
      window.say("Paused", true);
    } else {
      clip->resume();
    }
    return;
  }
  if (playback.current()) {
    playback.togglePause();
    return;
  }
  window.say("Nothing playing. Press Space on a pondle to play it.", true);
}

void PlayerCommands::skip(bool forward) {
  auto& playback = ctx.playback;
  double const offset = (forward ? 1.0 : -1.0) * ui::loadSkipSeconds();
  if (auto* clip = playback.activeClip()) {
    // Going back 10 s from 4 s gives -6, which is held at 0. No upper end is applied here.
    clip->seek(std::max(0.0, clip->snapshot().position + offset));
    window.say(format::playbackTime(clip->snapshot().position), true);
    return;
  }
  // A pondle that could not be played has no position to move.
  if (playback.current() && playback.player().snapshot().state != audio::ContentPlayer::State::Failed) {
    playback.seekBy(offset);
    window.say(format::playbackTime(playback.player().snapshot().position), true);
    return;
  }
  window.say("Nothing playing. Press Space on a pondle to play it.", true);
}

void PlayerCommands::stepVolume(float step) {
  auto& playback = ctx.playback;
  playback.setVolume(clampVolume(playback.player().volume() + step));
  // Speaks the volume the player reports after the change, not the one asked for.
  window.say("Volume " + percent(playback.player().volume()), true);
}

}  // namespace talvoro::app
