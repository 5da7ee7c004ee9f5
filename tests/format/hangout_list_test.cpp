#include "format/hangout_list.h"

#include <gtest/gtest.h>

namespace talvoro::format {
namespace {

TEST(Hangouts, ListRow) {
  const TimePoint now = *parseTimestamp("2025-03-05T14:30:00Z");
  sdk::models::HangoutWithOwner h;
  h.title = " Evening chat ";
  h.description = " Bring a song\n";
  h.owner.username = "owl42";
  h.created_at = "2025-03-05T14:25:00Z";
  h.occupancy = sdk::models::HangoutWithOwnerOccupancy{.audience = 5, .on_stage = 2};
  EXPECT_EQ(hangoutLabel(h, now),
            "Evening chat, Bring a song, started by owl42 5 minutes ago, 2 on stage, 5 in audience");

  h.title = "\xEF\xBF\xBD ";
  h.description.reset();
  h.owner.username = "";
  h.owner.full_name = "  ";
  h.created_at = "now";
  h.occupancy = sdk::models::HangoutWithOwnerOccupancy{.audience = 0, .on_stage = 0};
  EXPECT_EQ(hangoutLabel(h, now), "Hangout, started by Unknown host, empty room");
  h.occupancy.reset();
  EXPECT_EQ(hangoutLabel(h, now), "Hangout, started by Unknown host");
}

TEST(Hangouts, Occupancy) {
  using O = sdk::models::HangoutWithOwnerOccupancy;
  EXPECT_EQ(occupancyText(std::nullopt), "");
  EXPECT_EQ(occupancyText(O{.audience = 0, .on_stage = 1}), "1 on stage, 0 in audience");
  EXPECT_EQ(occupancyText(O{.audience = 3, .on_stage = 0}), "no one on stage, 3 in audience");
  EXPECT_EQ(occupancyText(O{.audience = 0, .on_stage = 0}), "empty room");
}

}  // namespace
}  // namespace talvoro::format
