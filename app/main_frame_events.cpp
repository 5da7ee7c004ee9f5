// Unread counts, realtime reactions, hiding and the update flow of the main
// window.
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>

#include <algorithm>
#include <chrono>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "app/app_sounds.h"
#include "app/main_frame.h"
#include "app/window/menu_labels.h"
#include "app/window/menu_table.h"
#include "app/window/realtime_reactions.h"
#include "app/window/window_rules.h"
#include "hangout/hangout_session.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "sdk/endpoints.h"
#include "sdk/models/SummaryResponse.h"
#include "ui/player_bar.h"
#include "ui/preferences.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"
#include "ui/update_rules.h"
#include "update/messages.h"
#include "update/update_service.h"

namespace talvoro::app {

// ---- unread counts ----

void MainFrame::refreshCounts() {
  // Taken before the request goes out, so the answer can be judged by the sign-in state at both
  // ends.
  bool const wasSignedIn = signedIn();
  // Signed out, the personal counts drop to zero at once. The request is still sent, because the
  // number of live hangouts is shown to people who aren't signed in as well.
  if (!wasSignedIn) {
    setUnread(0);
    setUnreadMessages(0);
    setFollowRequests(0);
  }
  sdk::Request request;
  request.method = "GET";
  request.path = "/summary";
  // Every summary request carries the same token: a newer one never drops an
  // older answer, and none arrives once the window is going.
  ctx.api.call<sdk::models::SummaryResponse>(
      std::move(request), alive.token(), [this, wasSignedIn](Result<sdk::models::SummaryResponse> answer) {
        // A failed request leaves the last known counts standing.
        if (!answer.ok()) return;
        auto const& data = answer.value().data;
        auto const counts = countsOf(data.active_hangouts, data.unread_notifications, data.unread_messages,
                                     data.pending_group_invitations, data.pending_follow_requests);
        setLiveHangouts(counts.liveHangouts);
        // The user may have signed in or out while the request was on its way. When the two states
        // don't allow it, the live hangouts set above are the one part of the answer that is used.
        if (!appliesPersonalCounts(wasSignedIn, signedIn())) return;
        setUnread(counts.notifications);
        setUnreadMessages(counts.messages);
        setFollowRequests(counts.followRequests);
      });
}

void MainFrame::setUnread(long long count) {
  unreadNotifications = clampCount(count);
  setPageText(Tab::Notifications, wxString::FromUTF8(countLabel("Notifications", unreadNotifications)));
  updateTray();
}

void MainFrame::setUnreadMessages(long long count) {
  unreadMessages = clampCount(count);
  setPageText(Tab::Messages, wxString::FromUTF8(countLabel("Messages", unreadMessages)));
  updateTray();
}

// This count isn't kept in a field: it lives in the menu label alone, and is dropped when there is
// no menu bar yet.
void MainFrame::setFollowRequests(long long count) {
  wxString const label = wxString::FromUTF8(countLabel("&Follow requests", count));
  auto* bar = GetMenuBar();
  if (bar != nullptr && bar->GetLabel(command::followRequests) != label) bar->SetLabel(command::followRequests, label);
}

void MainFrame::setLiveHangouts(long long count) {
  liveHangouts = clampCount(count);
  renderHangout();
}

// ---- realtime reactions ----

void MainFrame::onRealtime(realtime::Event const& event) {
  // reactTo() decides and the rest carries out its plan. The parts are independent, so one event
  // can play a sound, move the count and give a notice.
  auto const reaction = reactTo(event.type, event.data);
  switch (reaction.sound) {
    case SoundCue::newMessage:
      ctx.sounds.play(AppSound::NewMessage);
      break;
    case SoundCue::newNotification:
      ctx.sounds.play(AppSound::NewNotification);
      break;
    case SoundCue::newPondle:
      ctx.sounds.play(AppSound::NewPondle);
      break;
    case SoundCue::none:
      break;
  }
  if (reaction.notificationDelta) {
    std::int64_t sum = 0;
    // The event's change is added to the last known count, so 3 unread and a change of 1 show 4
    // without waiting for the server. A sum that overflows becomes INT64_MAX instead of wrapping;
    // a later summary answer replaces the estimate.
    if (__builtin_add_overflow(unreadNotifications, *reaction.notificationDelta, &sum)) sum = INT64_MAX;
    setUnread(sum);
  }
  if (reaction.scheduleCounts) scheduleCounts();
  if (reaction.announceNewNotification) tellMerged(NoticeKind::notification, "New notification");
  if (reaction.noticeMessage) noticeMessage(event);
  if (reaction.noticeTurn) noticeTurn(event);
  // Starting a timer that is already running begins its wait anew, so a run of such events leads
  // to one refresh after the last of them.
  if (reaction.restartHangoutCounts) hangoutCountsTimer.StartOnce(static_cast<int>(options.hangoutCounts.count()));
}

void MainFrame::notice(std::string const& text) {
  switch (routeNotice(active(), ui::loadDesktopNotifications())) {
    case NoticeRoute::speak:
      announce(text, false);
      break;
    case NoticeRoute::desktop:
      options.notify(text);
      break;
    case NoticeRoute::drop:
      break;
  }
}

void MainFrame::noticeMessage(realtime::Event const& event) {
  auto const conversation = intMember(event.data, "conversation_id", 0);
  auto& directory = views();
  kit::ViewPanel* top = currentStack()->current();
  // The view on top already follows this conversation, so a notice would repeat it; this holds
  // even while the window is inactive. Directory hooks may be unset, and calling an empty
  // std::function throws, hence the test before each call.
  if (top != nullptr && directory.watchesConversation && directory.watchesConversation(top, conversation)) return;
  std::optional<std::string> text;
  if (directory.messageArrival) text = directory.messageArrival(event.data);
  // Without the hook, or when it returns no text, the plain "New message" is told.
  tellMerged(NoticeKind::message, text.value_or("New message"));
}

void MainFrame::noticeTurn(realtime::Event const& event) {
  std::string const table = stringMember(event.data, "table_id");
  std::string const key = stringMember(event.data, "game_key");
  kit::ViewPanel* top = currentStack()->current();
  // Unlike a message, a turn at the table on show is still told while the window is inactive.
  if (top != nullptr && views().showsGameTable && views().showsGameTable(top, table) && active()) return;
  if (gameNames.count(key) != 0) return tellTurn(key);
  // One game-list request at a time: turns that come while it is on its way
  // wait for its answer.
  turnsAwaitingNames.push_back(key);
  // The first key makes the size 1 and sends the request; a second makes it 2 and returns here.
  // The one answer then tells both turns.
  if (turnsAwaitingNames.size() > 1) return;
  sdk::Request request;
  request.method = "GET";
  request.path = "/games";
  request.query = {{"renderer", "1"}};
  ctx.api.call<nlohmann::json>(std::move(request), alive.token(), [this](Result<nlohmann::json> answer) {
    // After a failure the turns are still told, with an empty name passed to turnText(). The names
    // stay unknown, so the next such turn asks again.
    if (answer.ok()) mergeGameNames(gameNames, answer.value());
    auto const waiting = std::move(turnsAwaitingNames);
    // The list must be empty again: a key left in it would make the next size at least 2, and no
    // further request would be sent.
    turnsAwaitingNames.clear();
    for (auto const& gameKey : waiting) tellTurn(gameKey);
  });
}

void MainFrame::tellTurn(std::string const& gameKey) {
  // Uses find() because operator[] would insert an empty name, and noticeTurn() would then take
  // the key as known and stop asking for it.
  auto const found = gameNames.find(gameKey);
  tellMerged(NoticeKind::turn, turnText(found != gameNames.end() ? found->second : std::string()));
}

// A burst of one kind is told at once and then once a window, merged.
void MainFrame::tellMerged(NoticeKind kind, std::string text) {
  if (auto const now = notices.add(kind, std::move(text), std::chrono::steady_clock::now())) tellNow(kind, *now);
  scheduleNotices();
}

void MainFrame::tellDueNotices() {
  for (auto const& told : notices.due(std::chrono::steady_clock::now())) tellNow(told.kind, told.text);
  // More notices may be held for a later time, so the timer is set again for the next of them.
  scheduleNotices();
}

void MainFrame::scheduleNotices() {
  auto const next = notices.nextDue();
  // A timer already running is left alone; tellDueNotices() comes back here after its round and
  // picks up what remains.
  if (!next || noticeTimer.IsRunning()) return;
  // Rounded up, so the timer doesn't fire just before the notice is due: 0.4 ms becomes 1 ms, not
  // 0. A notice already overdue gives zero or less, which the next line raises to 1.
  auto const wait = std::chrono::ceil<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now());
  noticeTimer.StartOnce(static_cast<int>(std::max<std::int64_t>(1, wait.count())));
}

