// Request builders, grouped by API area: each fills the call of its endpoint
// (sdk/endpoint_table.h declares the method, path and answer record) with its
// path values, query record and body; none fails or does I/O.
// Query records: every member is one optional parameter, sent in member
// order when set. Body records: any API record with a JSON writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/endpoint_table.h"
#include "sdk/request.h"

namespace talvoro::sdk::endpoints {

namespace detail {
void add(Request& request, char const* key, std::optional<std::string> const& value);
void add(Request& request, char const* key, std::optional<std::int64_t> const& value);
}  // namespace detail


namespace Blocks {

struct GetBlockedUsersQuery {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

Call<models::BlockedUsersListResponse> getBlockedUsers(GetBlockedUsersQuery const& query);

}  // namespace Blocks

namespace Bookmarks {

struct ListBookmarkedPondlesQuery {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

Call<models::BookmarkedPondlesListResponse> listBookmarkedPondles(ListBookmarkedPondlesQuery const& query);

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

Call<models::BubbleOkResponse> approveBubbleMember(std::string const& publicId, std::string const& userId);
Call<models::BubbleOkResponse> banBubbleMember(std::string const& publicId, std::string const& userId);
Call<models::BubbleOkResponse> demoteBubbleMember(std::string const& publicId, std::string const& userId);
Call<models::GetBubbleFeedResponse> getBubbleFeed(std::string const& publicId, GetBubbleFeedQuery const& query);
template <typename Body>
Call<models::BubbleOkResponse> inviteBubbleMember(std::string const& publicId, Body const& body) {
  return endpoints::inviteBubbleMember({publicId}).withBody(body);
}

Call<models::BubbleMembersResponse> listBubbleMembers(std::string const& publicId, ListBubbleMembersQuery const& query);
Call<models::ListBubblesResponse> listBubbles(ListBubblesQuery const& query);
Call<models::BubbleOkResponse> muteBubbleMember(std::string const& publicId, std::string const& userId);
Call<models::BubbleOkResponse> promoteBubbleMember(std::string const& publicId, std::string const& userId);
Call<models::BubbleOkResponse> rejectBubbleMember(std::string const& publicId, std::string const& userId);
Call<models::BubbleOkResponse> removeBubbleMember(std::string const& publicId, std::string const& userId);
Call<models::BubbleOkResponse> unbanBubbleMember(std::string const& publicId, std::string const& userId);
Call<models::BubbleOkResponse> unmuteBubbleMember(std::string const& publicId, std::string const& userId);
template <typename Body>
Call<models::BubbleResponse> updateBubble(std::string const& publicId, Body const& body) {
  return endpoints::updateBubble({publicId}).withBody(body);
}

template <typename Body>
Call<models::BubbleOkResponse> updateBubbleNotifications(std::string const& publicId, Body const& body) {
  return endpoints::updateBubbleNotifications({publicId}).withBody(body);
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
Call<models::CommentSuccessResponse> createComment(std::string const& pondleId, Body const& body) {
  return endpoints::createComment({pondleId}).withBody(body);
}

Call<models::AudioUrlSuccessResponse> getCommentAudio(std::string const& commentId, GetCommentAudioQuery const& query);
Call<models::ListCommentsResponse> listComments(std::string const& pondleId, ListCommentsQuery const& query);
template <typename Body>
Call<models::CommentSubscriptionSuccessResponse> mutePondleComments(std::string const& pondleId, Body const& body) {
  return endpoints::mutePondleComments({pondleId}).withBody(body);
}

template <typename Body>
Call<models::CommentSubscriptionSuccessResponse> subscribeToPondleComments(std::string const& pondleId, Body const& body) {
  return endpoints::subscribeToPondleComments({pondleId}).withBody(body);
}

template <typename Body>
Call<models::CommentSubscriptionSuccessResponse> unmutePondleComments(std::string const& pondleId, Body const& body) {
  return endpoints::unmutePondleComments({pondleId}).withBody(body);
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
Call<models::AddGroupMembersResponse> addGroupMembers(std::int64_t conversationId, Body const& body) {
  return endpoints::addGroupMembers({conversationId}).withBody(body);
}

Call<models::DeletedResponse> archiveConversation(std::int64_t conversationId);
Call<models::GroupChangeResponse> cancelGroupInvitation(std::int64_t conversationId, std::string const& userId);
Call<models::GroupChangeResponse> declineGroup(std::int64_t conversationId);
template <typename Body>
Call<models::GroupPhotoResponse> describeGroupPhoto(std::int64_t conversationId, Body const& body) {
  return endpoints::describeGroupPhoto({conversationId}).withBody(body);
}

Call<models::ConversationDetailResponse> getConversation(std::int64_t conversationId);
Call<models::GroupChangeResponse> joinGroup(std::int64_t conversationId);
Call<models::GroupChangeResponse> leaveGroup(std::int64_t conversationId);
Call<models::ListConversationsResponse> listConversations(ListConversationsQuery const& query);
Call<models::MarkReadResponse> markConversationRead(std::int64_t conversationId);
template <typename Body>
Call<models::MuteConversationResponse> muteConversation(std::int64_t conversationId, Body const& body) {
  return endpoints::muteConversation({conversationId}).withBody(body);
}

Call<models::GroupChangeResponse> removeGroupMember(std::int64_t conversationId, std::string const& userId);
Call<models::DeletedResponse> removeGroupPhoto(std::int64_t conversationId);
template <typename Body>
Call<models::GroupChangeResponse> setGroupRole(std::int64_t conversationId, std::string const& userId, Body const& body) {
  return endpoints::setGroupRole({conversationId, userId}).withBody(body);
}

template <typename Body>
Call<models::GroupChangeResponse> updateGroup(std::int64_t conversationId, Body const& body) {
  return endpoints::updateGroup({conversationId}).withBody(body);
}

Call<models::GroupPhotoResponse> uploadGroupPhoto(std::int64_t conversationId, std::string contentType, std::string bytes);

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

Call<models::GetBubblesFeedResponse> getBubblesFeed(GetBubblesFeedQuery const& query);
Call<models::GetFollowingFeedResponse> getFollowingFeed(GetFollowingFeedQuery const& query);
Call<models::GetPopularFeedResponse> getPopularFeed(GetPopularFeedQuery const& query);
Call<models::GetPublicFeedResponse> getPublicFeed(GetPublicFeedQuery const& query);

}  // namespace Feeds

namespace Follows {

struct ListFollowRequestsQuery {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

Call<models::FollowRequestListResponse> listFollowRequests(ListFollowRequestsQuery const& query);

}  // namespace Follows

namespace Games {

struct GamesQuery {
  std::optional<std::int64_t> renderer;
};

struct GetGameTableQuery {
  std::optional<std::int64_t> renderer;
  std::optional<std::int64_t> since;
};

struct ListGameTablesQuery {
  std::optional<std::string> hangout_id{};
  std::optional<std::int64_t> conversation_id{};
};

template <typename Body>
Call<models::GameActionResponse> actAtGameTable(std::string const& tableId, Body const& body) {
  return endpoints::actAtGameTable({tableId}).withBody(body);
}

Call<models::GameCatalogResponse> games(GamesQuery const& query);
Call<models::GameSnapshotResponse> getGameTable(std::string const& tableId, GetGameTableQuery const& query);
Call<models::GameTableListResponse> listGameTables(ListGameTablesQuery const& query);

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
Call<Empty> approveSpeaker(std::string const& id, Body const& body) {
  return endpoints::approveSpeaker({id}).withBody(body);
}

template <typename Body>
Call<Empty> banUser(std::string const& id, Body const& body) {
  return endpoints::banUser({id}).withBody(body);
}

template <typename Body>
Call<Empty> demoteSpeaker(std::string const& id, Body const& body) {
  return endpoints::demoteSpeaker({id}).withBody(body);
}

template <typename Body>
Call<models::IssueTokenResponse> issueHangoutToken(std::string const& id, Body const& body) {
  return endpoints::issueHangoutToken({id}).withBody(body);
}

template <typename Body>
Call<Empty> kickUser(std::string const& id, Body const& body) {
  return endpoints::kickUser({id}).withBody(body);
}

Call<models::ListHangoutsResponse> listHangouts(ListHangoutsQuery const& query);
template <typename Body>
Call<models::SendHangoutChatResponse> sendHangoutChat(std::string const& id, Body const& body) {
  return endpoints::sendHangoutChat({id}).withBody(body);
}

template <typename Body>
Call<Empty> setHangoutRole(std::string const& id, Body const& body) {
  return endpoints::setHangoutRole({id}).withBody(body);
}

template <typename Body>
Call<Empty> toggleHand(std::string const& id, Body const& body) {
  return endpoints::toggleHand({id}).withBody(body);
}

template <typename Body>
Call<models::HangoutSuccessResponse> updateHangout(std::string const& id, Body const& body) {
  return endpoints::updateHangout({id}).withBody(body);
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

Call<models::DeletedResponse> deleteMessage(std::int64_t messageId);
Call<models::AudioUrlSuccessResponse> getMessageAudio(std::int64_t messageId, GetMessageAudioQuery const& query);
Call<models::ListMessagesResponse> listMessages(std::int64_t conversationId, ListMessagesQuery const& query);
template <typename Body>
Call<models::MessageSuccessResponse> sendMessage(std::int64_t conversationId, Body const& body) {
  return endpoints::sendMessage({conversationId}).withBody(body);
}


}  // namespace Messages

namespace Notifications {

struct ListNotificationsQuery {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

Call<models::NotificationListResponse> listNotifications(ListNotificationsQuery const& query);

}  // namespace Notifications

namespace Playlists {

template <typename Body>
Call<models::PlaylistItemActionResponse> addPlaylistItem(std::string const& publicId, Body const& body) {
  return endpoints::addPlaylistItem({publicId}).withBody(body);
}

Call<models::PlaylistItemActionResponse> removePlaylistItem(std::string const& publicId, std::string const& pondlePublicId);
template <typename Body>
Call<models::PlaylistOkResponse> reorderPlaylist(std::string const& publicId, Body const& body) {
  return endpoints::reorderPlaylist({publicId}).withBody(body);
}

template <typename Body>
Call<models::PlaylistResponse> updatePlaylist(std::string const& publicId, Body const& body) {
  return endpoints::updatePlaylist({publicId}).withBody(body);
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
Call<models::FollowCreateResultResponse> followUser(std::string const& id, Body const& body) {
  return endpoints::followUser({id}).withBody(body);
}

Call<models::FollowListResponse> getFollowers(std::string const& id, GetFollowersQuery const& query);
Call<models::FollowListResponse> getFollowing(std::string const& id, GetFollowingQuery const& query);
Call<models::GetUserPondlesResponse> getUserPondles(std::string const& id, GetUserPondlesQuery const& query);

}  // namespace Profiles

namespace Pondles {

struct GetPondleAudioQuery {
  std::optional<std::string> universal;
};

template <typename Body>
Call<models::PondleSuccessResponse> createPondle(Body const& body) {
  return endpoints::createPondle().withBody(body);
}

Call<models::AudioUrlSuccessResponse> getPondleAudio(std::string const& publicId, GetPondleAudioQuery const& query);
template <typename Body>
Call<models::PondleSuccessResponse> updatePondle(std::string const& publicId, Body const& body) {
  return endpoints::updatePondle({publicId}).withBody(body);
}


}  // namespace Pondles

namespace Reactions {

template <typename Body>
Call<models::ToggleReactionResponse> toggleCommentReaction(std::string const& commentId, Body const& body) {
  return endpoints::toggleCommentReaction({commentId}).withBody(body);
}

template <typename Body>
Call<models::ToggleReactionResponse> togglePondleReaction(std::string const& publicId, Body const& body) {
  return endpoints::togglePondleReaction({publicId}).withBody(body);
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
  std::string q{};
  std::optional<std::int64_t> limit{};
  std::optional<std::int64_t> offset{};
};

struct SearchPondlesQuery {
  std::string q;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::optional<std::string> zone;
  std::optional<std::string> sort;
};

Call<models::SearchBubblesResponse> searchBubbles(SearchBubblesQuery const& query);
Call<models::SearchProfilesResponse> searchProfiles(SearchProfilesQuery const& query);
Call<models::SearchPondlesResponse> searchPondles(SearchPondlesQuery const& query);

}  // namespace Search

namespace Settings {

template <typename Body>
Call<models::SettingUpdateResponse> updateUserSetting(std::string const& key, Body const& body) {
  return endpoints::updateUserSetting({key}).withBody(body);
}


}  // namespace Settings

namespace Uploads {

template <typename Body>
Call<models::CompleteUploadSuccessResponse> completeAudioUpload(Body const& body) {
  return endpoints::completeAudioUpload().withBody(body);
}


}  // namespace Uploads

namespace Zones {

struct ListZonesQuery {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

Call<models::ZonesListResponse> listZones(ListZonesQuery const& query);

}  // namespace Zones

}  // namespace talvoro::sdk::endpoints
