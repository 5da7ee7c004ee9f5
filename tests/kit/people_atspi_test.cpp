// The pages about people the way a screen reader finds them: each list by its
// name with the selected row read as the list's spoken line, and the profile
// summary box by its name with its whole text. The local service runs with
// the demo people a new user meets.
#include <gtest/gtest.h>

#include "tests/support/atspi_probe.h"
#include "tests/support/view_fixture.h"
#include "ui/people/follow_list_view.h"
#include "ui/people/follow_requests_view.h"
#include "ui/people/profile_view.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;

class PeopleAtspiTest : public testing::ViewTest {
 protected:
  PeopleAtspiTest() : ViewTest(peopleMode()) {}

  static localservice::LocalService::Options peopleMode() {
    localservice::LocalService::Options options;
    options.people = true;
    return options;
  }

  // Reads the list named `name` as a screen reader would and expects its
  // selected row to say what the list's source says for that row.
  void expectList(std::string const& name, kit::VirtualList& list, kit::ListSource const& source) {
    auto const row = list.selectedRow();
    ASSERT_TRUE(row.has_value()) << name;
    auto const probe = testing::runProbe(
        {name, std::to_string(source.rowCount()), source.rowText(*row).utf8_string()}, [this] { settle(10ms); });
    EXPECT_EQ(probe.status, 0) << name << ": " << probe.output;
  }
};

TEST_F(PeopleAtspiTest, AScreenReaderFindsTheProfileAndPeopleListsAndReadsTheirLines) {
  signIn();

  auto* profile = push(new ProfileView(stack, context, "u-ann"));
  ASSERT_TRUE(pumpUntil([&] {
    return profile->detail && profile->counts && profile->relationship && profile->pins.rowCount() > 0;
  }));
  settle();
  expectList("Pinned", *profile->pinnedList, profile->pins);
  std::string const summary = profile->textboxes["summary"]->GetValue().utf8_string();
  EXPECT_NE(summary.find("Ann Lee, @ann"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Follows you"), std::string::npos) << summary;
  auto const box = testing::runProbe({"--text", "Profile", summary}, [this] { settle(10ms); });
  EXPECT_EQ(box.status, 0) << box.output;

  // Thirty demo listeners follow Ann: the first page is listed.
  auto* followers = push(new FollowListView(stack, context, "u-ann", format::FollowListKind::Followers));
  ASSERT_TRUE(pumpUntil([&] { return !followers->loading && followers->source.rowCount() > 0; }));
  settle();
  expectList("Followers", *followers->list, followers->source);

  // Ann follows every new user: the user's own row ends in ", you".
  auto* following = push(new FollowListView(stack, context, "u-ann", format::FollowListKind::Following));
  ASSERT_TRUE(pumpUntil([&] { return !following->loading && following->source.rowCount() > 0; }));
  settle();
  EXPECT_NE(following->source.rowText(0).utf8_string().find(", you"), std::string::npos);
  expectList("Following", *following->list, following->source);

  auto* requests = push(new FollowRequestsView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return !requests->loading && requests->source.rowCount() > 0; }));
  settle();
  expectList("Follow requests", *requests->list, requests->source);
}

}  // namespace
}  // namespace talvoro::ui
