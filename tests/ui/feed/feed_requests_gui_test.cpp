// What a new user meets in people mode: every request the feeds, a pondle's
// page and its transcript send is one the local service answers.
#include <gtest/gtest.h>

#include <sstream>

#include "sdk/endpoint_table.h"
#include "sdk/models/ReactionTypesListResponse.h"
#include "tests/support/view_fixture.h"
#include "ui/feed/feed_view.h"
#include "ui/feed/feeds_view.h"
#include "ui/pondle/pondle_view.h"
#include "ui/pondle/transcript_view.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;

localservice::LocalService::Options peopleMode() {
  localservice::LocalService::Options options;
  options.people = true;
  return options;
}

class PeopleModeTest : public testing::ViewTest {
 protected:
  PeopleModeTest() : ViewTest(peopleMode()) {}

  // Status 0 marks a request that is still waiting for its reply. With nothing recorded yet,
  // all_of is true, so this also holds before the first request goes out; that is why most waits
  // below pair it with a condition on the view.
  bool answered() const {
    auto const all = service.api.requests();
    return std::all_of(all.begin(), all.end(), [](auto const& r) { return r.status != 0; });
  }

  // Every request sent so far that was not answered with success.
  std::string failures() const {
    std::ostringstream out;
    // Status 0 is below 200 as well, so a request still in flight is listed as a failure. Wait for
    // answered() before reading this.
    for (auto const& r : service.api.requests())
      if (r.status < 200 || r.status >= 300) out << r.status << ' ' << r.method << ' ' << r.target << '\n';
    return out.str();
  }

  // Fires the item with this label on the menu, or inside one of its submenus.
  void fire(wxMenu& menu, std::string const& label) {
    // Flattens the menu one level deep, with the items of a submenu right after the item that
    // opens it. The first match in that order is fired.
    std::vector<wxMenuItem*> all;
    for (wxMenuItem* item : menu.GetMenuItems()) {
      all.push_back(item);
      if (wxMenu* inside = item->GetSubMenu())
        for (wxMenuItem* inner : inside->GetMenuItems()) all.push_back(inner);
    }
    for (wxMenuItem* item : all) {
      // The full label is compared, mnemonic included, so callers pass "&Subscribe" and not
      // "Subscribe". Items that merely open a submenu are passed over even when their text
      // matches.
      if (item->GetSubMenu() != nullptr || item->GetItemLabel().utf8_string() != label) continue;
      wxCommandEvent event(wxEVT_MENU, item->GetId());
      menu.ProcessEvent(event);  // items of a submenu answer on the menu that pops up
      return;
    }
    ADD_FAILURE() << "no item " << label;
  }

  void press(kit::ViewPanel* view, char const* button) {
    // An unknown button name makes at() throw, which fails the test. The event starts at the
    // button itself and, being a command event, travels up to its parents if nothing there handles
    // it.
    wxCommandEvent event(wxEVT_BUTTON, view->buttons.at(button)->GetId());
    event.SetEventObject(view->buttons.at(button));
    view->buttons.at(button)->GetEventHandler()->ProcessEvent(event);
  }
};

