// Request builders, grouped by API area: each fills the call of its endpoint
// (sdk/endpoint_table.h declares the method, path, id kinds, body and answer
// record) with its path values, query record and body; none fails or does I/O.
// Query records: every member is one optional parameter, sent in member
// order when set. Body records: the endpoint's record and nothing else, not
// even what converts to it.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/endpoint_table.h"
#include "sdk/ids.h"
#include "sdk/request.h"

namespace talvoro::sdk::endpoints {

namespace detail {
// Meant for optional members. A plain std::string argument would convert to a set optional and be
// appended even when empty, so the skipping of unset parameters depends on the record's member
// being an optional itself. The two overloads cover the two value types the query records use.
void add(Request& request, char const* key, std::optional<std::string> const& value);
void add(Request& request, char const* key, std::optional<std::int64_t> const& value);
}  // namespace detail


namespace Blocks {

// A plain aggregate, so callers may fill it by position: {20, 40} means limit 20 and offset 40.
// Both members have one type, so reordering them would silently change what such callers send, and
// it would also break designated initializers, which must follow declaration order. An empty {}
// leaves both unset.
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

// Pages by cursor instead of offset. A caller without a cursor leaves it unset, since a set but
// empty one is still sent as a parameter.
struct GetBubbleFeedQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
};

// The status filter is free text on this side: no enum limits it, so a misspelt value compiles and
// is sent as written.
struct ListBubbleMembersQuery {
  std::optional<std::string> status;
};

struct ListBubblesQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
};

Call<models::BubbleOkResponse> approveBubbleMember(BubbleId const& publicId, UserId const& userId);
Call<models::BubbleOkResponse> banBubbleMember(BubbleId const& publicId, UserId const& userId);
Call<models::BubbleOkResponse> demoteBubbleMember(BubbleId const& publicId, UserId const& userId);
Call<models::GetBubbleFeedResponse> getBubbleFeed(BubbleId const& publicId, GetBubbleFeedQuery const& query);
// Body is deduced from the argument, and deduction applies no conversions, so the constraint sees
// the type the caller really passed; a json value or a derived record is rejected at compile time.
// Const objects and temporaries are fine, as deduction strips const and reference. A bare braced
// list can't be deduced, so callers spell out the record's name. The definition sits in the header
// because a template must be visible where it is used, and endpoints::inviteBubbleMember must
// already be declared above, which the endpoint_table.h include provides.
template <std::same_as<models::InviteBubbleMember> Body>
Call<models::BubbleOkResponse> inviteBubbleMember(BubbleId const& publicId, Body const& body) {
  return endpoints::inviteBubbleMember(publicId, body);
}

Call<models::BubbleMembersResponse> listBubbleMembers(BubbleId const& publicId, ListBubbleMembersQuery const& query);
Call<models::ListBubblesResponse> listBubbles(ListBubblesQuery const& query);
Call<models::BubbleOkResponse> muteBubbleMember(BubbleId const& publicId, UserId const& userId);
Call<models::BubbleOkResponse> promoteBubbleMember(BubbleId const& publicId, UserId const& userId);
Call<models::BubbleOkResponse> rejectBubbleMember(BubbleId const& publicId, UserId const& userId);
Call<models::BubbleOkResponse> removeBubbleMember(BubbleId const& publicId, UserId const& userId);
Call<models::BubbleOkResponse> unbanBubbleMember(BubbleId const& publicId, UserId const& userId);
Call<models::BubbleOkResponse> unmuteBubbleMember(BubbleId const& publicId, UserId const& userId);
// Takes raw json in place of a record, so the caller chooses the keys and no type checks them
// here. The constraint matters more than elsewhere: nlohmann::json converts implicitly from
// strings, numbers and records with a to_json, so a plain json parameter would accept all of
// those, whereas this one makes the caller build the json value first.
template <std::same_as<nlohmann::json> Body>
Call<models::BubbleResponse> updateBubble(BubbleId const& publicId, Body const& body) {
  return endpoints::updateBubble(publicId, body);
}

// Uses a record of its own, unlike updateBubble, so the two bodies can't be mixed up even though
// both calls start from the same bubble id.
template <std::same_as<models::UpdateBubbleNotifications> Body>
Call<models::BubbleOkResponse> updateBubbleNotifications(BubbleId const& publicId, Body const& body) {
  return endpoints::updateBubbleNotifications(publicId, body);
}


}  // namespace Bubbles

namespace Comments {

// The same single text member appears in the audio queries for messages and pondles, but as
// separate types, so a named record of one kind can't be passed to another's call.
struct GetCommentAudioQuery {
  std::optional<std::string> universal;
};

struct ListCommentsQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
};

