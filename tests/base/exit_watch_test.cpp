/*
 * Checks the exit log and the watchdog that ends a process whose shutdown hangs. The fixture swaps
 * the default logger for a LineSink and gives ExitWatch hooks onto a World, where time moves only
 * when told to, the deadline passes when the test fires it, and ending the process merely records
 * the status. Steps run on the test thread while the watchdog waits on its own. A World serves a
 * single watch, since its promises can be set only once. The death test at the end keeps the real
 * way of ending the process.
 */
#include "base/exit_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using Clock = ExitWatch::Clock;

// Keeps "level message" lines; the watchdog writes from its own thread.
class LineSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines() {
    // Takes the base sink's own mutex, which base_sink already holds when it calls sink_it_.
    // Locking it there again would deadlock.
    std::lock_guard lock(mutex_);
    return lines_;
  }

 protected:
  void sink_it_(spdlog::details::log_msg const& msg) override {
    lines_.push_back(std::string(spdlog::level::to_string_view(msg.level).data()) + " " +
                     std::string(msg.payload.data(), msg.payload.size()));
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

// A clock the test moves and a watchdog timer the test fires. Shared with the
// detached watchdog thread, so it lives as long as that thread needs it.
struct World {
  std::mutex mutex;
  Clock::time_point time{Clock::duration(1'000'000'000'000)};
  std::optional<Clock::time_point> deadline;
  std::promise<void> sleeping;  // set once the watchdog waits for its deadline
  std::promise<void> fire;
  // Must stay below fire, because members are initialised in order of declaration and this one
  // takes its future from that promise.
  std::shared_future<void> fired = fire.get_future().share();
  std::promise<int> ended;

  void advance(Clock::duration by) {
    std::lock_guard lock(mutex);
    time += by;
  }
};

class ExitWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("exit-test", sink));
  }
  void TearDown() override {
    // Lets a watchdog that never fired end its thread.
    if (!firedYet) world->fire.set_value();
    spdlog::set_default_logger(previous);
  }

  ExitWatch::Hooks hooks() {
    // Each hook holds its own shared_ptr to the World instead of the fixture's this, because the
    // detached thread may still call it when the fixture is gone.
    return {.now = [w = world] {
              std::lock_guard lock(w->mutex);
              return w->time;
            },
            .sleepUntil =
                [w = world](Clock::time_point at) {
                  {
                    std::lock_guard lock(w->mutex);
                    w->deadline = at;
                  }
                  // Set after the deadline is stored, so whoever has waited on sleeping finds a
                  // deadline there.
                  w->sleeping.set_value();
                  w->fired.wait();
                },
            .endProcess = [w = world](int status) { w->ended.set_value(status); }};
  }

  // Fires the watchdog and waits until it has tried to end the process.
  int fireWatchdog() {
    // Tells TearDown not to set the same promise again, which would throw.
    firedYet = true;
    world->fire.set_value();
    // Blocks until the endProcess hook has been called and returns the status it was given.
    return world->ended.get_future().get();
  }

  std::shared_ptr<LineSink> sink = std::make_shared<LineSink>();
  std::shared_ptr<World> world = std::make_shared<World>();
  std::shared_ptr<spdlog::logger> previous;
  bool firedYet = false;
};

TEST_F(ExitWatchTest, LogsEachStepWithWholeMillisecondsAndTheTotal) {
  auto const start = world->time;
  {
    ExitWatch watch(20s, hooks());
    // The total is taken from the clock, not from the rounded steps: 1500.999 + 0 + 3 + 18000 ms
    // is 19503.999, logged as 19503.
    watch.step("pictures", [&] { world->advance(1500ms + 999us); });  // fraction dropped, not rounded
    watch.step("sounds", [] {});
    world->advance(3ms);  // between steps: counts in the total only
    watch.step("hangout", [&] { world->advance(18s); });
  }
  EXPECT_EQ(sink->lines(), (std::vector<std::string>{
                               "info exit: started",
                               "info exit: pictures in 1500 ms",
                               "info exit: sounds in 0 ms",
                               "info exit: hangout in 18000 ms",
                               "info exit: steps done in 19503 ms",
                           }));
  // The deadline was fixed when the watch was made; slow steps do not move it.
  world->sleeping.get_future().wait();
  std::lock_guard lock(world->mutex);
  EXPECT_EQ(world->deadline, start + 20s);
}

