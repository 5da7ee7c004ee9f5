/*
 * Keeps deadlines and held arrivals without a clock or timer of its own: callers pass in the time,
 * and a departure comes out only when settled is called.
 */
#include "hangout/presence.h"

#include <algorithm>

namespace talvoro::hangout {

bool Presence::soundDue(TimePoint now) {
  // A zero time point means no sound yet. After a sound at 0 ms, 1199 is refused and 1200 allowed;
  // a refusal doesn't extend the wait.
  if (lastSound != TimePoint{} && now - lastSound < kSoundSpacing) return false;
  lastSound = now;
  return true;
}

bool Presence::depart(std::string const& identity, TimePoint now) {
  // A repeated departure keeps the first deadline, as emplace leaves an existing entry alone.
  return departing.emplace(identity, now + kDepartureDelay).second;
}

std::vector<std::string> Presence::settled(TimePoint now) {
  std::vector<std::string> due;
  for (auto it = departing.begin(); it != departing.end();) {
    // A deadline equal to `now` is already due.
    if (it->second > now) {
      ++it;
      continue;
    }
    due.push_back(it->first);
    it = departing.erase(it);
  }
  return due;
}

void Presence::hold(std::string const& identity) {
  if (std::find(held.begin(), held.end(), identity) == held.end()) held.push_back(identity);
}

// The connection and last sound times stay.
void Presence::clear() {
  departing.clear();
  held.clear();
}

}  // namespace talvoro::hangout
