#include "ui/feed/feed_page.h"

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

// Sends a cursor feed's request and hands on its data as a page.
template <typename Response>
void fetchCursorPage(app::AppContext& context, sdk::Request request, CancelToken const& token,
                     std::function<void(Result<Page>)> callback) {
  context.api.call<Response>(std::move(request), token,
                             [callback = std::move(callback)](Result<Response> result) {
                               if (!result.ok()) return callback(std::move(result).error());
                               callback(cursorPage(std::move(result.value().data)));
                             });
}

}  // namespace

std::optional<sdk::Request> pageRequest(FeedKind kind, std::string const& id,
                                        std::optional<std::string> const& cursor, std::int64_t offset) {
  switch (kind) {
    case FeedKind::Following:
      return endpoints::Feeds::getFollowingFeed(cursorQuery<endpoints::Feeds::GetFollowingFeedQuery>(cursor));
    case FeedKind::Popular:
      return endpoints::Feeds::getPopularFeed(cursorQuery<endpoints::Feeds::GetPopularFeedQuery>(cursor));
    case FeedKind::Latest:
      return endpoints::Feeds::getPublicFeed(cursorQuery<endpoints::Feeds::GetPublicFeedQuery>(cursor));
    case FeedKind::Bookmarks:
      return endpoints::Bookmarks::listBookmarkedPondles({kFeedPageSize, offset});
    case FeedKind::User:
      return endpoints::Profiles::getUserPondles(id, cursorQuery<endpoints::Profiles::GetUserPondlesQuery>(cursor));
    case FeedKind::Bubble:
      return endpoints::Bubbles::getBubbleFeed(id, cursorQuery<endpoints::Bubbles::GetBubbleFeedQuery>(cursor));
    case FeedKind::Bubbles:
      return endpoints::Feeds::getBubblesFeed(cursorQuery<endpoints::Feeds::GetBubblesFeedQuery>(cursor));
  }
  return std::nullopt;
}

Page bookmarkPage(sdk::models::BookmarkedPondlesList&& list) {
  auto const received = static_cast<std::int64_t>(list.items.size());
  bool const more = list.offset + received < list.total;
  return Page{std::move(list.items), more, std::nullopt};
}

void requestPage(app::AppContext& context, FeedKind kind, std::string const& id,
                 std::optional<std::string> const& cursor, std::int64_t offset, CancelToken const& token,
                 std::function<void(Result<Page>)> callback) {
  auto request = pageRequest(kind, id, cursor, offset);
  if (!request) return;
  switch (kind) {
    case FeedKind::Following:
      return fetchCursorPage<sdk::models::GetFollowingFeedResponse>(context, std::move(*request), token,
                                                                   std::move(callback));
    case FeedKind::Popular:
      return fetchCursorPage<sdk::models::GetPopularFeedResponse>(context, std::move(*request), token,
                                                                 std::move(callback));
    case FeedKind::Latest:
      return fetchCursorPage<sdk::models::GetPublicFeedResponse>(context, std::move(*request), token,
                                                                std::move(callback));
    case FeedKind::User:
      return fetchCursorPage<sdk::models::GetUserPondlesResponse>(context, std::move(*request), token,
                                                                 std::move(callback));
    case FeedKind::Bubble:
      return fetchCursorPage<sdk::models::GetBubbleFeedResponse>(context, std::move(*request), token,
                                                                std::move(callback));
    case FeedKind::Bubbles:
      return fetchCursorPage<sdk::models::GetBubblesFeedResponse>(context, std::move(*request), token,
                                                                 std::move(callback));
    case FeedKind::Bookmarks:
      context.api.call<sdk::models::BookmarkedPondlesListResponse>(
          std::move(*request), token,
          [callback = std::move(callback)](Result<sdk::models::BookmarkedPondlesListResponse> result) {
            if (!result.ok()) return callback(std::move(result).error());
            callback(bookmarkPage(std::move(result.value().data)));
          });
      return;
  }
}

}  // namespace talvoro::ui
