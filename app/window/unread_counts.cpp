/*
 * Keeps the unread numbers on the tabs and in the menu current, and turns realtime events into
 * sounds and notices. Polls, events and outside asks meet in schedule(), whose timer leads to
 * refresh(); the answer passes through setters that relabel a tab or menu item, or signal the live
 * hangouts. An event can also change the notification count directly, until the next summary
 * replaces it. Notices take another path: tellMerged() gives them to the merger, which returns a
 * text at once or holds it for noticeTimer, and tellNow() speaks or routes the result.
 */
#include "app/window/unread_counts.h"

#include <algorithm>
#include <optional>

#include "api/api_client.h"
#include "app/app_sounds.h"
#include "app/window/menu_table.h"
#include "app/window/realtime_reactions.h"
#include "app/window/window_host.h"
#include "app/window/window_rules.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "realtime/realtime_service.h"
#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "sdk/models/SummaryResponse.h"
#include "ui/shell/preferences.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::app {

// pollTimer and hangoutTimer end in schedule() rather than refresh(), so a poll that falls close
// to an event shares its request.
UnreadCounts::UnreadCounts(AppContext& context, WindowHost& host, CountsTiming countsTiming)
    : ctx(context),
      window(host),
      timing(countsTiming),
      delayTimer(context.time, [this] { refresh(); }),
      pollTimer(context.time, [this] { schedule(); }),
      hangoutTimer(context.time, [this] { schedule(); }),
      noticeTimer(context.time, [this] { tellDue(); }),
      notices(countsTiming.noticeWindow) {}

using format::NoticeKind;

void UnreadCounts::start() {
  realtimeConnection = ctx.realtime.events.connect([this](realtime::Event const& event) { onRealtime(event); });
  schedule();
  pollTimer.start(timing.poll);
}

void UnreadCounts::schedule() {
  // A running delay is not restarted, so a stream of events can't keep pushing the request back:
  // with the default delay, asks at 0, 100 and 300 ms give one request at 400 ms.
  if (delayTimer.running()) return;
  delayTimer.startOnce(timing.delay);
}

void UnreadCounts::refresh() {
  // The sign-in state at the time of asking travels with the request, to be weighed against the
  // state when the answer arrives.
  bool const wasSignedIn = window.signedIn();
  if (!wasSignedIn) clearPersonal();
  ctx.api.call(
      sdk::endpoints::summary(), summary.token(), [this, wasSignedIn](Result<sdk::models::SummaryResponse> answer) {
        // A failed answer leaves the counts as they stand; a later poll or event asks again.
        if (!answer.ok()) return;
        auto const& data = answer.value().data;
        auto const counts = countsOf(data.active_hangouts, data.unread_notifications, data.unread_messages,
                                     data.pending_group_invitations, data.pending_follow_requests);
        // Live hangouts belong to no account, so they are set before the sign-in test and reach a
        // signed-out window too.
        setLiveHangouts(counts.liveHangouts);
        if (!appliesPersonalCounts(wasSignedIn, window.signedIn())) return;
        setNotifications(counts.notifications);
        setMessages(counts.messages);
        setFollowRequests(counts.followRequests);
      });
}

void UnreadCounts::clearPersonal() {
  setNotifications(0);
  setMessages(0);
  setFollowRequests(0);
}

void UnreadCounts::setNotifications(std::int64_t count) {
  unreadNotifications = clampCount(count);
  window.setTabText(WindowTab::Notifications, countLabel("Notifications", unreadNotifications));
}

void UnreadCounts::setMessages(std::int64_t count) {
  unreadMessages = clampCount(count);
  window.setTabText(WindowTab::Messages, countLabel("Messages", unreadMessages));
}

void UnreadCounts::setFollowRequests(std::int64_t count) {
  window.setMenuLabel(command::followRequests, countLabel("&Follow requests", count));
}

// Emits for each successful summary, even when the number is the same as before, so listeners must
// bear repeats.
void UnreadCounts::setLiveHangouts(std::int64_t count) {
  live = clampCount(count);
  liveHangoutsChanged.emit(live);
}

// ---- realtime events and their notices ----

void UnreadCounts::onRealtime(realtime::Event const& event) {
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
    // Signed overflow is undefined, so a sum that doesn't fit becomes INT64_MAX before it is
    // clamped. An ordinary event just moves the count: 5 with a delta of 1 gives 6.
    if (__builtin_add_overflow(unreadNotifications, *reaction.notificationDelta, &sum)) sum = INT64_MAX;
    setNotifications(sum);
  }
  if (reaction.scheduleCounts) schedule();
  if (reaction.announceNewNotification) tellMerged({NoticeKind::notification, "New notification", {}, {}});
  if (reaction.noticeMessage) noticeMessage(event);
  if (reaction.noticeTurn) noticeTurn(event);
  // Unlike schedule(), each event starts this wait afresh: with the defaults, hangout events at 0
  // and 10 s bring schedule() at 41 s and the request 400 ms later.
  if (reaction.restartHangoutCounts) hangoutTimer.startOnce(timing.hangoutDelay);
}

