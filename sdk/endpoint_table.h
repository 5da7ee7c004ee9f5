// Every endpoint of the service API, one a line: the record its answer is
// read as, then the method and path pattern (see sdk/endpoint.h). A request
// path is written here and nowhere else outside sdk/ (scripts/check_requests.py
// fails the test run on one). The builders of sdk/endpoints.h add the query
// records on top of these.
//
// An answer read as Empty is taken only as success or failure; one read as
// plain JSON is a catalog whose shape the caller reads leniently.
#pragma once

#include <nlohmann/json.hpp>

#include "sdk/endpoint.h"
#include "sdk/models/AccountOperationResponse.h"
#include "sdk/models/AddGroupMembersResponse.h"
#include "sdk/models/AudioImportSuccessResponse.h"
#include "sdk/models/AudioUrlSuccessResponse.h"
#include "sdk/models/AudiofileStatusSuccessResponse.h"
#include "sdk/models/BlockActionResponse.h"
#include "sdk/models/BlockedUsersListResponse.h"
#include "sdk/models/BookmarkActionResponse.h"
#include "sdk/models/BookmarkedPondlesListResponse.h"
#include "sdk/models/BubbleMembersResponse.h"
#include "sdk/models/BubbleOkResponse.h"
#include "sdk/models/BubbleResponse.h"
#include "sdk/models/CommentSubscriptionNullableSuccessResponse.h"
#include "sdk/models/CommentSubscriptionSuccessResponse.h"
#include "sdk/models/CommentSuccessResponse.h"
#include "sdk/models/CompleteUploadSuccessResponse.h"
#include "sdk/models/ConversationDetailResponse.h"
#include "sdk/models/CreateConversationResponse.h"
#include "sdk/models/CreateUploadSuccessResponse.h"
#include "sdk/models/DeletedResponse.h"
#include "sdk/models/FollowActionResponse.h"
#include "sdk/models/FollowCountsResponse.h"
#include "sdk/models/FollowCreateResultResponse.h"
#include "sdk/models/FollowListResponse.h"
#include "sdk/models/FollowRequestListResponse.h"
#include "sdk/models/GameActionResponse.h"
#include "sdk/models/GameCatalogResponse.h"
#include "sdk/models/GameDetailResponse.h"
#include "sdk/models/GameMyTablesResponse.h"
#include "sdk/models/GameSnapshotResponse.h"
#include "sdk/models/GameTableListResponse.h"
#include "sdk/models/GetBubbleFeedResponse.h"
#include "sdk/models/GetBubblesFeedResponse.h"
#include "sdk/models/GetFollowingFeedResponse.h"
#include "sdk/models/GetPopularFeedResponse.h"
#include "sdk/models/GetPublicFeedResponse.h"
#include "sdk/models/GetHangoutResponse.h"
#include "sdk/models/GetUserPondlesResponse.h"
#include "sdk/models/GroupChangeResponse.h"
#include "sdk/models/GroupPhotoResponse.h"
#include "sdk/models/HangoutPeekResponse.h"
#include "sdk/models/HangoutSuccessResponse.h"
#include "sdk/models/IssueTokenResponse.h"
#include "sdk/models/ListBubblesResponse.h"
#include "sdk/models/ListCommentsResponse.h"
#include "sdk/models/ListConversationsResponse.h"
#include "sdk/models/ListHangoutsResponse.h"
#include "sdk/models/ListHangoutStateResponse.h"
#include "sdk/models/ListMembershipsResponse.h"
#include "sdk/models/ListMessagesResponse.h"
#include "sdk/models/ListMyBubbleInvitesResponse.h"
#include "sdk/models/ListMyBubblesResponse.h"
#include "sdk/models/MarkAllReadResponse.h"
#include "sdk/models/MarkReadResponse.h"
#include "sdk/models/MessageSuccessResponse.h"
#include "sdk/models/MuteConversationResponse.h"
#include "sdk/models/MyGroupInvitationsResponse.h"
#include "sdk/models/MySubscriptionResponse.h"
#include "sdk/models/NotificationActionResponse.h"
#include "sdk/models/NotificationListResponse.h"
#include "sdk/models/OwnProfileAvatarsResponse.h"
#include "sdk/models/PinActionResponse.h"
#include "sdk/models/PlaylistDetailResponse.h"
#include "sdk/models/PlaylistItemActionResponse.h"
#include "sdk/models/PlaylistListResponse.h"
#include "sdk/models/PlaylistMembershipListResponse.h"
#include "sdk/models/PlaylistOkResponse.h"
#include "sdk/models/PlaylistResponse.h"
#include "sdk/models/PondleSuccessResponse.h"
#include "sdk/models/ProfileAvatarResponse.h"
#include "sdk/models/ProfileDetailSuccessResponse.h"
#include "sdk/models/ProfilePinsResponse.h"
#include "sdk/models/ProfileSuccessResponse.h"
#include "sdk/models/ReactionTypesListResponse.h"
#include "sdk/models/RelationshipStatusResponse.h"
#include "sdk/models/ReportReasonsResponse.h"
#include "sdk/models/ReportResponse.h"
#include "sdk/models/SearchBubblesResponse.h"
#include "sdk/models/SearchPondlesResponse.h"
#include "sdk/models/SearchProfilesResponse.h"
#include "sdk/models/SendHangoutChatResponse.h"
#include "sdk/models/SettingDefinitionsResponse.h"
#include "sdk/models/SettingUpdateResponse.h"
#include "sdk/models/SignPartSuccessResponse.h"
#include "sdk/models/SummaryResponse.h"
#include "sdk/models/ToggleReactionResponse.h"
#include "sdk/models/TrackListenResponse.h"
#include "sdk/models/TranscriptResponse.h"
#include "sdk/models/UserSettingsResponse.h"
#include "sdk/models/ZonesListResponse.h"
#include "sdk/request.h"

