// When other people's comings and goings are told: silent for a while after
// connecting, one earcon for arrivals that come close together, a departure
// settled only once the person has stayed away a moment, and arrivals held
// until the person's name is known.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace talvoro::hangout {

class Presence {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Other people's presence stays silent this long after connecting.
  static constexpr auto kQuietPeriod = std::chrono::seconds(5);
  static constexpr auto kSoundSpacing = std::chrono::milliseconds(1200);
  static constexpr auto kDepartureDelay = std::chrono::seconds(2);

  void connected(TimePoint at) { connectedAt = at; }
  // Whether others' arrivals, departures and hands are told now.
  bool told(bool isConnected, TimePoint now) const { return isConnected && now - connectedAt >= kQuietPeriod; }
  // Whether a presence earcon may play now; counts it when it may.
  bool soundDue(TimePoint now);

  // A person left the room: false when they are departing already.
  bool depart(std::string const& identity, TimePoint now);
  // A departing person came back: true when they were departing.
  bool back(std::string const& identity) { return departing.erase(identity) != 0; }
  bool isDeparting(std::string const& identity) const { return departing.count(identity) != 0; }
  // Those whose departure is due by `now`, in identity order; they are no
  // longer departing.
  std::vector<std::string> settled(TimePoint now);
  void forgetDepartures() { departing.clear(); }

  // An arrival to tell once the person is named; each person once.
  void hold(std::string const& identity);
  // Takes the held arrivals that `ready` accepts, in the order they came.
  template <typename Ready>
  std::vector<std::string> takeHeld(Ready ready) {
    std::vector<std::string> taken;
    std::vector<std::string> kept;
    for (auto& identity : held) (ready(identity) ? taken : kept).push_back(std::move(identity));
    held = std::move(kept);
    return taken;
  }

  // A new hangout, or none: nothing departing or held.
  void clear();

 private:
  TimePoint connectedAt{};
  TimePoint lastSound{};
  std::map<std::string, TimePoint> departing;
  std::vector<std::string> held;
};

}  // namespace talvoro::hangout
