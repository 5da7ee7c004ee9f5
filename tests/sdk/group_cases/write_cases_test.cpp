// Request bodies and answers written from records: exactly the keys that are
// set, required keys always, numbers in their JSON kinds.
#include <gtest/gtest.h>

#include "tests/sdk/group_cases/case_table.h"

namespace talvoro::sdk::testing {
namespace {

using namespace talvoro::sdk::models;

// Each row pairs a record with the complete JSON text expected from it. Members a row doesn't name
// keep their defaults, so a bare `{}` row shows which keys are required: UpdatePondleRequest{}
// gives an empty object, while TrackListenRequest{} still gives completed, duration_seconds and
// pondle_id.
TEST(PondleActionsWrite, RequestBodies) {
  // An optional flag set to false differs from one never set: `.is_explicit = false` puts the key
  // in the body, while the next UpdatePondleRequest row leaves it unset and expects no such key.
  // duration_seconds is a floating-point member, so the 12 given here must come out as 12.0, and
  // expected texts for it need the fraction.
  runWriteCases({
      {UnmutePondleCommentsRequest{}, "{}"},
      {MutePondleCommentsRequest{}, "{}"},
      {MutePondleCommentsRequest{.until = "2026-01-02T03:04:05Z"}, R"({"until":"2026-01-02T03:04:05Z"})"},
      {SubscribeToPondleRequest{}, "{}"},
      {SubscribeToPondleRequest{.reason = ""}, R"({"reason":""})"},
      {UpdatePondleRequest{}, "{}"},
      {UpdatePondleRequest{.is_ai = true, .is_explicit = false, .title = "Morning", .visibility = "public"},
       R"({"is_ai":true,"is_explicit":false,"title":"Morning","visibility":"public"})"},
      {UpdatePondleRequest{.is_ai = false, .title = "T"}, R"({"is_ai":false,"title":"T"})"},
      {UpdatePondleRequest{.content_type_key = "k", .description = "", .slug = "s", .status = "draft",
                           .zone_slug = "z"},
       R"({"content_type_key":"k","description":"","slug":"s","status":"draft","zone_slug":"z"})"},
      {UpdateCommentRequest{}, R"({"text_content":""})"},
      {ToggleReactionRequest{.reaction_type = "like"}, R"({"reaction_type":"like"})"},
      {TrackListenRequest{}, R"({"completed":false,"duration_seconds":0.0,"pondle_id":""})"},
      {TrackListenRequest{.completed = true, .duration_seconds = 12, .platform = "desktop", .pondle_id = "p1"},
       R"({"completed":true,"duration_seconds":12.0,"platform":"desktop","pondle_id":"p1"})"},
      {TrackListenRequest{.country = "NL", .duration_seconds = 2.5, .ref_source = "feed"},
       R"({"completed":false,"country":"NL","duration_seconds":2.5,"pondle_id":"","ref_source":"feed"})"},
      {TrackShareClickRequest{}, R"({"entity_id":"","entity_type":""})"},
      {TrackShareClickRequest{.entity_id = "e", .entity_type = "pondle", .is_bot = false, .t = "x"},
       R"({"entity_id":"e","entity_type":"pondle","is_bot":false,"t":"x"})"},
      {ShareMintRequest{}, "{}"},
      {PondleCommentsCloseState{}, R"({"comments_closed":false})"},
  });
}

// Both pagination records write their counters even at zero, as whole numbers without a fraction.
// They don't share one set of keys: OffsetPagination carries count, SearchPagination carries
// total_hits.
TEST(ZonesAndSearchWrite, PaginationAlwaysCarriesItsNumbers) {
  // can_post is optional: false is written when set, and the Zone inside the list leaves it unset,
  // so its key is absent there. allowedContentTypes is required and appears as [] with no entries.
  // The last expected text is two adjacent raw strings that the compiler joins, so the comma
  // between pagination and zones has to sit inside one of them.
  runWriteCases({
      {OffsetPagination{}, R"({"count":0,"limit":0,"offset":0})"},
      {SearchPagination{}, R"({"limit":0,"offset":0,"total_hits":0})"},
      {Zone{.can_post = false}, R"({"allowedContentTypes":[],"can_post":false,"name":"","slug":""})"},
      {ZonesListResponseData{.zones = {Zone{.name = "Talk", .slug = "talk"}}},
       R"({"pagination":{"count":0,"limit":0,"offset":0},)"
       R"("zones":[{"allowedContentTypes":[],"name":"Talk","slug":"talk"}]})"},
  });
}

// duration_seconds in MessageContent is a whole number: 12 is expected as 12, not as the 12.0 that
// TrackListenRequest gives for a key of the same name. The kind belongs to the record's member, so
// an expected text can't be copied from one record to another by key name alone.
TEST(ConversationsWrite, BodiesAndMessages) {
  // Designated initializers must follow the order in which the members are declared, but expected
  // texts list keys in byte order. The MessageContent row shows both: it sets text, type, then
  // duration_seconds, and expects duration_seconds first. A new row needs both orders right, one
  // to compile and the other to match.
  runWriteCases({
      {MuteConversationRequest{}, "{}"},
      {MuteConversationRequest{.until = "always"}, R"({"until":"always"})"},
      {UpdateGroupRequest{}, "{}"},
      {UpdateGroupRequest{.members_can_add = false}, R"({"members_can_add":false})"},
      {UpdateGroupRequest{.name = "Friends"}, R"({"name":"Friends"})"},
      {UpdatePhotoDescription{}, "{}"},
      {UpdatePhotoDescription{.description = ""}, R"({"description":""})"},
      {SetGroupRoleRequest{.role = "admin"}, R"({"role":"admin"})"},
      {UpdateMessageRequest{}, R"({"text_content":""})"},
      {MessageContent{.type = "audio"}, R"({"type":"audio"})"},
      {MessageContent{.text = "hi", .type = "audio", .duration_seconds = 12},
       R"({"duration_seconds":12,"text":"hi","type":"audio"})"},
      {MessageSystemLine{}, R"({"actor_id":"","target_ids":[],"text":"","type":""})"},
  });
}

// The same key can be optional in one record and required in another. RaiseHandRequest{} leaves
// target_profile_id out, whereas HangoutTargetProfileRequest{} and UpdateHangoutRoleRequest{}
// write it without being given a value.
TEST(HangoutsWrite, RequestBodies) {
  // Zero counts as a value: ttl_seconds and minutes set to 0 are both written, and leaving them
  // unset drops the key. urls behaves alike with an empty JSON array, which is written as []
  // although the untouched item gives {}. The lists in HangoutSignalRequest and
  // SignalResponseFilteredProfileIds are required, so they show up as [] even in a default record.
  runWriteCases({
      {IssueHangoutTokenRequest{}, "{}"},
      {IssueHangoutTokenRequest{.ttl_seconds = 0}, R"({"ttl_seconds":0})"},
      {UpdateHangoutRequest{}, "{}"},
      {UpdateHangoutRequest{.title = "Evening"}, R"({"title":"Evening"})"},
      {UpdateHangoutRequest{.description = "", .title = "T"}, R"({"description":"","title":"T"})"},
      {TokenResponseIceServersItem{}, "{}"},
      {TokenResponseIceServersItem{.urls = nlohmann::json::array()}, R"({"urls":[]})"},
      {LivekitWebhookData{}, "{}"},
      {RaiseHandRequest{}, "{}"},
      {RaiseHandRequest{.state = "raised"}, R"({"state":"raised"})"},
      {RaiseHandRequest{.state = "none", .target_profile_id = "p2"}, R"({"state":"none","target_profile_id":"p2"})"},
      {HangoutBanRequest{.target_profile_id = "p"}, R"({"target_profile_id":"p"})"},
      {HangoutBanRequest{.minutes = 1440, .target_profile_id = "p"}, R"({"minutes":1440,"target_profile_id":"p"})"},
      {HangoutBanRequest{.minutes = 0, .target_profile_id = "p"}, R"({"minutes":0,"target_profile_id":"p"})"},
      {UpdateHangoutAdminRequest{.grant = false, .target_profile_id = "p"},
       R"({"grant":false,"target_profile_id":"p"})"},
      {SetHangoutRoleRequest{.role = "mod", .target_profile_id = "p"}, R"({"role":"mod","target_profile_id":"p"})"},
      {UpdateHangoutRoleRequest{}, R"({"role":"","target_profile_id":""})"},
      {HangoutTargetProfileRequest{}, R"({"target_profile_id":""})"},
      {SendHangoutChatRequest{.content = "hello"}, R"({"content":"hello"})"},
      {HangoutSignalRequest{}, R"({"target_profile_ids":[]})"},
      {HangoutSignalRequest{.message = "come", .target_profile_ids = {"a", "b"}},
       R"({"message":"come","target_profile_ids":["a","b"]})"},
      {UserRoleResponseData{.is_member = true}, R"({"is_member":true})"},
      {HangoutChatSender{.id = "p"}, R"({"id":"p"})"},
      {SignalResponseFilteredProfileIds{}, R"({"banned":[],"duplicates":[],"not_following":[],"self":[]})"},
  });
}

// Two flags with the same value false follow different rules here. require_follow_approval is
// optional and appears once set, while notify_new_pondles is required and appears in a default
// UpdateFollowRequest. Changing either member between plain and optional would change what an
// untouched request sends.
TEST(ProfilesWrite, BodiesAndAnswers) {
  // OwnProfileAvatars{} shows that a required nested record is written in full with its own
  // required keys, rather than being dropped or written as null. last_position_seconds is
  // floating-point, so 3 becomes 3.0, and completed comes along as false because it is required.
  runWriteCases({
      {UpdateProfileRequest{}, "{}"},
      {UpdateProfileRequest{.require_follow_approval = false}, R"({"require_follow_approval":false})"},
      {UpdateProfileRequest{.who_can_message = "no_one"}, R"({"who_can_message":"no_one"})"},
      {UpdateProfileRequest{.bio = "b", .full_name = "Ann", .pronouns = "she", .username = "ann", .website = "w"},
       R"({"bio":"b","full_name":"Ann","pronouns":"she","username":"ann","website":"w"})"},
      {UpdateEmailRequest{.email = "a@b.c"}, R"({"email":"a@b.c"})"},
      {UpdateFollowRequest{}, R"({"notify_new_pondles":false})"},
      {RelationshipStatus{}, R"({"is_blocked":false,"is_blocked_by":false,"is_followed_by":false,"is_following":false})"},
      {OwnProfileAvatars{}, R"({"notice":{"decided_at":"","kind":""},"upload_status":""})"},
      {PinnedPondleItemListenProgress{.last_position_seconds = 3}, R"({"completed":false,"last_position_seconds":3.0})"},
  });
}

// The update records write just the members that were set, so UpdateBubble with a name and a
// visibility produces no description key. The page records work the other way: has_more and items
// are there from the start, and next_cursor joins them once it holds something.
TEST(BubbleListsWrite, BodiesAndPages) {
  // `.report_id = 0` guards against treating zero as unset: the expected body is {"report_id":0},
  // and reason, which that row doesn't set, stays out. notify_new_posts set to false is likewise
  // expected in the body.
  runWriteCases({
      {UpdateBubble{}, "{}"},
      {UpdateBubble{.name = "Birds", .visibility = "approval"}, R"({"name":"Birds","visibility":"approval"})"},
      {UpdateBubble{.description = "", .name = "B", .visibility = "public"},
       R"({"description":"","name":"B","visibility":"public"})"},
      {UpdateBubbleNotifications{.notify_new_posts = false}, R"({"notify_new_posts":false})"},
      {InviteBubbleMember{.user_id = "u1"}, R"({"user_id":"u1"})"},
      {SuspendBubbleRequest{}, "{}"},
      {SuspendBubbleRequest{.reason = "spam"}, R"({"reason":"spam"})"},
      {SuspendBubbleRequest{.report_id = 0}, R"({"report_id":0})"},
      {ListBubblesResponseData{}, R"({"has_more":false,"items":[]})"},
      {ListMyBubblesResponseData{.has_more = true, .next_cursor = ""}, R"({"has_more":true,"items":[],"next_cursor":""})"},
  });
}

// A page with no next_cursor has no such key at all, not a null one. GetZoneFeedResponse wraps a
// page in an envelope, and its default still writes data as a complete empty page beside success,
// which starts as false.
TEST(FeedPagesWrite, PagesWithAndWithoutCursor) {
  runWriteCases({
      {GetFollowingFeedResponseData{}, R"({"has_more":false,"items":[]})"},
      {ListCommentsResponseData{.has_more = true, .next_cursor = ""}, R"({"has_more":true,"items":[],"next_cursor":""})"},
      {GetZoneFeedResponse{}, R"({"data":{"has_more":false,"items":[]},"success":false})"},
  });
}

// Object keys are sorted on output, but list elements are not. ReorderPlaylist given "b" then "a"
// must keep that sequence, since the order of the ids is what the request carries.
TEST(PlaylistsWrite, BodiesAndAnswers) {
  // PlaylistDetail holds its playlist as a required nested record, so the default detail contains
  // every key that the default Playlist row shows. A new required key in Playlist therefore
  // changes both expected texts. item_count and total are whole numbers and print as 0.
  runWriteCases({
      {UpdatePlaylist{}, "{}"},
      {UpdatePlaylist{.name = "Mix"}, R"({"name":"Mix"})"},
      {UpdatePlaylist{.description = "", .name = "Mix", .visibility = "unlisted"},
       R"({"description":"","name":"Mix","visibility":"unlisted"})"},
      {ReorderPlaylist{}, R"({"pondle_public_ids":[]})"},
      {ReorderPlaylist{.pondle_public_ids = {"b", "a"}}, R"({"pondle_public_ids":["b","a"]})"},
      {Playlist{}, R"({"created_at":"","is_owner":false,"item_count":0,"name":"","public_id":"","updated_at":"","visibility":""})"},
      {PlaylistDetail{}, R"({"items":[],"playlist":{"created_at":"","is_owner":false,"item_count":0,"name":"",)"
                         R"("public_id":"","updated_at":"","visibility":""},"total":0})"},
  });
}

// value holds any JSON scalar and keeps its kind: false, 0 and 2.5 are each written as given, with
// no conversion between boolean, whole number and fraction. While nothing is assigned, the key is
// left out and the body is {}.
TEST(PlansAndSettingsWrite, ValuesAndBounds) {
  // int_min and int_max are floating-point despite their names: 1.5 survives, and 10 and 1 come
  // out as 10.0 and 1.0. min_settings_version in the same record is a whole number and prints as
  // 0. In UserPlanResponse the limits are whole numbers too, so 3 stays 3.
  runWriteCases({
      {UpdateSettingRequest{}, "{}"},
      {UpdateSettingRequest{.value = false}, R"({"value":false})"},
      {UpdateSettingRequest{.value = 0}, R"({"value":0})"},
      {UpdateSettingRequest{.value = ""}, R"({"value":""})"},
      {UpdateSettingRequest{.value = 2.5}, R"({"value":2.5})"},
      {UpdateSettingRequest{.value = "followers"}, R"({"value":"followers"})"},
      {SettingDefinition{.int_min = 1.5}, R"({"int_min":1.5,"key":"","label":"","min_settings_version":0,"value_type":""})"},
      {SettingDefinition{.int_max = 10, .int_min = 1},
       R"({"int_max":10.0,"int_min":1.0,"key":"","label":"","min_settings_version":0,"value_type":""})"},
      {UserPlanResponse{.url_imports_per_day = 3},
       R"({"cooldown_seconds":0,"max_bubbles":0,"max_duration_seconds":0,"max_pins":0,"max_playlist_items":0,)"
       R"("max_playlists":0,"max_private_bubbles":0,"plan_name":"","plan_slug":"","url_import_cooldown_seconds":0,)"
       R"("url_imports_per_day":3})"},
  });
}

// uploadId is required in the part-signing body: the first row doesn't set it, yet the key is
// expected. VersionResponseData nests a required record for each platform, so both appear in full
// by default.
TEST(UploadsWrite, PartSigningAndHealth) {
  // missing_config spells out std::vector<std::string>{} because a bare {} would initialise the
  // optional itself and leave it without a value. With the typed form the optional holds an empty
  // list, and the key is written as [].
  runWriteCases({
      {SignUploadPartRequest{.objectKey = "audio/k", .partNumber = 1}, R"({"objectKey":"audio/k","partNumber":1,"uploadId":""})"},
      {SignUploadPartRequest{.objectKey = "k", .partNumber = 3, .uploadId = "u"}, R"({"objectKey":"k","partNumber":3,"uploadId":"u"})"},
      {HealthCheckResponse{}, R"({"service":"","status":"","timestamp":""})"},
      {HealthCheckResponse{.missing_config = std::vector<std::string>{}}, R"({"missing_config":[],"service":"","status":"","timestamp":""})"},
      {VersionResponseData{}, R"({"android":{"latest":"","min":"","storeUrl":""},"ios":{"latest":"","min":"","storeUrl":""}})"},
  });
}

// ban is an optional nested record that follows the same rules one level down. The dismiss row has
// no ban key, the second row's ban holds nothing but reason_slug, and the full row also carries
// soft_delete_content, although it is false.
TEST(ReportsWrite, DecisionsAndReasons) {
  // deletion_info separates a record that is present but has nothing set from one that is absent:
  // holding a default record, it is written as {}. default_severity is floating-point, so 3 is
  // expected as 3.0.
  runWriteCases({
      {ResolveReportRequest{.action = "dismiss"}, R"({"action":"dismiss"})"},
      {ResolveReportRequest{.action = "ban", .ban = ResolveReportRequestBan{.reason_slug = "spam"}},
       R"({"action":"ban","ban":{"reason_slug":"spam"}})"},
      {ResolveReportRequest{.action = "ban", .avatar_lock = "l", .ban = ResolveReportRequestBan{.reason_slug = "s", .reason_text = "t", .soft_delete_content = false}, .note = "n", .reason = "r"},
       R"({"action":"ban","avatar_lock":"l","ban":{"reason_slug":"s","reason_text":"t","soft_delete_content":false},"note":"n","reason":"r"})"},
      {UpdateReportStatusRequest{}, R"({"status":""})"},
      {ReportReason{.default_severity = 3}, R"({"default_severity":3.0,"id":"","is_active":false,"key":"","label":"","target_types":[]})"},
      {ReportDetailDeletedTarget{.deletion_info = ReportDetailDeletedTargetDeletionInfo{}}, R"({"deletion_info":{},"has_audio":false,"type":""})"},
      {ReportQueueData{}, R"({"has_more":false,"items":[]})"},
  });
}

// months is a whole number and score a floating-point one, hence 3 against 1.0. Default flags of
// TriviaBankQuestionFlags are counters that start at 0, not booleans.
TEST(AdministrationWrite, RequestBodies) {
  // incorrect is an optional list, so unset and empty are different requests: the first
  // TriviaReviewRequest row has no such key, and the second sends []. The vector type is named for
  // that reason. In PendingProfileAvatar, check and owner are required nested records and held_for
  // a required list, so all three are written by default.
  runWriteCases({
      {UpdateAdminUserRequest{}, "{}"},
      {UpdateAdminUserRequest{.email = "a@b.c"}, R"({"email":"a@b.c"})"},
      {RejectProfileAvatarRequest{}, "{}"},
      {RejectProfileAvatarRequest{.lock = "7d", .reason = "r"}, R"({"lock":"7d","reason":"r"})"},
      {TriviaReviewRequest{.status = "approved"}, R"({"status":"approved"})"},
      {TriviaReviewRequest{.incorrect = std::vector<std::string>{}, .status = "approved"},
       R"({"incorrect":[],"status":"approved"})"},
      {TriviaReviewRequest{.category = "c", .correct = "a", .difficulty = "easy", .incorrect = std::vector<std::string>{"b"}, .question = "q", .status = "s"},
       R"({"category":"c","correct":"a","difficulty":"easy","incorrect":["b"],"question":"q","status":"s"})"},
      {GrantSubscriptionRequest{}, R"({"months":0,"plan_slug":""})"},
      {GrantSubscriptionRequest{.months = 3, .plan_slug = "plus", .reason = "gift"}, R"({"months":3,"plan_slug":"plus","reason":"gift"})"},
      {TriviaBankQuestionFlags{}, R"({"ambiguous":0,"offensive":0,"other":0,"outdated":0,"wrong_answer":0})"},
      {ProfileAvatarCheckModeration{.score = 1}, R"({"category":"","flagged":false,"score":1.0})"},
      {PendingProfileAvatar{}, R"({"check":{"failures":[]},"created_at":"","held_for":[],"owner":{"id":"","username":""},"public_id":""})"},
  });
}

}  // namespace
}  // namespace talvoro::sdk::testing