namespace talvoro::sdk::endpoints {

// ---- Account
inline constexpr Endpoint<models::AccountOperationResponse, "DELETE /account"> deleteAccount;
inline constexpr Endpoint<models::AccountOperationResponse, "POST /account/delete-request"> requestAccountDeletion;
inline constexpr Endpoint<models::AccountOperationResponse, "PATCH /account/email"> updateEmail;
inline constexpr Endpoint<models::MySubscriptionResponse, "GET /subscriptions/me"> mySubscription;
inline constexpr Endpoint<models::SummaryResponse, "GET /summary"> summary;

// ---- Blocks
inline constexpr Endpoint<models::BlockedUsersListResponse, "GET /blocks"> getBlockedUsers;

// ---- Bookmarks
inline constexpr Endpoint<models::BookmarkedPondlesListResponse, "GET /bookmarks"> listBookmarkedPondles;

// ---- Bubbles
inline constexpr Endpoint<models::ListBubblesResponse, "GET /bubbles"> listBubbles;
inline constexpr Endpoint<models::ListMyBubblesResponse, "GET /bubbles/mine"> myBubbles;
inline constexpr Endpoint<models::ListMyBubbleInvitesResponse, "GET /bubbles/invites"> myBubbleInvites;
inline constexpr Endpoint<models::BubbleResponse, "POST /bubbles"> createBubble;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/archive"> archiveBubble;
inline constexpr Endpoint<models::BubbleResponse, "POST /bubbles/{public_id}/join"> joinBubble;
inline constexpr Endpoint<models::BubbleOkResponse, "DELETE /bubbles/{public_id}/join"> leaveBubble;
inline constexpr Endpoint<models::BubbleResponse, "GET /bubbles/{public_id}"> bubble;
inline constexpr Endpoint<models::BubbleResponse, "PATCH /bubbles/{public_id}"> updateBubble;
inline constexpr Endpoint<models::GetBubbleFeedResponse, "GET /bubbles/{public_id}/feed"> getBubbleFeed;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/invites"> inviteBubbleMember;
inline constexpr Endpoint<models::BubbleMembersResponse, "GET /bubbles/{public_id}/members"> listBubbleMembers;
inline constexpr Endpoint<models::BubbleOkResponse, "PATCH /bubbles/{public_id}/members/me/notifications">
    updateBubbleNotifications;
inline constexpr Endpoint<models::BubbleOkResponse, "DELETE /bubbles/{public_id}/members/{user_id}"> removeBubbleMember;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/approve">
    approveBubbleMember;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/ban"> banBubbleMember;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/demote">
    demoteBubbleMember;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/mute">
    muteBubbleMember;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/promote">
    promoteBubbleMember;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/reject">
    rejectBubbleMember;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/unban">
    unbanBubbleMember;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/unmute">
    unmuteBubbleMember;

// ---- Comments
inline constexpr Endpoint<models::CommentSuccessResponse, "GET /comments/{comment_id}"> comment;
inline constexpr Endpoint<models::DeletedResponse, "DELETE /comments/{comment_id}"> deleteComment;
inline constexpr Endpoint<models::AudioUrlSuccessResponse, "GET /comments/{comment_id}/audio"> getCommentAudio;
inline constexpr Endpoint<models::ToggleReactionResponse, "PUT /comments/{comment_id}/reaction"> toggleCommentReaction;

// ---- Conversations
inline constexpr Endpoint<models::ListConversationsResponse, "GET /conversations"> listConversations;
inline constexpr Endpoint<models::CreateConversationResponse, "POST /conversations"> createConversation;
inline constexpr Endpoint<models::MyGroupInvitationsResponse, "GET /conversations/invitations"> myGroupInvitations;
inline constexpr Endpoint<models::MarkAllReadResponse, "POST /conversations/read-all"> markAllConversationsRead;
inline constexpr Endpoint<models::GroupChangeResponse, "DELETE /conversations/invitations/{conversation_id}">
    declineGroup;
inline constexpr Endpoint<models::GroupChangeResponse, "POST /conversations/invitations/{conversation_id}/join">
    joinGroup;
inline constexpr Endpoint<models::ConversationDetailResponse, "GET /conversations/{conversation_id}"> getConversation;
inline constexpr Endpoint<models::GroupChangeResponse, "PATCH /conversations/{conversation_id}"> updateGroup;
inline constexpr Endpoint<models::DeletedResponse, "DELETE /conversations/{conversation_id}"> archiveConversation;
inline constexpr Endpoint<models::GroupChangeResponse, "DELETE /conversations/{conversation_id}/invitations/{user_id}">
    cancelGroupInvitation;
inline constexpr Endpoint<models::GroupChangeResponse, "POST /conversations/{conversation_id}/leave"> leaveGroup;
inline constexpr Endpoint<models::AddGroupMembersResponse, "POST /conversations/{conversation_id}/members">
    addGroupMembers;
inline constexpr Endpoint<models::GroupChangeResponse, "DELETE /conversations/{conversation_id}/members/{user_id}">
    removeGroupMember;
inline constexpr Endpoint<models::GroupChangeResponse, "PUT /conversations/{conversation_id}/members/{user_id}/role">
    setGroupRole;
inline constexpr Endpoint<models::ListMessagesResponse, "GET /conversations/{conversation_id}/messages"> listMessages;
inline constexpr Endpoint<models::MessageSuccessResponse, "POST /conversations/{conversation_id}/messages"> sendMessage;
inline constexpr Endpoint<models::MuteConversationResponse, "PUT /conversations/{conversation_id}/mute">
    muteConversation;
inline constexpr Endpoint<models::GroupPhotoResponse, "PUT /conversations/{conversation_id}/photo"> uploadGroupPhoto;
inline constexpr Endpoint<models::GroupPhotoResponse, "PATCH /conversations/{conversation_id}/photo">
    describeGroupPhoto;
inline constexpr Endpoint<models::DeletedResponse, "DELETE /conversations/{conversation_id}/photo"> removeGroupPhoto;
inline constexpr Endpoint<models::MarkReadResponse, "POST /conversations/{conversation_id}/read"> markConversationRead;

// ---- Feeds
inline constexpr Endpoint<models::GetPublicFeedResponse, "GET /feeds/all"> getPublicFeed;
inline constexpr Endpoint<models::GetBubblesFeedResponse, "GET /feeds/bubbles"> getBubblesFeed;
inline constexpr Endpoint<models::GetFollowingFeedResponse, "GET /feeds/following"> getFollowingFeed;
inline constexpr Endpoint<models::GetPopularFeedResponse, "GET /feeds/popular"> getPopularFeed;

// ---- Follows
inline constexpr Endpoint<models::FollowCountsResponse, "GET /follows/counts/{id}"> followCounts;
inline constexpr Endpoint<models::FollowRequestListResponse, "GET /follows/requests"> listFollowRequests;
inline constexpr Endpoint<models::FollowActionResponse, "POST /follows/requests/{requester_id}/accept">
    acceptFollowRequest;
inline constexpr Endpoint<models::FollowActionResponse, "POST /follows/requests/{requester_id}/decline">
    declineFollowRequest;

// ---- Games
inline constexpr Endpoint<models::GameCatalogResponse, "GET /games"> games;
inline constexpr Endpoint<models::GameTableListResponse, "GET /games/tables"> listGameTables;
inline constexpr Endpoint<models::GameSnapshotResponse, "POST /games/tables"> createGameTable;
inline constexpr Endpoint<models::GameMyTablesResponse, "GET /games/tables/mine"> myGameTables;
inline constexpr Endpoint<models::GameSnapshotResponse, "GET /games/tables/{table_id}"> getGameTable;
inline constexpr Endpoint<models::GameActionResponse, "POST /games/tables/{table_id}/actions"> actAtGameTable;
inline constexpr Endpoint<models::GameActionResponse, "POST /games/tables/{table_id}/end"> endGameTable;
inline constexpr Endpoint<models::GameDetailResponse, "GET /games/{game_key}"> game;
inline constexpr Endpoint<models::GameActionResponse, "DELETE /games/tables/{table_id}/join"> leaveGameTable;

// ---- Hangouts
inline constexpr Endpoint<models::ListHangoutsResponse, "GET /hangouts"> listHangouts;
inline constexpr Endpoint<models::GetHangoutResponse, "GET /hangouts/{id}"> getHangout;
inline constexpr Endpoint<models::HangoutSuccessResponse, "POST /hangouts"> createHangout;
inline constexpr Endpoint<models::HangoutPeekResponse, "GET /hangouts/{id}/peek"> hangoutPeek;
inline constexpr Endpoint<models::HangoutSuccessResponse, "PATCH /hangouts/{id}"> updateHangout;
inline constexpr Endpoint<Empty, "POST /hangouts/{id}/approve"> approveSpeaker;
inline constexpr Endpoint<Empty, "POST /hangouts/{id}/ban"> banUser;
inline constexpr Endpoint<Empty, "POST /hangouts/{id}/close"> closeHangout;
inline constexpr Endpoint<models::SendHangoutChatResponse, "POST /hangouts/{id}/chat"> sendHangoutChat;
inline constexpr Endpoint<Empty, "POST /hangouts/{id}/demote"> demoteSpeaker;
inline constexpr Endpoint<Empty, "POST /hangouts/{id}/hand"> toggleHand;
inline constexpr Endpoint<Empty, "POST /hangouts/{id}/kick"> kickUser;
inline constexpr Endpoint<models::ListMembershipsResponse, "GET /hangouts/{id}/memberships"> hangoutMemberships;
inline constexpr Endpoint<Empty, "PUT /hangouts/{id}/role"> setHangoutRole;
inline constexpr Endpoint<models::ListHangoutStateResponse, "GET /hangouts/{id}/state"> hangoutState;
inline constexpr Endpoint<models::IssueTokenResponse, "POST /hangouts/{id}/token"> issueHangoutToken;

// ---- Listening
inline constexpr Endpoint<models::TrackListenResponse, "POST /analytics/listen"> trackListen;

// ---- Messages
inline constexpr Endpoint<models::DeletedResponse, "DELETE /messages/{message_id}"> deleteMessage;
inline constexpr Endpoint<models::AudioUrlSuccessResponse, "GET /messages/{message_id}/audio"> getMessageAudio;

// ---- Notifications
inline constexpr Endpoint<models::NotificationListResponse, "GET /notifications"> listNotifications;
inline constexpr Endpoint<models::NotificationActionResponse, "POST /notifications/read-all"> markAllNotificationsRead;
inline constexpr Endpoint<models::NotificationActionResponse, "DELETE /notifications/{id}"> deleteNotification;
inline constexpr Endpoint<models::NotificationActionResponse, "POST /notifications/{id}/read"> markNotificationRead;

// ---- Playlists
inline constexpr Endpoint<models::PlaylistResponse, "POST /playlists"> createPlaylist;
inline constexpr Endpoint<models::PlaylistDetailResponse, "GET /playlists/{public_id}"> playlist;
inline constexpr Endpoint<models::PlaylistResponse, "PATCH /playlists/{public_id}"> updatePlaylist;
inline constexpr Endpoint<models::PlaylistOkResponse, "DELETE /playlists/{public_id}"> deletePlaylist;
inline constexpr Endpoint<models::PlaylistItemActionResponse, "POST /playlists/{public_id}/items"> addPlaylistItem;
inline constexpr Endpoint<models::PlaylistOkResponse, "PATCH /playlists/{public_id}/items/reorder"> reorderPlaylist;
inline constexpr Endpoint<models::PlaylistItemActionResponse, "DELETE /playlists/{public_id}/items/{pondle_public_id}">
    removePlaylistItem;

// ---- Pondles
inline constexpr Endpoint<models::PondleSuccessResponse, "POST /pondles"> createPondle;
inline constexpr Endpoint<models::ListCommentsResponse, "GET /pondles/{pondle_id}/comments"> listComments;
inline constexpr Endpoint<models::CommentSuccessResponse, "POST /pondles/{pondle_id}/comments"> createComment;
inline constexpr Endpoint<models::CommentSubscriptionNullableSuccessResponse, "GET /pondles/{pondle_id}/subscription">
    commentSubscription;
inline constexpr Endpoint<models::CommentSubscriptionSuccessResponse, "POST /pondles/{pondle_id}/subscription">
    subscribeToPondleComments;
inline constexpr Endpoint<models::CommentSubscriptionSuccessResponse, "POST /pondles/{pondle_id}/subscription/mute">
    mutePondleComments;
inline constexpr Endpoint<models::CommentSubscriptionSuccessResponse, "POST /pondles/{pondle_id}/subscription/unmute">
    unmutePondleComments;
inline constexpr Endpoint<models::PondleSuccessResponse, "GET /pondles/{public_id}"> pondle;
inline constexpr Endpoint<models::PondleSuccessResponse, "PATCH /pondles/{public_id}"> updatePondle;
inline constexpr Endpoint<models::DeletedResponse, "DELETE /pondles/{public_id}"> deletePondle;
inline constexpr Endpoint<models::AudioUrlSuccessResponse, "GET /pondles/{public_id}/audio"> getPondleAudio;
inline constexpr Endpoint<models::BookmarkActionResponse, "POST /pondles/{public_id}/bookmark"> bookmark;
inline constexpr Endpoint<models::BookmarkActionResponse, "DELETE /pondles/{public_id}/bookmark"> unbookmark;
inline constexpr Endpoint<models::PinActionResponse, "POST /pondles/{public_id}/pin"> pin;
inline constexpr Endpoint<models::PinActionResponse, "DELETE /pondles/{public_id}/pin"> unpin;
inline constexpr Endpoint<models::PlaylistMembershipListResponse, "GET /pondles/{public_id}/playlists"> pondlePlaylists;
inline constexpr Endpoint<models::ToggleReactionResponse, "PUT /pondles/{public_id}/reaction"> togglePondleReaction;
inline constexpr Endpoint<models::TranscriptResponse, "GET /pondles/{public_id}/transcript"> transcript;

// ---- Profiles
inline constexpr Endpoint<models::ProfileSuccessResponse, "PATCH /profiles/me"> updateOwnProfile;
inline constexpr Endpoint<models::OwnProfileAvatarsResponse, "GET /profiles/me/avatar"> ownPhotos;
inline constexpr Endpoint<models::ProfileAvatarResponse, "PUT /profiles/me/avatar"> uploadOwnPhoto;
inline constexpr Endpoint<models::ProfileAvatarResponse, "PATCH /profiles/me/avatar"> describeOwnPhoto;
inline constexpr Endpoint<models::DeletedResponse, "DELETE /profiles/me/avatar"> removeOwnPhoto;
inline constexpr Endpoint<models::ProfileDetailSuccessResponse, "GET /profiles/{id}"> profile;
inline constexpr Endpoint<models::BlockActionResponse, "POST /profiles/{id}/block"> block;
inline constexpr Endpoint<models::BlockActionResponse, "DELETE /profiles/{id}/block"> unblock;
inline constexpr Endpoint<models::FollowCreateResultResponse, "POST /profiles/{id}/follow"> followUser;
inline constexpr Endpoint<models::FollowActionResponse, "DELETE /profiles/{id}/follow"> unfollow;
inline constexpr Endpoint<models::FollowListResponse, "GET /profiles/{id}/followers"> getFollowers;
inline constexpr Endpoint<models::FollowListResponse, "GET /profiles/{id}/following"> getFollowing;
inline constexpr Endpoint<models::ProfilePinsResponse, "GET /profiles/{id}/pins"> profilePins;
inline constexpr Endpoint<models::PlaylistListResponse, "GET /profiles/{id}/playlists"> profilePlaylists;
inline constexpr Endpoint<models::GetUserPondlesResponse, "GET /profiles/{id}/pondles"> getUserPondles;
inline constexpr Endpoint<models::RelationshipStatusResponse, "GET /profiles/{id}/relationship"> relationship;

// ---- Reactions
inline constexpr Endpoint<models::ReactionTypesListResponse, "GET /reaction-types"> reactionTypes;

// ---- Reports
inline constexpr Endpoint<models::ReportResponse, "POST /reports"> createReport;
inline constexpr Endpoint<models::ReportReasonsResponse, "GET /reports/reasons"> reportReasons;

// ---- Search
inline constexpr Endpoint<models::SearchBubblesResponse, "GET /search/bubbles"> searchBubbles;
inline constexpr Endpoint<models::SearchPondlesResponse, "GET /search/pondles"> searchPondles;
inline constexpr Endpoint<models::SearchProfilesResponse, "GET /search/profiles"> searchProfiles;

// ---- Settings
inline constexpr Endpoint<models::UserSettingsResponse, "GET /settings"> settings;
inline constexpr Endpoint<models::SettingDefinitionsResponse, "GET /settings/definitions"> settingDefinitions;
inline constexpr Endpoint<models::SettingUpdateResponse, "PUT /settings/{key}"> updateUserSetting;

// ---- Uploads
inline constexpr Endpoint<models::AudiofileStatusSuccessResponse, "GET /audiofiles/{id}/status"> audioStatus;
inline constexpr Endpoint<models::CompleteUploadSuccessResponse, "POST /uploads/audio/complete"> completeAudioUpload;
inline constexpr Endpoint<models::CreateUploadSuccessResponse, "POST /uploads/audio/create"> createAudioUpload;
inline constexpr Endpoint<models::AudioImportSuccessResponse, "POST /uploads/audio/from-url"> importAudio;
inline constexpr Endpoint<models::SignPartSuccessResponse, "POST /uploads/audio/sign-part"> signAudioPart;

// ---- Zones
inline constexpr Endpoint<models::ZonesListResponse, "GET /zones"> listZones;

}  // namespace talvoro::sdk::endpoints