void MainFrame::tellNow(NoticeKind kind, std::string const& text) {
  if (kind != NoticeKind::notification) return notice(text);
  // Announced whether or not the window is active; the shown list follows.
  announce(text, false);
  kit::ViewPanel* top = page(Tab::Notifications)->stack->current();
  // Reloads only when the list itself is on top of its tab; a view opened over it is left as it
  // is.
  if (viewIs(views().isNotifications, top)) top->reload();
}

// ---- hiding, quitting, settings ----

void MainFrame::hideToTray(bool explain) {
  // `explain` chooses the longer sentence, which tells how to get the window back. A window
  // already hidden or iconized is left alone, so the focus remembered from the first time isn't
  // overwritten.
  if (!IsShown() || IsIconized()) return;
  if (holdForDialog()) return;
  // Must be read before the windows are hidden, as the focus moves away with them.
  focusBeforeHide = wxWindow::FindFocus();
  // Cleared first, so a compose window shown at an earlier hiding isn't brought back by this one.
  composeWasShown = false;
  if (composerWindow && composer != nullptr) {
    composeWasShown = composerWindow->IsShown();
    if (composeWasShown) composerWindow->Hide();
  }
  // Nothing would bring a hidden window back here: iconize instead, so the
  // task bar and Alt+Tab still reach it.
  Iconize(true);
  announce(explain ? "Talvoro is still running. Alt+Tab brings it back." : "Talvoro hidden", false);
}

