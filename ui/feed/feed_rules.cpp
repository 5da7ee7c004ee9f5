/*
 * Decides, without widgets, when a feed loads more, what it says, how a fresh first page joins the
 * rows, what a realtime event asks for and what a pondle's menu holds. The functions keep no
 * state: the caller passes in the current rows and flags and carries out the answer.
 */
#include "ui/feed/feed_rules.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "format/shortcuts.h"
#include "format/text.h"
#include "format/time.h"
#include "realtime/event_types.h"

namespace talvoro::ui {

bool reachesEnd(std::size_t row, std::size_t count, bool reversed, bool moreAvailable, bool loading) {
  if (!moreAvailable || loading || count == 0) return false;
  // Older pondles join at the bottom, or at the top when reversed. With 25 rows that is row 24
  // normally and row 0 reversed.
  return reversed ? row == 0 : row + 1 >= count;
}

std::string feedCountText(FeedKind kind, std::size_t rows, bool moreAvailable) {
  if (rows == 0) return emptyFeedText(kind);
  std::string text = format::speakCount(static_cast<long long>(rows), "pondle");
  if (moreAvailable) text += ", more available";
  return text;
}

std::string loadMoreText(std::size_t added) {
  if (added == 0) return "No more pondles";
  return format::speakCount(static_cast<long long>(added), "more pondle");
}

std::string loadFailedStatus(std::string const& message) {
  return "Couldn't load: " + format::asSentence(message) + " Press Refresh to try again.";
}

std::string loadFailedAnnouncement(std::string const& title, std::string const& message) {
  return "Couldn't load " + title + ": " + message;
}

namespace {
std::string refreshKey() { return format::writtenShortcut("Ctrl+R", format::Platform::Other); }
}  // namespace

std::string popularChangedNotice() { return "Popular has changed. Press " + refreshKey() + " to update it."; }

std::string newPondlesNotice() { return "New pondles. Press " + refreshKey() + " to show them."; }

// `listed` has one flag for each pondle of the fetched page, true when the feed already shows it.
// {false, false, true, true} gives insert = 2: the two ahead of the first known one.
NewestMerge planNewest(FeedKind kind, std::size_t rowCount, std::vector<bool> const& listed) {
  NewestMerge merge;
  bool const anyNew = std::find(listed.begin(), listed.end(), false) != listed.end();
  // These two feeds aren't ordered by when a pondle was posted, so new items aren't put on top of
  // existing rows. Popular reports a change, Bookmarks stays silent.
  if ((kind == FeedKind::Popular || kind == FeedKind::Bookmarks) && rowCount > 0) {
    if (kind == FeedKind::Popular && anyNew) merge.notice = popularChangedNotice();
    return merge;
  }
  auto const firstListed = std::find(listed.begin(), listed.end(), true);
  auto const fresh = static_cast<std::size_t>(firstListed - listed.begin());
  // Also ends here for an empty page, so that case can't reach the notice below.
  if (fresh == 0) return merge;
  if (rowCount == 0) {
    // Nothing is shown yet, so the page becomes the whole list and its paging state is taken over
    // too.
    merge.takePaging = true;
  } else if (firstListed == listed.end()) {
    // No pondle of the page is known, so others may lie between it and the present rows. Inserting
    // could leave a gap; the user is told to refresh instead.
    merge.notice = newPondlesNotice();
    return merge;
  }
  merge.insert = fresh;
  return merge;
}

RealtimeAction realtimeAction(FeedKind kind, std::string const& feedId, std::string const& type,
                              std::string const& authorId) {
  // The feedId test keeps an event without an author from matching a feed without an id, as two
  // empty strings would be equal.
  bool const ownAuthor = kind == FeedKind::User && !feedId.empty() && authorId == feedId;
  if (type == realtime::events::pondleNew)
    return kind == FeedKind::Latest || ownAuthor ? RealtimeAction::NewPondle : RealtimeAction::None;
  if (type == realtime::events::pondleNewFollowing) {
    return kind == FeedKind::Following || ownAuthor ? RealtimeAction::NewPondle : RealtimeAction::None;
  }
  // Removals and updates apply to every kind of feed, unlike the new-pondle events above.
  if (type == realtime::events::pondleDelete) return RealtimeAction::Remove;
  if (type == realtime::events::pondleUpdate) return RealtimeAction::Refetch;
  return RealtimeAction::None;
}

// A missing key, a null and a number all read as empty, so callers can't tell them from an empty
// string.
std::string payloadText(nlohmann::json const& data, char const* key) {
  if (!data.is_object()) return {};
  auto const found = data.find(key);
  if (found == data.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

std::vector<FeedMenuEntry> feedMenuItems(FeedKind kind, sdk::models::Pondle const& pondle, bool playing,
                                         bool canShare) {
  std::vector<FeedMenuEntry> items;
  items.push_back({FeedMenuItem::PlayPause, playing ? "&Pause\tSpace" : "&Play\tSpace"});
  items.push_back({FeedMenuItem::PlayAllFromHere, "Play all &from here"});
  items.push_back({FeedMenuItem::Open, "&Open\tEnter"});
  items.push_back({FeedMenuItem::Transcript, "&Transcript\tCtrl+T"});
  // React and More have empty labels, so the code that builds the menu must recognise them by
  // their item.
  items.push_back({FeedMenuItem::React, ""});
  items.push_back({FeedMenuItem::Bookmark, pondle.is_bookmarked ? "Remove boo&kmark" : "&Bookmark"});
  if (canShare) items.push_back({FeedMenuItem::CopyLink, "Copy &link"});
  items.push_back({FeedMenuItem::ViewProfile, "&View profile"});
  // Left out inside a single bubble's feed, where it would lead back to the same place.
  if (pondle.bubble && kind != FeedKind::Bubble) items.push_back({FeedMenuItem::GoToBubble, "Go to b&ubble"});
  items.push_back({FeedMenuItem::More, ""});
  return items;
}

}  // namespace talvoro::ui