TEST_F(PeopleModeTest, EveryRequestOfTheFeedsAndAPondlesPageIsAnswered) {
  std::string const me = signIn("newcomer@example.org");
  ASSERT_FALSE(me.empty());
  bool typesIn = false;
  // A failed answer sets typesIn too, so the wait ends at once and the emptiness check after it
  // reports the failure. The callback writes to a local by reference, so the test must not move on
  // before it has run.
  services.api->call(
      sdk::endpoints::reactionTypes(), CancelToken{},
      [&](Result<sdk::models::ReactionTypesListResponse> answer) {
        if (answer) context.reactionTypes = std::move(answer.value().data.reaction_types);
        typesIn = true;
      });
  ASSERT_TRUE(pumpUntil([&] { return typesIn; }));
  ASSERT_FALSE(context.reactionTypes.empty());

  // The Home page in each of its feeds, with a further page of the longest.
  auto* home = push(new FeedsView(stack, context));
  for (int kind = 0; kind < 4; ++kind) {
    home->show(kind);
    // The null test has to come before the look at loading. The streamed kind names the index that
    // timed out.
    ASSERT_TRUE(pumpUntil([&] { return home->feed != nullptr && !home->feed->loading && answered(); })) << kind;
    EXPECT_FALSE(home->feed->source.items.empty()) << kind;
  }
  home->feed->loadMore();
  ASSERT_TRUE(pumpUntil([&] { return !home->feed->loading && answered(); }));

  // Bookmarks, the user's own pondles and a bubble's feed.
  std::vector<FeedView*> feeds = {push(new FeedView(stack, context, FeedKind::Bookmarks, "Bookmarks", {})),
                                  push(new FeedView(stack, context, FeedKind::User, "Mine", me)),
                                  push(new FeedView(stack, context, FeedKind::Bubble, "Garden Club", "b-garden"))};
  for (auto* feed : feeds) {
    ASSERT_TRUE(pumpUntil([&] { return !feed->loading && answered(); }));
    // An empty page is also answered with success, so the status checks alone would not notice a
    // feed without rows.
    EXPECT_FALSE(feed->source.items.empty()) << feed->getTitle();
  }

  // A bubble's pondle on its own page: bookmark, react, comment notifications.
  auto* page = push(new PondleView(stack, context, [] {
    // Nothing but the id is filled in, so the bubble awaited below can come only from what the
    // page fetches.
    sdk::models::Pondle bare;
    bare.public_id = "p-demo-4";
    return bare;
  }()));
  ASSERT_TRUE(pumpUntil([&] { return page->subscriptionLoaded && page->record().bubble.has_value() && answered(); }));
  press(page, "bookmark");
  // The same button toggles, so the first change must have arrived before the second press. The
  // pair then yields one POST and one DELETE.
  ASSERT_TRUE(pumpUntil([&] { return page->record().is_bookmarked == true; }));
  press(page, "bookmark");
  ASSERT_TRUE(pumpUntil([&] { return page->record().is_bookmarked == false; }));
  auto reactions = page->reactionsMenu();
  ASSERT_NE(reactions, nullptr);
  wxCommandEvent react(wxEVT_MENU, reactions->FindItemByPosition(0)->GetId());
  reactions->ProcessEvent(react);
  ASSERT_TRUE(pumpUntil([&] { return page->record().my_reaction_type_name.has_value(); }));
  // A new menu is requested on every pass, after the previous answer, so its labels can follow the
  // state the previous item left. A label that is not offered fails inside fire().
  for (char const* item : {"&Subscribe", "Snooze for &1 hour", "&Unmute", "&Mute indefinitely"}) {
    // Clears earlier announcements; otherwise the wait below would be met at once by what the
    // previous item said.
    quiet();
    auto menu = page->moreMenu();
    fire(*menu, item);
    ASSERT_TRUE(pumpUntil([&] { return !said().empty() && answered(); })) << item;
  }

  // Its transcript.
  TranscriptView::open(context, page->record());
  ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("GET", "/pondles/p-demo-4/transcript") == 1 && answered(); }));

  // failures() sees only what was sent, so a request that was never made would pass unnoticed.
  // This list proves that the views did send the expected ones.
  for (auto const& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/feeds/following"}, {"GET", "/feeds/popular"}, {"GET", "/feeds/all"},
           {"GET", "/feeds/bubbles"}, {"GET", "/bookmarks"}, {"GET", "/profiles/" + me + "/pondles"},
           {"GET", "/bubbles/b-garden/feed"}, {"GET", "/pondles/p-demo-4"}, {"GET", "/bubbles/b-garden"},
           {"GET", "/pondles/p-demo-4/subscription"}, {"POST", "/pondles/p-demo-4/bookmark"},
           {"DELETE", "/pondles/p-demo-4/bookmark"}, {"PUT", "/pondles/p-demo-4/reaction"},
           {"POST", "/pondles/p-demo-4/subscription/mute"}, {"POST", "/pondles/p-demo-4/subscription/unmute"}})
    EXPECT_GE(requestsOnPath(method, path), 1u) << method << ' ' << path;
  // Comparing the text instead of a flag makes a failing run print status, method and target of
  // the requests concerned.
  EXPECT_EQ(failures(), "");
}

}  // namespace
}  // namespace talvoro::ui
