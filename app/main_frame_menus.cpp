// The main window's menu bar and what each command does; the player's and
// the hangout's commands are their owners' own.
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <functional>

#include "a11y/announcer.h"
#include "app/main_frame.h"
#include "app/window/menu_labels.h"
#include "app/window/menu_table.h"
#include "kit/platform_helpers.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "ui/shell/preferences.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::app {

void MainFrame::buildMenus() {
  // The item under the keyboard is heard from the first F10 on.
  kit::reportMenuFocus();
  // The skip seconds are read once, as the bar is built; showSettings() refreshes those labels
  // later. The bar is set before the commands are bound.
  SetMenuBar(buildMenuBar(mainMenus(ui::loadSkipSeconds())));
  bindFileAndViewCommands();
  bindGoCommands();
  playerCommands.bindCommands();
  hangoutFlow.bindCommands();
  bindHelpCommands();
}

void MainFrame::bindFileAndViewCommands() {
  // Binds on the frame by command id, so a handler isn't tied to a particular menu item object.
  // The action is moved into the handler, which owns it from then on.
  auto on = [this](int id, std::function<void()> action) {
    Bind(wxEVT_MENU, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
  };
  on(command::newPondle, [this] { composeLauncher.open({}); });
  on(command::newConversation, [this] {
    // The tab comes forward even when no dialog can be opened, so the announcement is heard from
    // Messages.
    tabs.select(Tab::Messages);
    if (!views().newConversation) return announce(kNotAvailable);
    // A tab just brought forward takes the focus on the next turn of the
    // loop: the dialog opens after that, or the tab would take the focus
    // from it and the dialog would go unheard.
    CallAfter([this] { views().newConversation(this, ctx, conversations.token()); });
  });
  on(command::signIn, [this] { promptSignIn(); });
  on(command::signOut, [this] { ctx.auth.signOut(); });
  on(command::settings, [this] { showSettings(std::nullopt); });
  on(command::exit, [this] { quitFlow.exitFromMenu(); });
  on(command::hideWindow, [this] { hidingFlow.hide(false); });
  on(command::closeWindow, [this] {
    // Closes the top-level window that holds the active one, which may be a dialog or another
    // window. The main window is the fallback when nothing is active.
    wxWindow* target = this;
    if (wxWindow* activeWindow = wxGetActiveWindow()) {
      if (wxWindow* top = wxGetTopLevelParent(activeWindow)) target = top;
    }
    // Without force, the window's close handler may veto, so a window that wants to ask first or
    // stay open still can.
    target->Close(false);
  });
  // One handler serves the whole id range, so the ids from firstTab to lastTab must be contiguous
  // and in the order of Tab: firstTab + 2 selects the tab whose value is 2.
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { tabs.select(static_cast<Tab>(event.GetId() - command::firstTab)); }, command::firstTab,
       command::lastTab);
  on(command::refresh, [this] { tabs.reloadCurrent(); });
  on(command::reverseOrder, [this] {
    wxWindow* feed = tabs.currentFeed();
    if (feed == nullptr || !views().reverseFeed) return announce("No list of pondles here");
    views().reverseFeed(feed);
  });
  on(command::back, [this] {
    // pop() does the work and also reports whether there was a view to leave, so the bottom view
    // of a tab stays and the user hears why.
    if (!tabs.currentStack()->pop()) announce("Nothing to go back to");
  });
}

