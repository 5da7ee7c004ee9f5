// Every endpoint of the service API, one a line: the record its answer is
// read as, the method and path pattern, the id kind of each path value
// (sdk/ids.h) and the record its body is, if it sends one (see
// sdk/endpoint.h). A request path is written here and nowhere else outside
// sdk/ (scripts/check_requests.py fails the test run on one). The builders
// of sdk/endpoints.h add the query records on top of these.
//
// An answer read as Empty is taken only as success or failure; one read as
// plain JSON is a catalog whose shape the caller reads leniently. A body
// that is a JSON value is one the caller writes itself: the unmute's
// {"until": null} and the bubble editor's "description": null, which the
// records' writers leave out, and the games' bodies.
#pragma once

#include <nlohmann/json.hpp>

#include "sdk/endpoint.h"
#include "sdk/ids.h"
#include "sdk/models/AccountOperationResponse.h"
#include "sdk/models/AddGroupMembersRequest.h"
#include "sdk/models/AddGroupMembersResponse.h"
#include "sdk/models/AddPlaylistItem.h"
#include "sdk/models/AudioImportRequest.h"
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
#include "sdk/models/CompleteAudioUploadRequest.h"
#include "sdk/models/CompleteUploadSuccessResponse.h"
#include "sdk/models/ConversationDetailResponse.h"
#include "sdk/models/CreateAudioUploadRequest.h"
#include "sdk/models/CreateBubble.h"
#include "sdk/models/CreateCommentRequest.h"
#include "sdk/models/CreateConversationRequest.h"
#include "sdk/models/CreateConversationResponse.h"
#include "sdk/models/CreateHangoutRequest.h"
#include "sdk/models/CreateMessageRequest.h"
#include "sdk/models/CreatePlaylist.h"
#include "sdk/models/CreatePondleRequest.h"
#include "sdk/models/CreateReportRequest.h"
#include "sdk/models/CreateUploadSuccessResponse.h"
#include "sdk/models/DeleteAccountRequest.h"
#include "sdk/models/DeletedResponse.h"
#include "sdk/models/FollowActionResponse.h"
#include "sdk/models/FollowCountsResponse.h"
#include "sdk/models/FollowCreateResultResponse.h"
#include "sdk/models/FollowListResponse.h"
#include "sdk/models/FollowRequestListResponse.h"
#include "sdk/models/FollowUserRequest.h"
#include "sdk/models/GameActionResponse.h"
#include "sdk/models/GameCatalogResponse.h"
#include "sdk/models/GameDetailResponse.h"
#include "sdk/models/GameMyTablesResponse.h"
#include "sdk/models/GameSnapshotResponse.h"
#include "sdk/models/GameTableListResponse.h"
#include "sdk/models/GetBubbleFeedResponse.h"
#include "sdk/models/GetBubblesFeedResponse.h"
#include "sdk/models/GetFollowingFeedResponse.h"
#include "sdk/models/GetHangoutResponse.h"
#include "sdk/models/GetPopularFeedResponse.h"
#include "sdk/models/GetPublicFeedResponse.h"
#include "sdk/models/GetUserPondlesResponse.h"
#include "sdk/models/GroupChangeResponse.h"
#include "sdk/models/GroupPhotoResponse.h"
#include "sdk/models/HangoutBanRequest.h"
#include "sdk/models/HangoutPeekResponse.h"
#include "sdk/models/HangoutSuccessResponse.h"
#include "sdk/models/HangoutTargetProfileRequest.h"
#include "sdk/models/InviteBubbleMember.h"
#include "sdk/models/IssueHangoutTokenRequest.h"
#include "sdk/models/IssueTokenResponse.h"
#include "sdk/models/ListBubblesResponse.h"
#include "sdk/models/ListCommentsResponse.h"
#include "sdk/models/ListConversationsResponse.h"
#include "sdk/models/ListHangoutStateResponse.h"
#include "sdk/models/ListHangoutsResponse.h"
#include "sdk/models/ListMembershipsResponse.h"
#include "sdk/models/ListMessagesResponse.h"
#include "sdk/models/ListMyBubbleInvitesResponse.h"
#include "sdk/models/ListMyBubblesResponse.h"
#include "sdk/models/MarkAllReadResponse.h"
#include "sdk/models/MarkReadResponse.h"
#include "sdk/models/MessageSuccessResponse.h"
#include "sdk/models/MuteConversationResponse.h"
#include "sdk/models/MutePondleCommentsRequest.h"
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
#include "sdk/models/RaiseHandRequest.h"
#include "sdk/models/ReactionTypesListResponse.h"
#include "sdk/models/RelationshipStatusResponse.h"
#include "sdk/models/ReorderPlaylist.h"
#include "sdk/models/ReportReasonsResponse.h"
#include "sdk/models/ReportResponse.h"
#include "sdk/models/SearchBubblesResponse.h"
#include "sdk/models/SearchPondlesResponse.h"
#include "sdk/models/SearchProfilesResponse.h"
#include "sdk/models/SendHangoutChatRequest.h"
#include "sdk/models/SendHangoutChatResponse.h"
#include "sdk/models/SetGroupRoleRequest.h"
#include "sdk/models/SetHangoutRoleRequest.h"
#include "sdk/models/SettingDefinitionsResponse.h"
#include "sdk/models/SettingUpdateResponse.h"
#include "sdk/models/SignPartSuccessResponse.h"
#include "sdk/models/SignUploadPartRequest.h"
#include "sdk/models/SubscribeToPondleRequest.h"
#include "sdk/models/SummaryResponse.h"
#include "sdk/models/ToggleReactionRequest.h"
#include "sdk/models/ToggleReactionResponse.h"
#include "sdk/models/TrackListenRequest.h"
#include "sdk/models/TrackListenResponse.h"
#include "sdk/models/TranscriptResponse.h"
#include "sdk/models/UnmutePondleCommentsRequest.h"
#include "sdk/models/UpdateBubbleNotifications.h"
#include "sdk/models/UpdateEmailRequest.h"
#include "sdk/models/UpdateGroupRequest.h"
#include "sdk/models/UpdateHangoutRequest.h"
#include "sdk/models/UpdatePhotoDescription.h"
#include "sdk/models/UpdatePlaylist.h"
#include "sdk/models/UpdatePondleRequest.h"
#include "sdk/models/UpdateProfileRequest.h"
#include "sdk/models/UpdateSettingRequest.h"
#include "sdk/models/UserSettingsResponse.h"
#include "sdk/models/ZonesListResponse.h"
#include "sdk/request.h"

