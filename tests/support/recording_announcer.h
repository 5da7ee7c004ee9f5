// An announcer that only records what it was asked to say, in order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "a11y/announcer.h"

namespace talvoro::testing {

class RecordingAnnouncer : public a11y::Announcer {
 public:
  using Spoken = std::pair<std::string, a11y::Priority>;

  void announce(std::string const& text, a11y::Priority priority) override { spoken.emplace_back(text, priority); }
  void stop() override {}
  std::string backendName() const override { return "recording"; }
  std::vector<std::string> availableBackends() const override { return {"recording"}; }
  bool selectBackend(std::string const&) override { return true; }
  std::string lastAnnouncement() const override { return spoken.empty() ? "" : spoken.back().first; }

  std::vector<Spoken> spoken;
};

}  // namespace talvoro::testing
