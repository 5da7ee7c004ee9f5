// Request builders, one per endpoint, grouped by API area. Each returns a
// filled request for the API client's typed call; none fails or does I/O.
// Query records: every member is one optional parameter, sent in member
// order when set. Body records: any API record with a JSON writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/request.h"

namespace talvoro::sdk::endpoints {

namespace detail {
Request make(char const* method, char const* path);
void fill(Request& request, char const* placeholder, std::string const& value);
void fill(Request& request, char const* placeholder, std::int64_t value);
void add(Request& request, char const* key, std::optional<std::string> const& value);
void add(Request& request, char const* key, std::optional<std::int64_t> const& value);
}  // namespace detail


namespace Blocks {

struct GetBlockedUsersQuery {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

Request getBlockedUsers(GetBlockedUsersQuery const& query);

}  // namespace Blocks

namespace Bookmarks {

struct ListBookmarkedPondlesQuery {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

Request listBookmarkedPondles(ListBookmarkedPondlesQuery const& query);

}  // namespace Bookmarks

namespace Bubbles {

struct GetBubbleFeedQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
};

struct ListBubbleMembersQuery {
  std::optional<std::string> status;
};

struct ListBubblesQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
};

Request approveBubbleMember(std::string const& publicId, std::string const& userId);
Request banBubbleMember(std::string const& publicId, std::string const& userId);
Request demoteBubbleMember(std::string const& publicId, std::string const& userId);
Request getBubbleFeed(std::string const& publicId, GetBubbleFeedQuery const& query);
template <typename Body>
Request inviteBubbleMember(std::string const& publicId, Body const& body) {
  Request request = detail::make("POST", "/bubbles/{public_id}/invites");
  detail::fill(request, "{public_id}", publicId);
  request.body = nlohmann::json(body);
  return request;
}

Request listBubbleMembers(std::string const& publicId, ListBubbleMembersQuery const& query);
Request listBubbles(ListBubblesQuery const& query);
Request muteBubbleMember(std::string const& publicId, std::string const& userId);
Request promoteBubbleMember(std::string const& publicId, std::string const& userId);
Request rejectBubbleMember(std::string const& publicId, std::string const& userId);
Request removeBubbleMember(std::string const& publicId, std::string const& userId);
Request unbanBubbleMember(std::string const& publicId, std::string const& userId);
Request unmuteBubbleMember(std::string const& publicId, std::string const& userId);
template <typename Body>
Request updateBubble(std::string const& publicId, Body const& body) {
  Request request = detail::make("PATCH", "/bubbles/{public_id}");
  detail::fill(request, "{public_id}", publicId);
  request.body = nlohmann::json(body);
  return request;
}

template <typename Body>
Request updateBubbleNotifications(std::string const& publicId, Body const& body) {
  Request request = detail::make("PATCH", "/bubbles/{public_id}/members/me/notifications");
  detail::fill(request, "{public_id}", publicId);
  request.body = nlohmann::json(body);
  return request;
}


}  // namespace Bubbles

namespace Comments {

struct GetCommentAudioQuery {
  std::optional<std::string> universal;
};

struct ListCommentsQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
};

template <typename Body>
Request createComment(std::string const& pondleId, Body const& body) {
  Request request = detail::make("POST", "/pondles/{pondle_id}/comments");
  detail::fill(request, "{pondle_id}", pondleId);
  request.body = nlohmann::json(body);
  return request;
}

Request getCommentAudio(std::string const& commentId, GetCommentAudioQuery const& query);
Request listComments(std::string const& pondleId, ListCommentsQuery const& query);
template <typename Body>
Request mutePondleComments(std::string const& pondleId, Body const& body) {
  Request request = detail::make("POST", "/pondles/{pondle_id}/subscription/mute");
  detail::fill(request, "{pondle_id}", pondleId);
  request.body = nlohmann::json(body);
  return request;
}

template <typename Body>
Request subscribeToPondleComments(std::string const& pondleId, Body const& body) {
  Request request = detail::make("POST", "/pondles/{pondle_id}/subscription");
  detail::fill(request, "{pondle_id}", pondleId);
  request.body = nlohmann::json(body);
  return request;
}

template <typename Body>
Request unmutePondleComments(std::string const& pondleId, Body const& body) {
  Request request = detail::make("POST", "/pondles/{pondle_id}/subscription/unmute");
  detail::fill(request, "{pondle_id}", pondleId);
  request.body = nlohmann::json(body);
  return request;
}


}  // namespace Comments

