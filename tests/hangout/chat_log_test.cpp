// The hangout's chat list over a long hangout: a window of the newest lines,
// and a message that comes twice listed once, also after its line left.
#include "hangout/chat_log.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvoro::hangout {
namespace {

ChatLine line(std::string id) { return ChatLine{id, "u-" + id, "Someone", "text " + id, false}; }

std::string idOf(std::size_t n) { return "m" + std::to_string(n); }

std::vector<std::string> ids(ChatLog const& log) {
  std::vector<std::string> out;
  for (auto const& l : log.lines()) out.push_back(l.id);
  return out;
}

// Past the bound the oldest lines leave, a quarter at once; the newest
// kKeptLines stay listed in arrival order, and the line add() hands back is
// the newest one.
TEST(ChatLogTest, KeepsTheNewestLinesWithinTheBound) {
  ChatLog log;
  std::size_t const total = 3 * ChatLog::kMostLines + 7;
  std::size_t most = 0;
  for (std::size_t n = 0; n < total; ++n) {
    ChatLine const* added = log.add(line(idOf(n)));
    ASSERT_NE(added, nullptr) << n;
    ASSERT_EQ(added, &log.lines().back()) << n;
    EXPECT_EQ(*added, line(idOf(n)));
    std::size_t const listed = log.lines().size();
    ASSERT_LE(listed, ChatLog::kMostLines) << n;
    ASSERT_GE(listed, std::min(n + 1, ChatLog::kKeptLines)) << n;
    ASSERT_EQ(log.lines().front().id, idOf(n + 1 - listed)) << "none missing in between, at " << n;
    most = std::max(most, listed);
  }
  EXPECT_EQ(most, ChatLog::kMostLines);
}

// A copy of a message whose line left the list (the send's answer after a
// long burst, an event replayed after a reconnect) is still a duplicate: it
// is not listed a second time nor told again (the room view appends every
// line the session adds, and would show it twice). Only an id older than
// every one remembered counts as new again.
TEST(ChatLogTest, ALateCopyOfALineThatLeftIsStillADuplicate) {
  ChatLog log(3, 6);  // 3 to 4 lines listed, 6 ids remembered
  for (std::string const id : {"first", "", "a", "b", "c", "d"}) ASSERT_NE(log.add(line(id)), nullptr) << id;
  std::vector<std::string> const listed{"a", "b", "c", "d"};
  ASSERT_EQ(ids(log), listed);

  struct Case {
    std::string id;
    char const* why;
  };
  for (Case const& c : {Case{"first", "left the list, still remembered"},
                        Case{"", "lines without an id share the empty one"},
                        Case{"a", "the oldest line listed"},
                        Case{"d", "the newest line"}}) {
    EXPECT_TRUE(log.holds(c.id)) << c.why;
    EXPECT_EQ(log.add(line(c.id)), nullptr) << c.why;
    EXPECT_EQ(ids(log), listed) << c.why;
  }

  // A seventh id makes the oldest forgotten.
  ASSERT_NE(log.add(line("e")), nullptr);
  EXPECT_FALSE(log.holds("first"));
  EXPECT_TRUE(log.holds(""));
  ASSERT_NE(log.add(line("first")), nullptr) << "as a new message";
  EXPECT_EQ(ids(log), (std::vector<std::string>{"c", "d", "e", "first"}));
  EXPECT_EQ(log.add(line("a")), nullptr) << "left the list, still remembered";
  EXPECT_FALSE(log.holds("")) << "the new line made the next oldest forgotten";
}

// A new hangout starts with nothing listed and nothing remembered.
TEST(ChatLogTest, ClearForgetsLinesAndIds) {
  ChatLog log(3, 6);
  for (std::size_t n = 0; n < 8; ++n) ASSERT_NE(log.add(line(idOf(n))), nullptr);
  log.clear();
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(log.holds(idOf(7)));
  EXPECT_NE(log.add(line(idOf(7))), nullptr);
  EXPECT_EQ(ids(log), std::vector<std::string>{idOf(7)});
}

}  // namespace
}  // namespace talvoro::hangout
