// Test access to the hangout session and its stage: put the session in any
// state (session_test_peer.h), start the stage on a manual output, and see
// what plays.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hangout/hangout_session.h"
#include "hangout/hangout_stage.h"
#include "tests/hangout/session_test_peer.h"
#include "tests/audio/spatial/manual_output.h"
#include "tests/support/manual_time.h"

#include <gtest/gtest.h>

namespace talvoro::hangout {

// A voice's input that gives the blocks a test hands it, once each, and
// counts the pulls (on whichever thread pulls).
class BlockInput final : public VoiceInput {
 public:
  // Interleaved stereo, given whole on the next pull it fits.
  void give(std::vector<float> block) {
    std::lock_guard guard(lock);
    waiting.push_back(std::move(block));
  }
  std::size_t pull(float* out, std::size_t capacity) override {
    std::lock_guard guard(lock);
    ++pulls;
    std::size_t written = 0;
    while (!waiting.empty() && waiting.front().size() / 2 <= capacity - written) {
      std::copy(waiting.front().begin(), waiting.front().end(), out + 2 * written);
      written += waiting.front().size() / 2;
      waiting.erase(waiting.begin());
    }
    return written;
  }
  int pullsSoFar() {
    std::lock_guard guard(lock);
    return pulls;
  }

 private:
  std::mutex lock;
  std::vector<std::vector<float>> waiting;
  int pulls = 0;
};

// The stage's engine on a manual output the test pulls by hand.
struct StageRig {
  std::shared_ptr<spatial::testing::ManualOutput> output = std::make_shared<spatial::testing::ManualOutput>();
  StageRig() { spatial::sa_set_output_provider(output); }
  ~StageRig() {
    sa_shutdown();
    spatial::sa_set_output_provider(nullptr);
  }
  StageRig(StageRig const&) = delete;
  StageRig& operator=(StageRig const&) = delete;

  // The stored sounds playing now, with their volumes, in slot order.
  std::vector<std::pair<std::string, float>> played() const {
    std::vector<std::pair<std::string, float>> out;
    if (sa_is_initialized() == 0) return out;
    for (std::uint32_t i = 0; i < spatial::g_engine.pool_size; ++i) {
      auto const& s = spatial::g_engine.pool[i];
      if (s.state.load() != spatial::kActive || s.buffer_index < 0) continue;
      out.emplace_back(spatial::g_engine.buffers[s.buffer_index].key, s.volume.load());
    }
    return out;
  }
  // The engine goes away under the stage: every later call is refused.
  void loseEngine() { sa_shutdown(); }
};

class HangoutStageTestPeer {
 public:
  // Starts the stage on a manual output; the rig outlives the stage's use of it.
  static std::shared_ptr<StageRig> start(HangoutStage& stage) {
    auto rig = std::make_shared<StageRig>();
    if (auto const error = stage.start("")) ADD_FAILURE() << *error;
    return rig;
  }
  static std::shared_ptr<Voice> addVoice(HangoutStage& stage, std::string const& identity) {
    return stage.addVoice(identity, false);
  }
  static std::vector<std::string> const& earcons(HangoutStage const& stage) { return stage.earcons; }
};

// The session's steady clock as a test moves it (the services' manual
// time): reads as a time point and moves on with +=.
class MovedClock {
 public:
  explicit MovedClock(testing::ManualTime& time) : time(time) {}
  operator HangoutSession::TimePoint() const { return time.steady(); }
  HangoutSession::TimePoint point() const { return time.steady(); }
  MovedClock& operator+=(std::chrono::nanoseconds by) {
    time.advance(std::chrono::ceil<std::chrono::milliseconds>(by));
    return *this;
  }

 private:
  testing::ManualTime& time;
};

// Moves a manual time on to the machine's steady clock: for the sessions that
// meet over real sockets with real-time audio, which need the real clock.
inline void keepUpWithTheRealClock(testing::ManualTime& time) {
  auto const behind = std::chrono::steady_clock::now() - time.steady();
  if (behind > std::chrono::milliseconds(0)) time.advance(std::chrono::duration_cast<std::chrono::milliseconds>(behind));
}


}  // namespace talvoro::hangout
