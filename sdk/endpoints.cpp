#include "sdk/endpoints.h"

namespace talvoro::sdk::endpoints {

namespace detail {

Request make(char const* method, char const* path) {
  Request request;
  request.method = method;
  request.path = path;
  return request;
}

void fill(Request& request, char const* placeholder, std::string const& value) {
  request.setPathParam(placeholder, value);
}

void fill(Request& request, char const* placeholder, std::int64_t value) {
  request.setPathParam(placeholder, std::to_string(value));
}

void add(Request& request, char const* key, std::optional<std::string> const& value) {
  if (value) request.query.emplace_back(key, *value);
}

void add(Request& request, char const* key, std::optional<std::int64_t> const& value) {
  if (value) request.query.emplace_back(key, std::to_string(*value));
}

}  // namespace detail


namespace Blocks {

Request getBlockedUsers(GetBlockedUsersQuery const& query) {
  Request request = detail::make("GET", "/blocks");
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

}  // namespace Blocks

namespace Bookmarks {

Request listBookmarkedPondles(ListBookmarkedPondlesQuery const& query) {
  Request request = detail::make("GET", "/bookmarks");
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

}  // namespace Bookmarks

namespace Bubbles {

Request approveBubbleMember(std::string const& publicId, std::string const& userId) {
  Request request = detail::make("POST", "/bubbles/{public_id}/members/{user_id}/approve");
  detail::fill(request, "{public_id}", publicId);
  detail::fill(request, "{user_id}", userId);
  return request;
}

Request banBubbleMember(std::string const& publicId, std::string const& userId) {
  Request request = detail::make("POST", "/bubbles/{public_id}/members/{user_id}/ban");
  detail::fill(request, "{public_id}", publicId);
  detail::fill(request, "{user_id}", userId);
  return request;
}

Request demoteBubbleMember(std::string const& publicId, std::string const& userId) {
  Request request = detail::make("POST", "/bubbles/{public_id}/members/{user_id}/demote");
  detail::fill(request, "{public_id}", publicId);
  detail::fill(request, "{user_id}", userId);
  return request;
}

Request getBubbleFeed(std::string const& publicId, GetBubbleFeedQuery const& query) {
  Request request = detail::make("GET", "/bubbles/{public_id}/feed");
  detail::fill(request, "{public_id}", publicId);
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

Request listBubbleMembers(std::string const& publicId, ListBubbleMembersQuery const& query) {
  Request request = detail::make("GET", "/bubbles/{public_id}/members");
  detail::fill(request, "{public_id}", publicId);
  detail::add(request, "status", query.status);
  return request;
}

Request listBubbles(ListBubblesQuery const& query) {
  Request request = detail::make("GET", "/bubbles");
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

Request muteBubbleMember(std::string const& publicId, std::string const& userId) {
  Request request = detail::make("POST", "/bubbles/{public_id}/members/{user_id}/mute");
  detail::fill(request, "{public_id}", publicId);
  detail::fill(request, "{user_id}", userId);
  return request;
}

Request promoteBubbleMember(std::string const& publicId, std::string const& userId) {
  Request request = detail::make("POST", "/bubbles/{public_id}/members/{user_id}/promote");
  detail::fill(request, "{public_id}", publicId);
  detail::fill(request, "{user_id}", userId);
  return request;
}

Request rejectBubbleMember(std::string const& publicId, std::string const& userId) {
  Request request = detail::make("POST", "/bubbles/{public_id}/members/{user_id}/reject");
  detail::fill(request, "{public_id}", publicId);
  detail::fill(request, "{user_id}", userId);
  return request;
}

Request removeBubbleMember(std::string const& publicId, std::string const& userId) {
  Request request = detail::make("DELETE", "/bubbles/{public_id}/members/{user_id}");
  detail::fill(request, "{public_id}", publicId);
  detail::fill(request, "{user_id}", userId);
  return request;
}

Request unbanBubbleMember(std::string const& publicId, std::string const& userId) {
  Request request = detail::make("POST", "/bubbles/{public_id}/members/{user_id}/unban");
  detail::fill(request, "{public_id}", publicId);
  detail::fill(request, "{user_id}", userId);
  return request;
}

Request unmuteBubbleMember(std::string const& publicId, std::string const& userId) {
  Request request = detail::make("POST", "/bubbles/{public_id}/members/{user_id}/unmute");
  detail::fill(request, "{public_id}", publicId);
  detail::fill(request, "{user_id}", userId);
  return request;
}

}  // namespace Bubbles

namespace Comments {

Request getCommentAudio(std::string const& commentId, GetCommentAudioQuery const& query) {
  Request request = detail::make("GET", "/comments/{comment_id}/audio");
  detail::fill(request, "{comment_id}", commentId);
  detail::add(request, "universal", query.universal);
  return request;
}

Request listComments(std::string const& pondleId, ListCommentsQuery const& query) {
  Request request = detail::make("GET", "/pondles/{pondle_id}/comments");
  detail::fill(request, "{pondle_id}", pondleId);
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

}  // namespace Comments

namespace Conversations {

Request archiveConversation(std::int64_t conversationId) {
  Request request = detail::make("DELETE", "/conversations/{conversation_id}");
  detail::fill(request, "{conversation_id}", conversationId);
  return request;
}

Request cancelGroupInvitation(std::int64_t conversationId, std::string const& userId) {
  Request request = detail::make("DELETE", "/conversations/{conversation_id}/invitations/{user_id}");
  detail::fill(request, "{conversation_id}", conversationId);
  detail::fill(request, "{user_id}", userId);
  return request;
}

Request declineGroup(std::int64_t conversationId) {
  Request request = detail::make("DELETE", "/conversations/invitations/{conversation_id}");
  detail::fill(request, "{conversation_id}", conversationId);
  return request;
}

Request getConversation(std::int64_t conversationId) {
  Request request = detail::make("GET", "/conversations/{conversation_id}");
  detail::fill(request, "{conversation_id}", conversationId);
  return request;
}

Request joinGroup(std::int64_t conversationId) {
  Request request = detail::make("POST", "/conversations/invitations/{conversation_id}/join");
  detail::fill(request, "{conversation_id}", conversationId);
  return request;
}

Request leaveGroup(std::int64_t conversationId) {
  Request request = detail::make("POST", "/conversations/{conversation_id}/leave");
  detail::fill(request, "{conversation_id}", conversationId);
  return request;
}

Request listConversations(ListConversationsQuery const& query) {
  Request request = detail::make("GET", "/conversations");
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  detail::add(request, "include_hidden", query.include_hidden);
  return request;
}

Request markConversationRead(std::int64_t conversationId) {
  Request request = detail::make("POST", "/conversations/{conversation_id}/read");
  detail::fill(request, "{conversation_id}", conversationId);
  return request;
}

Request removeGroupMember(std::int64_t conversationId, std::string const& userId) {
  Request request = detail::make("DELETE", "/conversations/{conversation_id}/members/{user_id}");
  detail::fill(request, "{conversation_id}", conversationId);
  detail::fill(request, "{user_id}", userId);
  return request;
}

Request removeGroupPhoto(std::int64_t conversationId) {
  Request request = detail::make("DELETE", "/conversations/{conversation_id}/photo");
  detail::fill(request, "{conversation_id}", conversationId);
  return request;
}

Request uploadGroupPhoto(std::int64_t conversationId, std::string contentType, std::string bytes) {
  Request request = detail::make("PUT", "/conversations/{conversation_id}/photo");
  detail::fill(request, "{conversation_id}", conversationId);
  request.contentType = std::move(contentType);
  request.rawBody = std::move(bytes);
  return request;
}

}  // namespace Conversations

namespace Feeds {

Request getBubblesFeed(GetBubblesFeedQuery const& query) {
  Request request = detail::make("GET", "/feeds/bubbles");
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

Request getFollowingFeed(GetFollowingFeedQuery const& query) {
  Request request = detail::make("GET", "/feeds/following");
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

Request getPopularFeed(GetPopularFeedQuery const& query) {
  Request request = detail::make("GET", "/feeds/popular");
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

Request getPublicFeed(GetPublicFeedQuery const& query) {
  Request request = detail::make("GET", "/feeds/all");
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

}  // namespace Feeds

namespace Follows {

Request listFollowRequests(ListFollowRequestsQuery const& query) {
  Request request = detail::make("GET", "/follows/requests");
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

}  // namespace Follows

namespace Games {

Request getGameTable(std::string const& tableId, GetGameTableQuery const& query) {
  Request request = detail::make("GET", "/games/tables/{table_id}");
  detail::fill(request, "{table_id}", tableId);
  detail::add(request, "renderer", query.renderer);
  detail::add(request, "since", query.since);
  return request;
}

Request listGameTables(ListGameTablesQuery const& query) {
  Request request = detail::make("GET", "/games/tables");
  detail::add(request, "hangout_id", query.hangout_id);
  detail::add(request, "conversation_id", query.conversation_id);
  return request;
}

}  // namespace Games

namespace Hangouts {

Request listHangouts(ListHangoutsQuery const& query) {
  Request request = detail::make("GET", "/hangouts");
  detail::add(request, "visibility", query.visibility);
  detail::add(request, "status", query.status);
  detail::add(request, "owner_id", query.owner_id);
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

}  // namespace Hangouts

namespace Messages {

Request deleteMessage(std::int64_t messageId) {
  Request request = detail::make("DELETE", "/messages/{message_id}");
  detail::fill(request, "{message_id}", messageId);
  return request;
}

Request getMessageAudio(std::int64_t messageId, GetMessageAudioQuery const& query) {
  Request request = detail::make("GET", "/messages/{message_id}/audio");
  detail::fill(request, "{message_id}", messageId);
  detail::add(request, "universal", query.universal);
  return request;
}

Request listMessages(std::int64_t conversationId, ListMessagesQuery const& query) {
  Request request = detail::make("GET", "/conversations/{conversation_id}/messages");
  detail::fill(request, "{conversation_id}", conversationId);
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

}  // namespace Messages

namespace Notifications {

Request listNotifications(ListNotificationsQuery const& query) {
  Request request = detail::make("GET", "/notifications");
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

}  // namespace Notifications

namespace Playlists {

Request removePlaylistItem(std::string const& publicId, std::string const& pondlePublicId) {
  Request request = detail::make("DELETE", "/playlists/{public_id}/items/{pondle_public_id}");
  detail::fill(request, "{public_id}", publicId);
  detail::fill(request, "{pondle_public_id}", pondlePublicId);
  return request;
}

}  // namespace Playlists

namespace Profiles {

Request getFollowers(std::string const& id, GetFollowersQuery const& query) {
  Request request = detail::make("GET", "/profiles/{id}/followers");
  detail::fill(request, "{id}", id);
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

Request getFollowing(std::string const& id, GetFollowingQuery const& query) {
  Request request = detail::make("GET", "/profiles/{id}/following");
  detail::fill(request, "{id}", id);
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

Request getUserPondles(std::string const& id, GetUserPondlesQuery const& query) {
  Request request = detail::make("GET", "/profiles/{id}/pondles");
  detail::fill(request, "{id}", id);
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

}  // namespace Profiles

namespace Pondles {

Request getPondleAudio(std::string const& publicId, GetPondleAudioQuery const& query) {
  Request request = detail::make("GET", "/pondles/{public_id}/audio");
  detail::fill(request, "{public_id}", publicId);
  detail::add(request, "universal", query.universal);
  return request;
}

}  // namespace Pondles

namespace Reactions {

}  // namespace Reactions

namespace Search {

Request searchBubbles(SearchBubblesQuery const& query) {
  Request request = detail::make("GET", "/search/bubbles");
  request.query.emplace_back("q", query.q);
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  detail::add(request, "sort", query.sort);
  return request;
}

Request searchProfiles(SearchProfilesQuery const& query) {
  Request request = detail::make("GET", "/search/profiles");
  request.query.emplace_back("q", query.q);
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

Request searchPondles(SearchPondlesQuery const& query) {
  Request request = detail::make("GET", "/search/pondles");
  request.query.emplace_back("q", query.q);
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  detail::add(request, "zone", query.zone);
  detail::add(request, "sort", query.sort);
  return request;
}

}  // namespace Search

namespace Settings {

}  // namespace Settings

namespace Uploads {

}  // namespace Uploads

namespace Zones {

Request listZones(ListZonesQuery const& query) {
  Request request = detail::make("GET", "/zones");
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

}  // namespace Zones

}  // namespace talvoro::sdk::endpoints
