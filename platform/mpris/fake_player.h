// A player that records what it was asked to publish; tests call the desktop's
// commands through `handlers`.
#pragma once

#include <utility>
#include <vector>

#include "platform/mpris/mpris.h"

namespace talvoro::mpris {

class FakePlayer : public Player {
 public:
  explicit FakePlayer(Handlers h) : handlers(std::move(h)) {}

  void publish(State const& state) override { published.push_back(state); }
  void seeked(std::int64_t positionUs) override { seeks.push_back(positionUs); }
  std::string busName() const override { return kBusName; }

  State const& last() const { return published.back(); }

  Handlers handlers;
  std::vector<State> published;
  std::vector<std::int64_t> seeks;
};

}  // namespace talvoro::mpris
