// The main window's menu bar and what each command does; the hangout's
// commands are the hangout controls' own.
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>

#include <cmath>

#include "a11y/announcer.h"
#include "app/main_frame.h"
#include "app/window/menu_labels.h"
#include "app/window/menu_table.h"
#include "audio/content_player.h"
#include "audio/playback_controller.h"
#include "format/links.h"
#include "format/time.h"
#include "hangout/hangout_session.h"
#include "kit/platform_helpers.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "ui/hangouts/hangout_prefs.h"
#include "ui/shell/preferences.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::app {

namespace {

// Volume steps act in whole percent: 0.95 + 0.1 is 100 %, not 105.
float clampVolume(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

std::string percent(float volume) { return std::to_string(static_cast<long>(std::lround(volume * 100.0f))) + "%"; }

}  // namespace

void MainFrame::buildMenus() {
  // The item under the keyboard is heard from the first F10 on.
  kit::reportMenuFocus();
  SetMenuBar(buildMenuBar(mainMenus(ui::loadSkipSeconds())));
  bindFileAndViewCommands();
  bindGoCommands();
  bindPlayerCommands();
  setSpeed(ui::loadPlaybackSpeed(), false);
  hangoutFlow.bindCommands();
  bindHelpCommands();
}

void MainFrame::setSpeed(float speed, bool announceIt) {
  float const snapped = format::nearestSpeed(speed);
  ctx.playback.setSpeed(snapped);
  ui::savePlaybackSpeed(snapped);
  for (std::size_t i = 0; i < format::kPlaybackSpeeds.size(); ++i) {
    if (format::kPlaybackSpeeds[i] == snapped) GetMenuBar()->Check(command::firstSpeed + static_cast<int>(i), true);
  }
  if (announceIt) announce("Playback speed " + format::speedLabel(snapped));
}

void MainFrame::bindFileAndViewCommands() {
  auto on = [this](int id, std::function<void()> action) {
    Bind(wxEVT_MENU, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
  };
  on(command::newPondle, [this] { openCompose({}); });
  on(command::newConversation, [this] {
    selectTab(Tab::Messages);
    if (!views().newConversation) return announce(kNotAvailable);
    // A tab just brought forward takes the focus on the next turn of the
    // loop: the dialog opens after that, or the tab would take the focus
    // from it and the dialog would go unheard.
    CallAfter([this] { views().newConversation(this, ctx, conversations.token()); });
  });
  on(command::signIn, [this] { promptSignIn(); });
  on(command::signOut, [this] { ctx.auth.signOut(); });
  on(command::settings, [this] { showSettings(std::nullopt); });
  on(command::exit, [this] { exitFromMenu(); });
  on(command::hideWindow, [this] { hidingFlow.hide(false); });
  on(command::closeWindow, [this] {
    wxWindow* target = this;
    if (wxWindow* activeWindow = wxGetActiveWindow()) {
      if (wxWindow* top = wxGetTopLevelParent(activeWindow)) target = top;
    }
    target->Close(false);
  });
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { selectTab(static_cast<Tab>(event.GetId() - command::firstTab)); }, command::firstTab,
       command::lastTab);
  on(command::refresh, [this] { reloadCurrent(); });
  on(command::reverseOrder, [this] {
    wxWindow* feed = currentFeed();
    if (feed == nullptr || !views().reverseFeed) return announce("No list of pondles here");
    views().reverseFeed(feed);
  });
  on(command::back, [this] {
    if (!currentStack()->pop()) announce("Nothing to go back to");
  });
}

void MainFrame::openScreen(std::function<bool(kit::ViewPanel*)> const& is,
                           std::function<kit::ViewPanel*(wxWindow*)> const& make) {
  kit::ViewPanel* current = currentStack()->current();
  if (is && current != nullptr && is(current)) {
    if (wxWindow* focus = current->initialFocus()) focus->SetFocus();
    return;
  }
  kit::ViewPanel* view = make ? make(currentStack()) : nullptr;
  if (view == nullptr) return announce(kNotAvailable);
  open(view);
}

void MainFrame::bindGoCommands() {
  auto on = [this](int id, std::function<void()> action) {
    Bind(wxEVT_MENU, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
  };
  auto& directory = views();
  on(command::profile, [this, &directory] {
    if (!signedIn()) return announce("Sign in to see your profile. Use File, Sign in.");
    std::string const id = ctx.auth.session().userId;
    openScreen({}, [this, &directory, id](wxWindow* parent) {
      return directory.profile ? directory.profile(parent, ctx, id) : nullptr;
    });
  });
  on(command::bookmarks, [this, &directory] {
    if (!signedIn()) return announce("Sign in to see your bookmarks. Use File, Sign in.");
    openScreen({}, [this, &directory](wxWindow* parent) {
      return directory.bookmarks ? directory.bookmarks(parent, ctx) : nullptr;
    });
  });
  on(command::playlists, [this, &directory] {
    if (!signedIn()) return announce("Sign in to see your playlists. Use File, Sign in.");
    std::string const id = ctx.auth.session().userId;
    openScreen({}, [this, &directory, id](wxWindow* parent) {
      return directory.playlists ? directory.playlists(parent, ctx, id) : nullptr;
    });
  });
  on(command::games, [this, &directory] {
    if (!signedIn()) return announce("Sign in to play games. Use File, Sign in.");
    openScreen(directory.isGames,
               [this, &directory](wxWindow* parent) { return directory.games ? directory.games(parent, ctx) : nullptr; });
  });
  on(command::bubbles, [this, &directory] {
    kit::ViewPanel* current = currentStack()->current();
    if (viewIs(directory.isBubbles, current) || (!signedIn() && viewIs(directory.isBubbleBrowse, current))) {
      if (wxWindow* focus = current->initialFocus()) focus->SetFocus();
      return;
    }
    openScreen({}, [this, &directory](wxWindow* parent) {
      return directory.bubbles ? directory.bubbles(parent, ctx) : nullptr;
    });
  });
  on(command::followRequests, [this, &directory] {
    if (!signedIn()) return announce("Sign in to see your follow requests. Use File, Sign in.");
    openScreen(directory.isFollowRequests, [this, &directory](wxWindow* parent) {
      return directory.followRequests ? directory.followRequests(parent, ctx) : nullptr;
    });
  });
  on(command::search, [this, &directory] {
    openScreen(directory.isSearch,
               [this, &directory](wxWindow* parent) { return directory.search ? directory.search(parent, ctx) : nullptr; });
  });
  on(command::nextRegion, [this] { cycleRegion(true); });
  on(command::previousRegion, [this] { cycleRegion(false); });
}

void MainFrame::bindPlayerCommands() {
  auto on = [this](int id, std::function<void()> action) {
    Bind(wxEVT_MENU, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
  };
  auto& playback = ctx.playback;
  on(command::playPause, [this] { playPause(); });
  on(command::stop, [this, &playback] { announce(playback.stopAll() ? "Stopped" : "Nothing playing"); });
  on(command::skipBack, [this] { skip(false); });
  on(command::skipForward, [this] { skip(true); });
  on(command::nextInQueue, [this, &playback] {
    if (!playback.next()) announce("End of the queue");
  });
  on(command::previousInQueue, [this, &playback] {
    if (!playback.previous()) announce("Start of the queue");
  });
  on(command::volumeUp, [this] { stepVolume(0.1f); });
  on(command::volumeDown, [this] { stepVolume(-0.1f); });
  on(command::whatsPlaying, [this, &playback] { announce(playback.describe()); });
  on(command::faster, [this, &playback] { setSpeed(format::stepSpeed(playback.player().speed(), true), true); });
  on(command::slower, [this, &playback] { setSpeed(format::stepSpeed(playback.player().speed(), false), true); });
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent& event) {
        setSpeed(format::kPlaybackSpeeds[static_cast<std::size_t>(event.GetId() - command::firstSpeed)], true);
      },
      command::firstSpeed, command::lastSpeed);
}

void MainFrame::playPause() {
  auto& playback = ctx.playback;
  if (auto* clip = playback.activeClip()) {
    auto const state = clip->snapshot().state;
    if (state == audio::ContentPlayer::State::Loading || state == audio::ContentPlayer::State::Playing) {
      clip->pause();
      announce("Paused");
    } else {
      clip->resume();
    }
    return;
  }
  if (playback.current()) {
    playback.togglePause();
    return;
  }
  announce("Nothing playing. Press Space on a pondle to play it.");
}

void MainFrame::skip(bool forward) {
  auto& playback = ctx.playback;
  double const offset = (forward ? 1.0 : -1.0) * ui::loadSkipSeconds();
  if (auto* clip = playback.activeClip()) {
    clip->seek(std::max(0.0, clip->snapshot().position + offset));
    announce(format::playbackTime(clip->snapshot().position));
    return;
  }
  // A pondle that could not be played has no position to move.
  if (playback.current() && playback.player().snapshot().state != audio::ContentPlayer::State::Failed) {
    playback.seekBy(offset);
    announce(format::playbackTime(playback.player().snapshot().position));
    return;
  }
  announce("Nothing playing. Press Space on a pondle to play it.");
}

void MainFrame::stepVolume(float step) {
  auto& playback = ctx.playback;
  playback.setVolume(clampVolume(playback.player().volume() + step));
  announce("Volume " + percent(playback.player().volume()));
}

// ---- settings, Help, and the state of the sign-in items ----

void MainFrame::showSettings(std::optional<int> settingsPage) {
  if (!views().settings) return announce(kNotAvailable);
  views().settings(this, ctx, settingsPage);
  auto* bar = GetMenuBar();
  int const seconds = ui::loadSkipSeconds();
  bar->SetLabel(command::skipBack, skipBackLabel(seconds));
  bar->SetLabel(command::skipForward, skipForwardLabel(seconds));
}

void MainFrame::reloadCurrent() {
  if (auto* view = currentStack()->current()) view->reload();
}

wxWindow* MainFrame::currentFeed() const {
  std::function<wxWindow*(wxWindow*)> feedIn = [&feedIn](wxWindow* window) -> wxWindow* {
    if (window == nullptr || !views().isFeed) return nullptr;
    if (views().isFeed(window)) return window;
    for (wxWindow* child : window->GetChildren()) {
      if (wxWindow* found = feedIn(child)) return found;
    }
    return nullptr;
  };
  return feedIn(currentStack()->current());
}

void MainFrame::bindHelpCommands() {
  auto on = [this](int id, std::function<void()> action) {
    Bind(wxEVT_MENU, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
  };
  on(command::audioSettings, [this] { showSettings(3); });
  on(command::checkUpdates, [this] { updateFlow.check(true); });
  on(command::help, [this] {
    if (!views().help) return announce(kNotAvailable);
    views().help(this, ctx);
  });
  on(command::report, [this] {
    if (!views().report) return announce(kNotAvailable);
    views().report(this, ctx);
  });
  on(command::licences, [this] {
    if (!views().licences) return announce(kNotAvailable);
    views().licences(this, ctx);
  });
  on(command::about, [this] {
    wxMessageBox("Talvoro for desktop 0.4.10, early preview.", "About Talvoro", wxOK | wxICON_INFORMATION, this);
  });
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!signedIn()); }, command::signIn);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(signedIn()); }, command::signOut);
}

}  // namespace talvoro::app