// The path value is the id of the pondle that gets the comment, as in listComments; a CommentId
// belongs to getCommentAudio and toggleCommentReaction instead.
template <std::same_as<models::CreateCommentRequest> Body>
Call<models::CommentSuccessResponse> createComment(PondleId const& pondleId, Body const& body) {
  return endpoints::createComment(pondleId, body);
}

Call<models::AudioUrlSuccessResponse> getCommentAudio(CommentId const& commentId, GetCommentAudioQuery const& query);
Call<models::ListCommentsResponse> listComments(PondleId const& pondleId, ListCommentsQuery const& query);
// Muting, subscribing and unmuting return one answer type and take one kind of id, yet each has
// its own request record. That is what lets the compiler catch a body meant for a different one of
// the three.
template <std::same_as<models::MutePondleCommentsRequest> Body>
Call<models::CommentSubscriptionSuccessResponse> mutePondleComments(PondleId const& pondleId, Body const& body) {
  return endpoints::mutePondleComments(pondleId, body);
}

template <std::same_as<models::SubscribeToPondleRequest> Body>
Call<models::CommentSubscriptionSuccessResponse> subscribeToPondleComments(PondleId const& pondleId, Body const& body) {
  return endpoints::subscribeToPondleComments(pondleId, body);
}

template <std::same_as<models::UnmutePondleCommentsRequest> Body>
Call<models::CommentSubscriptionSuccessResponse> unmutePondleComments(PondleId const& pondleId, Body const& body) {
  return endpoints::unmutePondleComments(pondleId, body);
}


}  // namespace Comments

namespace Conversations {

// Extends the usual cursor, limit and sort with include_hidden, which is text and not bool: the
// caller supplies the wording, and an unset member leaves the key out.
struct ListConversationsQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
  std::optional<std::string> include_hidden;
};

template <std::same_as<models::AddGroupMembersRequest> Body>
Call<models::AddGroupMembersResponse> addGroupMembers(ConversationId const& conversationId, Body const& body) {
  return endpoints::addGroupMembers(conversationId, body);
}

Call<models::DeletedResponse> archiveConversation(ConversationId const& conversationId);
Call<models::GroupChangeResponse> cancelGroupInvitation(ConversationId const& conversationId, UserId const& userId);
Call<models::GroupChangeResponse> declineGroup(ConversationId const& conversationId);
// Sends a description record and no image data; the bytes go through uploadGroupPhoto, which
// answers with the same GroupPhotoResponse.
template <std::same_as<models::UpdatePhotoDescription> Body>
Call<models::GroupPhotoResponse> describeGroupPhoto(ConversationId const& conversationId, Body const& body) {
  return endpoints::describeGroupPhoto(conversationId, body);
}

Call<models::ConversationDetailResponse> getConversation(ConversationId const& conversationId);
Call<models::GroupChangeResponse> joinGroup(ConversationId const& conversationId);
Call<models::GroupChangeResponse> leaveGroup(ConversationId const& conversationId);
Call<models::ListConversationsResponse> listConversations(ListConversationsQuery const& query);
Call<models::MarkReadResponse> markConversationRead(ConversationId const& conversationId);
// Like updateBubble, this accepts an nlohmann::json and nothing that merely converts to one, so
// the keys are the caller's responsibility.
template <std::same_as<nlohmann::json> Body>
Call<models::MuteConversationResponse> muteConversation(ConversationId const& conversationId, Body const& body) {
  return endpoints::muteConversation(conversationId, body);
}

Call<models::GroupChangeResponse> removeGroupMember(ConversationId const& conversationId, UserId const& userId);
Call<models::DeletedResponse> removeGroupPhoto(ConversationId const& conversationId);
// The one body call here with two path values: the conversation, then the user whose role changes.
// Body stays the last parameter, as in the other templates, and is the only deduced one, so the
// ids may still come from implicit conversions if their types allow them.
template <std::same_as<models::SetGroupRoleRequest> Body>
Call<models::GroupChangeResponse> setGroupRole(ConversationId const& conversationId, UserId const& userId,
                                               Body const& body) {
  return endpoints::setGroupRole(conversationId, userId, body);
}

template <std::same_as<models::UpdateGroupRequest> Body>
Call<models::GroupChangeResponse> updateGroup(ConversationId const& conversationId, Body const& body) {
  return endpoints::updateGroup(conversationId, body);
}

// Pass the content type first, for example "image/png", and the raw bytes second; both are
// strings, so a swap compiles. Bytes may contain zero bytes, because std::string carries its
// length, but a string built from a bare char pointer would end at the first one. Move large
// buffers in to avoid copying them.
Call<models::GroupPhotoResponse> uploadGroupPhoto(ConversationId const& conversationId, std::string contentType,
                                                  std::string bytes);

}  // namespace Conversations

