// What the user hears of the others in the hangout they are in: arrivals and
// departures with their earcons (silent just after connecting, one earcon for
// arrivals close together, an arrival told once the person is named), and
// chat lines and raised hands, told at once or merged with those that follow.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "format/notice_merge.h"
#include "hangout/hangout_link.h"
#include "hangout/presence.h"

namespace talvoro::hangout {

class Roster;

class Herald {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Say = std::function<void(std::string const&)>;

  // `say` queues a sentence and `earcon` plays a sound by its short name;
  // `state` is the session's, `now` its steady clock.
  Herald(Roster const& roster, HangoutState const& state, Say say, Say earcon, std::function<TimePoint()> now);

  // Who is departing and whose arrival is held.
  Presence presence;

  // A new hangout, or none: nothing departing, held or waiting to be told.
  void clear();
  // Whether others' arrivals, departures and hands are told now.
  bool othersTold() const;
  // A presence earcon, unless one played a moment ago.
  void presenceSound(std::string const& name);
  // A chat line or a raised hand: told now, or held and merged with those
  // that follow (each told chat line with its sound).
  void tell(format::SpokenNotice notice);
  // Tells the held bursts whose window has closed by `at`.
  void tellDue(TimePoint at);
  // Tells the held arrivals of people now named by their profile, or all.
  void tellHeld(bool all);
  void tellArrival(std::string const& identity);

 private:
  void tellNow(format::NoticeKind kind, std::string const& text);

  Roster const& roster;
  HangoutState const& state;
  Say say;
  Say earcon;
  std::function<TimePoint()> now;
  format::NoticeMerger notices;
};

}  // namespace talvoro::hangout
