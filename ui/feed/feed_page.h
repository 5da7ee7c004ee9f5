// One page of any feed, whichever way the service pages it: six feeds page by
// an opaque cursor, the bookmarks by limit and offset. `requestPage` picks the
// endpoint by kind and hands back one uniform page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "sdk/models/BookmarkedPondlesList.h"
#include "sdk/models/Pondle.h"
#include "sdk/request.h"
#include "ui/feed/feed_kind.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

inline constexpr std::int64_t kFeedPageSize = 25;

struct Page {
  std::vector<sdk::models::Pondle> items;  // in the service's order
  bool hasMore = false;
  std::optional<std::string> nextCursor;  // cursor feeds only
};

// The request of one page. `id` is the profile id (User) or the bubble's
// public id (Bubble); `cursor` is used by the cursor feeds, `offset` only by
// Bookmarks. None for a kind outside the enumeration.
std::optional<sdk::Request> pageRequest(FeedKind kind, std::string const& id,
                                        std::optional<std::string> const& cursor, std::int64_t offset);

// A cursor feed's "data" as a page; the items are moved.
template <typename Data>
Page cursorPage(Data&& data) {
  return Page{std::move(data.items), data.has_more, std::move(data.next_cursor)};
}

// The bookmark list as a page: more exist while the answer's own offset plus
// what it carried falls short of its total.
Page bookmarkPage(sdk::models::BookmarkedPondlesList&& list);

// Asks for one page; `callback` gets exactly one result on the GUI thread
// unless `token` is cancelled first. A kind outside the enumeration sends
// nothing and never calls back.
void requestPage(app::AppContext& context, FeedKind kind, std::string const& id,
                 std::optional<std::string> const& cursor, std::int64_t offset, CancelToken const& token,
                 std::function<void(Result<Page>)> callback);

}  // namespace talvoro::ui