namespace talvoro::sdk::endpoints {

// ---- Account
inline constexpr Endpoint<models::AccountOperationResponse, "DELETE /account", Path<>, models::DeleteAccountRequest>
    deleteAccount;
// With the last two template arguments left out, Kinds is Path<> and Body is NoBody, so the call
// takes no arguments: requestAccountDeletion(). The request then leaves with the `body` and
// `rawBody` that a new Call starts with.
inline constexpr Endpoint<models::AccountOperationResponse, "POST /account/delete-request"> requestAccountDeletion;
// The empty Path<> has to be written out here, because the body record is the template argument
// after it. Without it the record would stand where the path kinds belong, and no Endpoint
// specialization would match.
inline constexpr Endpoint<models::AccountOperationResponse, "PATCH /account/email", Path<>, models::UpdateEmailRequest>
    updateEmail;
// The route is split at its first space: methodOf gives "GET" and pathOf gives
// "/subscriptions/me". A second space, or one before the method, fails the static_asserts, and
// does so in every source file that includes this header.
inline constexpr Endpoint<models::MySubscriptionResponse, "GET /subscriptions/me"> mySubscription;
// Without placeholders `parameters` is 0, so fill() passes an empty array and a count of 0.
// fillPath finds no "{" and appends the whole path unchanged, without reading a value.
inline constexpr Endpoint<models::SummaryResponse, "GET /summary"> summary;

// ---- Blocks
inline constexpr Endpoint<models::BlockedUsersListResponse, "GET /blocks"> getBlockedUsers;

// ---- Bookmarks
inline constexpr Endpoint<models::BookmarkedPondlesListResponse, "GET /bookmarks"> listBookmarkedPondles;

// ---- Bubbles
inline constexpr Endpoint<models::ListBubblesResponse, "GET /bubbles"> listBubbles;
// "mine" is a fixed segment in the place where `bubble` has its placeholder. A BubbleId whose text
// is "mine" would fill that route into this same GET path, but the answer would be read as another
// record.
inline constexpr Endpoint<models::ListMyBubblesResponse, "GET /bubbles/mine"> myBubbles;
inline constexpr Endpoint<models::ListMyBubbleInvitesResponse, "GET /bubbles/invites"> myBubbleInvites;
// The argument must be a models::CreateBubble itself. A JSON value or a braced list is refused at
// compile time, since the body's type is deduced and then compared with the record. It is turned
// into JSON when the call is built, so later changes to the record do not reach the request.
inline constexpr Endpoint<models::BubbleResponse, "POST /bubbles", Path<>, models::CreateBubble> createBubble;
// For a bubble whose id is "a/b", fillPath copies "/bubbles/", appends "a%2Fb" and then the rest,
// "/archive", giving "/bubbles/a%2Fb/archive". Unencoded, the slash would add a segment and name
// another route.
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/archive", Path<BubbleId>> archiveBubble;
inline constexpr Endpoint<models::BubbleResponse, "POST /bubbles/{public_id}/join", Path<BubbleId>> joinBubble;
// Shares its path with joinBubble and differs by method. The answers differ too: joining reads a
// BubbleResponse, leaving a BubbleOkResponse, so one typed callback cannot take both.
inline constexpr Endpoint<models::BubbleOkResponse, "DELETE /bubbles/{public_id}/join", Path<BubbleId>> leaveBubble;
inline constexpr Endpoint<models::BubbleResponse, "GET /bubbles/{public_id}", Path<BubbleId>> bubble;
// With nlohmann::json as the body the compiler checks that a JSON value is passed, but not its
// members. A misspelled key compiles and is sent, so the caller that builds the object has to keep
// to the expected names.
inline constexpr Endpoint<models::BubbleResponse, "PATCH /bubbles/{public_id}", Path<BubbleId>, nlohmann::json>
    updateBubble;
// Query pairs are added to the returned call, as in getBubbleFeed(id).withQuery(key, value).
// withQuery works on a temporary, so a call kept in a variable needs std::move before it.
inline constexpr Endpoint<models::GetBubbleFeedResponse, "GET /bubbles/{public_id}/feed", Path<BubbleId>> getBubbleFeed;
// Path values come first and the body last, whatever their number: inviteBubbleMember(bubbleId,
// invite).
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/invites",
                          Path<BubbleId>, models::InviteBubbleMember> inviteBubbleMember;
inline constexpr Endpoint<models::BubbleMembersResponse, "GET /bubbles/{public_id}/members", Path<BubbleId>>
    listBubbleMembers;
// "me" is part of the fixed text, so the path has one placeholder and takes one id, although the
// neighbouring member routes take two.
inline constexpr Endpoint<models::BubbleOkResponse, "PATCH /bubbles/{public_id}/members/me/notifications",
                          Path<BubbleId>, models::UpdateBubbleNotifications> updateBubbleNotifications;
// Values fill the placeholders from left to right: bubble "b1" and user "u7" give
// "/bubbles/b1/members/u7". BubbleId and UserId are separate kinds, so passing them the other way
// round does not compile.
inline constexpr Endpoint<models::BubbleOkResponse, "DELETE /bubbles/{public_id}/members/{user_id}",
                          Path<BubbleId, UserId>> removeBubbleMember;
// The checks compare the number of kinds with the number of placeholders, not their names.
// Path<UserId, BubbleId> would compile here as well and put each id in the other's segment, so the
// order in Path has to be kept in step with the route by hand.
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/approve",
                          Path<BubbleId, UserId>> approveBubbleMember;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/ban",
                          Path<BubbleId, UserId>> banBubbleMember;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/demote",
                          Path<BubbleId, UserId>> demoteBubbleMember;
// The request carries no body, so it names whom to mute and nothing more; a duration or reason
// would need a body record as the fourth template argument.
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/mute",
                          Path<BubbleId, UserId>> muteBubbleMember;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/promote",
                          Path<BubbleId, UserId>> promoteBubbleMember;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/reject",
                          Path<BubbleId, UserId>> rejectBubbleMember;
// Undoing a ban is a POST to a route of its own, as with mute and unmute or promote and demote. It
// is not a DELETE of the first route, which is how leaveBubble undoes joinBubble.
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/unban",
                          Path<BubbleId, UserId>> unbanBubbleMember;
inline constexpr Endpoint<models::BubbleOkResponse, "POST /bubbles/{public_id}/members/{user_id}/unmute",
                          Path<BubbleId, UserId>> unmuteBubbleMember;

// ---- Comments
inline constexpr Endpoint<models::CommentSuccessResponse, "GET /comments/{comment_id}", Path<CommentId>> comment;
inline constexpr Endpoint<models::DeletedResponse, "DELETE /comments/{comment_id}", Path<CommentId>> deleteComment;
// AudioUrlSuccessResponse is also the answer of getMessageAudio and getPondleAudio, so a change to
// how that record is read affects the audio of comments, messages and pondles together.
inline constexpr Endpoint<models::AudioUrlSuccessResponse, "GET /comments/{comment_id}/audio", Path<CommentId>>
    getCommentAudio;
// Takes the same request record and reads the same answer as togglePondleReaction. The two are
// told apart by the id kind, so a PondleId does not compile here.
inline constexpr Endpoint<models::ToggleReactionResponse, "PUT /comments/{comment_id}/reaction",
                          Path<CommentId>, models::ToggleReactionRequest> toggleCommentReaction;

// ---- Conversations
inline constexpr Endpoint<models::ListConversationsResponse, "GET /conversations"> listConversations;
inline constexpr Endpoint<models::CreateConversationResponse, "POST /conversations",
                          Path<>, models::CreateConversationRequest> createConversation;
// "invitations" stands where getConversation has its placeholder; the fixed segment is what makes
// this a list and not a single conversation.
inline constexpr Endpoint<models::MyGroupInvitationsResponse, "GET /conversations/invitations"> myGroupInvitations;
inline constexpr Endpoint<models::MarkAllReadResponse, "POST /conversations/read-all"> markAllConversationsRead;
// The invitation is named by its conversation alone, with no user in the path.
// cancelGroupInvitation is the one that takes a user as well, and has the conversation before
// "invitations" instead of after it.
inline constexpr Endpoint<models::GroupChangeResponse, "DELETE /conversations/invitations/{conversation_id}",
                          Path<ConversationId>> declineGroup;
inline constexpr Endpoint<models::GroupChangeResponse, "POST /conversations/invitations/{conversation_id}/join",
                          Path<ConversationId>> joinGroup;
inline constexpr Endpoint<models::ConversationDetailResponse, "GET /conversations/{conversation_id}",
                          Path<ConversationId>> getConversation;
inline constexpr Endpoint<models::GroupChangeResponse, "PATCH /conversations/{conversation_id}",
                          Path<ConversationId>, models::UpdateGroupRequest> updateGroup;
// Archiving is a DELETE on the conversation here, read as a DeletedResponse, while archiveBubble
// is a POST to an "/archive" route with another answer record. Code for one cannot be copied for
// the other by changing the id.
inline constexpr Endpoint<models::DeletedResponse, "DELETE /conversations/{conversation_id}", Path<ConversationId>>
    archiveConversation;
// Two ids are needed: conversation "c1" and user "u2" give "/conversations/c1/invitations/u2".
inline constexpr Endpoint<models::GroupChangeResponse, "DELETE /conversations/{conversation_id}/invitations/{user_id}",
                          Path<ConversationId, UserId>> cancelGroupInvitation;
inline constexpr Endpoint<models::GroupChangeResponse, "POST /conversations/{conversation_id}/leave",
                          Path<ConversationId>> leaveGroup;
// The people to add are not in the path, so they have to travel in the body record, whereas
// removeGroupMember takes one user as a path value.
inline constexpr Endpoint<models::AddGroupMembersResponse, "POST /conversations/{conversation_id}/members",
                          Path<ConversationId>, models::AddGroupMembersRequest> addGroupMembers;
inline constexpr Endpoint<models::GroupChangeResponse, "DELETE /conversations/{conversation_id}/members/{user_id}",
                          Path<ConversationId, UserId>> removeGroupMember;
// Both ids come before the body: setGroupRole(conversationId, userId, request). The call fills two
// placeholders and leaves the new role to the record.
inline constexpr Endpoint<models::GroupChangeResponse, "PUT /conversations/{conversation_id}/members/{user_id}/role",
                          Path<ConversationId, UserId>, models::SetGroupRoleRequest> setGroupRole;
inline constexpr Endpoint<models::ListMessagesResponse, "GET /conversations/{conversation_id}/messages",
                          Path<ConversationId>> listMessages;
// Same path as listMessages with another method. The GET reads a list and takes no body, while
// this one requires a CreateMessageRequest.
inline constexpr Endpoint<models::MessageSuccessResponse, "POST /conversations/{conversation_id}/messages",
                          Path<ConversationId>, models::CreateMessageRequest> sendMessage;
// The same route mutes and unmutes, told apart by the "until" member the caller writes. The body
// is plain JSON because an explicit null has to reach the server, and an absent member is not the
// same request.
inline constexpr Endpoint<models::MuteConversationResponse, "PUT /conversations/{conversation_id}/mute",
                          Path<ConversationId>, nlohmann::json> muteConversation;
// A RawBody goes into the call's `contentType` and `rawBody`, and its `body` is left untouched. It
// is taken by value and its strings are moved on, so a caller that passes it with std::move does
// not copy the image bytes.
inline constexpr Endpoint<models::GroupPhotoResponse, "PUT /conversations/{conversation_id}/photo",
                          Path<ConversationId>, RawBody> uploadGroupPhoto;
// Changes the description without sending the image again: same path as the upload, but a JSON
// record instead of bytes. describeOwnPhoto uses the same record for the user's own photo.
inline constexpr Endpoint<models::GroupPhotoResponse, "PATCH /conversations/{conversation_id}/photo",
                          Path<ConversationId>, models::UpdatePhotoDescription> describeGroupPhoto;
inline constexpr Endpoint<models::DeletedResponse, "DELETE /conversations/{conversation_id}/photo",
                          Path<ConversationId>> removeGroupPhoto;
// There is no body, so the request names the conversation and no particular message.
inline constexpr Endpoint<models::MarkReadResponse, "POST /conversations/{conversation_id}/read", Path<ConversationId>>
    markConversationRead;

// ---- Feeds
inline constexpr Endpoint<models::GetPublicFeedResponse, "GET /feeds/all"> getPublicFeed;
// A "?" in the route would make placeholderCount return -1 and stop the build, so paging or filter
// values cannot be written into the pattern. They are added to the call as query pairs.
inline constexpr Endpoint<models::GetBubblesFeedResponse, "GET /feeds/bubbles"> getBubblesFeed;
inline constexpr Endpoint<models::GetFollowingFeedResponse, "GET /feeds/following"> getFollowingFeed;
inline constexpr Endpoint<models::GetPopularFeedResponse, "GET /feeds/popular"> getPopularFeed;

// ---- Follows
inline constexpr Endpoint<models::FollowCountsResponse, "GET /follows/counts/{id}", Path<UserId>> followCounts;
inline constexpr Endpoint<models::FollowRequestListResponse, "GET /follows/requests"> listFollowRequests;
// The placeholder's name is a label for the reader: fillPath skips whatever stands between the
// braces. That is why {requester_id} here and {id} in `profile` are both filled from a UserId.
inline constexpr Endpoint<models::FollowActionResponse, "POST /follows/requests/{requester_id}/accept", Path<UserId>>
    acceptFollowRequest;
inline constexpr Endpoint<models::FollowActionResponse, "POST /follows/requests/{requester_id}/decline", Path<UserId>>
    declineFollowRequest;

// ---- Games
inline constexpr Endpoint<models::GameCatalogResponse, "GET /games"> games;
// "tables" stands where `game` has {game_key}. A GameKey with the text "tables" would therefore
// produce this path, and the list of tables would be read as a game's details.
inline constexpr Endpoint<models::GameTableListResponse, "GET /games/tables"> listGameTables;
// Creating a table reads the same GameSnapshotResponse as getGameTable, so the code that shows a
// fetched table can take the new one directly, without a second request.
inline constexpr Endpoint<models::GameSnapshotResponse, "POST /games/tables", Path<>, nlohmann::json> createGameTable;
inline constexpr Endpoint<models::GameMyTablesResponse, "GET /games/tables/mine"> myGameTables;
inline constexpr Endpoint<models::GameSnapshotResponse, "GET /games/tables/{table_id}", Path<TableId>> getGameTable;
// The caller writes the action as JSON, so one endpoint serves every kind of move; the compiler
// checks the table's id kind, not the move. Ending and leaving a table read the same
// GameActionResponse but send no body.
inline constexpr Endpoint<models::GameActionResponse, "POST /games/tables/{table_id}/actions", Path<TableId>,
                          nlohmann::json>
    actAtGameTable;
inline constexpr Endpoint<models::GameActionResponse, "POST /games/tables/{table_id}/end", Path<TableId>> endGameTable;
inline constexpr Endpoint<models::GameDetailResponse, "GET /games/{game_key}", Path<GameKey>> game;
// Leaving is a DELETE on "/join", as it is for bubbles; group conversations use a POST to "/leave"
// instead.
inline constexpr Endpoint<models::GameActionResponse, "DELETE /games/tables/{table_id}/join", Path<TableId>>
    leaveGameTable;

// ---- Hangouts
inline constexpr Endpoint<models::ListHangoutsResponse, "GET /hangouts"> listHangouts;
// Fetching a hangout reads GetHangoutResponse, while creating and updating one read
// HangoutSuccessResponse. A callback written for one does not fit the other.
inline constexpr Endpoint<models::GetHangoutResponse, "GET /hangouts/{id}", Path<HangoutId>> getHangout;
inline constexpr Endpoint<models::HangoutSuccessResponse, "POST /hangouts", Path<>, models::CreateHangoutRequest>
    createHangout;
inline constexpr Endpoint<models::HangoutPeekResponse, "GET /hangouts/{id}/peek", Path<HangoutId>> hangoutPeek;
inline constexpr Endpoint<models::HangoutSuccessResponse, "PATCH /hangouts/{id}",
                          Path<HangoutId>, models::UpdateHangoutRequest> updateHangout;
// The person is named in the body and not in the path, unlike the bubble member routes. The same
// HangoutTargetProfileRequest fits approveSpeaker, demoteSpeaker and kickUser, so using the wrong
// one of these three compiles; the endpoint's name is what decides the action.
inline constexpr Endpoint<Empty, "POST /hangouts/{id}/approve", Path<HangoutId>, models::HangoutTargetProfileRequest>
    approveSpeaker;
// A ban has its own record, so the body built for kickUser is refused here at compile time.
inline constexpr Endpoint<Empty, "POST /hangouts/{id}/ban", Path<HangoutId>, models::HangoutBanRequest> banUser;
inline constexpr Endpoint<Empty, "POST /hangouts/{id}/close", Path<HangoutId>> closeHangout;
// Unlike the moderation calls around it, sending a chat line has an answer record that the caller
// can read.
inline constexpr Endpoint<models::SendHangoutChatResponse, "POST /hangouts/{id}/chat",
                          Path<HangoutId>, models::SendHangoutChatRequest> sendHangoutChat;
inline constexpr Endpoint<Empty, "POST /hangouts/{id}/demote", Path<HangoutId>, models::HangoutTargetProfileRequest>
    demoteSpeaker;
inline constexpr Endpoint<Empty, "POST /hangouts/{id}/hand", Path<HangoutId>, models::RaiseHandRequest> toggleHand;
inline constexpr Endpoint<Empty, "POST /hangouts/{id}/kick", Path<HangoutId>, models::HangoutTargetProfileRequest>
    kickUser;
inline constexpr Endpoint<models::ListMembershipsResponse, "GET /hangouts/{id}/memberships", Path<HangoutId>>
    hangoutMemberships;
inline constexpr Endpoint<Empty, "PUT /hangouts/{id}/role", Path<HangoutId>, models::SetHangoutRoleRequest>
    setHangoutRole;
inline constexpr Endpoint<models::ListHangoutStateResponse, "GET /hangouts/{id}/state", Path<HangoutId>> hangoutState;
// Takes the hangout's id and then the request record. This is a POST with a body, so it cannot be
// replaced by a plain GET with a query.
inline constexpr Endpoint<models::IssueTokenResponse, "POST /hangouts/{id}/token",
                          Path<HangoutId>, models::IssueHangoutTokenRequest> issueHangoutToken;

// ---- Listening
inline constexpr Endpoint<models::TrackListenResponse, "POST /analytics/listen", Path<>, models::TrackListenRequest>
    trackListen;

// ---- Messages
inline constexpr Endpoint<models::DeletedResponse, "DELETE /messages/{message_id}", Path<MessageId>> deleteMessage;
inline constexpr Endpoint<models::AudioUrlSuccessResponse, "GET /messages/{message_id}/audio", Path<MessageId>>
    getMessageAudio;

// ---- Notifications
inline constexpr Endpoint<models::NotificationListResponse, "GET /notifications"> listNotifications;
// The fixed path has two segments and markNotificationRead has three, so a notification with the
// id "read-all" would still give a different path, "/notifications/read-all/read".
inline constexpr Endpoint<models::NotificationActionResponse, "POST /notifications/read-all"> markAllNotificationsRead;
inline constexpr Endpoint<models::NotificationActionResponse, "DELETE /notifications/{id}", Path<NotificationId>>
    deleteNotification;
inline constexpr Endpoint<models::NotificationActionResponse, "POST /notifications/{id}/read", Path<NotificationId>>
    markNotificationRead;

// ---- Playlists
inline constexpr Endpoint<models::PlaylistResponse, "POST /playlists", Path<>, models::CreatePlaylist> createPlaylist;
// The GET reads PlaylistDetailResponse, while creating and updating read PlaylistResponse, so a
// caller cannot treat the answer to an update as the detail record.
inline constexpr Endpoint<models::PlaylistDetailResponse, "GET /playlists/{public_id}", Path<PlaylistId>> playlist;
inline constexpr Endpoint<models::PlaylistResponse, "PATCH /playlists/{public_id}",
                          Path<PlaylistId>, models::UpdatePlaylist> updatePlaylist;
inline constexpr Endpoint<models::PlaylistOkResponse, "DELETE /playlists/{public_id}", Path<PlaylistId>> deletePlaylist;
inline constexpr Endpoint<models::PlaylistItemActionResponse, "POST /playlists/{public_id}/items",
                          Path<PlaylistId>, models::AddPlaylistItem> addPlaylistItem;
// "reorder" stands where removePlaylistItem has a pondle's id. The methods, PATCH and DELETE, keep
// the two apart even for an id with that text.
inline constexpr Endpoint<models::PlaylistOkResponse, "PATCH /playlists/{public_id}/items/reorder",
                          Path<PlaylistId>, models::ReorderPlaylist> reorderPlaylist;
// An item is named by its pondle, not by an id of its own: playlist "p1" and pondle "x9" give
// "/playlists/p1/items/x9". The kinds differ, so the two ids cannot be swapped in a call.
inline constexpr Endpoint<models::PlaylistItemActionResponse, "DELETE /playlists/{public_id}/items/{pondle_public_id}",
                          Path<PlaylistId, PondleId>> removePlaylistItem;

// ---- Pondles
inline constexpr Endpoint<models::PondleSuccessResponse, "POST /pondles", Path<>, models::CreatePondleRequest>
    createPondle;
inline constexpr Endpoint<models::ListCommentsResponse, "GET /pondles/{pondle_id}/comments", Path<PondleId>>
    listComments;
inline constexpr Endpoint<models::CommentSuccessResponse, "POST /pondles/{pondle_id}/comments",
                          Path<PondleId>, models::CreateCommentRequest> createComment;
// The GET has an answer record of its own, while subscribing, muting and unmuting read
// CommentSubscriptionSuccessResponse. Code that handles both the lookup and the changes needs a
// callback for each record.
inline constexpr Endpoint<models::CommentSubscriptionNullableSuccessResponse, "GET /pondles/{pondle_id}/subscription",
                          Path<PondleId>> commentSubscription;
inline constexpr Endpoint<models::CommentSubscriptionSuccessResponse, "POST /pondles/{pondle_id}/subscription",
                          Path<PondleId>, models::SubscribeToPondleRequest> subscribeToPondleComments;
inline constexpr Endpoint<models::CommentSubscriptionSuccessResponse, "POST /pondles/{pondle_id}/subscription/mute",
                          Path<PondleId>, models::MutePondleCommentsRequest> mutePondleComments;
// Muting and unmuting have separate routes and separate request records here, unlike
// muteConversation. Passing the mute's record to the unmute does not compile.
inline constexpr Endpoint<models::CommentSubscriptionSuccessResponse, "POST /pondles/{pondle_id}/subscription/unmute",
                          Path<PondleId>, models::UnmutePondleCommentsRequest> unmutePondleComments;
// For the pondle "x9" the call's `path` is "/pondles/x9", but its `endpoint` stays "GET
// /pondles/{public_id}". Errors and logs that name the call by `endpoint` therefore show the
// pattern and not the id.
inline constexpr Endpoint<models::PondleSuccessResponse, "GET /pondles/{public_id}", Path<PondleId>> pondle;
inline constexpr Endpoint<models::PondleSuccessResponse, "PATCH /pondles/{public_id}",
                          Path<PondleId>, models::UpdatePondleRequest> updatePondle;
inline constexpr Endpoint<models::DeletedResponse, "DELETE /pondles/{public_id}", Path<PondleId>> deletePondle;
inline constexpr Endpoint<models::AudioUrlSuccessResponse, "GET /pondles/{public_id}/audio", Path<PondleId>>
    getPondleAudio;
inline constexpr Endpoint<models::BookmarkActionResponse, "POST /pondles/{public_id}/bookmark", Path<PondleId>>
    bookmark;
// Adding and removing a bookmark differ by method and read the same record, so one handler can
// take both answers. The pair pin and unpin is built the same way.
inline constexpr Endpoint<models::BookmarkActionResponse, "DELETE /pondles/{public_id}/bookmark", Path<PondleId>>
    unbookmark;
inline constexpr Endpoint<models::PinActionResponse, "POST /pondles/{public_id}/pin", Path<PondleId>> pin;
inline constexpr Endpoint<models::PinActionResponse, "DELETE /pondles/{public_id}/pin", Path<PondleId>> unpin;
// Starts from a pondle; profilePlaylists starts from a user. The answer records differ as well, so
// the lists are not interchangeable.
inline constexpr Endpoint<models::PlaylistMembershipListResponse, "GET /pondles/{public_id}/playlists", Path<PondleId>>
    pondlePlaylists;
inline constexpr Endpoint<models::ToggleReactionResponse, "PUT /pondles/{public_id}/reaction",
                          Path<PondleId>, models::ToggleReactionRequest> togglePondleReaction;
inline constexpr Endpoint<models::TranscriptResponse, "GET /pondles/{public_id}/transcript", Path<PondleId>> transcript;

// ---- Profiles
inline constexpr Endpoint<models::ProfileSuccessResponse, "PATCH /profiles/me", Path<>, models::UpdateProfileRequest>
    updateOwnProfile;
// "me" is fixed text, so the own-photo routes need no UserId and can be called before the caller
// knows the user's id.
inline constexpr Endpoint<models::OwnProfileAvatarsResponse, "GET /profiles/me/avatar"> ownPhotos;
// Path<> leaves the RawBody as the sole argument, with the content type first:
// uploadOwnPhoto(RawBody{contentType, bytes}).
inline constexpr Endpoint<models::ProfileAvatarResponse, "PUT /profiles/me/avatar", Path<>, RawBody> uploadOwnPhoto;
inline constexpr Endpoint<models::ProfileAvatarResponse, "PATCH /profiles/me/avatar",
                          Path<>, models::UpdatePhotoDescription> describeOwnPhoto;
inline constexpr Endpoint<models::DeletedResponse, "DELETE /profiles/me/avatar"> removeOwnPhoto;
inline constexpr Endpoint<models::ProfileDetailSuccessResponse, "GET /profiles/{id}", Path<UserId>> profile;
inline constexpr Endpoint<models::BlockActionResponse, "POST /profiles/{id}/block", Path<UserId>> block;
inline constexpr Endpoint<models::BlockActionResponse, "DELETE /profiles/{id}/block", Path<UserId>> unblock;
// Following reads a result record of its own, while unfollowing reads the FollowActionResponse
// that accepting and declining a request also use. The two directions therefore need separate
// handlers.
inline constexpr Endpoint<models::FollowCreateResultResponse, "POST /profiles/{id}/follow",
                          Path<UserId>, models::FollowUserRequest> followUser;
inline constexpr Endpoint<models::FollowActionResponse, "DELETE /profiles/{id}/follow", Path<UserId>> unfollow;
// getFollowers and getFollowing take the same id kind and read the same record, so mixing them up
// compiles and shows the wrong list; the last path segment is the whole difference.
inline constexpr Endpoint<models::FollowListResponse, "GET /profiles/{id}/followers", Path<UserId>> getFollowers;
inline constexpr Endpoint<models::FollowListResponse, "GET /profiles/{id}/following", Path<UserId>> getFollowing;
inline constexpr Endpoint<models::ProfilePinsResponse, "GET /profiles/{id}/pins", Path<UserId>> profilePins;
inline constexpr Endpoint<models::PlaylistListResponse, "GET /profiles/{id}/playlists", Path<UserId>> profilePlaylists;
inline constexpr Endpoint<models::GetUserPondlesResponse, "GET /profiles/{id}/pondles", Path<UserId>> getUserPondles;
inline constexpr Endpoint<models::RelationshipStatusResponse, "GET /profiles/{id}/relationship", Path<UserId>>
    relationship;

// ---- Reactions
inline constexpr Endpoint<models::ReactionTypesListResponse, "GET /reaction-types"> reactionTypes;

// ---- Reports
inline constexpr Endpoint<models::ReportResponse, "POST /reports", Path<>, models::CreateReportRequest> createReport;
// "reasons" belongs to the path and takes no value, so the list can be fetched before a report is
// made with createReport.
inline constexpr Endpoint<models::ReportReasonsResponse, "GET /reports/reasons"> reportReasons;

// ---- Search
inline constexpr Endpoint<models::SearchBubblesResponse, "GET /search/bubbles"> searchBubbles;
// The search text is not part of the route. It goes in as a query pair on the call, and the three
// search endpoints differ by their last segment and answer record.
inline constexpr Endpoint<models::SearchPondlesResponse, "GET /search/pondles"> searchPondles;
inline constexpr Endpoint<models::SearchProfilesResponse, "GET /search/profiles"> searchProfiles;

// ---- Settings
inline constexpr Endpoint<models::UserSettingsResponse, "GET /settings"> settings;
inline constexpr Endpoint<models::SettingDefinitionsResponse, "GET /settings/definitions"> settingDefinitions;
// The key is a path value and is encoded whole: "a/b" becomes "/settings/a%2Fb". A key with the
// text "definitions" would share the path of settingDefinitions, but not its method.
inline constexpr Endpoint<models::SettingUpdateResponse, "PUT /settings/{key}",
                          Path<SettingKey>, models::UpdateSettingRequest> updateUserSetting;

// ---- Uploads
inline constexpr Endpoint<models::AudiofileStatusSuccessResponse, "GET /audiofiles/{id}/status", Path<AudioFileId>>
    audioStatus;
// The upload routes have no placeholder, so nothing in their paths says which upload is meant;
// what links one step to the next has to travel outside the route. audioStatus, in contrast, names
// its audio file in the path.
inline constexpr Endpoint<models::CompleteUploadSuccessResponse, "POST /uploads/audio/complete",
                          Path<>, models::CompleteAudioUploadRequest> completeAudioUpload;
inline constexpr Endpoint<models::CreateUploadSuccessResponse, "POST /uploads/audio/create",
                          Path<>, models::CreateAudioUploadRequest> createAudioUpload;
inline constexpr Endpoint<models::AudioImportSuccessResponse, "POST /uploads/audio/from-url",
                          Path<>, models::AudioImportRequest> importAudio;
// Signing sends a small JSON record and not the audio: the photo uploads are the endpoints here
// that take a RawBody.
inline constexpr Endpoint<models::SignPartSuccessResponse, "POST /uploads/audio/sign-part",
                          Path<>, models::SignUploadPartRequest> signAudioPart;

// ---- Zones
inline constexpr Endpoint<models::ZonesListResponse, "GET /zones"> listZones;

}  // namespace talvoro::sdk::endpoints
