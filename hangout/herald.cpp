/*
 * Turns presence and chat events into spoken sentences and earcons. A notice passes through a
 * merger that either hands back text to say at once or keeps it until tellDue is called, so
 * tellDue has to be called as time passes. Held arrivals leave presence through tellHeld and are
 * checked against the roster again as they are told.
 */
#include "hangout/herald.h"

#include <utility>

#include "hangout/roster.h"

namespace talvoro::hangout {

Herald::Herald(Roster const& roster, HangoutState const& state, Say say, Say earcon, std::function<TimePoint()> now)
    : roster(roster), state(state), say(std::move(say)), earcon(std::move(earcon)), now(std::move(now)) {}

void Herald::clear() {
  presence.clear();
  notices = format::NoticeMerger();  // nothing held is told once the hangout is left
}

bool Herald::othersTold() const { return presence.told(state == HangoutState::Connected, now()); }

void Herald::presenceSound(std::string const& name) {
  if (!presence.soundDue(now())) return;
  earcon(name);
}

void Herald::tell(format::SpokenNotice notice) {
  // Read before the notice is moved into the merger, since tellNow still needs the kind
  // afterwards.
  auto const kind = notice.kind;
  if (auto const text = notices.add(std::move(notice), now())) tellNow(kind, *text);
}

void Herald::tellDue(TimePoint at) {
  for (auto const& told : notices.due(at)) tellNow(told.kind, told.text);
}

void Herald::tellNow(format::NoticeKind kind, std::string const& text) {
  if (kind == format::NoticeKind::chat) earcon("chat");
  say(text);
}

void Herald::tellHeld(bool all) {
  // With `all` the roster isn't asked, so people without a profile name are told too, under
  // whatever name their entry has.
  auto const named = [&](std::string const& identity) { return all || roster.profileNamed(identity); };
  for (auto const& identity : presence.takeHeld(named)) tellArrival(identity);
}

void Herald::tellArrival(std::string const& identity) {
  Person const* entry = roster.find(identity);
  // Gone again meanwhile: their leaving is told instead.
  if (entry == nullptr || !entry->present || presence.isDeparting(identity)) return;
  // An owner counts as on the stage even while the onStage flag is false.
  bool const stageLike = entry->owner || entry->onStage;
  say(entry->name + (stageLike ? " joined the stage." : " joined the audience."));
}

}  // namespace talvoro::hangout
