/*
 * Builds the request for a page of any feed and turns the differing answers into one Page type.
 * withPageCall is the single place that maps a kind to its endpoint; pageRequest keeps the
 * resulting call as a plain request, while requestPage sends it and converts the answer through
 * bookmarkPage or cursorPage.
 */
#include "ui/feed/feed_page.h"

#include <type_traits>
#include <utility>

#include "api/api_client.h"
#include "sdk/endpoints.h"
#include "sdk/models/BookmarkedPondlesListResponse.h"
#include "sdk/models/GetBubbleFeedResponse.h"
#include "sdk/models/GetBubblesFeedResponse.h"
#include "sdk/models/GetFollowingFeedResponse.h"
#include "sdk/models/GetPopularFeedResponse.h"
#include "sdk/models/GetPublicFeedResponse.h"
#include "sdk/models/GetUserPondlesResponse.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace endpoints = sdk::endpoints;

namespace {

// The cursor feeds all take the same three members.
template <typename Query>
Query cursorQuery(std::optional<std::string> const& cursor) {
  Query query;
  query.cursor = cursor;
  query.limit = kFeedPageSize;
  return query;
}

// Hands `use` the call of that kind's page, typed by its endpoint; false
// for a kind outside the enumeration.
template <typename Use>
bool withPageCall(FeedKind kind, std::string const& id, std::optional<std::string> const& cursor,
                  std::int64_t offset, Use&& use) {
  // The endpoints return calls of different types, so the call is handed to a generic `use`
  // instead of being returned. `use` runs at most once, which requestPage relies on.
  switch (kind) {
    case FeedKind::Following:
      use(endpoints::Feeds::getFollowingFeed(cursorQuery<endpoints::Feeds::GetFollowingFeedQuery>(cursor)));
      return true;
    case FeedKind::Popular:
      use(endpoints::Feeds::getPopularFeed(cursorQuery<endpoints::Feeds::GetPopularFeedQuery>(cursor)));
      return true;
    case FeedKind::Latest:
      use(endpoints::Feeds::getPublicFeed(cursorQuery<endpoints::Feeds::GetPublicFeedQuery>(cursor)));
      return true;
    case FeedKind::Bookmarks:
      // Filled by position, the limit first and then the offset; `cursor` and `id` play no part
      // here.
      use(endpoints::Bookmarks::listBookmarkedPondles({kFeedPageSize, offset}));
      return true;
    case FeedKind::User:
      use(endpoints::Profiles::getUserPondles(sdk::UserId{id}, cursorQuery<endpoints::Profiles::GetUserPondlesQuery>(cursor)));
      return true;
    case FeedKind::Bubble:
      use(endpoints::Bubbles::getBubbleFeed(sdk::BubbleId{id}, cursorQuery<endpoints::Bubbles::GetBubbleFeedQuery>(cursor)));
      return true;
    case FeedKind::Bubbles:
      use(endpoints::Feeds::getBubblesFeed(cursorQuery<endpoints::Feeds::GetBubblesFeedQuery>(cursor)));
      return true;
  }
  return false;
}

}  // namespace

std::optional<sdk::Request> pageRequest(FeedKind kind, std::string const& id,
                                        std::optional<std::string> const& cursor, std::int64_t offset) {
  std::optional<sdk::Request> request;
  // Assigning to the optional drops the call's own answer type. For an unknown kind the lambda
  // doesn't run and the result stays empty.
  withPageCall(kind, id, cursor, offset, [&](auto call) { request = std::move(call); });
  return request;
}

Page bookmarkPage(sdk::models::BookmarkedPondlesList&& list) {
  // Counted before the items are moved out below, when the size would no longer be reliable.
  auto const received = static_cast<std::int64_t>(list.items.size());
  // With offset 25, 25 items and a total of 60, 50 is below 60 and more remain; at offset 50 the
  // last 10 reach 60 and paging ends.
  bool const more = list.offset + received < list.total;
  return Page{std::move(list.items), more, std::nullopt};
}

void requestPage(app::AppContext& context, FeedKind kind, std::string const& id,
                 std::optional<std::string> const& cursor, std::int64_t offset, CancelToken const& token,
                 std::function<void(Result<Page>)> callback) {
  withPageCall(kind, id, cursor, offset, [&](auto call) {
    using Response = typename decltype(call)::AnswerType;
    // The callback is moved into the request's handler, which works because this lambda runs once;
    // a second run would find it empty.
    context.api.call(std::move(call), token, [callback = std::move(callback)](Result<Response> result) {
      if (!result.ok()) return callback(std::move(result).error());
      // Decided at compile time, because the bookmark list has an offset and a total where the
      // other answers have has_more and next_cursor. An ordinary `if` would have to compile both
      // branches for every answer type.
      if constexpr (std::is_same_v<Response, sdk::models::BookmarkedPondlesListResponse>)
        callback(bookmarkPage(std::move(result.value().data)));
      else
        callback(cursorPage(std::move(result.value().data)));
    });
  });
}

}  // namespace talvoro::ui