void MainFrame::bindGoCommands() {
  auto on = [this](int id, std::function<void()> action) {
    Bind(wxEVT_MENU, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
  };
  // The handlers keep this reference, so the directory must outlive them. Its entries are tested
  // when a command is chosen, not now, so one filled in after binding still works.
  auto& directory = views();
  // A screen over the current view, or the current one focused when it is that screen.
  auto openScreen = [this](std::function<bool(kit::ViewPanel*)> const& is,
                           std::function<kit::ViewPanel*(wxWindow*)> const& make) {
    // A factory below returns null when the directory has no such screen. openScreen() reporting
    // false is the one place where that becomes an announcement.
    if (!tabs.openScreen(is, make)) announce(kNotAvailable);
  };
  on(command::profile, [this, &directory, openScreen] {
    if (!signedIn()) return announce("Sign in to see your profile. Use File, Sign in.");
    // Copied by value into the factory, so the screen is made for the user who was signed in when
    // the command was chosen.
    std::string const id = ctx.auth.session().userId;
    // The empty test means no open view is recognised as this screen. Games, follow requests and
    // search pass a real test, so choosing them again focuses the one already there.
    openScreen({}, [this, &directory, id](wxWindow* parent) {
      return directory.profile ? directory.profile(parent, ctx, id) : nullptr;
    });
  });
  on(command::bookmarks, [this, &directory, openScreen] {
    if (!signedIn()) return announce("Sign in to see your bookmarks. Use File, Sign in.");
    openScreen({}, [this, &directory](wxWindow* parent) {
      return directory.bookmarks ? directory.bookmarks(parent, ctx) : nullptr;
    });
  });
  on(command::playlists, [this, &directory, openScreen] {
    if (!signedIn()) return announce("Sign in to see your playlists. Use File, Sign in.");
    std::string const id = ctx.auth.session().userId;
    openScreen({}, [this, &directory, id](wxWindow* parent) {
      return directory.playlists ? directory.playlists(parent, ctx, id) : nullptr;
    });
  });
  on(command::games, [this, &directory, openScreen] {
    if (!signedIn()) return announce("Sign in to play games. Use File, Sign in.");
    openScreen(directory.isGames,
               [this, &directory](wxWindow* parent) { return directory.games ? directory.games(parent, ctx) : nullptr; });
  });
  on(command::bubbles, [this, &directory, openScreen] {
    kit::ViewPanel* current = tabs.currentStack()->current();
    // Tested here because two different views can answer the command: the user's bubbles, or the
    // browse view for someone signed out. A signed-in user on the browse view still gets bubbles
    // opened.
    if (viewIs(directory.isBubbles, current) || (!signedIn() && viewIs(directory.isBubbleBrowse, current))) {
      if (wxWindow* focus = current->initialFocus()) focus->SetFocus();
      return;
    }
    openScreen({}, [this, &directory](wxWindow* parent) {
      return directory.bubbles ? directory.bubbles(parent, ctx) : nullptr;
    });
  });
  on(command::followRequests, [this, &directory, openScreen] {
    if (!signedIn()) return announce("Sign in to see your follow requests. Use File, Sign in.");
    openScreen(directory.isFollowRequests, [this, &directory](wxWindow* parent) {
      return directory.followRequests ? directory.followRequests(parent, ctx) : nullptr;
    });
  });
  // Open to everyone, so unlike its neighbours it has no sign-in test.
  on(command::search, [this, &directory, openScreen] {
    openScreen(directory.isSearch,
               [this, &directory](wxWindow* parent) { return directory.search ? directory.search(parent, ctx) : nullptr; });
  });
  on(command::nextRegion, [this] { focus.cycleRegion(true, playerBar); });
  on(command::previousRegion, [this] { focus.cycleRegion(false, playerBar); });
}

// ---- settings, Help, and the state of the sign-in items ----

void MainFrame::showSettings(std::optional<int> settingsPage) {
  if (!views().settings) return announce(kNotAvailable);
  views().settings(this, ctx, settingsPage);
  // The skip length may have been changed in settings, and the menu labels name it, so they are
  // refreshed once the settings call returns.
  playerCommands.updateSkipLabels();
}

void MainFrame::bindHelpCommands() {
  auto on = [this](int id, std::function<void()> action) {
    Bind(wxEVT_MENU, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
  };
  on(command::audioSettings, [this] { showSettings(3); });
  on(command::checkUpdates, [this] { updateFlow.check(true); });
  on(command::help, [this] {
    // Tested on each choice because calling an empty std::function throws; the user hears that it
    // isn't available instead.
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
  // Sign in and Sign out test opposite conditions, so exactly one is enabled. Both ask signedIn()
  // on each update event, and signing in or out needs no extra call to refresh them.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!signedIn()); }, command::signIn);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(signedIn()); }, command::signOut);
}

}  // namespace talvoro::app
