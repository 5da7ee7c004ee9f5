/*
 * Checks how the people and bubble lists turn their items into row text, cells and ids, without a
 * window or a service. Each test fills a source's items directly and reads the rows back, so the
 * expected strings are what a user would see or hear. Both sources must also answer for rows they
 * no longer hold. The bubble source borrows a clock, which the tests declare before it so that it
 * outlives the source.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/time.h"
#include "tests/support/manual_time.h"
#include "tests/support/rows_past_the_end.h"
#include "ui/bubbles/bubble_list_source.h"
#include "ui/people/people_list_source.h"

namespace talvoro::ui {
namespace {

// The name stays optional so that a missing name and a blank one can be tested apart.
sdk::models::Profile person(std::string id, std::string handle, std::optional<std::string> name) {
  sdk::models::Profile p;
  p.id = std::move(id);
  p.username = std::move(handle);
  p.full_name = std::move(name);
  return p;
}

using testing::expectNoRow;
using testing::pastTheEndReads;

// Names are trimmed, and one with nothing readable left counts as missing. The row then falls back
// to the handle alone, with no stray comma, while the name cell stays empty because the handle has
// its own column.
TEST(PeopleListSource, RowsAndCells) {
  struct Case {
    char const* name;
    std::optional<std::string> fullName;
    char const* row;
    char const* nameCell;
  };
  for (auto const& c : std::vector<Case>{
           {"named", " Sam Lee ", "Sam Lee, @sam", "Sam Lee"},
           {"no name", std::nullopt, "@sam", ""},
           {"blank name", "   ", "@sam", ""},
           {"only replacement characters", "\xEF\xBF\xBD\xEF\xBF\xBC", "@sam", ""},
       }) {
    PeopleListSource source;
    source.items.push_back(person("u1", "sam", c.fullName));
    EXPECT_EQ(source.rowText(0).utf8_string(), c.row) << c.name;
    EXPECT_EQ(source.cellText(0, 0).utf8_string(), c.nameCell) << c.name;
    EXPECT_EQ(source.cellText(0, 1).utf8_string(), "@sam") << c.name;
    EXPECT_EQ(source.cellText(0, 2).utf8_string(), "") << c.name;
    EXPECT_EQ(source.rowId(0), "u1");
    EXPECT_EQ(source.rowImage(0), -1) << "no pictures without an avatar cache";
  }
}

// The control may ask for a row the list no longer has (it shrank and the
// control has not been told yet): the row reads as nothing, not past the end.
TEST(PeopleListSource, RowsPastTheEndReadAsNothing) {
  // Each case gives how many rows the source holds and which row is asked for.
  for (auto const& c : pastTheEndReads()) {
    PeopleListSource source;
    for (std::size_t i = 0; i < c.rows; ++i) source.items.push_back(person("u" + std::to_string(i), "sam", "Sam"));
    expectNoRow(source, c.asked, c.name);
  }
}

// The row reads name, member count, then owner, with the name trimmed; the count cell holds the
// bare number.
TEST(BubbleListSource, RowsAndCells) {
  sdk::models::Bubble bubble;
  bubble.public_id = "b1";
  bubble.name = " Book club ";
  bubble.member_count = 12;
  bubble.owner = person("u2", "kim", "Kim Osei");
  testing::ManualTime time;
  BubbleListSource source(time);
  source.items = {bubble};
  EXPECT_EQ(source.rowId(0), "b1");
  EXPECT_EQ(source.rowText(0).utf8_string(), "Book club, 12 members, by Kim Osei");
  EXPECT_EQ(source.cellText(0, 0).utf8_string(), "Book club");
  EXPECT_EQ(source.cellText(0, 1).utf8_string(), "12");
  EXPECT_EQ(source.cellText(0, 2).utf8_string(), "Kim Osei");
  // The same source is changed in place: without an owner the "by" part and the owner cell go, and
  // a count of 1 takes the singular.
  source.items[0].owner.reset();
  source.items[0].member_count = 1;
  // Set on the source, not on a bubble, so it describes the list as a whole.
  source.invited = true;
  EXPECT_EQ(source.rowText(0).utf8_string(), "Book club, invited, 1 member");
  EXPECT_EQ(source.cellText(0, 2).utf8_string(), "");
}

TEST(BubbleListSource, RowsPastTheEndReadAsNothing) {
  for (auto const& c : pastTheEndReads()) {
    testing::ManualTime time;
    BubbleListSource source(time);
    // Default bubbles will do, since only a row beyond them is read.
    source.items.resize(c.rows);
    expectNoRow(source, c.asked, c.name);
  }
}

// The age of the last post counts to the clock the view lends, not the
// machine's: moving that clock on ages the row.
TEST(BubbleListSource, TheLastPostAgesByTheLentClock) {
  testing::ManualTime time;
  sdk::models::Bubble bubble;
  bubble.public_id = "b1";
  bubble.name = "Book club";
  bubble.member_count = 2;
  // Stamped from the manual clock, so the post's age starts at zero whatever the machine's time
  // is.
  bubble.newest_post_at = format::isoTimestamp(time.now());
  BubbleListSource source(time);
  source.items = {bubble};
  EXPECT_EQ(source.rowText(0).utf8_string(), "Book club, 2 members, last post less than a minute ago");
  // Nothing is reloaded after this, so the second reading shows that the age is worked out when
  // the row is read.
  time.advance(std::chrono::hours(3));
  EXPECT_EQ(source.rowText(0).utf8_string(), "Book club, 2 members, last post about 3 hours ago");
}

}  // namespace
}  // namespace talvoro::ui