void MainFrame::showFromTray() {
  // Has to be read before the calls below, which make the window visible; afterwards it would be
  // false each time.
  bool const restoreFocus = !IsShown() || IsIconized();
  if (IsIconized()) Iconize(false);
  Show();
  if (composeWasShown && composerWindow) composerWindow->Show();
  composeWasShown = false;
  Raise();
  // A window that was visible keeps its focus. A disabled one has a dialog over it, as when
  // holdForDialog() calls, and taking the focus would pull it out of that dialog.
  if (!restoreFocus || !IsEnabled()) return;
  wxWindow* before = focusBeforeHide.get();
  // The remembered control may have been destroyed, or sit on a page that isn't shown now; the
  // current view takes the focus instead.
  if (before != nullptr && before->IsShownOnScreen()) {
    before->SetFocus();
  } else if (auto* stack = currentStack()) {
    stack->focusCurrent();
  }
  focusBeforeHide = nullptr;
}

// A modal dialog disables this window, and that is the test. True means the caller must give up
// what it was doing: the window has been brought forward and the user told why. hideToTray() and
// quit() both ask here first.
bool MainFrame::holdForDialog() {
  if (IsEnabled()) return false;
  showFromTray();
  announce("Close the dialog first", false);
  return true;
}

bool MainFrame::underDialog() const { return !IsEnabled(); }

