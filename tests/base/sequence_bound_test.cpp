// An object bound to a sequence: made, called in order and destroyed on the
// sequence's thread only, also when its owner goes first; replies reach the
// GUI thread only while their token holds; the owner never waits.
#include "base/sequence_bound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ui_queue.h"

namespace talvoro {
namespace {

using namespace std::chrono_literals;
using testing::UiQueue;

// What the bound object saw, and on which thread; outlives it.
struct Journal {
  std::mutex lock;
  std::vector<std::string> events;
  std::vector<std::thread::id> threads;
  std::promise<void> destroyed;

  void add(std::string what) {
    std::lock_guard guard(lock);
    events.push_back(std::move(what));
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> seen() {
    std::lock_guard guard(lock);
    return events;
  }
};

struct Owned {
  Owned(std::shared_ptr<Journal> journal, std::string name) : journal(std::move(journal)), name(std::move(name)) {
    this->journal->add("made " + this->name);
  }
  ~Owned() {
    journal->add("destroyed");
    journal->destroyed.set_value();
  }
  void call(std::string what) { journal->add(what); }

  std::shared_ptr<Journal> journal;
  std::string name;
};

// Made, called and destroyed on one thread that is not the owner's, in the
// order posted; the calls posted before the owner went still arrive.
TEST(SequenceBound, LivesOnItsSequenceFromMakingToDestruction) {
  auto journal = std::make_shared<Journal>();
  auto destroyed = journal->destroyed.get_future();
  {
    SequenceBound<Owned> owned(std::string("bound-test"), journal, std::string("one"));
    owned.post([](Owned& o) { o.call("first"); });
    owned.post([](Owned& o) { o.call("second"); });
  }
  ASSERT_EQ(destroyed.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(journal->seen(), (std::vector<std::string>{"made one", "first", "second", "destroyed"}));
  std::lock_guard guard(journal->lock);
  for (auto const id : journal->threads) {
    EXPECT_EQ(id, journal->threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

// The owner never waits for its object: while a call is stuck (a daemon
// that does not answer), the owner goes at once and the object goes on its
// thread once the call has returned.
TEST(SequenceBound, TheOwnerGoesWithoutWaitingForACallStuckOnTheSequence) {
  auto journal = std::make_shared<Journal>();
  auto destroyed = journal->destroyed.get_future();
  std::promise<void> release;
  std::promise<void> entered;
  {
    SequenceBound<Owned> owned(std::string("bound-test"), journal, std::string("stuck"));
    owned.post([&entered, held = release.get_future().share()](Owned& o) {
      entered.set_value();
      held.wait();
      o.call("returned");
    });
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  }
  EXPECT_EQ(destroyed.wait_for(0ms), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(destroyed.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(journal->seen(), (std::vector<std::string>{"made stuck", "returned", "destroyed"}));
}

struct Counter {
  int value = 0;
  Result<int> next() { return ++value; }
  Result<int> fail() { throw std::runtime_error("counter broke"); }
};

// Replies come to the GUI thread in order; one whose scope was renewed or
// cancelled is dropped (also when cancelled after the call ran), and a call
// that throws answers with the failure.
TEST(SequenceBound, RepliesReachTheGuiThreadOnlyWhileTheirTokenHolds) {
  UiQueue ui;
  Executor executor(ui.poster(), 1);
  SequenceBound<Counter> counter(std::string("bound-test"));
  CancelScope asking;
  CancelScope dropped;
  std::vector<std::string> replies;
  auto const note = [&](Result<int> r) { replies.push_back(r ? std::to_string(r.value()) : r.error().message); };

  counter.postAndReply(executor, asking.token(), [](Counter& c) { return c.next(); }, note);
  counter.postAndReply(executor, dropped.token(), [](Counter& c) { return c.next(); }, note);
  counter.postAndReply(executor, asking.token(), [](Counter& c) { return c.fail(); }, note);
  counter.postAndReply(executor, asking.token(), [](Counter& c) { return c.next(); }, note);
  ASSERT_TRUE(ui.waitFor(4));
  dropped.cancel();  // its answer is queued already: dropped on the GUI thread
  ui.drain();
  EXPECT_EQ(replies, (std::vector<std::string>{"1", "counter broke", "3"}));
  EXPECT_FALSE(counter.where().runsHere());
}

}  // namespace
}  // namespace talvoro
