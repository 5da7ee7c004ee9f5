// A pondle's page holds its comment thread: opened from a bare reference in
// people mode, the thread lists the newest page with the newest comment
// selected, a screen reader finds it by its name, and a comment arriving on
// the realtime channel is listed and spoken.
#include <gtest/gtest.h>

#include "tests/support/atspi_probe.h"
#include "tests/support/view_fixture.h"
#include "tools/localservice/routes_comments.h"
#include "ui/comments_view.h"
#include "ui/pondle_view.h"

namespace talvoro::ui {
namespace {

using localservice::CommentRoutes;
using namespace std::chrono_literals;
using nlohmann::json;

class PondleThreadTest : public talvoro::testing::ViewTest {
 protected:
  PondleThreadTest() : ViewTest(people()) { signIn(); }

  static localservice::LocalService::Options people() {
    localservice::LocalService::Options options;
    options.people = true;
    return options;
  }
};

TEST_F(PondleThreadTest, ThePageListsHearsAndShowsItsThread) {
  ASSERT_TRUE(realtimeUp());
  sdk::models::Pondle bare;
  bare.public_id = CommentRoutes::kBusyPondle;
  auto* page = push(new PondleView(stack, context, bare));
  ASSERT_NE(page->comments, nullptr);
  CommentsView& thread = *page->comments;
  ASSERT_TRUE(pumpUntil([&] { return thread.source.rows.size() == 50; }));
  ASSERT_EQ(thread.list->selectedRow(), 49u);  // the newest comment

  auto const read = talvoro::testing::runProbe(
      {"Comments", "50", thread.source.rowText(49).ToStdString(wxConvUTF8)}, [&] { settle(10ms); });
  EXPECT_EQ(read.status, 0) << read.output;

  // Someone's comment arrives: the thread fetches the newest and speaks it.
  json const comment{
      {"public_id", "c-sam-new"},
      {"pondle_public_id", CommentRoutes::kBusyPondle},
      {"author", {{"id", "u-sam"}, {"username", "sam"}, {"full_name", "Sam"}, {"created_at", "2026-11-01T09:00:00Z"}}},
      {"content", {{"type", "text"}, {"text", "hi"}}},
      {"created_at", "2026-12-17T10:00:00Z"},
      {"is_edited", false},
      {"reaction_counts", json::object()},
      {"reply_count", 0}};
  service.api.script("GET", std::string("/pondles/") + CommentRoutes::kBusyPondle + "/comments",
                     localservice::Reply::json(200, json{{"success", true},
                                                         {"data", {{"items", {comment}}, {"has_more", true}}}}
                                                        .dump()));
  publish({{"type", "comment.new"}, {"pondle_public_id", CommentRoutes::kBusyPondle}});
  ASSERT_TRUE(pumpUntil([&] { return thread.source.rows.size() == 51; }));
  EXPECT_EQ(thread.source.rows.back().public_id, "c-sam-new");
  EXPECT_TRUE(saidText("Sam commented: hi"));
}

}  // namespace
}  // namespace talvoro::ui