void UnreadCounts::notice(std::string const& text) {
  switch (routeNotice(window.active(), ui::loadDesktopNotifications())) {
    case NoticeRoute::speak:
      window.say(text, false);
      break;
    case NoticeRoute::desktop:
      window.notify(text);
      break;
    case NoticeRoute::drop:
      break;
  }
}

void UnreadCounts::noticeMessage(realtime::Event const& event) {
  auto const conversation = intMember(event.data, "conversation_id", 0);
  auto& directory = views();
  kit::ViewPanel* top = window.stackOf(window.currentTab())->current();
  // A conversation already on top of the current tab brings no notice, whether or not the window
  // is active; a turn notice also needs the window active to be left out.
  if (top != nullptr && directory.watchesConversation && directory.watchesConversation(top, conversation)) return;
  std::optional<format::SpokenNotice> arrival;
  if (directory.messageArrival) arrival = directory.messageArrival(event.data);
  tellMerged(arrival.value_or(format::SpokenNotice{NoticeKind::message, "New message", {}, {}}));
}

void UnreadCounts::noticeTurn(realtime::Event const& event) {
  std::string const table = stringMember(event.data, "table_id");
  std::string const key = stringMember(event.data, "game_key");
  kit::ViewPanel* top = window.stackOf(window.currentTab())->current();
  if (top != nullptr && views().showsGameTable && views().showsGameTable(top, table) && window.active()) return;
  if (gameNames.count(key) != 0) return tellTurn(key);
  turnsAwaitingNames.push_back(key);
  // Only the turn that finds the list empty sends the request; later ones just join it, and the
  // answer tells them all.
  if (turnsAwaitingNames.size() > 1) return;
  ctx.api.call(sdk::endpoints::Games::games({.renderer = 1}), gameList.token(),
               [this](Result<sdk::models::GameCatalogResponse> answer) {
                 // After a failed answer the waiting turns are still told, only without the names.
                 if (answer.ok()) mergeGameNames(gameNames, answer.value().data.games);
                 auto const waiting = std::move(turnsAwaitingNames);
                 // The list must be empty again before the next turn arrives, or the size test in
                 // noticeTurn() would hold back the next request.
                 turnsAwaitingNames.clear();
                 for (auto const& gameKey : waiting) tellTurn(gameKey);
               });
}

void UnreadCounts::tellTurn(std::string const& gameKey) {
  auto const found = gameNames.find(gameKey);
  tellMerged({NoticeKind::turn, turnText(found != gameNames.end() ? found->second : std::string()), {}, {}});
}

// A burst of one kind is told at once and then once a window, merged.
void UnreadCounts::tellMerged(format::SpokenNotice notice) {
  // Read before the notice is moved from.
  auto const kind = notice.kind;
  if (auto const now = notices.add(std::move(notice), ctx.time.steady())) tellNow(kind, *now);
  scheduleNotices();
}

void UnreadCounts::tellDue() {
  for (auto const& told : notices.due(ctx.time.steady())) tellNow(told.kind, told.text);
  scheduleNotices();
}

void UnreadCounts::scheduleNotices() {
  auto const next = notices.nextDue();
  // A running timer is left alone: when it fires, tellDue() tells what is due and comes back here
  // for the rest.
  if (!next || noticeTimer.running()) return;
  // Rounded up, as waking early would find nothing due: 2.3 ms left becomes 3 ms. A moment already
  // past gives a wait of zero or less, raised to 1 ms below.
  auto const wait = std::chrono::ceil<std::chrono::milliseconds>(*next - ctx.time.steady());
  noticeTimer.startOnce(std::max(std::chrono::milliseconds(1), wait));
}

void UnreadCounts::tellNow(NoticeKind kind, std::string const& text) {
  if (kind != NoticeKind::notification) return notice(text);
  // Announced whether or not the window is active; the shown list follows.
  window.say(text, false);
  // Looks at the Notifications tab's own top view, whichever tab is in front, and reloads it only
  // when it is the list.
  kit::ViewPanel* top = window.stackOf(WindowTab::Notifications)->current();
  if (viewIs(views().isNotifications, top)) top->reload();
}

}  // namespace talvoro::app
