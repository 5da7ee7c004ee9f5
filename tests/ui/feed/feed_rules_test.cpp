/*
 * Checks the feed rules that need neither a window nor the service, by calling plain functions
 * with plain values. They follow a feed's life: the request for a page, the conversion of its
 * answer, the end of the list, the texts, the merge of a refetched first page, the reaction to a
 * realtime event and the menu of a pondle. Most tests walk a table of cases and name the failing
 * row through a trace or a streamed message. No state is shared, so the tests do not depend on
 * their order.
 */
#include "ui/feed/feed_rules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sdk/models/GetPublicFeedResponse.h"
#include "ui/feed/feed_kind.h"
#include "ui/feed/feed_page.h"

namespace talvoro::ui {
namespace {

using sdk::models::Pondle;

// Sets the id and leaves the other fields at their defaults, so a test sees the effect of just the
// fields it adds.
Pondle pondle(std::string id) {
  Pondle p;
  p.public_id = std::move(id);
  return p;
}

TEST(FeedKind, EachKindNamesItsEndpointSignInEmptyTextAndOrder) {
  const struct {
    FeedKind kind;
    std::string name;
    std::string firstPage;
    bool signIn;
    std::string empty;
    std::string newest;
    std::string oldest;
  } cases[] = {
      {FeedKind::Following, "Following", "/feeds/following?limit=25", true, "Nothing here yet", "Newest first",
       "Oldest first"},
      {FeedKind::Popular, "Popular", "/feeds/popular?limit=25", false, "Nothing here yet", "Most popular first",
       "Least popular first"},
      {FeedKind::Latest, "Latest", "/feeds/all?limit=25", false, "Nothing here yet", "Newest first", "Oldest first"},
      {FeedKind::Bookmarks, "Bookmarks", "/bookmarks?limit=25&offset=0", true, "No bookmarks yet", "Newest first",
       "Oldest first"},
      {FeedKind::User, "User", "/profiles/u1/pondles?limit=25", false, "Nothing here yet", "Newest first",
       "Oldest first"},
      {FeedKind::Bubble, "Bubble", "/bubbles/u1/feed?limit=25", false, "No pondles here yet", "Newest first",
       "Oldest first"},
      {FeedKind::Bubbles, "Bubbles", "/feeds/bubbles?limit=25", true,
       "Nothing from your bubbles yet. Use Go, Bubbles to see yours or find one to join.", "Newest first",
       "Oldest first"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(feedKindName(c.kind), c.name);
    // The key under which the order is stored is built from the name. Changing a kind's name would
    // therefore leave orders already saved under the old key unread.
    EXPECT_EQ(reversedPreferenceKey(c.kind), "/Feeds/Reversed/" + c.name);
    // The id "u1" goes to every kind, yet it appears in the target of User and Bubble alone; the
    // others must ignore it.
    auto const request = pageRequest(c.kind, "u1", std::nullopt, 0);
    // The result can be empty, so it is asserted before it is dereferenced.
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->target(), c.firstPage);
    EXPECT_EQ(feedNeedsSignIn(c.kind), c.signIn);
    EXPECT_EQ(emptyFeedText(c.kind), c.empty);
    // The flag means reversed: false gives the feed's natural order, true the opposite one.
    EXPECT_EQ(orderAnnouncement(c.kind, false), c.newest);
    EXPECT_EQ(orderAnnouncement(c.kind, true), c.oldest);
  }
}

TEST(PageRequest, CursorOffsetAndIdGoOnlyWhereTheKindUsesThem) {
  // Bookmarks pages by offset and drops the cursor, while the other kinds page by cursor and drop
  // the offset: Following with cursor "c2" and offset 40 sends only c2. Ids are percent-encoded,
  // so the slash in "a/b c" becomes %2F and cannot add a path segment.
  const struct {
    FeedKind kind;
    std::string id;
    std::optional<std::string> cursor;
    std::int64_t offset;
    std::string target;
  } cases[] = {
      {FeedKind::Following, "", "c2", 40, "/feeds/following?cursor=c2&limit=25"},
      // An empty cursor is still a cursor; only an absent one is left out.
      {FeedKind::Latest, "", "", 0, "/feeds/all?cursor=&limit=25"},
      {FeedKind::Bookmarks, "", "ignored", 50, "/bookmarks?limit=25&offset=50"},
      {FeedKind::User, "a/b c", std::nullopt, 10, "/profiles/a%2Fb%20c/pondles?limit=25"},
      {FeedKind::Bubble, "x/y z", "k", 0, "/bubbles/x%2Fy%20z/feed?cursor=k&limit=25"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.target);
    auto const request = pageRequest(c.kind, c.id, c.cursor, c.offset);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->target(), c.target);
  }
  // A cast can produce a value that is none of the kinds. The answer is then empty instead of a
  // made-up target, and callers have to test for that.
  EXPECT_FALSE(pageRequest(static_cast<FeedKind>(7), "", std::nullopt, 0));
  EXPECT_FALSE(pageRequest(static_cast<FeedKind>(-1), "", std::nullopt, 0));
}

TEST(PageConversion, BookmarksHaveMoreWhileTheAnswersOffsetAndItemsFallShortOfTotal) {
  // There is more while offset + items < total. 0 + 25 reaches 25, so that page is the last; 0 +
  // 25 falls short of 26, so one pondle remains; 50 + 10 reaches 60, which shows that the offset
  // has to be counted in.
  const struct {
    std::size_t items;
    std::int64_t offset;
    std::int64_t total;
    bool more;
  } cases[] = {
      {25, 0, 25, false},
      {25, 0, 26, true},
      {10, 50, 60, false},
      {0, 0, 0, false},  // no "total" in the answer
  };
  for (auto const& c : cases) {
    sdk::models::BookmarkedPondlesList list;
    // All items are copies with the same id. The size check below thus also shows that the
    // conversion itself drops no duplicates.
    list.items.assign(c.items, pondle("p"));
    list.offset = c.offset;
    list.total = c.total;
    auto const page = bookmarkPage(std::move(list));
    EXPECT_EQ(page.items.size(), c.items);
    EXPECT_EQ(page.hasMore, c.more) << c.items << " at " << c.offset << " of " << c.total;
    // The next page of bookmarks is found by offset, so no cursor may appear here.
    EXPECT_FALSE(page.nextCursor);
  }
}

TEST(PageConversion, CursorAnswersKeepHasMoreAndTheCursorAsSent) {
  // A missing next_cursor and a null one both read as absent, but an empty string stays a cursor.
  // A missing has_more reads as false even when a cursor came along, and has_more stays true
  // without any cursor: neither field is derived from the other. The last two cases also leave out
  // "items".
  const struct {
    nlohmann::json data;
    bool more;
    std::optional<std::string> cursor;
  } cases[] = {
      {{{"has_more", true}, {"items", nlohmann::json::array()}}, true, std::nullopt},
      {{{"has_more", true}, {"next_cursor", nullptr}, {"items", {{{"public_id", "a"}}}}}, true, std::nullopt},
      {{{"has_more", false}, {"next_cursor", ""}}, false, ""},
      {{{"next_cursor", "n2"}}, false, "n2"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.data.dump());
    // Parsing goes through the model's own JSON conversion, so the cases cover its defaults for
    // missing keys as well as cursorPage.
    auto data = c.data.get<sdk::models::GetPublicFeedResponseData>();
    auto const page = cursorPage(std::move(data));
    EXPECT_EQ(page.hasMore, c.more);
    EXPECT_EQ(page.nextCursor, c.cursor);
  }
}

TEST(DisplayOrder, TheEndOfAReversedListIsRowZero) {
  // In normal order the end is row count - 1, here 24 of 25; reversed it is row 0. Either way the
  // answer is false when nothing more exists or a page is already on its way, which prevents a
  // second request for the same page. The 0 of 0 case matters because the numbers are unsigned: 0
  // - 1 would wrap round to a huge value.
  const struct {
    std::size_t row, count;
    bool reversed, more, loading, expected;
  } cases[] = {
      {24, 25, false, true, false, true},   {23, 25, false, true, false, false}, {0, 25, true, true, false, true},
      {24, 25, true, true, false, false},   {24, 25, false, false, false, false}, {24, 25, false, true, true, false},
      {0, 0, false, true, false, false},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(reachesEnd(c.row, c.count, c.reversed, c.more, c.loading), c.expected)
        << c.row << " of " << c.count << (c.reversed ? " reversed" : "") << (c.more ? " more" : "")
        << (c.loading ? " loading" : "");
  }
}

TEST(FeedTexts, CountsEmptyFeedsLoadMoreAndFailures) {
  EXPECT_EQ(feedCountText(FeedKind::Latest, 25, true), "25 pondles, more available");
  EXPECT_EQ(feedCountText(FeedKind::Latest, 1, false), "1 pondle");
  // With no rows the empty text wins, even though the flag says that more is available.
  EXPECT_EQ(feedCountText(FeedKind::Bookmarks, 0, true), "No bookmarks yet");
  EXPECT_EQ(loadMoreText(3), "3 more pondles");
  EXPECT_EQ(loadMoreText(1), "1 more pondle");
  EXPECT_EQ(loadMoreText(0), "No more pondles");
  EXPECT_EQ(loadFailedStatus("Timed out"), "Couldn't load: Timed out. Press Refresh to try again.");
  // A message that ends its own sentence is not given a second full stop.
  EXPECT_EQ(loadFailedStatus("Title: Too long."), "Couldn't load: Title: Too long. Press Refresh to try again.");
  EXPECT_EQ(loadFailedStatus("Slow down!"), "Couldn't load: Slow down! Press Refresh to try again.");
  // The ellipsis takes three bytes in UTF-8, so looking at the last byte for '.', '!' or '?' would
  // not recognise it as the end of a sentence.
  EXPECT_EQ(loadFailedStatus("Still working\u2026"), "Couldn't load: Still working\u2026 Press Refresh to try again.");
  // The announcement names the feed and leaves out the advice on Refresh that the status line
  // carries.
  EXPECT_EQ(loadFailedAnnouncement("Latest", "Timed out"), "Couldn't load Latest: Timed out");
  EXPECT_EQ(popularChangedNotice(), "Popular has changed. Press Ctrl+R to update it.");
  EXPECT_EQ(newPondlesNotice(), "New pondles. Press Ctrl+R to show them.");
}

TEST(NewestMerge, InsertsOnlyWhatLiesAboveTheFirstListedPondle) {
  // Entry i of listed tells whether pondle i of the fetched page is already in the list, and
  // insert counts the unlisted ones before the first listed: {false, false, true, true} gives 2.
  // If none is listed although the list has rows, pondles may be missing between the page and the
  // list, so nothing is inserted and a notice appears instead. Popular only gives notice, since
  // its order is not by age, and Bookmarks with rows does neither.
  const struct {
    char const* what;
    FeedKind kind;
    std::size_t rows;
    std::vector<bool> listed;
    std::size_t insert;
    bool takePaging;
    std::string notice;
  } cases[] = {
      {"two new above the listed ones", FeedKind::Latest, 5, {false, false, true, true}, 2, false, ""},
      {"newest already listed", FeedKind::Latest, 5, {true, false, true}, 0, false, ""},
      {"empty page", FeedKind::Following, 5, {}, 0, false, ""},
      {"page does not reach the list", FeedKind::Latest, 5, {false, false}, 0, false, newPondlesNotice()},
      {"empty list takes the page and its paging", FeedKind::User, 0, {false, false}, 2, true, ""},
      {"popular with rows never inserts", FeedKind::Popular, 5, {false, true}, 0, false, popularChangedNotice()},
      {"popular unchanged says nothing", FeedKind::Popular, 5, {true, true}, 0, false, ""},
      {"bookmarks with rows never insert nor notice", FeedKind::Bookmarks, 5, {false, true}, 0, false, ""},
      {"empty bookmarks take the page", FeedKind::Bookmarks, 0, {false}, 1, true, ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    // The second argument is the number of rows already in the list, not the size of the fetched
    // page; 0 selects the case where the whole page is taken over.
    auto const merge = planNewest(c.kind, c.rows, c.listed);
    EXPECT_EQ(merge.insert, c.insert);
    // Paging is taken over only by an empty list. A list with rows may have loaded further pages,
    // and the first page's cursor would send it back to pondles it already shows.
    EXPECT_EQ(merge.takePaging, c.takePaging);
    EXPECT_EQ(merge.notice, c.notice);
  }
}

TEST(RealtimeAction, EachEventReachesOnlyTheFeedsItConcerns) {
  using A = RealtimeAction;
  // A new pondle concerns Latest, and a User feed whose id equals the author;
  // "pondle.new_following" concerns Following and again the matching User feed. Popular ignores
  // new pondles. Deletion removes a row, an update fetches the pondle again, and a type without a
  // rule, such as "pondle.liked", gives None.
  const struct {
    FeedKind kind;
    std::string feedId;
    std::string type;
    std::string author;
    A action;
  } cases[] = {
      {FeedKind::Latest, "", "pondle.new", "", A::NewPondle},
      {FeedKind::Popular, "", "pondle.new", "", A::None},
      {FeedKind::Following, "", "pondle.new", "", A::None},
      {FeedKind::User, "u1", "pondle.new", "u1", A::NewPondle},
      {FeedKind::User, "u1", "pondle.new", "u2", A::None},
      {FeedKind::Following, "", "pondle.new_following", "", A::NewPondle},
      {FeedKind::Latest, "", "pondle.new_following", "", A::None},
      {FeedKind::User, "u1", "pondle.new_following", "u1", A::NewPondle},
      // A User feed without an id must not take events without an author.
      {FeedKind::User, "", "pondle.new", "", A::None},
      {FeedKind::Latest, "", "pondle.delete", "", A::Remove},
      {FeedKind::Bookmarks, "", "pondle.update", "", A::Refetch},
      {FeedKind::Bubble, "b", "pondle.liked", "", A::None},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(realtimeAction(c.kind, c.feedId, c.type, c.author), c.action)
        << feedKindName(c.kind) << " " << c.type << " by " << c.author;
  }
}

TEST(RealtimePayload, KeysOfAWrongTypeReadAsAbsent) {
  // The number and the array stand for values of the wrong type. They read as empty text, just
  // like a missing key, so a malformed event cannot throw in the middle of handling it.
  nlohmann::json const data = {{"pondle_public_id", 42}, {"author_id", "u1"}, {"list", {1, 2}}};
  EXPECT_EQ(payloadText(data, "pondle_public_id"), "");
  EXPECT_EQ(payloadText(data, "author_id"), "u1");
  EXPECT_EQ(payloadText(data, "list"), "");
  EXPECT_EQ(payloadText(data, "missing"), "");
  // The payload as a whole may also be something other than an object: an array and null both give
  // empty text.
  EXPECT_EQ(payloadText(nlohmann::json::array(), "author_id"), "");
  EXPECT_EQ(payloadText(nullptr, "author_id"), "");
}

TEST(FeedMenu, ItemsFollowPlayStateBookmarkBubbleAndShareLinks) {
  // React and More are replaced by markers, so the test fixes their place in the menu but not
  // their wording. All other entries are compared by full label, including mnemonic and shortcut.
  auto labels = [](std::vector<FeedMenuEntry> const& entries) {
    std::vector<std::string> out;
    for (auto const& e : entries) out.push_back(e.item == FeedMenuItem::React ? "<react>"
                                                : e.item == FeedMenuItem::More ? "<more>"
                                                                               : e.label);
    return out;
  };
  Pondle plain = pondle("p");
  Pondle inBubble = pondle("q");
  // One pondle carries both a bubble and a bookmark, so a single expected list shows the effect of
  // each on the menu.
  inBubble.bubble = sdk::models::PondleBubble{"Night", "b1"};
  inBubble.is_bookmarked = true;

  // The first flag says whether this pondle is playing, which turns Play into Pause; the second
  // says whether share links exist, which decides on "Copy &link".
  EXPECT_EQ(labels(feedMenuItems(FeedKind::Latest, plain, false, true)),
            (std::vector<std::string>{"&Play\tSpace", "Play all &from here", "&Open\tEnter", "&Transcript\tCtrl+T",
                                      "<react>", "&Bookmark", "Copy &link", "&View profile", "<more>"}));
  EXPECT_EQ(labels(feedMenuItems(FeedKind::Latest, inBubble, true, true)),
            (std::vector<std::string>{"&Pause\tSpace", "Play all &from here", "&Open\tEnter",
                                      "&Transcript\tCtrl+T", "<react>", "Remove boo&kmark", "Copy &link",
                                      "&View profile", "Go to b&ubble", "<more>"}));
  // A bubble's own feed never offers to go to that bubble; no share host, no link.
  EXPECT_EQ(labels(feedMenuItems(FeedKind::Bubble, inBubble, false, false)),
            (std::vector<std::string>{"&Play\tSpace", "Play all &from here", "&Open\tEnter", "&Transcript\tCtrl+T",
                                      "<react>", "Remove boo&kmark", "&View profile", "<more>"}));
}

}  // namespace
}  // namespace talvoro::ui
