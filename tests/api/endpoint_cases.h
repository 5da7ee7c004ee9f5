// Every request builder of sdk/endpoints.h, filled with every path value and
// every query member, with the method, target and body it must give; the
// cases of every endpoint of sdk/endpoint_table.h are written from the
// table by tests/api/endpoint_rows.py (everyRow). String identifiers hold a space and a
// slash, which must stay inside one path segment.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "tests/api/endpoint_rows.h"
#include "tests/api/endpoint_samples.h"

namespace talvoro::sdk::endpoints::samples {

// Each case holds the builder's qualified name, the request it returned, then the expected method,
// target and JSON body, and a final flag. The body is std::nullopt where no JSON is expected,
// which differs from an empty object. The flag is true just for uploadGroupPhoto, which takes a
// content type and bytes in place of a JSON record, so its body stays std::nullopt too. The text
// after the last colon of the name matters: everyRequest matches it against the table's row names,
// and a misspelt one would let the same endpoint in twice, once from here and once from its row.
// The function is inline because it is defined in a header.
inline std::vector<EndpointCase> everyBuilder() {
  // The targets are written out by hand, so they check the builders' encoding independently.
  // PondleId{"public_id 1/x"} must give public_id%201%2Fx, with the space as %20 and the slash as
  // %2F; a bare slash would split the segment in two. Numeric identifiers such as
  // ConversationId{42} appear as plain digits. Query text is encoded the same way, "cursor v"
  // becoming cursor%20v, and members follow the order of the initializer, which C++ ties to their
  // declaration order. Expected bodies come from the same bodySample call as the argument, so they
  // show that the builder passes the record on unchanged, not that the record's own JSON form is
  // right.
  return {
    {"Blocks::getBlockedUsers", Blocks::getBlockedUsers(Blocks::GetBlockedUsersQuery{.limit = 5, .offset = 5}), "GET", "/blocks?limit=5&offset=5", std::nullopt, false},
    {"Bookmarks::listBookmarkedPondles", Bookmarks::listBookmarkedPondles(Bookmarks::ListBookmarkedPondlesQuery{.limit = 5, .offset = 5}), "GET", "/bookmarks?limit=5&offset=5", std::nullopt, false},
    {"Bubbles::approveBubbleMember", Bubbles::approveBubbleMember(BubbleId{"public_id 1/x"}, UserId{"user_id 1/x"}), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/approve", std::nullopt, false},
    {"Bubbles::banBubbleMember", Bubbles::banBubbleMember(BubbleId{"public_id 1/x"}, UserId{"user_id 1/x"}), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/ban", std::nullopt, false},
    {"Bubbles::demoteBubbleMember", Bubbles::demoteBubbleMember(BubbleId{"public_id 1/x"}, UserId{"user_id 1/x"}), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/demote", std::nullopt, false},
    {"Bubbles::getBubbleFeed", Bubbles::getBubbleFeed(BubbleId{"public_id 1/x"}, Bubbles::GetBubbleFeedQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/bubbles/public_id%201%2Fx/feed?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Bubbles::inviteBubbleMember", Bubbles::inviteBubbleMember(BubbleId{"public_id 1/x"}, bodySample<models::InviteBubbleMember>()), "POST", "/bubbles/public_id%201%2Fx/invites", nlohmann::json(bodySample<models::InviteBubbleMember>()), false},
    {"Bubbles::listBubbleMembers", Bubbles::listBubbleMembers(BubbleId{"public_id 1/x"}, Bubbles::ListBubbleMembersQuery{.status = "status v"}), "GET", "/bubbles/public_id%201%2Fx/members?status=status%20v", std::nullopt, false},
    {"Bubbles::listBubbles", Bubbles::listBubbles(Bubbles::ListBubblesQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/bubbles?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Bubbles::muteBubbleMember", Bubbles::muteBubbleMember(BubbleId{"public_id 1/x"}, UserId{"user_id 1/x"}), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/mute", std::nullopt, false},
    {"Bubbles::promoteBubbleMember", Bubbles::promoteBubbleMember(BubbleId{"public_id 1/x"}, UserId{"user_id 1/x"}), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/promote", std::nullopt, false},
    {"Bubbles::rejectBubbleMember", Bubbles::rejectBubbleMember(BubbleId{"public_id 1/x"}, UserId{"user_id 1/x"}), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/reject", std::nullopt, false},
    {"Bubbles::removeBubbleMember", Bubbles::removeBubbleMember(BubbleId{"public_id 1/x"}, UserId{"user_id 1/x"}), "DELETE", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx", std::nullopt, false},
    {"Bubbles::unbanBubbleMember", Bubbles::unbanBubbleMember(BubbleId{"public_id 1/x"}, UserId{"user_id 1/x"}), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/unban", std::nullopt, false},
    {"Bubbles::unmuteBubbleMember", Bubbles::unmuteBubbleMember(BubbleId{"public_id 1/x"}, UserId{"user_id 1/x"}), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/unmute", std::nullopt, false},
    {"Bubbles::updateBubble", Bubbles::updateBubble(BubbleId{"public_id 1/x"}, bodySample<nlohmann::json>()), "PATCH", "/bubbles/public_id%201%2Fx", nlohmann::json(bodySample<nlohmann::json>()), false},
    {"Bubbles::updateBubbleNotifications", Bubbles::updateBubbleNotifications(BubbleId{"public_id 1/x"}, bodySample<models::UpdateBubbleNotifications>()), "PATCH", "/bubbles/public_id%201%2Fx/members/me/notifications", nlohmann::json(bodySample<models::UpdateBubbleNotifications>()), false},
    {"Comments::createComment", Comments::createComment(PondleId{"pondle_id 1/x"}, bodySample<models::CreateCommentRequest>()), "POST", "/pondles/pondle_id%201%2Fx/comments", nlohmann::json(bodySample<models::CreateCommentRequest>()), false},
    {"Comments::getCommentAudio", Comments::getCommentAudio(CommentId{"comment_id 1/x"}, Comments::GetCommentAudioQuery{.universal = "universal v"}), "GET", "/comments/comment_id%201%2Fx/audio?universal=universal%20v", std::nullopt, false},
    {"Comments::listComments", Comments::listComments(PondleId{"pondle_id 1/x"}, Comments::ListCommentsQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/pondles/pondle_id%201%2Fx/comments?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Comments::mutePondleComments", Comments::mutePondleComments(PondleId{"pondle_id 1/x"}, bodySample<models::MutePondleCommentsRequest>()), "POST", "/pondles/pondle_id%201%2Fx/subscription/mute", nlohmann::json(bodySample<models::MutePondleCommentsRequest>()), false},
    {"Comments::subscribeToPondleComments", Comments::subscribeToPondleComments(PondleId{"pondle_id 1/x"}, bodySample<models::SubscribeToPondleRequest>()), "POST", "/pondles/pondle_id%201%2Fx/subscription", nlohmann::json(bodySample<models::SubscribeToPondleRequest>()), false},
    {"Comments::unmutePondleComments", Comments::unmutePondleComments(PondleId{"pondle_id 1/x"}, bodySample<models::UnmutePondleCommentsRequest>()), "POST", "/pondles/pondle_id%201%2Fx/subscription/unmute", nlohmann::json(bodySample<models::UnmutePondleCommentsRequest>()), false},
    {"Conversations::addGroupMembers", Conversations::addGroupMembers(ConversationId{42}, bodySample<models::AddGroupMembersRequest>()), "POST", "/conversations/42/members", nlohmann::json(bodySample<models::AddGroupMembersRequest>()), false},
    {"Conversations::archiveConversation", Conversations::archiveConversation(ConversationId{42}), "DELETE", "/conversations/42", std::nullopt, false},
    {"Conversations::cancelGroupInvitation", Conversations::cancelGroupInvitation(ConversationId{42}, UserId{"user_id 1/x"}), "DELETE", "/conversations/42/invitations/user_id%201%2Fx", std::nullopt, false},
    {"Conversations::declineGroup", Conversations::declineGroup(ConversationId{42}), "DELETE", "/conversations/invitations/42", std::nullopt, false},
    {"Conversations::describeGroupPhoto", Conversations::describeGroupPhoto(ConversationId{42}, bodySample<models::UpdatePhotoDescription>()), "PATCH", "/conversations/42/photo", nlohmann::json(bodySample<models::UpdatePhotoDescription>()), false},
    {"Conversations::getConversation", Conversations::getConversation(ConversationId{42}), "GET", "/conversations/42", std::nullopt, false},
    {"Conversations::joinGroup", Conversations::joinGroup(ConversationId{42}), "POST", "/conversations/invitations/42/join", std::nullopt, false},
    {"Conversations::leaveGroup", Conversations::leaveGroup(ConversationId{42}), "POST", "/conversations/42/leave", std::nullopt, false},
    {"Conversations::listConversations", Conversations::listConversations(Conversations::ListConversationsQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v", .include_hidden = "include_hidden v"}), "GET", "/conversations?cursor=cursor%20v&limit=5&sort=sort%20v&include_hidden=include_hidden%20v", std::nullopt, false},
    {"Conversations::markConversationRead", Conversations::markConversationRead(ConversationId{42}), "POST", "/conversations/42/read", std::nullopt, false},
    {"Conversations::muteConversation", Conversations::muteConversation(ConversationId{42}, bodySample<nlohmann::json>()), "PUT", "/conversations/42/mute", nlohmann::json(bodySample<nlohmann::json>()), false},
    {"Conversations::removeGroupMember", Conversations::removeGroupMember(ConversationId{42}, UserId{"user_id 1/x"}), "DELETE", "/conversations/42/members/user_id%201%2Fx", std::nullopt, false},
    {"Conversations::removeGroupPhoto", Conversations::removeGroupPhoto(ConversationId{42}), "DELETE", "/conversations/42/photo", std::nullopt, false},
    {"Conversations::setGroupRole", Conversations::setGroupRole(ConversationId{42}, UserId{"user_id 1/x"}, bodySample<models::SetGroupRoleRequest>()), "PUT", "/conversations/42/members/user_id%201%2Fx/role", nlohmann::json(bodySample<models::SetGroupRoleRequest>()), false},
    {"Conversations::updateGroup", Conversations::updateGroup(ConversationId{42}, bodySample<models::UpdateGroupRequest>()), "PATCH", "/conversations/42", nlohmann::json(bodySample<models::UpdateGroupRequest>()), false},
    {"Conversations::uploadGroupPhoto", Conversations::uploadGroupPhoto(ConversationId{42}, "image/png", "PNG"), "PUT", "/conversations/42/photo", std::nullopt, true},
    {"Feeds::getBubblesFeed", Feeds::getBubblesFeed(Feeds::GetBubblesFeedQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/feeds/bubbles?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Feeds::getFollowingFeed", Feeds::getFollowingFeed(Feeds::GetFollowingFeedQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/feeds/following?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Feeds::getPopularFeed", Feeds::getPopularFeed(Feeds::GetPopularFeedQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/feeds/popular?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Feeds::getPublicFeed", Feeds::getPublicFeed(Feeds::GetPublicFeedQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/feeds/all?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Follows::listFollowRequests", Follows::listFollowRequests(Follows::ListFollowRequestsQuery{.limit = 5, .offset = 5}), "GET", "/follows/requests?limit=5&offset=5", std::nullopt, false},
    {"Games::actAtGameTable", Games::actAtGameTable(TableId{"table_id 1/x"}, bodySample<nlohmann::json>()), "POST", "/games/tables/table_id%201%2Fx/actions", nlohmann::json(bodySample<nlohmann::json>()), false},
    {"Games::games", Games::games(Games::GamesQuery{.renderer = 1}), "GET", "/games?renderer=1", std::nullopt, false},
    {"Games::getGameTable", Games::getGameTable(TableId{"table_id 1/x"}, Games::GetGameTableQuery{.renderer = 5, .since = 5}), "GET", "/games/tables/table_id%201%2Fx?renderer=5&since=5", std::nullopt, false},
    {"Games::listGameTables", Games::listGameTables(Games::ListGameTablesQuery{.hangout_id = "hangout_id v", .conversation_id = 5}), "GET", "/games/tables?hangout_id=hangout_id%20v&conversation_id=5", std::nullopt, false},
    {"Hangouts::approveSpeaker", Hangouts::approveSpeaker(HangoutId{"id 1/x"}, bodySample<models::HangoutTargetProfileRequest>()), "POST", "/hangouts/id%201%2Fx/approve", nlohmann::json(bodySample<models::HangoutTargetProfileRequest>()), false},
    {"Hangouts::banUser", Hangouts::banUser(HangoutId{"id 1/x"}, bodySample<models::HangoutBanRequest>()), "POST", "/hangouts/id%201%2Fx/ban", nlohmann::json(bodySample<models::HangoutBanRequest>()), false},
    {"Hangouts::demoteSpeaker", Hangouts::demoteSpeaker(HangoutId{"id 1/x"}, bodySample<models::HangoutTargetProfileRequest>()), "POST", "/hangouts/id%201%2Fx/demote", nlohmann::json(bodySample<models::HangoutTargetProfileRequest>()), false},
    {"Hangouts::issueHangoutToken", Hangouts::issueHangoutToken(HangoutId{"id 1/x"}, bodySample<models::IssueHangoutTokenRequest>()), "POST", "/hangouts/id%201%2Fx/token", nlohmann::json(bodySample<models::IssueHangoutTokenRequest>()), false},
    {"Hangouts::kickUser", Hangouts::kickUser(HangoutId{"id 1/x"}, bodySample<models::HangoutTargetProfileRequest>()), "POST", "/hangouts/id%201%2Fx/kick", nlohmann::json(bodySample<models::HangoutTargetProfileRequest>()), false},
    {"Hangouts::listHangouts", Hangouts::listHangouts(Hangouts::ListHangoutsQuery{.visibility = "visibility v", .status = "status v", .owner_id = "owner_id v", .limit = 5, .offset = 5}), "GET", "/hangouts?visibility=visibility%20v&status=status%20v&owner_id=owner_id%20v&limit=5&offset=5", std::nullopt, false},
    {"Hangouts::sendHangoutChat", Hangouts::sendHangoutChat(HangoutId{"id 1/x"}, bodySample<models::SendHangoutChatRequest>()), "POST", "/hangouts/id%201%2Fx/chat", nlohmann::json(bodySample<models::SendHangoutChatRequest>()), false},
    {"Hangouts::setHangoutRole", Hangouts::setHangoutRole(HangoutId{"id 1/x"}, bodySample<models::SetHangoutRoleRequest>()), "PUT", "/hangouts/id%201%2Fx/role", nlohmann::json(bodySample<models::SetHangoutRoleRequest>()), false},
    {"Hangouts::toggleHand", Hangouts::toggleHand(HangoutId{"id 1/x"}, bodySample<models::RaiseHandRequest>()), "POST", "/hangouts/id%201%2Fx/hand", nlohmann::json(bodySample<models::RaiseHandRequest>()), false},
    {"Hangouts::updateHangout", Hangouts::updateHangout(HangoutId{"id 1/x"}, bodySample<models::UpdateHangoutRequest>()), "PATCH", "/hangouts/id%201%2Fx", nlohmann::json(bodySample<models::UpdateHangoutRequest>()), false},
    {"Messages::deleteMessage", Messages::deleteMessage(MessageId{7}), "DELETE", "/messages/7", std::nullopt, false},
    {"Messages::getMessageAudio", Messages::getMessageAudio(MessageId{7}, Messages::GetMessageAudioQuery{.universal = "universal v"}), "GET", "/messages/7/audio?universal=universal%20v", std::nullopt, false},
    {"Messages::listMessages", Messages::listMessages(ConversationId{42}, Messages::ListMessagesQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/conversations/42/messages?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Messages::sendMessage", Messages::sendMessage(ConversationId{42}, bodySample<models::CreateMessageRequest>()), "POST", "/conversations/42/messages", nlohmann::json(bodySample<models::CreateMessageRequest>()), false},
    {"Notifications::listNotifications", Notifications::listNotifications(Notifications::ListNotificationsQuery{.limit = 5, .offset = 5}), "GET", "/notifications?limit=5&offset=5", std::nullopt, false},
    {"Playlists::addPlaylistItem", Playlists::addPlaylistItem(PlaylistId{"public_id 1/x"}, bodySample<models::AddPlaylistItem>()), "POST", "/playlists/public_id%201%2Fx/items", nlohmann::json(bodySample<models::AddPlaylistItem>()), false},
    {"Playlists::removePlaylistItem", Playlists::removePlaylistItem(PlaylistId{"public_id 1/x"}, PondleId{"pondle_public_id 1/x"}), "DELETE", "/playlists/public_id%201%2Fx/items/pondle_public_id%201%2Fx", std::nullopt, false},
    {"Playlists::reorderPlaylist", Playlists::reorderPlaylist(PlaylistId{"public_id 1/x"}, bodySample<models::ReorderPlaylist>()), "PATCH", "/playlists/public_id%201%2Fx/items/reorder", nlohmann::json(bodySample<models::ReorderPlaylist>()), false},
    {"Playlists::updatePlaylist", Playlists::updatePlaylist(PlaylistId{"public_id 1/x"}, bodySample<models::UpdatePlaylist>()), "PATCH", "/playlists/public_id%201%2Fx", nlohmann::json(bodySample<models::UpdatePlaylist>()), false},
    {"Profiles::followUser", Profiles::followUser(UserId{"id 1/x"}, bodySample<models::FollowUserRequest>()), "POST", "/profiles/id%201%2Fx/follow", nlohmann::json(bodySample<models::FollowUserRequest>()), false},
    {"Profiles::getFollowers", Profiles::getFollowers(UserId{"id 1/x"}, Profiles::GetFollowersQuery{.limit = 5, .offset = 5}), "GET", "/profiles/id%201%2Fx/followers?limit=5&offset=5", std::nullopt, false},
    {"Profiles::getFollowing", Profiles::getFollowing(UserId{"id 1/x"}, Profiles::GetFollowingQuery{.limit = 5, .offset = 5}), "GET", "/profiles/id%201%2Fx/following?limit=5&offset=5", std::nullopt, false},
    {"Profiles::getUserPondles", Profiles::getUserPondles(UserId{"id 1/x"}, Profiles::GetUserPondlesQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/profiles/id%201%2Fx/pondles?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Pondles::createPondle", Pondles::createPondle(bodySample<models::CreatePondleRequest>()), "POST", "/pondles", nlohmann::json(bodySample<models::CreatePondleRequest>()), false},
    {"Pondles::getPondleAudio", Pondles::getPondleAudio(PondleId{"public_id 1/x"}, Pondles::GetPondleAudioQuery{.universal = "universal v"}), "GET", "/pondles/public_id%201%2Fx/audio?universal=universal%20v", std::nullopt, false},
    {"Pondles::updatePondle", Pondles::updatePondle(PondleId{"public_id 1/x"}, bodySample<models::UpdatePondleRequest>()), "PATCH", "/pondles/public_id%201%2Fx", nlohmann::json(bodySample<models::UpdatePondleRequest>()), false},
    {"Reactions::toggleCommentReaction", Reactions::toggleCommentReaction(CommentId{"comment_id 1/x"}, bodySample<models::ToggleReactionRequest>()), "PUT", "/comments/comment_id%201%2Fx/reaction", nlohmann::json(bodySample<models::ToggleReactionRequest>()), false},
    {"Reactions::togglePondleReaction", Reactions::togglePondleReaction(PondleId{"public_id 1/x"}, bodySample<models::ToggleReactionRequest>()), "PUT", "/pondles/public_id%201%2Fx/reaction", nlohmann::json(bodySample<models::ToggleReactionRequest>()), false},
    {"Search::searchBubbles", Search::searchBubbles(Search::SearchBubblesQuery{.q = "q v", .limit = 5, .offset = 5, .sort = "sort v"}), "GET", "/search/bubbles?q=q%20v&limit=5&offset=5&sort=sort%20v", std::nullopt, false},
    {"Search::searchProfiles", Search::searchProfiles(Search::SearchProfilesQuery{.q = "q v", .limit = 5, .offset = 5}), "GET", "/search/profiles?q=q%20v&limit=5&offset=5", std::nullopt, false},
    {"Search::searchPondles", Search::searchPondles(Search::SearchPondlesQuery{.q = "q v", .limit = 5, .offset = 5, .zone = "zone v", .sort = "sort v"}), "GET", "/search/pondles?q=q%20v&limit=5&offset=5&zone=zone%20v&sort=sort%20v", std::nullopt, false},
    {"Settings::updateUserSetting", Settings::updateUserSetting(SettingKey{"key 1/x"}, bodySample<models::UpdateSettingRequest>()), "PUT", "/settings/key%201%2Fx", nlohmann::json(bodySample<models::UpdateSettingRequest>()), false},
    {"Uploads::completeAudioUpload", Uploads::completeAudioUpload(bodySample<models::CompleteAudioUploadRequest>()), "POST", "/uploads/audio/complete", nlohmann::json(bodySample<models::CompleteAudioUploadRequest>()), false},
    {"Zones::listZones", Zones::listZones(Zones::ListZonesQuery{.limit = 5, .offset = 5}), "GET", "/zones?limit=5&offset=5", std::nullopt, false},
  };
}

// Every request as the program sends it: through its builder where it has
// one (GET /games goes with its renderer), else straight from the table.
inline std::vector<EndpointCase> everyRequest() {
  // Builder cases go in first, so where an endpoint has both a builder and a row, the builder's
  // version is kept and the row is dropped later. The list is not const because the remaining rows
  // are appended to it. A builder that is absent from everyBuilder causes no error here: its
  // endpoint still arrives through its table row, but the builder itself goes unexercised. A new
  // builder therefore needs its own entry in everyBuilder to be covered.
  auto cases = everyBuilder();
  // Holds the bare function names already covered by a builder. The set owns copies of the names,
  // which matters because cases grows further down: views into the strings of its elements could
  // dangle once the vector reallocates. The group prefix is dropped, so two builders of the same
  // name in different groups would share one entry, and a row of that name would be left out for
  // both. Names must therefore stay unique across groups for this match to be exact.
  std::set<std::string> built;
  // Cuts the qualified name after its last colon, leaving what a row is compared with. In
  // "Blocks::getBlockedUsers" the colons sit at positions 6 and 7, rfind gives 7, and substr(8)
  // yields "getBlockedUsers". A name without a colon is kept whole: rfind returns npos, adding 1
  // wraps it round to 0, and substr(0) copies the full string. This loop has to finish before the
  // next one starts, both because the set must be complete before the first lookup and because
  // cases must not grow while it is being iterated.
  for (auto const& c : cases) built.insert(c.name.substr(c.name.rfind(':') + 1));
  // Adds the rows that no builder covers. A row named listZones is skipped, since
  // "Zones::listZones" has already put that name in the set, while a row whose name is not there
  // is appended as it stands. The comparison is exact, so a row name with a group prefix would
  // never match. The name is looked up before the row is moved from, and the row is not read again
  // afterwards. The set is not updated here, so two rows sharing a name that has no builder would
  // both be kept.
  for (auto& row : everyRow())
    if (!built.contains(row.name)) cases.push_back(std::move(row));
  // The order is stable: builder cases as listed in everyBuilder, then the uncovered rows in the
  // order everyRow gives them. If everyRow returned nothing, the result would be just the builder
  // cases. The list is built afresh on each call and handed over by value, so a caller may change
  // or consume its copy without affecting another caller. Returning the local by name lets it be
  // moved or built in place, so the cases are not copied again.
  return cases;
}

}  // namespace talvoro::sdk::endpoints::samples
