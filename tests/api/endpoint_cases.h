// Every endpoint of sdk/endpoint_table.h, through its builder where it has
// one, filled with every path parameter and every query member, with the
// method, target and body it must give. String identifiers
// hold a space and a slash, which must stay inside one path segment.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"

namespace talvoro::sdk::endpoints::samples {

// Any record with a JSON writer can be a body.
struct SampleBody {
  std::string value;
};
inline void to_json(nlohmann::json& j, SampleBody const& b) { j = nlohmann::json{{"value", b.value}}; }

struct EndpointCase {
  std::string name;
  Request request;
  std::string method, target;
  std::optional<nlohmann::json> body;
  bool raw;
};

inline std::vector<EndpointCase> everyEndpoint() {
  return {
    {"Blocks::getBlockedUsers", Blocks::getBlockedUsers(Blocks::GetBlockedUsersQuery{.limit = 5, .offset = 5}), "GET", "/blocks?limit=5&offset=5", std::nullopt, false},
    {"Bookmarks::listBookmarkedPondles", Bookmarks::listBookmarkedPondles(Bookmarks::ListBookmarkedPondlesQuery{.limit = 5, .offset = 5}), "GET", "/bookmarks?limit=5&offset=5", std::nullopt, false},
    {"Bubbles::approveBubbleMember", Bubbles::approveBubbleMember("public_id 1/x", "user_id 1/x"), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/approve", std::nullopt, false},
    {"Bubbles::banBubbleMember", Bubbles::banBubbleMember("public_id 1/x", "user_id 1/x"), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/ban", std::nullopt, false},
    {"Bubbles::demoteBubbleMember", Bubbles::demoteBubbleMember("public_id 1/x", "user_id 1/x"), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/demote", std::nullopt, false},
    {"Bubbles::getBubbleFeed", Bubbles::getBubbleFeed("public_id 1/x", Bubbles::GetBubbleFeedQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/bubbles/public_id%201%2Fx/feed?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Bubbles::inviteBubbleMember", Bubbles::inviteBubbleMember("public_id 1/x", SampleBody{"x"}), "POST", "/bubbles/public_id%201%2Fx/invites", nlohmann::json{{"value", "x"}}, false},
    {"Bubbles::listBubbleMembers", Bubbles::listBubbleMembers("public_id 1/x", Bubbles::ListBubbleMembersQuery{.status = "status v"}), "GET", "/bubbles/public_id%201%2Fx/members?status=status%20v", std::nullopt, false},
    {"Bubbles::listBubbles", Bubbles::listBubbles(Bubbles::ListBubblesQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/bubbles?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Bubbles::muteBubbleMember", Bubbles::muteBubbleMember("public_id 1/x", "user_id 1/x"), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/mute", std::nullopt, false},
    {"Bubbles::promoteBubbleMember", Bubbles::promoteBubbleMember("public_id 1/x", "user_id 1/x"), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/promote", std::nullopt, false},
    {"Bubbles::rejectBubbleMember", Bubbles::rejectBubbleMember("public_id 1/x", "user_id 1/x"), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/reject", std::nullopt, false},
    {"Bubbles::removeBubbleMember", Bubbles::removeBubbleMember("public_id 1/x", "user_id 1/x"), "DELETE", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx", std::nullopt, false},
    {"Bubbles::unbanBubbleMember", Bubbles::unbanBubbleMember("public_id 1/x", "user_id 1/x"), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/unban", std::nullopt, false},
    {"Bubbles::unmuteBubbleMember", Bubbles::unmuteBubbleMember("public_id 1/x", "user_id 1/x"), "POST", "/bubbles/public_id%201%2Fx/members/user_id%201%2Fx/unmute", std::nullopt, false},
    {"Bubbles::updateBubble", Bubbles::updateBubble("public_id 1/x", SampleBody{"x"}), "PATCH", "/bubbles/public_id%201%2Fx", nlohmann::json{{"value", "x"}}, false},
    {"Bubbles::updateBubbleNotifications", Bubbles::updateBubbleNotifications("public_id 1/x", SampleBody{"x"}), "PATCH", "/bubbles/public_id%201%2Fx/members/me/notifications", nlohmann::json{{"value", "x"}}, false},
    {"Comments::createComment", Comments::createComment("pondle_id 1/x", SampleBody{"x"}), "POST", "/pondles/pondle_id%201%2Fx/comments", nlohmann::json{{"value", "x"}}, false},
    {"Comments::getCommentAudio", Comments::getCommentAudio("comment_id 1/x", Comments::GetCommentAudioQuery{.universal = "universal v"}), "GET", "/comments/comment_id%201%2Fx/audio?universal=universal%20v", std::nullopt, false},
    {"Comments::listComments", Comments::listComments("pondle_id 1/x", Comments::ListCommentsQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/pondles/pondle_id%201%2Fx/comments?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Comments::mutePondleComments", Comments::mutePondleComments("pondle_id 1/x", SampleBody{"x"}), "POST", "/pondles/pondle_id%201%2Fx/subscription/mute", nlohmann::json{{"value", "x"}}, false},
    {"Comments::subscribeToPondleComments", Comments::subscribeToPondleComments("pondle_id 1/x", SampleBody{"x"}), "POST", "/pondles/pondle_id%201%2Fx/subscription", nlohmann::json{{"value", "x"}}, false},
    {"Comments::unmutePondleComments", Comments::unmutePondleComments("pondle_id 1/x", SampleBody{"x"}), "POST", "/pondles/pondle_id%201%2Fx/subscription/unmute", nlohmann::json{{"value", "x"}}, false},
    {"Conversations::addGroupMembers", Conversations::addGroupMembers(42, SampleBody{"x"}), "POST", "/conversations/42/members", nlohmann::json{{"value", "x"}}, false},
    {"Conversations::archiveConversation", Conversations::archiveConversation(42), "DELETE", "/conversations/42", std::nullopt, false},
    {"Conversations::cancelGroupInvitation", Conversations::cancelGroupInvitation(42, "user_id 1/x"), "DELETE", "/conversations/42/invitations/user_id%201%2Fx", std::nullopt, false},
    {"Conversations::declineGroup", Conversations::declineGroup(42), "DELETE", "/conversations/invitations/42", std::nullopt, false},
    {"Conversations::describeGroupPhoto", Conversations::describeGroupPhoto(42, SampleBody{"x"}), "PATCH", "/conversations/42/photo", nlohmann::json{{"value", "x"}}, false},
    {"Conversations::getConversation", Conversations::getConversation(42), "GET", "/conversations/42", std::nullopt, false},
    {"Conversations::joinGroup", Conversations::joinGroup(42), "POST", "/conversations/invitations/42/join", std::nullopt, false},
    {"Conversations::leaveGroup", Conversations::leaveGroup(42), "POST", "/conversations/42/leave", std::nullopt, false},
    {"Conversations::listConversations", Conversations::listConversations(Conversations::ListConversationsQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v", .include_hidden = "include_hidden v"}), "GET", "/conversations?cursor=cursor%20v&limit=5&sort=sort%20v&include_hidden=include_hidden%20v", std::nullopt, false},
    {"Conversations::markConversationRead", Conversations::markConversationRead(42), "POST", "/conversations/42/read", std::nullopt, false},
    {"Conversations::muteConversation", Conversations::muteConversation(42, SampleBody{"x"}), "PUT", "/conversations/42/mute", nlohmann::json{{"value", "x"}}, false},
    {"Conversations::removeGroupMember", Conversations::removeGroupMember(42, "user_id 1/x"), "DELETE", "/conversations/42/members/user_id%201%2Fx", std::nullopt, false},
    {"Conversations::removeGroupPhoto", Conversations::removeGroupPhoto(42), "DELETE", "/conversations/42/photo", std::nullopt, false},
    {"Conversations::setGroupRole", Conversations::setGroupRole(42, "user_id 1/x", SampleBody{"x"}), "PUT", "/conversations/42/members/user_id%201%2Fx/role", nlohmann::json{{"value", "x"}}, false},
    {"Conversations::updateGroup", Conversations::updateGroup(42, SampleBody{"x"}), "PATCH", "/conversations/42", nlohmann::json{{"value", "x"}}, false},
    {"Conversations::uploadGroupPhoto", Conversations::uploadGroupPhoto(42, "image/png", "PNG"), "PUT", "/conversations/42/photo", std::nullopt, true},
    {"Feeds::getBubblesFeed", Feeds::getBubblesFeed(Feeds::GetBubblesFeedQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/feeds/bubbles?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Feeds::getFollowingFeed", Feeds::getFollowingFeed(Feeds::GetFollowingFeedQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/feeds/following?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Feeds::getPopularFeed", Feeds::getPopularFeed(Feeds::GetPopularFeedQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/feeds/popular?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Feeds::getPublicFeed", Feeds::getPublicFeed(Feeds::GetPublicFeedQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/feeds/all?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Follows::listFollowRequests", Follows::listFollowRequests(Follows::ListFollowRequestsQuery{.limit = 5, .offset = 5}), "GET", "/follows/requests?limit=5&offset=5", std::nullopt, false},
    {"Games::actAtGameTable", Games::actAtGameTable("table_id 1/x", SampleBody{"x"}), "POST", "/games/tables/table_id%201%2Fx/actions", nlohmann::json{{"value", "x"}}, false},
    {"Games::games", Games::games(Games::GamesQuery{.renderer = 1}), "GET", "/games?renderer=1", std::nullopt, false},
    {"Games::getGameTable", Games::getGameTable("table_id 1/x", Games::GetGameTableQuery{.renderer = 5, .since = 5}), "GET", "/games/tables/table_id%201%2Fx?renderer=5&since=5", std::nullopt, false},
    {"Games::listGameTables", Games::listGameTables(Games::ListGameTablesQuery{.hangout_id = "hangout_id v", .conversation_id = 5}), "GET", "/games/tables?hangout_id=hangout_id%20v&conversation_id=5", std::nullopt, false},
    {"Hangouts::approveSpeaker", Hangouts::approveSpeaker("id 1/x", SampleBody{"x"}), "POST", "/hangouts/id%201%2Fx/approve", nlohmann::json{{"value", "x"}}, false},
    {"Hangouts::banUser", Hangouts::banUser("id 1/x", SampleBody{"x"}), "POST", "/hangouts/id%201%2Fx/ban", nlohmann::json{{"value", "x"}}, false},
    {"Hangouts::demoteSpeaker", Hangouts::demoteSpeaker("id 1/x", SampleBody{"x"}), "POST", "/hangouts/id%201%2Fx/demote", nlohmann::json{{"value", "x"}}, false},
    {"Hangouts::issueHangoutToken", Hangouts::issueHangoutToken("id 1/x", SampleBody{"x"}), "POST", "/hangouts/id%201%2Fx/token", nlohmann::json{{"value", "x"}}, false},
    {"Hangouts::kickUser", Hangouts::kickUser("id 1/x", SampleBody{"x"}), "POST", "/hangouts/id%201%2Fx/kick", nlohmann::json{{"value", "x"}}, false},
    {"Hangouts::listHangouts", Hangouts::listHangouts(Hangouts::ListHangoutsQuery{.visibility = "visibility v", .status = "status v", .owner_id = "owner_id v", .limit = 5, .offset = 5}), "GET", "/hangouts?visibility=visibility%20v&status=status%20v&owner_id=owner_id%20v&limit=5&offset=5", std::nullopt, false},
    {"Hangouts::sendHangoutChat", Hangouts::sendHangoutChat("id 1/x", SampleBody{"x"}), "POST", "/hangouts/id%201%2Fx/chat", nlohmann::json{{"value", "x"}}, false},
    {"Hangouts::setHangoutRole", Hangouts::setHangoutRole("id 1/x", SampleBody{"x"}), "PUT", "/hangouts/id%201%2Fx/role", nlohmann::json{{"value", "x"}}, false},
    {"Hangouts::toggleHand", Hangouts::toggleHand("id 1/x", SampleBody{"x"}), "POST", "/hangouts/id%201%2Fx/hand", nlohmann::json{{"value", "x"}}, false},
    {"Hangouts::updateHangout", Hangouts::updateHangout("id 1/x", SampleBody{"x"}), "PATCH", "/hangouts/id%201%2Fx", nlohmann::json{{"value", "x"}}, false},
    {"Messages::deleteMessage", Messages::deleteMessage(7), "DELETE", "/messages/7", std::nullopt, false},
    {"Messages::getMessageAudio", Messages::getMessageAudio(7, Messages::GetMessageAudioQuery{.universal = "universal v"}), "GET", "/messages/7/audio?universal=universal%20v", std::nullopt, false},
    {"Messages::listMessages", Messages::listMessages(42, Messages::ListMessagesQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/conversations/42/messages?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Messages::sendMessage", Messages::sendMessage(42, SampleBody{"x"}), "POST", "/conversations/42/messages", nlohmann::json{{"value", "x"}}, false},
    {"Notifications::listNotifications", Notifications::listNotifications(Notifications::ListNotificationsQuery{.limit = 5, .offset = 5}), "GET", "/notifications?limit=5&offset=5", std::nullopt, false},
    {"Playlists::addPlaylistItem", Playlists::addPlaylistItem("public_id 1/x", SampleBody{"x"}), "POST", "/playlists/public_id%201%2Fx/items", nlohmann::json{{"value", "x"}}, false},
    {"Playlists::removePlaylistItem", Playlists::removePlaylistItem("public_id 1/x", "pondle_public_id 1/x"), "DELETE", "/playlists/public_id%201%2Fx/items/pondle_public_id%201%2Fx", std::nullopt, false},
    {"Playlists::reorderPlaylist", Playlists::reorderPlaylist("public_id 1/x", SampleBody{"x"}), "PATCH", "/playlists/public_id%201%2Fx/items/reorder", nlohmann::json{{"value", "x"}}, false},
    {"Playlists::updatePlaylist", Playlists::updatePlaylist("public_id 1/x", SampleBody{"x"}), "PATCH", "/playlists/public_id%201%2Fx", nlohmann::json{{"value", "x"}}, false},
    {"Profiles::followUser", Profiles::followUser("id 1/x", SampleBody{"x"}), "POST", "/profiles/id%201%2Fx/follow", nlohmann::json{{"value", "x"}}, false},
    {"Profiles::getFollowers", Profiles::getFollowers("id 1/x", Profiles::GetFollowersQuery{.limit = 5, .offset = 5}), "GET", "/profiles/id%201%2Fx/followers?limit=5&offset=5", std::nullopt, false},
    {"Profiles::getFollowing", Profiles::getFollowing("id 1/x", Profiles::GetFollowingQuery{.limit = 5, .offset = 5}), "GET", "/profiles/id%201%2Fx/following?limit=5&offset=5", std::nullopt, false},
    {"Profiles::getUserPondles", Profiles::getUserPondles("id 1/x", Profiles::GetUserPondlesQuery{.cursor = "cursor v", .limit = 5, .sort = "sort v"}), "GET", "/profiles/id%201%2Fx/pondles?cursor=cursor%20v&limit=5&sort=sort%20v", std::nullopt, false},
    {"Pondles::createPondle", Pondles::createPondle(SampleBody{"x"}), "POST", "/pondles", nlohmann::json{{"value", "x"}}, false},
    {"Pondles::getPondleAudio", Pondles::getPondleAudio("public_id 1/x", Pondles::GetPondleAudioQuery{.universal = "universal v"}), "GET", "/pondles/public_id%201%2Fx/audio?universal=universal%20v", std::nullopt, false},
    {"Pondles::updatePondle", Pondles::updatePondle("public_id 1/x", SampleBody{"x"}), "PATCH", "/pondles/public_id%201%2Fx", nlohmann::json{{"value", "x"}}, false},
    {"Reactions::toggleCommentReaction", Reactions::toggleCommentReaction("comment_id 1/x", SampleBody{"x"}), "PUT", "/comments/comment_id%201%2Fx/reaction", nlohmann::json{{"value", "x"}}, false},
    {"Reactions::togglePondleReaction", Reactions::togglePondleReaction("public_id 1/x", SampleBody{"x"}), "PUT", "/pondles/public_id%201%2Fx/reaction", nlohmann::json{{"value", "x"}}, false},
    {"Search::searchBubbles", Search::searchBubbles(Search::SearchBubblesQuery{.q = "q v", .limit = 5, .offset = 5, .sort = "sort v"}), "GET", "/search/bubbles?q=q%20v&limit=5&offset=5&sort=sort%20v", std::nullopt, false},
    {"Search::searchProfiles", Search::searchProfiles(Search::SearchProfilesQuery{.q = "q v", .limit = 5, .offset = 5}), "GET", "/search/profiles?q=q%20v&limit=5&offset=5", std::nullopt, false},
    {"Search::searchPondles", Search::searchPondles(Search::SearchPondlesQuery{.q = "q v", .limit = 5, .offset = 5, .zone = "zone v", .sort = "sort v"}), "GET", "/search/pondles?q=q%20v&limit=5&offset=5&zone=zone%20v&sort=sort%20v", std::nullopt, false},
    {"Settings::updateUserSetting", Settings::updateUserSetting("key 1/x", SampleBody{"x"}), "PUT", "/settings/key%201%2Fx", nlohmann::json{{"value", "x"}}, false},
    {"Uploads::completeAudioUpload", Uploads::completeAudioUpload(SampleBody{"x"}), "POST", "/uploads/audio/complete", nlohmann::json{{"value", "x"}}, false},
    {"Zones::listZones", Zones::listZones(Zones::ListZonesQuery{.limit = 5, .offset = 5}), "GET", "/zones?limit=5&offset=5", std::nullopt, false},
    // The endpoints without a builder of their own.
    {"trackListen", trackListen(), "POST", "/analytics/listen", std::nullopt, false},
    {"audioStatus", audioStatus({"id 1/x"}), "GET", "/audiofiles/id%201%2Fx/status", std::nullopt, false},
    {"myBubbles", myBubbles(), "GET", "/bubbles/mine", std::nullopt, false},
    {"myBubbleInvites", myBubbleInvites(), "GET", "/bubbles/invites", std::nullopt, false},
    {"createBubble", createBubble().withBody(SampleBody{"x"}), "POST", "/bubbles", nlohmann::json{{"value", "x"}}, false},
    {"archiveBubble", archiveBubble({"public_id 1/x"}), "POST", "/bubbles/public_id%201%2Fx/archive", std::nullopt, false},
    {"joinBubble", joinBubble({"public_id 1/x"}), "POST", "/bubbles/public_id%201%2Fx/join", std::nullopt, false},
    {"leaveBubble", leaveBubble({"public_id 1/x"}), "DELETE", "/bubbles/public_id%201%2Fx/join", std::nullopt, false},
    {"bubble", bubble({"public_id 1/x"}), "GET", "/bubbles/public_id%201%2Fx", std::nullopt, false},
    {"comment", comment({"comment_id 1/x"}), "GET", "/comments/comment_id%201%2Fx", std::nullopt, false},
    {"deleteComment", deleteComment({"comment_id 1/x"}), "DELETE", "/comments/comment_id%201%2Fx", std::nullopt, false},
    {"followCounts", followCounts({"id 1/x"}), "GET", "/follows/counts/id%201%2Fx", std::nullopt, false},
    {"acceptFollowRequest", acceptFollowRequest({"requester_id 1/x"}), "POST", "/follows/requests/requester_id%201%2Fx/accept", std::nullopt, false},
    {"declineFollowRequest", declineFollowRequest({"requester_id 1/x"}), "POST", "/follows/requests/requester_id%201%2Fx/decline", std::nullopt, false},
    {"endGameTable", endGameTable({"table_id 1/x"}), "POST", "/games/tables/table_id%201%2Fx/end", std::nullopt, false},
    {"leaveGameTable", leaveGameTable({"table_id 1/x"}), "DELETE", "/games/tables/table_id%201%2Fx/join", std::nullopt, false},
    {"createConversation", createConversation(), "POST", "/conversations", std::nullopt, false},
    {"myGroupInvitations", myGroupInvitations(), "GET", "/conversations/invitations", std::nullopt, false},
    {"closeHangout", closeHangout({"id 1/x"}), "POST", "/hangouts/id%201%2Fx/close", std::nullopt, false},
    {"hangoutMemberships", hangoutMemberships({"id 1/x"}), "GET", "/hangouts/id%201%2Fx/memberships", std::nullopt, false},
    {"hangoutState", hangoutState({"id 1/x"}), "GET", "/hangouts/id%201%2Fx/state", std::nullopt, false},
    {"createHangout", createHangout(), "POST", "/hangouts", std::nullopt, false},
    {"hangoutPeek", hangoutPeek({"id 1/x"}), "GET", "/hangouts/id%201%2Fx/peek", std::nullopt, false},
    {"createGameTable", createGameTable(), "POST", "/games/tables", std::nullopt, false},
    {"myGameTables", myGameTables(), "GET", "/games/tables/mine", std::nullopt, false},
    {"game", game({"game_key 1/x"}), "GET", "/games/game_key%201%2Fx", std::nullopt, false},
    {"markAllConversationsRead", markAllConversationsRead(), "POST", "/conversations/read-all", std::nullopt, false},
    {"markAllNotificationsRead", markAllNotificationsRead(), "POST", "/notifications/read-all", std::nullopt, false},
    {"deleteNotification", deleteNotification({"id 1/x"}), "DELETE", "/notifications/id%201%2Fx", std::nullopt, false},
    {"markNotificationRead", markNotificationRead({"id 1/x"}), "POST", "/notifications/id%201%2Fx/read", std::nullopt, false},
    {"createPlaylist", createPlaylist(), "POST", "/playlists", std::nullopt, false},
    {"playlist", playlist({"public_id 1/x"}), "GET", "/playlists/public_id%201%2Fx", std::nullopt, false},
    {"deletePlaylist", deletePlaylist({"public_id 1/x"}), "DELETE", "/playlists/public_id%201%2Fx", std::nullopt, false},
    {"commentSubscription", commentSubscription({"pondle_id 1/x"}), "GET", "/pondles/pondle_id%201%2Fx/subscription", std::nullopt, false},
    {"pondle", pondle({"public_id 1/x"}), "GET", "/pondles/public_id%201%2Fx", std::nullopt, false},
    {"deletePondle", deletePondle({"public_id 1/x"}), "DELETE", "/pondles/public_id%201%2Fx", std::nullopt, false},
    {"bookmark", bookmark({"public_id 1/x"}), "POST", "/pondles/public_id%201%2Fx/bookmark", std::nullopt, false},
    {"unbookmark", unbookmark({"public_id 1/x"}), "DELETE", "/pondles/public_id%201%2Fx/bookmark", std::nullopt, false},
    {"pin", pin({"public_id 1/x"}), "POST", "/pondles/public_id%201%2Fx/pin", std::nullopt, false},
    {"unpin", unpin({"public_id 1/x"}), "DELETE", "/pondles/public_id%201%2Fx/pin", std::nullopt, false},
    {"pondlePlaylists", pondlePlaylists({"public_id 1/x"}), "GET", "/pondles/public_id%201%2Fx/playlists", std::nullopt, false},
    {"transcript", transcript({"public_id 1/x"}), "GET", "/pondles/public_id%201%2Fx/transcript", std::nullopt, false},
    {"updateOwnProfile", updateOwnProfile(), "PATCH", "/profiles/me", std::nullopt, false},
    {"ownPhotos", ownPhotos(), "GET", "/profiles/me/avatar", std::nullopt, false},
    {"uploadOwnPhoto", uploadOwnPhoto(), "PUT", "/profiles/me/avatar", std::nullopt, false},
    {"describeOwnPhoto", describeOwnPhoto(), "PATCH", "/profiles/me/avatar", std::nullopt, false},
    {"removeOwnPhoto", removeOwnPhoto(), "DELETE", "/profiles/me/avatar", std::nullopt, false},
    {"profile", profile({"id 1/x"}), "GET", "/profiles/id%201%2Fx", std::nullopt, false},
    {"block", block({"id 1/x"}), "POST", "/profiles/id%201%2Fx/block", std::nullopt, false},
    {"unblock", unblock({"id 1/x"}), "DELETE", "/profiles/id%201%2Fx/block", std::nullopt, false},
    {"unfollow", unfollow({"id 1/x"}), "DELETE", "/profiles/id%201%2Fx/follow", std::nullopt, false},
    {"profilePins", profilePins({"id 1/x"}), "GET", "/profiles/id%201%2Fx/pins", std::nullopt, false},
    {"profilePlaylists", profilePlaylists({"id 1/x"}), "GET", "/profiles/id%201%2Fx/playlists", std::nullopt, false},
    {"relationship", relationship({"id 1/x"}), "GET", "/profiles/id%201%2Fx/relationship", std::nullopt, false},
    {"reactionTypes", reactionTypes(), "GET", "/reaction-types", std::nullopt, false},
    {"createReport", createReport(), "POST", "/reports", std::nullopt, false},
    {"reportReasons", reportReasons(), "GET", "/reports/reasons", std::nullopt, false},
    {"settings", settings(), "GET", "/settings", std::nullopt, false},
    {"mySubscription", mySubscription(), "GET", "/subscriptions/me", std::nullopt, false},
    {"summary", summary(), "GET", "/summary", std::nullopt, false},
    {"createAudioUpload", createAudioUpload(), "POST", "/uploads/audio/create", std::nullopt, false},
    {"importAudio", importAudio(), "POST", "/uploads/audio/from-url", std::nullopt, false},
    {"signAudioPart", signAudioPart(), "POST", "/uploads/audio/sign-part", std::nullopt, false},
  };
}

}  // namespace talvoro::sdk::endpoints::samples
