// The unread counts the main window shows (notifications, messages, follow
// requests, live hangouts): the summary request a short while after it is
// asked for and on every poll, the realtime events that change the counts,
// and the sounds and notices those events bring, merged in bursts.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "base/signal.h"
#include "base/timer.h"
#include "format/notice_merge.h"

namespace talvoro::realtime {
struct Event;
}

namespace talvoro::app {

struct AppContext;
class WindowHost;

struct CountsTiming {
  // From the first ask to the request: asks meanwhile join it.
  std::chrono::milliseconds delay{400};
  std::chrono::milliseconds poll{180000};
  // From the last hangout event to the request it brings.
  std::chrono::milliseconds hangoutDelay{31000};
  // Notices of one kind that follow within this window are told together.
  std::chrono::milliseconds noticeWindow = format::kNoticeWindow;
};

class UnreadCounts {
 public:
  UnreadCounts(AppContext& ctx, WindowHost& window, CountsTiming timing);
  UnreadCounts(UnreadCounts const&) = delete;
  UnreadCounts& operator=(UnreadCounts const&) = delete;

  // Listens to realtime events, asks for the first counts and starts polling.
  void start();
  // The summary is asked for once the short delay has passed.
  void schedule();
  // The summary is asked for now.
  void refresh();
  // Signed out: the personal counts read 0.
  void clearPersonal();

  std::int64_t notifications() const { return unreadNotifications; }
  std::int64_t messages() const { return unreadMessages; }
  std::int64_t liveHangouts() const { return live; }
  // The number of live hangouts changed.
  Signal<std::int64_t> liveHangoutsChanged;

 private:
  void setNotifications(std::int64_t count);
  void setMessages(std::int64_t count);
  void setFollowRequests(std::int64_t count);
  void setLiveHangouts(std::int64_t count);
  void onRealtime(realtime::Event const& event);
  void noticeMessage(realtime::Event const& event);
  void noticeTurn(realtime::Event const& event);
  void tellTurn(std::string const& gameKey);
  void tellMerged(format::SpokenNotice notice);
  void tellNow(format::NoticeKind kind, std::string const& text);
  void tellDue();
  void scheduleNotices();
  void notice(std::string const& text);

  AppContext& ctx;
  WindowHost& window;
  CountsTiming timing;
  // Every summary request carries the same token: a newer one never drops
  // an older answer (each carries the live hangouts), and none arrives once
  // the counts are gone.
  CancelScope summary;
  // One game-list request at a time; turns that come meanwhile wait for it.
  CancelScope gameList;
  Signal<realtime::Event const&>::Connection realtimeConnection;
  Timer delayTimer;
  Timer pollTimer;
  Timer hangoutTimer;
  Timer noticeTimer;
  format::NoticeMerger notices;
  std::map<std::string, std::string> gameNames;
  std::vector<std::string> turnsAwaitingNames;
  std::int64_t unreadNotifications = 0;
  std::int64_t unreadMessages = 0;
  std::int64_t live = 0;
};

}  // namespace talvoro::app
