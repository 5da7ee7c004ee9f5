/*
 * Builds unsent calls out of path values and query records. A builder that takes a query record
 * starts from the request its same-named maker in the enclosing namespace returns, appends the set
 * members through the detail::add overloads and hands the result back. The builders without a
 * query record forward their path values in one step, and the photo upload also wraps its bytes in
 * a raw body. The builders here share no state: each one works on its own local request, so they
 * can be called in any order.
 */
#include "sdk/endpoints.h"

namespace talvoro::sdk::endpoints {

namespace detail {

// Absence is decided by the optional alone, not by the text: an unset value leaves the query
// untouched, while a set but empty string still appends the key with an empty value. The text is
// appended as given. Entries go to the end without a look at the earlier ones, so adding one key
// twice would leave two entries.
void add(Request& request, char const* key, std::optional<std::string> const& value) {
  if (value) request.query.emplace_back(key, *value);
}

// Overload resolution picks this one for integer members, which are written as plain decimal text.
// Zero counts as a value: an optional holding 0 appends "0", one holding -5 appends "-5", and only
// an unset optional appends nothing. No range is checked here.
void add(Request& request, char const* key, std::optional<std::int64_t> const& value) {
  if (value) request.query.emplace_back(key, std::to_string(*value));
}

}  // namespace detail


namespace Blocks {

// Shows the pattern the other query builders follow. With limit 20 and offset 40 the query gains
// ("limit", "20") and then ("offset", "40"); with limit unset it gains the offset entry alone. The
// order of the add calls is the order of the entries, so it has to follow the member order of the
// record.
Call<models::BlockedUsersListResponse> getBlockedUsers(GetBlockedUsersQuery const& query) {
  // The endpoints:: qualifier is needed: a bare getBlockedUsers() would find this very function
  // first, which wants a query argument, and lookup would stop there. Using auto makes a local,
  // non-const object, which add can take as Request& and extend.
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

// The member actions in this group share one signature and one answer type, so forwarding to the
// wrong maker, say banBubbleMember from unbanBubbleMember, would still compile. The name after
// endpoints:: has to match the function's own name. The bubble id goes first and the user id
// second in each of them.
Call<models::BubbleOkResponse> approveBubbleMember(BubbleId const& publicId, UserId const& userId) {
  return endpoints::approveBubbleMember(publicId, userId);
}

Call<models::BubbleOkResponse> banBubbleMember(BubbleId const& publicId, UserId const& userId) {
  return endpoints::banBubbleMember(publicId, userId);
}

Call<models::BubbleOkResponse> demoteBubbleMember(BubbleId const& publicId, UserId const& userId) {
  return endpoints::demoteBubbleMember(publicId, userId);
}

// The bubble id goes into the maker as a path value, while paging and sorting go into the query.
// The three add calls mix both overloads: cursor and sort are text, limit is an integer. A record
// with nothing set returns the maker's request without added entries.
Call<models::GetBubbleFeedResponse> getBubbleFeed(BubbleId const& publicId, GetBubbleFeedQuery const& query) {
  auto request = endpoints::getBubbleFeed(publicId);
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

Call<models::BubbleMembersResponse> listBubbleMembers(BubbleId const& publicId, ListBubbleMembersQuery const& query) {
  auto request = endpoints::listBubbleMembers(publicId);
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

Call<models::BubbleOkResponse> muteBubbleMember(BubbleId const& publicId, UserId const& userId) {
  return endpoints::muteBubbleMember(publicId, userId);
}

Call<models::BubbleOkResponse> promoteBubbleMember(BubbleId const& publicId, UserId const& userId) {
  return endpoints::promoteBubbleMember(publicId, userId);
}

Call<models::BubbleOkResponse> rejectBubbleMember(BubbleId const& publicId, UserId const& userId) {
  return endpoints::rejectBubbleMember(publicId, userId);
}

Call<models::BubbleOkResponse> removeBubbleMember(BubbleId const& publicId, UserId const& userId) {
  return endpoints::removeBubbleMember(publicId, userId);
}

Call<models::BubbleOkResponse> unbanBubbleMember(BubbleId const& publicId, UserId const& userId) {
  return endpoints::unbanBubbleMember(publicId, userId);
}

Call<models::BubbleOkResponse> unmuteBubbleMember(BubbleId const& publicId, UserId const& userId) {
  return endpoints::unmuteBubbleMember(publicId, userId);
}

}  // namespace Bubbles

namespace Comments {

// The universal member is text rather than a flag, so whatever the caller stores is sent as it
// stands; storing "false" still sends the key. Leaving the member unset is the way to omit it.
Call<models::AudioUrlSuccessResponse> getCommentAudio(CommentId const& commentId, GetCommentAudioQuery const& query) {
  auto request = endpoints::getCommentAudio(commentId);
  detail::add(request, "universal", query.universal);
  return request;
}

Call<models::ListCommentsResponse> listComments(PondleId const& pondleId, ListCommentsQuery const& query) {
  auto request = endpoints::listComments(pondleId);
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

}  // namespace Comments

namespace Conversations {

// Answers with the same DeletedResponse record as removeGroupPhoto and deleteMessage, so a change
// to that record reaches all three calls.
Call<models::DeletedResponse> archiveConversation(ConversationId const& conversationId) {
  return endpoints::archiveConversation(conversationId);
}

Call<models::GroupChangeResponse> cancelGroupInvitation(ConversationId const& conversationId, UserId const& userId) {
  return endpoints::cancelGroupInvitation(conversationId, userId);
}

// Takes no user id, unlike cancelGroupInvitation and removeGroupMember, which name the affected
// user as a second path value. The same holds for joinGroup and leaveGroup; since these three
// agree in arguments and answer type, the compiler can't tell a mixed-up maker name.
Call<models::GroupChangeResponse> declineGroup(ConversationId const& conversationId) {
  return endpoints::declineGroup(conversationId);
}

Call<models::ConversationDetailResponse> getConversation(ConversationId const& conversationId) {
  return endpoints::getConversation(conversationId);
}

Call<models::GroupChangeResponse> joinGroup(ConversationId const& conversationId) {
  return endpoints::joinGroup(conversationId);
}

Call<models::GroupChangeResponse> leaveGroup(ConversationId const& conversationId) {
  return endpoints::leaveGroup(conversationId);
}

// Here include_hidden comes after sort to match its place in the record. It is text, so it goes
// through the string overload and gets sent whenever it is set, whatever it says.
Call<models::ListConversationsResponse> listConversations(ListConversationsQuery const& query) {
  auto request = endpoints::listConversations();
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  detail::add(request, "include_hidden", query.include_hidden);
  return request;
}

Call<models::MarkReadResponse> markConversationRead(ConversationId const& conversationId) {
  return endpoints::markConversationRead(conversationId);
}

Call<models::GroupChangeResponse> removeGroupMember(ConversationId const& conversationId, UserId const& userId) {
  return endpoints::removeGroupMember(conversationId, userId);
}

Call<models::DeletedResponse> removeGroupPhoto(ConversationId const& conversationId) {
  return endpoints::removeGroupPhoto(conversationId);
}

// Both strings are taken by value and moved into the RawBody, so a caller that passes temporaries
// or moved strings pays for no copy of the image. The content type has to stay first in the
// braces: the two share one type, and swapping them would compile and send the type as the
// content.
Call<models::GroupPhotoResponse> uploadGroupPhoto(ConversationId const& conversationId, std::string contentType,
                                                  std::string bytes) {
  return endpoints::uploadGroupPhoto(conversationId, RawBody{std::move(contentType), std::move(bytes)});
}

}  // namespace Conversations

namespace Feeds {

// Covers the bubbles feed as a whole and so takes no id; getBubbleFeed, one letter apart, takes a
// BubbleId and answers with a different record.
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

// Renderer and since are both integers, so a since of 0 is sent as "0" and is not the same request
// as one with since unset. The table id travels in the path and never appears among the query
// entries.
Call<models::GameSnapshotResponse> getGameTable(TableId const& tableId, GetGameTableQuery const& query) {
  auto request = endpoints::getGameTable(tableId);
  detail::add(request, "renderer", query.renderer);
  detail::add(request, "since", query.since);
  return request;
}

// The two filters differ in type: hangout_id uses the string overload and conversation_id the
// integer one. With only conversation_id set to 7 the query gains ("conversation_id", "7"). Both
// are sent if both are set; nothing here picks one.
Call<models::GameTableListResponse> listGameTables(ListGameTablesQuery const& query) {
  auto request = endpoints::listGameTables();
  detail::add(request, "hangout_id", query.hangout_id);
  detail::add(request, "conversation_id", query.conversation_id);
  return request;
}

}  // namespace Games

namespace Hangouts {

// The filters come first and paging last, as in the record. With status "live" and limit 10 set,
// the query gains ("status", "live") and then ("limit", "10"), and the three unset members leave
// no gap or empty entry.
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

Call<models::DeletedResponse> deleteMessage(MessageId const& messageId) {
  return endpoints::deleteMessage(messageId);
}

Call<models::AudioUrlSuccessResponse> getMessageAudio(MessageId const& messageId, GetMessageAudioQuery const& query) {
  auto request = endpoints::getMessageAudio(messageId);
  detail::add(request, "universal", query.universal);
  return request;
}

Call<models::ListMessagesResponse> listMessages(ConversationId const& conversationId, ListMessagesQuery const& query) {
  auto request = endpoints::listMessages(conversationId);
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

// The item is named by its pondle id as the second path value, after the playlist id, so the call
// needs neither a body nor a query.
Call<models::PlaylistItemActionResponse> removePlaylistItem(PlaylistId const& publicId,
                                                            PondleId const& pondlePublicId) {
  return endpoints::removePlaylistItem(publicId, pondlePublicId);
}

}  // namespace Playlists

namespace Profiles {

// Shares its answer type and the layout of its query record with getFollowing below, so only the
// maker's name decides which of the two lists is asked for.
Call<models::FollowListResponse> getFollowers(UserId const& id, GetFollowersQuery const& query) {
  auto request = endpoints::getFollowers(id);
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

Call<models::FollowListResponse> getFollowing(UserId const& id, GetFollowingQuery const& query) {
  auto request = endpoints::getFollowing(id);
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

Call<models::GetUserPondlesResponse> getUserPondles(UserId const& id, GetUserPondlesQuery const& query) {
  auto request = endpoints::getUserPondles(id);
  detail::add(request, "cursor", query.cursor);
  detail::add(request, "limit", query.limit);
  detail::add(request, "sort", query.sort);
  return request;
}

}  // namespace Profiles

namespace Pondles {

Call<models::AudioUrlSuccessResponse> getPondleAudio(PondleId const& publicId, GetPondleAudioQuery const& query) {
  auto request = endpoints::getPondleAudio(publicId);
  detail::add(request, "universal", query.universal);
  return request;
}

}  // namespace Pondles

namespace Reactions {

}  // namespace Reactions

namespace Search {

Call<models::SearchBubblesResponse> searchBubbles(SearchBubblesQuery const& query) {
  auto request = endpoints::searchBubbles();
  // Appended directly because q is a plain string with no unset state to test. Doing it before the
  // add calls keeps q the first entry this function appends, in line with its place as first
  // member; with q "frog" and limit 5 the query gains ("q", "frog") and then ("limit", "5").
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

// Adds zone between offset and sort, where the record has it. The zone is optional text, so
// leaving it unset searches without that key, while an empty string would send the key with no
// value.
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

// Pages by limit and offset, not by cursor: for a third page of 25 entries a caller sets limit 25
// and offset 50.
Call<models::ZonesListResponse> listZones(ListZonesQuery const& query) {
  auto request = endpoints::listZones();
  detail::add(request, "limit", query.limit);
  detail::add(request, "offset", query.offset);
  return request;
}

}  // namespace Zones

}  // namespace talvoro::sdk::endpoints