TEST_F(ExitWatchTest, WatchdogNamesWhereShutDownHangsAndEndsWithStatusOne) {
  struct Case {
    char const* where;
    std::function<void(ExitWatch&, std::function<int()> const&)> run;
    char const* expected;
  };
  std::vector<Case> const cases = {
      {"before the first step", [](ExitWatch&, auto const& fire) { EXPECT_EQ(fire(), 1); },
       "error exit: still in \"starting\" after 20 s; ending the process"},
      {"inside a step",
       [](ExitWatch& w, auto const& fire) {
         w.step("pictures", [] {});
         w.step("executor", [&] { EXPECT_EQ(fire(), 1); });
       },
       "error exit: still in \"executor\" after 20 s; ending the process"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.where);
    // A fresh World for each case, as the promises of the last one are used up. It has to be in
    // place before hooks() copies the pointer.
    world = std::make_shared<World>();
    firedYet = false;
    auto const before = sink->lines().size();
    {
      ExitWatch watch(20s, hooks());
      c.run(watch, [this] { return fireWatchdog(); });
    }
    auto const lines = sink->lines();
    // Searches only the lines this case added. The match need not be the last line, since the
    // watch logs its total after the watchdog's line when it is destroyed.
    auto const it = std::find(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), c.expected);
    EXPECT_NE(it, lines.end()) << ::testing::PrintToString(lines);
  }
}

// The watch is already destroyed when the watchdog fires, so the watchdog outlives it and by then
// names the toolkit teardown as the place of the hang.
TEST_F(ExitWatchTest, AHangInTheToolkitTeardownIsNamed) {
  { ExitWatch watch(7s, hooks()); }
  EXPECT_EQ(fireWatchdog(), 1);
  EXPECT_EQ(sink->lines().back(), "error exit: still in \"wx teardown\" after 7 s; ending the process");
}

// A step that throws gets no line of its own and its exception passes through. The total comes
// from the watch's destructor while the stack unwinds.
TEST_F(ExitWatchTest, AThrowingStepStopsTheSequenceButTheTotalIsStillLogged) {
  auto run = [&] {
    ExitWatch watch(20s, hooks());
    watch.step("pictures", [] {});
    watch.step("sounds", [] { throw std::runtime_error("device gone"); });
    watch.step("hangout", [] { ADD_FAILURE() << "a step after the throw ran"; });
  };
  EXPECT_THROW(run(), std::runtime_error);
  EXPECT_EQ(sink->lines(), (std::vector<std::string>{"info exit: started", "info exit: pictures in 0 ms",
                                                      "info exit: steps done in 0 ms"}));
}

TEST(ExitWatchDeathTest, TheRealWatchdogEndsTheProcessWithStatusOne) {
  // The threadsafe style runs the test binary afresh for the child, so it does not fork in the
  // middle of threads that other tests left behind.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("exit-death", std::make_shared<spdlog::sinks::stderr_sink_mt>()));
        // Only the wait is shortened; the process really ends from the
        // watchdog. It wakes once the step has begun, as the real wait would.
        static std::atomic<bool> begun{false};
        ExitWatch watch(20s, {.sleepUntil = [](Clock::time_point) {
                                // Gives up after 10,000 sleeps of 1 ms, at least 10 s, so the
                                // watchdog goes on even if the step never begins.
                                for (int i = 0; i < 10'000 && !begun.load(); ++i)
                                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                              }});
        watch.step("realtime", [] {
          begun.store(true);
          std::promise<void> never;
          // Nothing sets this promise, so the step can never return and only the watchdog can end
          // the child.
          never.get_future().wait();
        });
      },
      ::testing::ExitedWithCode(1), "exit: still in \"realtime\" after 20 s; ending the process");
}

}  // namespace
}  // namespace talvoro::app