void MainFrame::quit() {
  if (holdForDialog()) return;
  quitting = true;
  // Not forced, so the close handler may still refuse; restartForUpdate() forces its close.
  Close(false);
}

void MainFrame::showSettings(std::optional<int> settingsPage) {
  if (!views().settings) return announce(kNotAvailable);
  views().settings(this, ctx, settingsPage);
  auto* bar = GetMenuBar();
  // Read once the settings hook has returned, so a skip length changed there reaches the two menu
  // labels.
  int const seconds = ui::loadSkipSeconds();
  bar->SetLabel(command::skipBack, skipBackLabel(seconds));
  bar->SetLabel(command::skipForward, skipForwardLabel(seconds));
}

void MainFrame::reloadCurrent() {
  if (auto* view = currentStack()->current()) view->reload();
}

wxWindow* MainFrame::currentFeed() const {
  // Searches depth first and tests a window before its children, so the outermost feed wins. The
  // std::function captures itself by reference in order to recurse, which is fine while it is
  // called only inside this method. Null comes back when the tab has no view or no feed is found.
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

// No tray icon, global hotkeys or close question on this system: these keep
// the shared flow complete and do nothing here.
void MainFrame::updateHideItem() {
  auto* bar = GetMenuBar();
  // Can run before the menus are built, and wxWidgets expects SetLabel() to get the id of an
  // existing item.
  if (bar == nullptr || bar->FindItem(command::hideWindow) == nullptr) return;
  bar->SetLabel(command::hideWindow, "&Hide window");
}

void MainFrame::updateTray() {}

void MainFrame::runGlobal(GlobalAction action) {
  // Sends the same event as the menu item, so a global key and its menu command share one handler.
  // It is handled before run() returns.
  auto run = [this](int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(this);
    ProcessWindowEvent(event);
  };
  // The numbers are the values of GlobalAction, and 7 (ReadLast) falls to the default. A new
  // enumerator would also read out the last announcement until it gets a case of its own.
  switch (static_cast<int>(action)) {
    case 0:
      toggleShown();
      break;
    case 1:
      run(command::playPause);
      break;
    case 2:
      run(command::nextInQueue);
      break;
    case 3:
      run(command::previousInQueue);
      break;
    case 4:
      run(command::mute);
      break;
    case 5:
      run(command::hangoutVolumeUp);
      break;
    case 6:
      run(command::hangoutVolumeDown);
      break;
    default: {
      std::string const last = ctx.announcer.lastAnnouncement();
      reply(last.empty() ? "Nothing has been announced yet" : last);
    }
  }
}

void MainFrame::toggleShown() {
  // A window that is visible but behind another program is brought forward; it takes a second
  // press, with the window active, to hide it.
  if (!IsShown() || IsIconized() || !active()) {
    showFromTray();
  } else {
    hideToTray(false);
  }
}

// Leaves `interrupt` at its default of true, so the answer to a key press cuts into speech in
// progress.
void MainFrame::reply(std::string const& text) { announce(text); }

bool MainFrame::keepInTray() { return true; }

// ---- the update flow ----

void MainFrame::setUpdateStatus(wxString const& text) {
  // Kept as UTF-8 because checkForUpdates() also speaks it when a check or download is under way.
  updateText = text.utf8_string();
  renderStatus();
}

void MainFrame::reportUpdateStart(brixupdate::StartupReport const& report) {
  if (report.pending) {
    // From here on `prepared` stops the timed checks, and a manual check goes to
    // restartForUpdate() instead.
    prepared = report.pending;
    setUpdateStatus(wxString::FromUTF8(readyWaitingText(report.pending->to)));
  }
  if (report.outcome) {
    startupNotice = update::outcomeText(*report.outcome);
    // A waiting update keeps the status line; the outcome of the last one is then left to the
    // delayed announcement.
    if (!report.pending) setUpdateStatus(wxString::FromUTF8(startupNotice));
    announceTimer.StartOnce(static_cast<int>(options.startupNotice.count()));
  }
}

void MainFrame::onUpdateTimer() {
  if (ctx.updates != nullptr && !prepared && !ctx.updates->isBusy()) checkForUpdates(false);
  // After a single-shot first run the timer is no longer running, so the repeating period starts
  // here: 21600000 ms by default, or six hours.
  if (!updateTimer.IsRunning()) updateTimer.Start(static_cast<int>(options.updateChecks.count()), wxTIMER_CONTINUOUS);
}

// `manual` marks a check the user asked for. Those get a spoken answer on each path, while a timed
// check ends silently unless it leads to an offer.
void MainFrame::checkForUpdates(bool manual) {
  auto* service = ctx.updates;
  if (service == nullptr) {
    if (manual) announce("This copy of Talvoro doesn't update itself. Copies installed from a release do.");
    return;
  }
  if (prepared) {
    if (manual) restartForUpdate();
    return;
  }
  if (service->isBusy()) {
    if (manual) announce(updateText.empty() ? "Already checking for updates" : updateText);
    return;
  }
  if (manual) {
    setUpdateStatus(wxString::FromUTF8("Checking for updates\u2026"));
    announce("Checking for updates");
  }
  // The answer can come after the window is destroyed; the weak reference is then null and the
  // result is dropped.
  wxWeakRef<MainFrame> self(this);
  service->check([self, manual](brixupdate::Result<brixupdate::CheckResult> result) {
    if (MainFrame* frame = self.get()) frame->onCheckDone(manual, std::move(result));
  });
}

void MainFrame::onCheckDone(bool manual, brixupdate::Result<brixupdate::CheckResult> result) {
  // Only a manual check wrote "Checking for updates"; clearing after a timed one would wipe a
  // status set by something else.
  if (manual) setUpdateStatus({});
  if (!result.ok()) {
    if (manual) announce(update::problemText(result.error()));
    return;
  }
  auto const& found = result.value().update;
  if (!found) {
    if (manual) announce(latestVersionText(ctx.updates->appVersion()));
    return;
  }
  if (!offersFoundUpdate(manual, found->version, declinedVersion, found->failedReason)) return;
  available = found;
  offerUpdate();
}

void MainFrame::offerUpdate() {
  if (!available) return;
  std::string const version = available->version;
  // The question opens only over an active window, so it doesn't take the focus from another
  // program. Otherwise `offerWaiting` marks it as postponed, and a repeated call meanwhile sends
  // no second desktop notice.
  if (active()) {
    offerWaiting = false;
    std::string const running = ctx.updates != nullptr ? ctx.updates->appVersion() : std::string();
    if (options.askToUpdate(*available, running)) {
      fetchUpdate();
    } else {
      // Handed to offersFoundUpdate() at later checks, which weighs it before this version is
      // offered again.
      declinedVersion = version;
      setUpdateStatus(wxString::FromUTF8(availableLaterText(version)));
    }
    return;
  }
  if (offerWaiting) return;
  offerWaiting = true;
  setUpdateStatus(wxString::FromUTF8(availableText(version)));
  if (ui::loadDesktopNotifications()) {
    options.notify("Talvoro " + version + " is available. Switch to Talvoro to update.");
  }
}

void MainFrame::fetchUpdate() {
  if (!available || ctx.updates == nullptr) return;
  // The last quarter spoken is carried from one progress call to the next; a new download starts
  // again from zero.
  announcedQuarter = 0;
  std::string const version = available->version;
  wxWeakRef<MainFrame> self(this);
  bool const started = ctx.updates->fetch(
      *available,
      [self, version](brixupdate::Progress const& progress) {
        MainFrame* frame = self.get();
        if (frame == nullptr) return;
        auto const step = downloadStep(version, progress.stage != brixupdate::Progress::Stage::download,
                                       progress.done, progress.total, frame->announcedQuarter);
        frame->announcedQuarter = step.announcedQuarter;
        frame->setUpdateStatus(wxString::FromUTF8(step.status));
        if (step.spoken) frame->announce(*step.spoken, false);
      },
      [self](brixupdate::Result<brixupdate::PreparedUpdate> result) {
        MainFrame* frame = self.get();
        if (frame == nullptr) return;
        if (!result.ok()) {
          frame->setUpdateStatus({});
          frame->announce(update::problemText(result.error()));
          return;
        }
        frame->prepared = result.value();
        std::string const ready = frame->prepared->to;
        frame->setUpdateStatus(wxString::FromUTF8("Talvoro " + ready + " is ready"));
        // Restarts at once only while the user is in the window. Otherwise `restartWaiting` holds
        // it back, since the restart can ask questions and closes the window.
        if (frame->active()) {
          frame->restartForUpdate();
          return;
        }
        frame->restartWaiting = true;
        if (ui::loadDesktopNotifications()) {
          frame->options.notify("Talvoro " + ready + " is ready. Switch to Talvoro to restart into it.");
        }
      });
  announce(started ? "Downloading Talvoro " + version : "An update is already on its way", false);
}

// Needs `prepared` to be set, which restartForUpdate() checks before it calls here. It stays set,
// and that makes the spoken advice about Check for updates true.
void MainFrame::letUpdateWait() {
  setUpdateStatus(wxString::FromUTF8(readyWaitingText(prepared->to)));
  announce("The update will wait. Help, Check for updates restarts into it.", false);
}

void MainFrame::restartForUpdate() {
  restartWaiting = false;
  if (!prepared || ctx.updates == nullptr) return;
  // The hangout is asked about first, then the unsent text in the compose window. Refusing either
  // keeps the prepared update for later, with nothing launched yet.
  if (inHangout()) {
    kit::ConfirmOptions question{"Update ready",
                                 wxString::FromUTF8("Restarting to update leaves " + ctx.hangout.hangoutTitle() + "."),
                                 "Restart now", "Later", false};
    if (!options.confirm(question)) return letUpdateWait();
  }
  if (composerWindow && composer != nullptr && !composer->askToClose()) return letUpdateWait();
  if (prepared->elevated) announce("Windows will ask for permission to update.", false);
  // Launched before the window closes: if that fails, the program keeps running and `prepared`
  // remains for another try.
  auto launched = ctx.updates->launch(*prepared);
  if (!launched.ok()) {
    announce(update::problemText(launched.error()));
    return;
  }
  announce("Restarting to update", false);
  // Forced, so the close can't be vetoed once the updater has been launched.
  Close(true);
}

// ---- File, Help and the state of the sign-in items ----

void MainFrame::bindHelpCommands() {
  auto on = [this](int id, std::function<void()> action) {
    Bind(wxEVT_MENU, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
  };
  on(command::checkUpdates, [this] { checkForUpdates(true); });
  on(command::help, [this] {
    // Looked up at each use rather than when bound, so a hook set after the menus are built still
    // works.
    if (!views().help) return announce(kNotAvailable);
    views().help(this, ctx);
  });
  on(command::report, [this] {
    if (!views().report) return announce(kNotAvailable);
    views().report(this, ctx);
  });
  on(command::licences, [this] {
    if (!views().licences) return announce(kNotAvailable);
    views().licences(this);
  });
  on(command::about, [this] {
    wxMessageBox("Talvoro for desktop 0.4.10, early preview.", "About Talvoro", wxOK | wxICON_INFORMATION, this);
  });
  // wxWidgets asks these handlers again as it refreshes the menus, so the two items follow the
  // sign-in state without being set when it changes.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!signedIn()); }, command::signIn);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(signedIn()); }, command::signOut);
}

}  // namespace talvoro::app