namespace Conversations {

struct ListConversationsQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
  std::optional<std::string> include_hidden;
};

template <typename Body>
Request addGroupMembers(std::int64_t conversationId, Body const& body) {
  Request request = detail::make("POST", "/conversations/{conversation_id}/members");
  detail::fill(request, "{conversation_id}", conversationId);
  request.body = nlohmann::json(body);
  return request;
}

Request archiveConversation(std::int64_t conversationId);
Request cancelGroupInvitation(std::int64_t conversationId, std::string const& userId);
Request declineGroup(std::int64_t conversationId);
template <typename Body>
Request describeGroupPhoto(std::int64_t conversationId, Body const& body) {
  Request request = detail::make("PATCH", "/conversations/{conversation_id}/photo");
  detail::fill(request, "{conversation_id}", conversationId);
  request.body = nlohmann::json(body);
  return request;
}

Request getConversation(std::int64_t conversationId);
Request joinGroup(std::int64_t conversationId);
Request leaveGroup(std::int64_t conversationId);
Request listConversations(ListConversationsQuery const& query);
Request markConversationRead(std::int64_t conversationId);
template <typename Body>
Request muteConversation(std::int64_t conversationId, Body const& body) {
  Request request = detail::make("PUT", "/conversations/{conversation_id}/mute");
  detail::fill(request, "{conversation_id}", conversationId);
  request.body = nlohmann::json(body);
  return request;
}

Request removeGroupMember(std::int64_t conversationId, std::string const& userId);
Request removeGroupPhoto(std::int64_t conversationId);
template <typename Body>
Request setGroupRole(std::int64_t conversationId, std::string const& userId, Body const& body) {
  Request request = detail::make("PUT", "/conversations/{conversation_id}/members/{user_id}/role");
  detail::fill(request, "{conversation_id}", conversationId);
  detail::fill(request, "{user_id}", userId);
  request.body = nlohmann::json(body);
  return request;
}

template <typename Body>
Request updateGroup(std::int64_t conversationId, Body const& body) {
  Request request = detail::make("PATCH", "/conversations/{conversation_id}");
  detail::fill(request, "{conversation_id}", conversationId);
  request.body = nlohmann::json(body);
  return request;
}

Request uploadGroupPhoto(std::int64_t conversationId, std::string contentType, std::string bytes);

}  // namespace Conversations

namespace Feeds {

struct GetBubblesFeedQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
};

struct GetFollowingFeedQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
};

struct GetPopularFeedQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
};

struct GetPublicFeedQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
};

Request getBubblesFeed(GetBubblesFeedQuery const& query);
Request getFollowingFeed(GetFollowingFeedQuery const& query);
Request getPopularFeed(GetPopularFeedQuery const& query);
Request getPublicFeed(GetPublicFeedQuery const& query);

}  // namespace Feeds

