// An announcer that only records what it was asked to say, in order.
#pragma once

#include <algorithm>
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
  std::string backendName() const override { return backend; }
  std::vector<std::string> availableBackends() const override { return backends; }
  // A name in `refused` fails to start and leaves no back end.
  bool selectBackend(std::string const& name) override {
    if (std::find(refused.begin(), refused.end(), name) != refused.end()) {
      backend.clear();
      return false;
    }
    backend = name.empty() ? backends.front() : name;
    return true;
  }
  std::string lastAnnouncement() const override { return spoken.empty() ? "" : spoken.back().first; }

  std::vector<Spoken> spoken;
  std::vector<std::string> backends{"recording"};
  std::vector<std::string> refused;
  std::string backend = "recording";
};

}  // namespace talvoro::testing
