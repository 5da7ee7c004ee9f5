/*
 * Runs tables of read and write cases against the API records and supplies the texts their
 * expectations are built from. A read case names its record as a string; readers() maps that name
 * to the readBack instance for the type, which gets the parsed input and whose result is compared
 * with the expected text. A write case already carries its JSON, so only its dumped form is
 * compared. Because the comparisons are on text, key order, spacing and number form all count. A
 * record can be used in read cases only once it is listed in readers().
 */
#include "tests/sdk/group_cases/case_table.h"

#include <gtest/gtest.h>

namespace talvoro::sdk::testing {

// Written exactly as dump() gives it, without spaces and with the keys in alphabetical order, so
// it can be compared as text or handed to merged() as a base.
const std::string kZeroProfile = R"({"created_at":"","id":"","username":""})";

// The author object repeats kZeroProfile letter for letter; a member added to one has to be added
// to the other as well.
const std::string kZeroPondle =
    R"({"author":{"created_at":"","id":"","username":""},"comments_closed":false,"created_at":"",)"
    R"("has_commented":false,"is_ai":false,"is_bookmarked":false,"is_explicit":false,"is_saved":false,)"
    R"("public_id":"","status":"","title":"","updated_at":"","visibility":""})";

// Gives the same form as the ParseError texts checked in all_records_test.cpp: typeError("title",
// "text", "a number") is "title: expected text, got a number". The words for the kinds, with their
// article, come from the caller.
std::string typeError(const std::string& key, const std::string& expected, const std::string& got) {
  return key + ": expected " + expected + ", got " + got;
}

// Lets a case state only what differs from a base. With kZeroProfile and {"id":"7"} the result is
// {"created_at":"","id":"7","username":""}. Objects are merged level by level, so
// {"author":{"id":"7"}} on kZeroPondle keeps the author's other members, while a list replaces the
// old value whole.
std::string merged(const std::string& base, const std::string& patch) {
  auto j = nlohmann::json::parse(base);
  // In a merge patch null removes the key: {"id":null} takes id out, so this function cannot
  // produce a member whose value is null.
  j.merge_patch(nlohmann::json::parse(patch));
  // Parsing and dumping also evens out the text: spaces go and keys are sorted, so a patch may
  // list its keys in any order.
  return j.dump();
}

// One argument gives both halves of an entry, so the name and the type cannot drift apart: Zone
// becomes {"Zone", &readBack<models::Zone>}. The comma is part of the macro, which is why the rows
// below have none. A name that is no type in models fails to compile.
#define TALVORO_READER(R) {#R, &readBack<models::R>},

// Returns a reference to one shared map. runReadCases relies on that, since it compares an
// iterator from one call with end() from another; returned by value, the two would belong to
// different maps.
const std::map<std::string, ReadBack>& readers() {
  // Built at the first call and kept for the rest of the run. A name listed twice causes no error:
  // the map keeps the first entry.
  static const std::map<std::string, ReadBack> table = {
      TALVORO_READER(GetBubbleFeedResponse)
      TALVORO_READER(GetBubbleFeedResponseData)
      TALVORO_READER(GetBubblesFeedResponseData)
      TALVORO_READER(GetCommentRepliesResponse)
      TALVORO_READER(GetCommentRepliesResponseData)
      TALVORO_READER(GetFollowingFeedResponse)
      TALVORO_READER(GetFollowingFeedResponseData)
      TALVORO_READER(GetHangoutResponse)
      TALVORO_READER(GetPopularFeedResponse)
      TALVORO_READER(GetPublicFeedResponse)
      TALVORO_READER(GetUserPondlesByUsernameResponseData)
      TALVORO_READER(GetUserPondlesResponse)
      TALVORO_READER(GetUserPondlesResponseData)
      TALVORO_READER(GetZoneFeedResponseData)
      TALVORO_READER(GrantSubscriptionSuccess)
      TALVORO_READER(GroupChangeResponse)
      TALVORO_READER(GroupFull)
      TALVORO_READER(Hangout)
      TALVORO_READER(HangoutChatSender)
      TALVORO_READER(HangoutParticipant)
      TALVORO_READER(HangoutPeekResponse)
      TALVORO_READER(HangoutSuccessResponse)
      TALVORO_READER(HangoutWithOwner)
      TALVORO_READER(HealthCheckResponse)
      TALVORO_READER(IssueTokenResponse)
      TALVORO_READER(ListAdminSubscriptionsResponse)
      TALVORO_READER(ListAdminUsersResponse)
      TALVORO_READER(ListBanReasonsResponse)
      TALVORO_READER(ListBansResponse)
      TALVORO_READER(ListBubblesResponse)
      TALVORO_READER(ListBubblesResponseData)
      TALVORO_READER(ListCommentsResponse)
      TALVORO_READER(ListCommentsResponseData)
      TALVORO_READER(ListHandRequestsResponse)
      TALVORO_READER(ListHangoutStateResponse)
      TALVORO_READER(ListHangoutsResponse)
      TALVORO_READER(ListMembershipsResponse)
      TALVORO_READER(ListMessageRepliesResponse)
      TALVORO_READER(ListMessagesResponse)
      TALVORO_READER(ListMessagesResponseData)
      TALVORO_READER(ListModerationActionsResponse)
      TALVORO_READER(ListMyBubbleInvitesResponse)
      TALVORO_READER(ListMyBubblesResponse)
      TALVORO_READER(ListMyBubblesResponseData)
      TALVORO_READER(ListReportNotesResponse)
      TALVORO_READER(LivekitWebhookData)
      TALVORO_READER(LivekitWebhookResponse)
      TALVORO_READER(MarkAllReadResponse)
      TALVORO_READER(MarkReadResponse)
      TALVORO_READER(Message)
      TALVORO_READER(MessageContent)
      TALVORO_READER(MessageSuccessResponse)
      TALVORO_READER(MessageSystemLine)
      TALVORO_READER(ModReportReason)
      TALVORO_READER(ModeratorCommentResponse)
      TALVORO_READER(ModeratorMessage)
      TALVORO_READER(ModeratorMessageResponse)
      TALVORO_READER(ModeratorPondleResponse)
      TALVORO_READER(ModeratorStatusResponse)
      TALVORO_READER(MultipartUploadResponse)
      TALVORO_READER(MuteConversationResponse)
      TALVORO_READER(MyGroupInvitations)
      TALVORO_READER(MyGroupInvitationsResponse)
      TALVORO_READER(MySubscriptionResponse)
      TALVORO_READER(Notification)
      TALVORO_READER(NotificationActionResponse)
      TALVORO_READER(NotificationList)
      TALVORO_READER(NotificationListResponse)
      TALVORO_READER(NotificationTarget)
      TALVORO_READER(NotificationTargetEntities)
      TALVORO_READER(NotificationTargetPreview)
      TALVORO_READER(OffsetPagination)
      TALVORO_READER(OkHangoutResponse)
      TALVORO_READER(OwnProfileAvatars)
      TALVORO_READER(OwnProfileAvatarsResponse)
      TALVORO_READER(PendingProfileAvatar)
      TALVORO_READER(PendingProfileAvatarGroup)
      TALVORO_READER(PendingProfileAvatarListResponse)
      TALVORO_READER(PendingProfileAvatarOwner)
      TALVORO_READER(PinActionResponse)
      TALVORO_READER(PinLimitReached)
      TALVORO_READER(PinnedPondleItem)
      TALVORO_READER(PinnedPondleItemListenProgress)
      TALVORO_READER(PlanResponse)
      TALVORO_READER(PlansListResponse)
      TALVORO_READER(Playlist)
      TALVORO_READER(PlaylistCountResponse)
      TALVORO_READER(PlaylistDetail)
      TALVORO_READER(PlaylistDetailResponse)
      TALVORO_READER(PlaylistItemActionResponse)
      TALVORO_READER(PlaylistLimitReached)
      TALVORO_READER(PlaylistList)
      TALVORO_READER(PlaylistMembershipList)
      TALVORO_READER(PlaylistOkResponse)
      TALVORO_READER(PlaylistResponse)
      TALVORO_READER(PondleCommentsCloseStateResponse)
      TALVORO_READER(PondleSuccessResponse)
      TALVORO_READER(ProfileAvatarCheck)
      TALVORO_READER(ProfileAvatarDecisionResponse)
      TALVORO_READER(ProfileAvatarResponse)
      TALVORO_READER(ProfileDetail)
      TALVORO_READER(ProfileDetailSuccessResponse)
      TALVORO_READER(ProfilePins)
      TALVORO_READER(ProfilePinsResponse)
      TALVORO_READER(ProfileSuccessResponse)
      TALVORO_READER(ReactionTypesListResponse)
      TALVORO_READER(RelationshipStatus)
      TALVORO_READER(RelationshipStatusResponse)
      TALVORO_READER(ReportDetail)
      TALVORO_READER(ReportDetailDeletedTarget)
      TALVORO_READER(ReportDetailResponse)
      TALVORO_READER(ReportGroup)
      TALVORO_READER(ReportQueueData)
      TALVORO_READER(ReportQueueItem)
      TALVORO_READER(ReportQueueResponse)
      TALVORO_READER(ReportReason)
      TALVORO_READER(ReportReasonsResponse)
      TALVORO_READER(ReportResponse)
      TALVORO_READER(RevokeBanResponse)
      TALVORO_READER(RevokeRoleSuccess)
      TALVORO_READER(RevokeSubscriptionSuccess)
      TALVORO_READER(SearchBubblesData)
      TALVORO_READER(SearchBubblesResponse)
      TALVORO_READER(SearchPagination)
      TALVORO_READER(SearchPondlesData)
      TALVORO_READER(SearchPondlesResponse)
      TALVORO_READER(SearchProfilesData)
      TALVORO_READER(SearchProfilesResponse)
      TALVORO_READER(SendHangoutChatResponse)
      TALVORO_READER(SettingDefinition)
      TALVORO_READER(SettingDefinitionsResponse)
      TALVORO_READER(SettingDeleteResponse)
      TALVORO_READER(SettingUpdateResponse)
      TALVORO_READER(SettingsUpdateResponse)
      TALVORO_READER(ShareMintResponse)
      TALVORO_READER(SignPartResponse)
      TALVORO_READER(SignPartSuccessResponse)
      TALVORO_READER(SignalHangoutResponse)
      TALVORO_READER(SignalResponseFilteredProfileIds)
      TALVORO_READER(SingleUploadResponse)
      TALVORO_READER(SummaryResponse)
      TALVORO_READER(SummaryResponseData)
      TALVORO_READER(SummaryResponseDataLimits)
      TALVORO_READER(SuspendBubbleResponse)
      TALVORO_READER(ToggleReactionData)
      TALVORO_READER(ToggleReactionResponse)
      TALVORO_READER(TokenResponseIceServersItem)
      TALVORO_READER(TrackListenResponse)
      TALVORO_READER(TrackShareClickResponse)
      TALVORO_READER(TranscriptData)
      TALVORO_READER(TranscriptResponse)
      TALVORO_READER(TriviaBankQuestion)
      TALVORO_READER(TriviaBankQuestionFlags)
      TALVORO_READER(TriviaQuestionListResponse)
      TALVORO_READER(UnmutePondleCommentsRequest)
      TALVORO_READER(UnreadCountResponse)
      TALVORO_READER(UpdateRoleResponse)
      TALVORO_READER(UserPlanResponse)
      TALVORO_READER(UserRoleResponse)
      TALVORO_READER(UserRoleResponseData)
      TALVORO_READER(UserSettingsResponse)
      TALVORO_READER(UsernameAvailabilityResponse)
      TALVORO_READER(VersionResponse)
      TALVORO_READER(VersionResponseData)
      TALVORO_READER(Zone)
      TALVORO_READER(ZoneSuccessResponse)
      TALVORO_READER(ZonesListResponse)
  };
  return table;
}

#undef TALVORO_READER

// An empty list passes without checking anything. A mismatch is noted and the next case still
// runs, but an unlisted record ends the whole run of cases.
void runReadCases(const std::vector<ReadCase>& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // Added to each failure in this pass of the loop, as the checks sit here and their own line
    // does not tell which case failed. Numbering starts at 0.
    SCOPED_TRACE("case " + std::to_string(i) + ": " + c.record + " " + c.input);
    const auto found = readers().find(c.record);
    // Must be fatal, as the next line follows the iterator. It returns from this function only:
    // the remaining cases are skipped, while the calling test goes on, already marked as failed.
    ASSERT_NE(found, readers().end()) << "no reader listed for " << c.record;
    // Input that is not valid JSON makes parse throw, and the exception leaves the loop, so later
    // cases do not run.
    EXPECT_EQ(found->second(nlohmann::json::parse(c.input)), c.expected);
  }
}

void runWriteCases(const std::vector<WriteCase>& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // There is no record name to show here, so the index, counted from 0, is what leads back to
    // the row in the caller's list.
    SCOPED_TRACE("case " + std::to_string(i));
    // Compared as text, so a double written as 3.0 does not match an expected 3. dump() throws if
    // a string is not valid UTF-8.
    EXPECT_EQ(cases[i].written.dump(), cases[i].expected);
  }
}

}  // namespace talvoro::sdk::testing
