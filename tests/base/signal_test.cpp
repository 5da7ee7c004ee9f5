/*
 * Pins down what callers of a signal may rely on: slots run in the order they were connected, and
 * a connection object owns its slot, so dropping or replacing it disconnects. The harder cases
 * change the signal from inside a running emission, where slots disconnect, connect or emit again,
 * and there the tests record calls in a vector to compare the exact order.
 */
#include "base/signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvoro {
namespace {

TEST(Signal, EmissionOrderDisconnectAndConnectDuringEmission) {
  Signal<> signal;
  std::vector<std::string> calls;
  // Declared ahead of the slots because B captures both by reference and uses them while the
  // signal emits.
  Signal<>::Connection c, d;
  auto a = signal.connect([&] { calls.push_back("A"); });
  auto b = signal.connect([&] {
    calls.push_back("B");
    c.disconnect();
    if (!d.connected()) d = signal.connect([&] { calls.push_back("D"); });
  });
  c = signal.connect([&] { calls.push_back("C"); });

  // B disconnects C before its turn, so C is skipped at once, while D, connected in the same
  // emission, first runs in the next one. There B finds D connected and adds no second copy.
  signal.emit();
  EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
  calls.clear();
  signal.emit();
  EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "D"}));
}

TEST(Signal, ConnectionNotKeptDisconnectsAtOnce) {
  Signal<int> signal;
  int calls = 0;
  (void)signal.connect([&](int) { ++calls; });
  signal.emit(1);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(signal.size(), 0u);
}

TEST(Signal, SignalDestroyedBeforeConnection) {
  auto signal = std::make_unique<Signal<>>();
  auto connection = signal->connect([] {});
  signal.reset();
  EXPECT_FALSE(connection.connected());
  connection.disconnect();  // stale: does nothing
  connection.disconnect();
}

TEST(Signal, MoveAssignDisconnectsTheOldSlotFirst) {
  Signal<> signal;
  std::vector<int> calls;
  auto connection = signal.connect([&] { calls.push_back(1); });
  // The right side connects the new slot before the assignment drops the old one, so two slots
  // exist for a moment and one remains.
  connection = signal.connect([&] { calls.push_back(2); });
  signal.emit();
  EXPECT_EQ(calls, std::vector<int>{2});
  EXPECT_EQ(signal.size(), 1u);

  Signal<>::Connection moved(std::move(connection));
  EXPECT_FALSE(connection.connected());
  EXPECT_TRUE(moved.connected());
}

TEST(Signal, SlotThatDisconnectsItselfRunsToItsEnd) {
  Signal<> signal;
  Signal<>::Connection self;
  std::string seen;
  self = signal.connect([&, text = std::string("captured state")] {
    self.disconnect();
    seen = text;  // the emission called its own copy of the callback
  });
  signal.emit();
  EXPECT_EQ(seen, "captured state");
  EXPECT_EQ(signal.size(), 0u);
}

TEST(Signal, ReferenceArgumentsAreSharedAndValuesCopiedPerSlot) {
  Signal<bool&> stopAll;
  auto a = stopAll.connect([](bool& flag) { flag = true; });
  auto b = stopAll.connect([](bool& flag) { EXPECT_TRUE(flag); });
  bool flag = false;
  // The first slot's write reaches the second slot and the caller, since all three share one bool.
  stopAll.emit(flag);
  EXPECT_TRUE(flag);

  Signal<std::string> byValue;
  std::vector<std::string> seen;
  auto c = byValue.connect([&](std::string s) { seen.push_back(s); s = "changed"; });
  auto d = byValue.connect([&](std::string s) { seen.push_back(s); });
  byValue.emit("hello");
  EXPECT_EQ(seen, (std::vector<std::string>{"hello", "hello"}));
}

TEST(Signal, ReentrantEmissionRunsCompletelyFirst) {
  Signal<int> signal;
  std::vector<int> calls;
  auto a = signal.connect([&](int depth) {
    calls.push_back(depth * 10 + 1);
    if (depth == 0) signal.emit(1);
  });
  auto b = signal.connect([&](int depth) { calls.push_back(depth * 10 + 2); });
  // The inner emit(1) runs both slots (11, 12) before the outer emission reaches its second slot,
  // which adds the 2.
  signal.emit(0);
  EXPECT_EQ(calls, (std::vector<int>{1, 11, 12, 2}));
}

TEST(Signal, ThrowingSlotStopsTheEmission) {
  Signal<> signal;
  int later = 0;
  auto a = signal.connect([] { throw std::runtime_error("boom"); });
  auto b = signal.connect([&] { ++later; });
  EXPECT_THROW(signal.emit(), std::runtime_error);
  EXPECT_EQ(later, 0);
}

}  // namespace
}  // namespace talvoro
