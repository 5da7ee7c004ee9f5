#include "sdk/endpoints.h"

namespace talvoro::sdk::endpoints {

namespace detail {

void add(Request& request, char const* key, std::optional<std::string> const& value) {
  if (value) request.query.emplace_back(key, *value);
}

void add(Request& request, char const* key, std::optional<std::int64_t> const& value) {
  if (value) request.query.emplace_back(key, std::to_string(*value));
}

}  // namespace detail


namespace Blocks {

Call<models::BlockedUsersListResponse> getBlockedUsers(GetBlockedUsersQuery const& query) {
  auto request = endpoints::getBlockedUsers();
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

}  // namespace Blocks

namespace Bookmarks {

Call<models::BookmarkedPondlesListResponse> listBookmarkedPondles(ListBookmarkedPondlesQuery const& query) {
  auto request = endpoints::listBookmarkedPondles();
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

}  // namespace Bookmarks

namespace Bubbles {

Call<models::BubbleOkResponse> approveBubbleMember(std::string const& publicId, std::string const& userId) {
  return endpoints::approveBubbleMember({publicId, userId});
}

Call<models::BubbleOkResponse> banBubbleMember(std::string const& publicId, std::string const& userId) {
  return endpoints::banBubbleMember({publicId, userId});
}

Call<models::BubbleOkResponse> demoteBubbleMember(std::string const& publicId, std::string const& userId) {
  return endpoints::demoteBubbleMember({publicId, userId});
}

Call<models::GetBubbleFeedResponse> getBubbleFeed(std::string const& publicId, GetBubbleFeedQuery const& query) {
  auto request = endpoints::getBubbleFeed({publicId});
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

Call<models::BubbleMembersResponse> listBubbleMembers(std::string const& publicId, ListBubbleMembersQuery const& query) {
  auto request = endpoints::listBubbleMembers({publicId});
  detail::add(request, "status", query.status);
  return request;
}

Call<models::ListBubblesResponse> listBubbles(ListBubblesQuery const& query) {
  auto request = endpoints::listBubbles();
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

Call<models::BubbleOkResponse> muteBubbleMember(std::string const& publicId, std::string const& userId) {
  return endpoints::muteBubbleMember({publicId, userId});
}

Call<models::BubbleOkResponse> promoteBubbleMember(std::string const& publicId, std::string const& userId) {
  return endpoints::promoteBubbleMember({publicId, userId});
}

Call<models::BubbleOkResponse> rejectBubbleMember(std::string const& publicId, std::string const& userId) {
  return endpoints::rejectBubbleMember({publicId, userId});
}

Call<models::BubbleOkResponse> removeBubbleMember(std::string const& publicId, std::string const& userId) {
  return endpoints::removeBubbleMember({publicId, userId});
}

Call<models::BubbleOkResponse> unbanBubbleMember(std::string const& publicId, std::string const& userId) {
  return endpoints::unbanBubbleMember({publicId, userId});
}

Call<models::BubbleOkResponse> unmuteBubbleMember(std::string const& publicId, std::string const& userId) {
  return endpoints::unmuteBubbleMember({publicId, userId});
}

}  // namespace Bubbles

namespace Comments {

Call<models::AudioUrlSuccessResponse> getCommentAudio(std::string const& commentId, GetCommentAudioQuery const& query) {
  auto request = endpoints::getCommentAudio({commentId});
  detail::add(request, "universal", query.universal);
  return request;
}

Call<models::ListCommentsResponse> listComments(std::string const& pondleId, ListCommentsQuery const& query) {
  auto request = endpoints::listComments({pondleId});
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

}  // namespace Comments

namespace Conversations {

Call<models::DeletedResponse> archiveConversation(std::int64_t conversationId) {
  return endpoints::archiveConversation({conversationId});
}

Call<models::GroupChangeResponse> cancelGroupInvitation(std::int64_t conversationId, std::string const& userId) {
  return endpoints::cancelGroupInvitation({conversationId, userId});
}

Call<models::GroupChangeResponse> declineGroup(std::int64_t conversationId) {
  return endpoints::declineGroup({conversationId});
}

Call<models::ConversationDetailResponse> getConversation(std::int64_t conversationId) {
  return endpoints::getConversation({conversationId});
}

Call<models::GroupChangeResponse> joinGroup(std::int64_t conversationId) {
  return endpoints::joinGroup({conversationId});
}

Call<models::GroupChangeResponse> leaveGroup(std::int64_t conversationId) {
  return endpoints::leaveGroup({conversationId});
}

Call<models::ListConversationsResponse> listConversations(ListConversationsQuery const& query) {
  auto request = endpoints::listConversations();
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  detail::add(request, "include_hidden", query.include_hidden);
  return request;
}

Call<models::MarkReadResponse> markConversationRead(std::int64_t conversationId) {
  return endpoints::markConversationRead({conversationId});
}

Call<models::GroupChangeResponse> removeGroupMember(std::int64_t conversationId, std::string const& userId) {
  return endpoints::removeGroupMember({conversationId, userId});
}

Call<models::DeletedResponse> removeGroupPhoto(std::int64_t conversationId) {
  return endpoints::removeGroupPhoto({conversationId});
}

Call<models::GroupPhotoResponse> uploadGroupPhoto(std::int64_t conversationId, std::string contentType, std::string bytes) {
  return endpoints::uploadGroupPhoto({conversationId}).withRawBody(std::move(contentType), std::move(bytes));
}

}  // namespace Conversations

namespace Feeds {

Call<models::GetBubblesFeedResponse> getBubblesFeed(GetBubblesFeedQuery const& query) {
  auto request = endpoints::getBubblesFeed();
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

Call<models::GetFollowingFeedResponse> getFollowingFeed(GetFollowingFeedQuery const& query) {
  auto request = endpoints::getFollowingFeed();
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

Call<models::GetPopularFeedResponse> getPopularFeed(GetPopularFeedQuery const& query) {
  auto request = endpoints::getPopularFeed();
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

Call<models::GetPublicFeedResponse> getPublicFeed(GetPublicFeedQuery const& query) {
  auto request = endpoints::getPublicFeed();
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

}  // namespace Feeds

namespace Follows {

Call<models::FollowRequestListResponse> listFollowRequests(ListFollowRequestsQuery const& query) {
  auto request = endpoints::listFollowRequests();
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

}  // namespace Follows

namespace Games {

Call<models::GameCatalogResponse> games(GamesQuery const& query) {
  auto request = endpoints::games();
  detail::add(request, "renderer", query.renderer);
  return request;
}

Call<models::GameSnapshotResponse> getGameTable(std::string const& tableId, GetGameTableQuery const& query) {
  auto request = endpoints::getGameTable({tableId});
  detail::add(request, "renderer", query.renderer);
  detail::add(request, "since", query.since);
  return request;
}

Call<models::GameTableListResponse> listGameTables(ListGameTablesQuery const& query) {
  auto request = endpoints::listGameTables();
  detail::add(request, "hangout_id", query.hangout_id);
  detail::add(request, "conversation_id", query.conversation_id);
  return request;
}

}  // namespace Games

namespace Hangouts {

Call<models::ListHangoutsResponse> listHangouts(ListHangoutsQuery const& query) {
  auto request = endpoints::listHangouts();
  detail::add(request, "visibility", query.visibility);
  detail::add(request, "status", query.status);
  detail::add(request, "owner_id", query.owner_id);
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

}  // namespace Hangouts

namespace Messages {

Call<models::DeletedResponse> deleteMessage(std::int64_t messageId) {
  return endpoints::deleteMessage({messageId});
}

Call<models::AudioUrlSuccessResponse> getMessageAudio(std::int64_t messageId, GetMessageAudioQuery const& query) {
  auto request = endpoints::getMessageAudio({messageId});
  detail::add(request, "universal", query.universal);
  return request;
}

Call<models::ListMessagesResponse> listMessages(std::int64_t conversationId, ListMessagesQuery const& query) {
  auto request = endpoints::listMessages({conversationId});
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

}  // namespace Messages

namespace Notifications {

Call<models::NotificationListResponse> listNotifications(ListNotificationsQuery const& query) {
  auto request = endpoints::listNotifications();
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

}  // namespace Notifications

namespace Playlists {

Call<models::PlaylistItemActionResponse> removePlaylistItem(std::string const& publicId, std::string const& pondlePublicId) {
  return endpoints::removePlaylistItem({publicId, pondlePublicId});
}

}  // namespace Playlists

namespace Profiles {

Call<models::FollowListResponse> getFollowers(std::string const& id, GetFollowersQuery const& query) {
  auto request = endpoints::getFollowers({id});
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

Call<models::FollowListResponse> getFollowing(std::string const& id, GetFollowingQuery const& query) {
  auto request = endpoints::getFollowing({id});
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

Call<models::GetUserPondlesResponse> getUserPondles(std::string const& id, GetUserPondlesQuery const& query) {
  auto request = endpoints::getUserPondles({id});
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

}  // namespace Profiles

namespace Pondles {

Call<models::AudioUrlSuccessResponse> getPondleAudio(std::string const& publicId, GetPondleAudioQuery const& query) {
  auto request = endpoints::getPondleAudio({publicId});
  detail::add(request, "universal", query.universal);
  return request;
}

}  // namespace Pondles

namespace Reactions {

}  // namespace Reactions

namespace Search {

Call<models::SearchBubblesResponse> searchBubbles(SearchBubblesQuery const& query) {
  auto request = endpoints::searchBubbles();
  request.query.emplace_back("q", query.q);
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  detail::add(request, "sort", query.sort);
  return request;
}

Call<models::SearchProfilesResponse> searchProfiles(SearchProfilesQuery const& query) {
  auto request = endpoints::searchProfiles();
  request.query.emplace_back("q", query.q);
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

Call<models::SearchPondlesResponse> searchPondles(SearchPondlesQuery const& query) {
  auto request = endpoints::searchPondles();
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

Call<models::ZonesListResponse> listZones(ListZonesQuery const& query) {
  auto request = endpoints::listZones();
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

}  // namespace Zones

}  // namespace talvoro::sdk::endpoints