namespace Follows {

struct ListFollowRequestsQuery {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

Request listFollowRequests(ListFollowRequestsQuery const& query);

}  // namespace Follows

namespace Games {

struct GetGameTableQuery {
  std::optional<std::int64_t> renderer;
  std::optional<std::int64_t> since;
};

struct ListGameTablesQuery {
  std::optional<std::string> hangout_id;
  std::optional<std::int64_t> conversation_id;
};

template <typename Body>
Request actAtGameTable(std::string const& tableId, Body const& body) {
  Request request = detail::make("POST", "/games/tables/{table_id}/actions");
  detail::fill(request, "{table_id}", tableId);
  request.body = nlohmann::json(body);
  return request;
}

Request getGameTable(std::string const& tableId, GetGameTableQuery const& query);
Request listGameTables(ListGameTablesQuery const& query);

}  // namespace Games

namespace Hangouts {

struct ListHangoutsQuery {
  std::optional<std::string> visibility;
  std::optional<std::string> status;
  std::optional<std::string> owner_id;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

template <typename Body>
Request approveSpeaker(std::string const& id, Body const& body) {
  Request request = detail::make("POST", "/hangouts/{id}/approve");
  detail::fill(request, "{id}", id);
  request.body = nlohmann::json(body);
  return request;
}

template <typename Body>
Request banUser(std::string const& id, Body const& body) {
  Request request = detail::make("POST", "/hangouts/{id}/ban");
  detail::fill(request, "{id}", id);
  request.body = nlohmann::json(body);
  return request;
}

template <typename Body>
Request demoteSpeaker(std::string const& id, Body const& body) {
  Request request = detail::make("POST", "/hangouts/{id}/demote");
  detail::fill(request, "{id}", id);
  request.body = nlohmann::json(body);
  return request;
}

template <typename Body>
Request issueHangoutToken(std::string const& id, Body const& body) {
  Request request = detail::make("POST", "/hangouts/{id}/token");
  detail::fill(request, "{id}", id);
  request.body = nlohmann::json(body);
  return request;
}

template <typename Body>
Request kickUser(std::string const& id, Body const& body) {
  Request request = detail::make("POST", "/hangouts/{id}/kick");
  detail::fill(request, "{id}", id);
  request.body = nlohmann::json(body);
  return request;
}

Request listHangouts(ListHangoutsQuery const& query);
template <typename Body>
Request sendHangoutChat(std::string const& id, Body const& body) {
  Request request = detail::make("POST", "/hangouts/{id}/chat");
  detail::fill(request, "{id}", id);
  request.body = nlohmann::json(body);
  return request;
}

template <typename Body>
Request setHangoutRole(std::string const& id, Body const& body) {
  Request request = detail::make("PUT", "/hangouts/{id}/role");
  detail::fill(request, "{id}", id);
  request.body = nlohmann::json(body);
  return request;
}

template <typename Body>
Request toggleHand(std::string const& id, Body const& body) {
  Request request = detail::make("POST", "/hangouts/{id}/hand");
  detail::fill(request, "{id}", id);
  request.body = nlohmann::json(body);
  return request;
}

template <typename Body>
Request updateHangout(std::string const& id, Body const& body) {
  Request request = detail::make("PATCH", "/hangouts/{id}");
  detail::fill(request, "{id}", id);
  request.body = nlohmann::json(body);
  return request;
}


}  // namespace Hangouts

namespace Messages {

struct GetMessageAudioQuery {
  std::optional<std::string> universal;
};

struct ListMessagesQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
};

Request deleteMessage(std::int64_t messageId);
Request getMessageAudio(std::int64_t messageId, GetMessageAudioQuery const& query);
Request listMessages(std::int64_t conversationId, ListMessagesQuery const& query);
template <typename Body>
Request sendMessage(std::int64_t conversationId, Body const& body) {
  Request request = detail::make("POST", "/conversations/{conversation_id}/messages");
  detail::fill(request, "{conversation_id}", conversationId);
  request.body = nlohmann::json(body);
  return request;
}


}  // namespace Messages

namespace Notifications {

struct ListNotificationsQuery {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

Request listNotifications(ListNotificationsQuery const& query);

}  // namespace Notifications

namespace Playlists {

template <typename Body>
Request addPlaylistItem(std::string const& publicId, Body const& body) {
  Request request = detail::make("POST", "/playlists/{public_id}/items");
  detail::fill(request, "{public_id}", publicId);
  request.body = nlohmann::json(body);
  return request;
}

Request removePlaylistItem(std::string const& publicId, std::string const& pondlePublicId);
template <typename Body>
Request reorderPlaylist(std::string const& publicId, Body const& body) {
  Request request = detail::make("PATCH", "/playlists/{public_id}/items/reorder");
  detail::fill(request, "{public_id}", publicId);
  request.body = nlohmann::json(body);
  return request;
}

template <typename Body>
Request updatePlaylist(std::string const& publicId, Body const& body) {
  Request request = detail::make("PATCH", "/playlists/{public_id}");
  detail::fill(request, "{public_id}", publicId);
  request.body = nlohmann::json(body);
  return request;
}


}  // namespace Playlists

namespace Profiles {

struct GetFollowersQuery {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

struct GetFollowingQuery {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

struct GetUserPondlesQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
};

template <typename Body>
Request followUser(std::string const& id, Body const& body) {
  Request request = detail::make("POST", "/profiles/{id}/follow");
  detail::fill(request, "{id}", id);
  request.body = nlohmann::json(body);
  return request;
}

Request getFollowers(std::string const& id, GetFollowersQuery const& query);
Request getFollowing(std::string const& id, GetFollowingQuery const& query);
Request getUserPondles(std::string const& id, GetUserPondlesQuery const& query);

}  // namespace Profiles

namespace Pondles {

struct GetPondleAudioQuery {
  std::optional<std::string> universal;
};

template <typename Body>
Request createPondle(Body const& body) {
  Request request = detail::make("POST", "/pondles");
  request.body = nlohmann::json(body);
  return request;
}

Request getPondleAudio(std::string const& publicId, GetPondleAudioQuery const& query);
template <typename Body>
Request updatePondle(std::string const& publicId, Body const& body) {
  Request request = detail::make("PATCH", "/pondles/{public_id}");
  detail::fill(request, "{public_id}", publicId);
  request.body = nlohmann::json(body);
  return request;
}


}  // namespace Pondles

namespace Reactions {

template <typename Body>
Request toggleCommentReaction(std::string const& commentId, Body const& body) {
  Request request = detail::make("PUT", "/comments/{comment_id}/reaction");
  detail::fill(request, "{comment_id}", commentId);
  request.body = nlohmann::json(body);
  return request;
}

template <typename Body>
Request togglePondleReaction(std::string const& publicId, Body const& body) {
  Request request = detail::make("PUT", "/pondles/{public_id}/reaction");
  detail::fill(request, "{public_id}", publicId);
  request.body = nlohmann::json(body);
  return request;
}


}  // namespace Reactions

namespace Search {

// The query text goes out as "q" on every search, an empty one too.
struct SearchBubblesQuery {
  std::string q;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::optional<std::string> sort;
};

struct SearchProfilesQuery {
  std::string q;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

struct SearchPondlesQuery {
  std::string q;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::optional<std::string> zone;
  std::optional<std::string> sort;
};

Request searchBubbles(SearchBubblesQuery const& query);
Request searchProfiles(SearchProfilesQuery const& query);
Request searchPondles(SearchPondlesQuery const& query);

}  // namespace Search

namespace Settings {

template <typename Body>
Request updateUserSetting(std::string const& key, Body const& body) {
  Request request = detail::make("PUT", "/settings/{key}");
  detail::fill(request, "{key}", key);
  request.body = nlohmann::json(body);
  return request;
}


}  // namespace Settings

namespace Uploads {

template <typename Body>
Request completeAudioUpload(Body const& body) {
  Request request = detail::make("POST", "/uploads/audio/complete");
  request.body = nlohmann::json(body);
  return request;
}


}  // namespace Uploads

namespace Zones {

struct ListZonesQuery {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

Request listZones(ListZonesQuery const& query);

}  // namespace Zones

}  // namespace talvoro::sdk::endpoints