namespace Feeds {

// The four feed queries have equal members but are distinct types, so a named record for one feed
// is refused by the others. A braced list such as {.limit = 30} fits any of them, and there the
// function name alone picks the feed.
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

// Carries the renderer as a number, as GetGameTableQuery does, so a caller that sets it for the
// catalog has to set it again for a table; nothing is remembered between calls.
struct GamesQuery {
  std::optional<std::int64_t> renderer;
};

// Leave since unset to omit it; 0 is a value like any other and is sent.
struct GetGameTableQuery {
  std::optional<std::int64_t> renderer;
  std::optional<std::int64_t> since;
};

// The conversation filter is a bare integer and the hangout filter a string, not the id types used
// for path values. The empty initializers leave the struct an aggregate, so {.conversation_id = 7}
// still works and hangout_id stays unset.
struct ListGameTablesQuery {
  std::optional<std::string> hangout_id{};
  std::optional<std::int64_t> conversation_id{};
};

// The action is raw json, with its shape left to the caller; the table id alone is typed. A json
// object has to be built beforehand, since a string of json text is refused by the constraint.
template <std::same_as<nlohmann::json> Body>
Call<models::GameActionResponse> actAtGameTable(TableId const& tableId, Body const& body) {
  return endpoints::actAtGameTable(tableId, body);
}

Call<models::GameCatalogResponse> games(GamesQuery const& query);
Call<models::GameSnapshotResponse> getGameTable(TableId const& tableId, GetGameTableQuery const& query);
Call<models::GameTableListResponse> listGameTables(ListGameTablesQuery const& query);

}  // namespace Games

