/*
 * Carries an update from check to restart, asking the user on the way. The timer or the menu calls
 * check(); a found update becomes `available` and goes to offer(), a yes leads to fetch(), and the
 * download becomes `prepared`, which restart() launches before closing the window. While the
 * window is not active, offer() and onFetched() set a waiting flag instead, and resume() goes on
 * from there. Once `prepared` is set no new check is made.
 */
#include "app/window/update_flow.h"

#include "app/window/window_host.h"
#include "hangout/hangout_session.h"
#include "kit/form_dialog.h"
#include "ui/shell/preferences.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"
#include "ui/update/update_rules.h"
#include "update/messages.h"
#include "update/update_service.h"

namespace talvoro::app {

// Members are destroyed in reverse order, so the cancel scopes and timers, declared after this
// one, are gone before stop() runs.
UpdateFlow::StopsService::~StopsService() {
  if (ctx.updates != nullptr) ctx.updates->stop();
}

UpdateFlow::UpdateFlow(AppContext& context, WindowHost& host, AskToUpdate ask, UpdateTiming updateTiming)
    : ctx(context),
      window(host),
      askToUpdate(std::move(ask)),
      timing(updateTiming),
      checkTimer(context.time, [this] { onTimer(); }),
      noticeTimer(context.time, [this] { window.say(startupNotice, false); }) {}

void UpdateFlow::start() {
  if (ctx.updates != nullptr) checkTimer.startOnce(timing.firstCheck);
}

void UpdateFlow::setStatus(std::string text) {
  // Stored before the window is told, so a redraw that reads statusText() gets the new text.
  status = std::move(text);
  window.statusChanged();
}

void UpdateFlow::reportStart(brixupdate::StartupReport const& report) {
  if (report.pending) {
    // Kept as if just downloaded, so Help, Check for updates restarts into it.
    prepared = report.pending;
    setStatus(readyWaitingText(report.pending->to));
  }
  if (report.outcome) {
    startupNotice = update::outcomeText(*report.outcome);
    // With an update pending, the status line keeps the waiting text and the outcome is only
    // spoken.
    if (!report.pending) setStatus(startupNotice);
    noticeTimer.startOnce(timing.startupNotice);
  }
}

void UpdateFlow::onTimer() {
  if (ctx.updates != nullptr && !prepared && !ctx.updates->isBusy()) check(false);
  // The first tick comes from a one-shot timer, so the repeating one starts here: by default a
  // check after one minute, then one every six hours.
  if (!checkTimer.running()) checkTimer.start(timing.checks);
}

void UpdateFlow::check(bool manual) {
  auto* service = ctx.updates;
  if (service == nullptr) {
    if (manual) window.say("This copy of Talvoro doesn't update itself. Copies installed from a release do.", true);
    return;
  }
  if (prepared) {
    if (manual) restart();
    return;
  }
  if (service->isBusy()) {
    // The status tells more when there is one, such as how far a download has come.
    if (manual) window.say(status.empty() ? "Already checking for updates" : status, true);
    return;
  }
  if (manual) {
    setStatus("Checking for updates\u2026");
    window.say("Checking for updates", true);
  }
  service->check([this, token = checking.token(), manual](brixupdate::Result<brixupdate::CheckResult> result) {
    // The token is tested before anything of this object is touched, as the answer may come after
    // the flow is gone.
    if (!token.cancelled()) onCheckDone(manual, std::move(result));
  });
}

void UpdateFlow::onCheckDone(bool manual, brixupdate::Result<brixupdate::CheckResult> result) {
  // Only a manual check put up the checking text; an automatic one leaves the field alone, and
  // stays silent on failure or when nothing is found.
  if (manual) setStatus({});
  if (!result.ok()) {
    if (manual) window.say(update::problemText(result.error()), true);
    return;
  }
  auto const& found = result.value().update;
  if (!found) {
    if (manual) window.say(latestVersionText(ctx.updates->appVersion()), true);
    return;
  }
  // declinedVersion is held in memory only, so no version counts as declined after a new start.
  if (!offersFoundUpdate(manual, found->version, declinedVersion, found->failedReason)) return;
  available = found;
  offer();
}

void UpdateFlow::resume() {
  if (!window.active()) return;
  // A finished download goes before an offer still waiting.
  if (restartWaiting) {
    restart();
  } else if (offerWaiting) {
    offer();
  }
}

void UpdateFlow::offer() {
  if (!available) return;
  std::string const version = available->version;
  if (window.active()) {
    // Cleared before the question, so a resume() while it is open finds no offer waiting.
    offerWaiting = false;
    std::string const running = ctx.updates != nullptr ? ctx.updates->appVersion() : std::string();
    if (askToUpdate(*available, running)) {
      fetch();
    } else {
      declinedVersion = version;
      setStatus(availableLaterText(version));
    }
    return;
  }
  // A later check that finds an update while one waits gives no second notice; `available` is
  // already replaced, so resume() offers the newer find.
  if (offerWaiting) return;
  offerWaiting = true;
  setStatus(availableText(version));
  if (ui::loadDesktopNotifications()) {
    window.notify("Talvoro " + version + " is available. Switch to Talvoro to update.");
  }
}

void UpdateFlow::fetch() {
  if (!available || ctx.updates == nullptr) return;
  // Back to zero for each download, or the quarters spoken for the last one would count as spoken
  // for this one.
  announcedQuarter = 0;
  std::string const version = available->version;
  bool const started = ctx.updates->fetch(
      *available,
      [this, token = fetching.token(), version](brixupdate::Progress const& progress) {
        if (!token.cancelled()) onProgress(version, progress);
      },
      [this, token = fetching.token()](brixupdate::Result<brixupdate::PreparedUpdate> result) {
        if (!token.cancelled()) onFetched(std::move(result));
      });
  window.say(started ? "Downloading Talvoro " + version : "An update is already on its way", false);
}

void UpdateFlow::onProgress(std::string const& version, brixupdate::Progress const& progress) {
  // The last quarter announced goes in and the new one comes out, so the status follows each
  // report while speech comes only when the step has some.
  auto const step = downloadStep(version, progress.stage != brixupdate::Progress::Stage::download, progress.done,
                                 progress.total, announcedQuarter);
  announcedQuarter = step.announcedQuarter;
  setStatus(step.status);
  if (step.spoken) window.say(*step.spoken, false);
}

void UpdateFlow::onFetched(brixupdate::Result<brixupdate::PreparedUpdate> result) {
  if (!result.ok()) {
    setStatus({});
    window.say(update::problemText(result.error()), true);
    return;
  }
  prepared = result.value();
  std::string const ready = prepared->to;
  setStatus("Talvoro " + ready + " is ready");
  if (window.active()) {
    restart();
    return;
  }
  restartWaiting = true;
  if (ui::loadDesktopNotifications()) {
    window.notify("Talvoro " + ready + " is ready. Switch to Talvoro to restart into it.");
  }
}

void UpdateFlow::letWait() {
  setStatus(readyWaitingText(prepared->to));
  window.say("The update will wait. Help, Check for updates restarts into it.", false);
}

void UpdateFlow::restart() {
  // Cleared first, so after "Later" the window coming to the front doesn't ask again; only the
  // menu does.
  restartWaiting = false;
  if (!prepared || ctx.updates == nullptr) return;
  if (ctx.hangout.state() != hangout::HangoutSession::State::Idle) {
    kit::ConfirmOptions question{"Update ready",
                                 wxString::FromUTF8("Restarting to update leaves " + ctx.hangout.hangoutTitle() + "."),
                                 "Restart now", "Later", false};
    if (!window.confirm(question)) return letWait();
  }
  // Asked after the hangout question, so compose work is not closed for a restart already put off.
  if (ComposeWindow* compose = window.compose(); compose != nullptr && !compose->askToClose()) return letWait();
  if (prepared->elevated) window.say("Windows will ask for permission to update.", false);
  auto launched = ctx.updates->launch(*prepared);
  // On failure the window stays open and `prepared` is kept, so the menu can try again.
  if (!launched.ok()) {
    window.say(update::problemText(launched.error()), true);
    return;
  }
  window.say("Restarting to update", false);
  window.closeNow();
}

}  // namespace talvoro::app
