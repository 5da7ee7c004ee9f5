// The feed view's decisions, without widgets: when moving reaches the end of what is loaded, what the status and
// the announcements say, how the newest page merges into the list, what a
// realtime event asks of a feed and which items its actions menu holds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sdk/models/Pondle.h"
#include "ui/feed/feed_kind.h"

namespace talvoro::ui {

// Selecting `row` reaches the end of what is loaded (the last row, or row 0
// when reversed) and a next page may be asked for.
bool reachesEnd(std::size_t row, std::size_t count, bool reversed, bool moreAvailable, bool loading);

// "25 pondles, more available", or the kind's empty text.
std::string feedCountText(FeedKind kind, std::size_t rows, bool moreAvailable);

// After a next page: "3 more pondles" or "No more pondles".
std::string loadMoreText(std::size_t added);

// A failed load: the status line and what is announced.
std::string loadFailedStatus(std::string const& message);
std::string loadFailedAnnouncement(std::string const& title, std::string const& message);

inline constexpr char kSignInToSee[] = "Sign in to see this. Use File, Sign in.";

// The notices of the newest page, naming this platform's refresh key.
std::string popularChangedNotice();
std::string newPondlesNotice();

// How the newest page merges into the list.
struct NewestMerge {
  std::size_t insert = 0;   // the first `insert` pondles of the page go to the front
  bool takePaging = false;  // the list was empty: the page's paging becomes the list's
  std::string notice;       // written into the status when not empty
};

// `listed[i]` tells whether the page's i-th pondle is already in the list of
// `rowCount` rows.
NewestMerge planNewest(FeedKind kind, std::size_t rowCount, std::vector<bool> const& listed);

// What a realtime event asks of a feed of `kind` showing `feedId`.
enum class RealtimeAction { None, NewPondle, Remove, Refetch };
RealtimeAction realtimeAction(FeedKind kind, std::string const& feedId, std::string const& type,
                              std::string const& authorId);

// A payload member as text: empty when it is absent or not a string.
std::string payloadText(nlohmann::json const& data, char const* key);

// The actions menu of one pondle, in order. React and More stand for the
// submenu and the further actions that other parts append.
enum class FeedMenuItem {
  PlayPause,
  PlayAllFromHere,
  Open,
  Transcript,
  React,
  Bookmark,
  CopyLink,
  ViewProfile,
  GoToBubble,
  More,
};
struct FeedMenuEntry {
  FeedMenuItem item;
  std::string label;  // empty for React and More
};
// `playing`: the pondle is the current one and playing. `canShare`: the build
// has a share-link host; without one no link is offered.
std::vector<FeedMenuEntry> feedMenuItems(FeedKind kind, sdk::models::Pondle const& pondle, bool playing,
                                         bool canShare);

}  // namespace talvoro::ui