namespace Hangouts {

// With the three text filters next to each other, a positional list is easy to get wrong:
// {"public", "live"} sets visibility and status, and owner_id is the third. Designated
// initializers name each one, but must keep this order.
struct ListHangoutsQuery {
  std::optional<std::string> visibility;
  std::optional<std::string> status;
  std::optional<std::string> owner_id;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

// Takes the same HangoutTargetProfileRequest as demoteSpeaker and kickUser, and returns the same
// Call<Empty>. The type check therefore can't tell these three apart, and a wrong function name
// acts on the right profile in the wrong way.
template <std::same_as<models::HangoutTargetProfileRequest> Body>
Call<Empty> approveSpeaker(HangoutId const& id, Body const& body) {
  return endpoints::approveSpeaker(id, body);
}

// Has its own HangoutBanRequest, so the record used for kicking a user does not compile here.
template <std::same_as<models::HangoutBanRequest> Body>
Call<Empty> banUser(HangoutId const& id, Body const& body) {
  return endpoints::banUser(id, body);
}

template <std::same_as<models::HangoutTargetProfileRequest> Body>
Call<Empty> demoteSpeaker(HangoutId const& id, Body const& body) {
  return endpoints::demoteSpeaker(id, body);
}

template <std::same_as<models::IssueHangoutTokenRequest> Body>
Call<models::IssueTokenResponse> issueHangoutToken(HangoutId const& id, Body const& body) {
  return endpoints::issueHangoutToken(id, body);
}

template <std::same_as<models::HangoutTargetProfileRequest> Body>
Call<Empty> kickUser(HangoutId const& id, Body const& body) {
  return endpoints::kickUser(id, body);
}

Call<models::ListHangoutsResponse> listHangouts(ListHangoutsQuery const& query);
template <std::same_as<models::SendHangoutChatRequest> Body>
Call<models::SendHangoutChatResponse> sendHangoutChat(HangoutId const& id, Body const& body) {
  return endpoints::sendHangoutChat(id, body);
}

template <std::same_as<models::SetHangoutRoleRequest> Body>
Call<Empty> setHangoutRole(HangoutId const& id, Body const& body) {
  return endpoints::setHangoutRole(id, body);
}

template <std::same_as<models::RaiseHandRequest> Body>
Call<Empty> toggleHand(HangoutId const& id, Body const& body) {
  return endpoints::toggleHand(id, body);
}

template <std::same_as<models::UpdateHangoutRequest> Body>
Call<models::HangoutSuccessResponse> updateHangout(HangoutId const& id, Body const& body) {
  return endpoints::updateHangout(id, body);
}


}  // namespace Hangouts

namespace Messages {

struct GetMessageAudioQuery {
  std::optional<std::string> universal;
};

// The conversation is not part of this record; listMessages takes its id as a separate path value,
// so one query object can be reused across conversations, provided its cursor is reset where
// needed.
struct ListMessagesQuery {
  std::optional<std::string> cursor;
  std::optional<std::int64_t> limit;
  std::optional<std::string> sort;
};

Call<models::DeletedResponse> deleteMessage(MessageId const& messageId);
Call<models::AudioUrlSuccessResponse> getMessageAudio(MessageId const& messageId, GetMessageAudioQuery const& query);
Call<models::ListMessagesResponse> listMessages(ConversationId const& conversationId, ListMessagesQuery const& query);
template <std::same_as<models::CreateMessageRequest> Body>
Call<models::MessageSuccessResponse> sendMessage(ConversationId const& conversationId, Body const& body) {
  return endpoints::sendMessage(conversationId, body);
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

// Adding names the item inside the body record, while removePlaylistItem names it by a PondleId in
// the path. Both answer with PlaylistItemActionResponse, whereas reorderPlaylist and
// updatePlaylist each have another answer type.
template <std::same_as<models::AddPlaylistItem> Body>
Call<models::PlaylistItemActionResponse> addPlaylistItem(PlaylistId const& publicId, Body const& body) {
  return endpoints::addPlaylistItem(publicId, body);
}

Call<models::PlaylistItemActionResponse> removePlaylistItem(PlaylistId const& publicId, PondleId const& pondlePublicId);
template <std::same_as<models::ReorderPlaylist> Body>
Call<models::PlaylistOkResponse> reorderPlaylist(PlaylistId const& publicId, Body const& body) {
  return endpoints::reorderPlaylist(publicId, body);
}

template <std::same_as<models::UpdatePlaylist> Body>
Call<models::PlaylistResponse> updatePlaylist(PlaylistId const& publicId, Body const& body) {
  return endpoints::updatePlaylist(publicId, body);
}


}  // namespace Playlists

namespace Profiles {

// Kept apart from GetFollowingQuery despite equal members, so a parameter added for one list
// leaves the other untouched.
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

template <std::same_as<models::FollowUserRequest> Body>
Call<models::FollowCreateResultResponse> followUser(UserId const& id, Body const& body) {
  return endpoints::followUser(id, body);
}

Call<models::FollowListResponse> getFollowers(UserId const& id, GetFollowersQuery const& query);
Call<models::FollowListResponse> getFollowing(UserId const& id, GetFollowingQuery const& query);
Call<models::GetUserPondlesResponse> getUserPondles(UserId const& id, GetUserPondlesQuery const& query);

}  // namespace Profiles

namespace Pondles {

struct GetPondleAudioQuery {
  std::optional<std::string> universal;
};

// Has no path value, as the pondle has no id to address yet; updatePondle takes the id along with
// a different record, so a creation body can't be sent as an update.
template <std::same_as<models::CreatePondleRequest> Body>
Call<models::PondleSuccessResponse> createPondle(Body const& body) {
  return endpoints::createPondle(body);
}

Call<models::AudioUrlSuccessResponse> getPondleAudio(PondleId const& publicId, GetPondleAudioQuery const& query);
template <std::same_as<models::UpdatePondleRequest> Body>
Call<models::PondleSuccessResponse> updatePondle(PondleId const& publicId, Body const& body) {
  return endpoints::updatePondle(publicId, body);
}


}  // namespace Pondles

namespace Reactions {

// Shares its request and answer records with togglePondleReaction; the two differ in the id they
// take, a CommentId here and a PondleId there.
template <std::same_as<models::ToggleReactionRequest> Body>
Call<models::ToggleReactionResponse> toggleCommentReaction(CommentId const& commentId, Body const& body) {
  return endpoints::toggleCommentReaction(commentId, body);
}

template <std::same_as<models::ToggleReactionRequest> Body>
Call<models::ToggleReactionResponse> togglePondleReaction(PondleId const& publicId, Body const& body) {
  return endpoints::togglePondleReaction(publicId, body);
}


}  // namespace Reactions

namespace Search {

// The query text goes out as "q" on every search, an empty one too.
struct SearchBubblesQuery {
  // Not optional, unlike the other members, so a search can't be built without the parameter.
  // Being first, it also takes the first place in a positional list: {"frog", 10} means q "frog"
  // and limit 10.
  std::string q;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::optional<std::string> sort;
};

// Has no sort member, unlike the two other search records, so profile searches can't ask for an
// order. The empty initializers let {.q = "frog"} leave both paging members unset.
struct SearchProfilesQuery {
  std::string q{};
  std::optional<std::int64_t> limit{};
  std::optional<std::int64_t> offset{};
};

// Zone stands before sort and both are optional text, so a positional list that gives only one
// more string after offset sets the zone, not the order.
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

// The setting is chosen by the SettingKey path value, and the body record has one type for all
// keys, so the compiler doesn't check that the two belong together.
template <std::same_as<models::UpdateSettingRequest> Body>
Call<models::SettingUpdateResponse> updateUserSetting(SettingKey const& key, Body const& body) {
  return endpoints::updateUserSetting(key, body);
}


}  // namespace Settings

namespace Uploads {

// Like createPondle, takes no path value; whatever identifies the upload has to be in the body
// record.
template <std::same_as<models::CompleteAudioUploadRequest> Body>
Call<models::CompleteUploadSuccessResponse> completeAudioUpload(Body const& body) {
  return endpoints::completeAudioUpload(body);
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
