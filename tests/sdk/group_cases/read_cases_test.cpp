// Answers read from JSON and written back: presence, defaults, conversions
// and the exact reading errors of the service's answer records.
#include <gtest/gtest.h>

#include "tests/sdk/group_cases/case_table.h"

namespace talvoro::sdk::testing {
namespace {

// A page without next_cursor: the writers leave an unset cursor out, while has_more and items are
// written even when nothing was read. The keys stand in sorted order because nlohmann::json sorts
// object keys and the cases compare written text.
const std::string kEmptyPage = R"({"has_more":false,"items":[]})";

// Splices data in as it stands, so it must already be compact JSON with sorted keys:
// envelope("{}", false) gives {"data":{},"success":false}. Pass false for inputs without success,
// since the missing flag reads as false.
std::string envelope(const std::string& data, bool success) {
  return R"({"data":)" + data + R"(,"success":)" + (success ? "true" : "false") + "}";
}

// The levels of an answer treat a wrong kind differently. An envelope whose data is text, a number
// or a list still yields an empty page, but items that are not a list, or a field of the wrong
// type inside an object, make the whole read throw. next_cursor has three outcomes: missing and
// null leave the key out, and an empty text is written back as empty.
TEST(FeedPagesRead, EnvelopesAndCursorPages) {
  // An error carries the innermost key and no path or index. For
  // {"data":{"items":[{},{"title":5}]}} the text is "title: expected text, got a number", with
  // nothing to say that the second item was at fault. has_more is read on its own, so true stays
  // true without a cursor or items, and the unknown key extra is dropped on writing.
  runReadCases({
      // No data, null data or data of another kind: an empty page.
      {"GetFollowingFeedResponse", "{}", envelope(kEmptyPage, false)},
      {"GetPopularFeedResponse", R"({"data":null,"success":true})", envelope(kEmptyPage, true)},
      {"GetPublicFeedResponse", R"({"data":"x","success":true})", envelope(kEmptyPage, true)},
      {"GetUserPondlesResponse", R"({"data":7})", envelope(kEmptyPage, false)},
      {"GetBubbleFeedResponse", R"({"data":[1,2]})", envelope(kEmptyPage, false)},
      {"ListCommentsResponse", R"({"data":null})", envelope(kEmptyPage, false)},
      // has_more without a cursor; a null cursor; an empty cursor.
      {"GetBubblesFeedResponseData", R"({"has_more":true,"items":[]})",
       R"({"has_more":true,"items":[]})"},
      {"GetZoneFeedResponseData", R"({"has_more":true,"next_cursor":null})",
       R"({"has_more":true,"items":[]})"},
      {"GetUserPondlesByUsernameResponseData", R"({"next_cursor":""})",
       R"({"has_more":false,"items":[],"next_cursor":""})"},
      {"GetCommentRepliesResponseData", R"({"has_more":true,"next_cursor":"c2","extra":1})",
       R"({"has_more":true,"items":[],"next_cursor":"c2"})"},
      // items of the wrong kind name items; a fault inside an element names its own key.
      {"GetFollowingFeedResponseData", R"({"items":{}})",
       "ParseError: " + typeError("items", "a list", "an object")},
      {"ListCommentsResponseData", R"({"items":"x"})",
       "ParseError: " + typeError("items", "a list", "text")},
      {"GetPopularFeedResponse", R"({"data":{"items":[{},{"title":5}]}})",
       "ParseError: " + typeError("title", "text", "a number")},
      {"GetPublicFeedResponse", R"({"data":{"items":[{"author":{"username":7}}]}})",
       "ParseError: " + typeError("username", "text", "a number")},
      {"GetCommentRepliesResponse", R"({"data":{"items":[{"pondle_public_id":1}]}})",
       "ParseError: " + typeError("pondle_public_id", "text", "a number")},
      {"GetUserPondlesResponseData", R"({"has_more":"yes"})",
       "ParseError: " + typeError("has_more", "true or false", "text")},
      {"GetBubbleFeedResponseData", R"({"next_cursor":3})",
       "ParseError: " + typeError("next_cursor", "text", "a number")},
      // Elements that are null or not objects are zero-valued pondles.
      {"GetFollowingFeedResponseData", R"({"items":[null,5]})",
       R"({"has_more":false,"items":[)" + kZeroPondle + "," + kZeroPondle + "]}"},
  });
}

// Transcript start times, durations and ratios are floating-point fields: a start of 3 is written
// as 3.0 and a duration of 12 as 12.0, so the expected texts need the fraction. Text is not
// converted to a number, so a start of "1" throws, and 1 does not pass for true in ok.
TEST(PondleActionsRead, AnswersAndTranscripts) {
  // The order of keys in the input has no effect on the output: detected_class is sent last in one
  // transcript case and comes out first. Optional keys sent as null, such as reaction_type or
  // comments_closed_at, are gone from the written text, whereas an empty words list stays as [].
  // With no data at all, the pondle answer holds a zero-valued pondle and the reaction types an
  // empty list.
  runReadCases({
      {"PondleSuccessResponse", R"({"data":{"author":{"username":7}},"success":true})",
       "ParseError: " + typeError("username", "text", "a number")},
      {"PondleSuccessResponse", R"({"success":true})", envelope(kZeroPondle, true)},
      {"ReactionTypesListResponse", "{}", envelope(R"({"reaction_types":[]})", false)},
      {"ReactionTypesListResponse", R"({"data":{"reaction_types":[]},"success":true})",
       envelope(R"({"reaction_types":[]})", true)},
      {"ReactionTypesListResponse",
       R"({"data":{"reaction_types":[{"emoji":"+","name":"like"},{"name":"wow","sentiment":"up"}]}})",
       envelope(R"({"reaction_types":[{"emoji":"+","name":"like"},{"name":"wow","sentiment":"up"}]})",
                false)},
      {"ReactionTypesListResponse", R"({"data":{"reaction_types":[{"name":1}]}})",
       "ParseError: " + typeError("name", "text", "a number")},
      // The toggle's outcome is kept exactly as sent, case included.
      {"ToggleReactionData", R"({"action":"Removed"})", R"({"action":"Removed"})"},
      {"ToggleReactionResponse", R"({"data":{"action":"removed","reaction_type":null}})",
       envelope(R"({"action":"removed"})", false)},
      {"ToggleReactionResponse", R"({"data":{"action":"added","reaction_type":"like"}})",
       envelope(R"({"action":"added","reaction_type":"like"})", false)},
      // Transcripts: status defaults to empty; words unset, null, empty or given.
      {"TranscriptData", "{}", R"({"status":""})"},
      {"TranscriptData", R"({"words":null})", R"({"status":""})"},
      {"TranscriptData", R"({"words":[]})", R"({"status":"","words":[]})"},
      {"TranscriptData", R"({"status":"done","words":[{"start":3,"w":"hi"},{"start":3.5,"w":"you"}]})",
       R"({"status":"done","words":[{"start":3.0,"w":"hi"},{"start":3.5,"w":"you"}]})"},
      {"TranscriptResponse", R"({"data":{"words":[{"start":"1","w":"hi"}]}})",
       "ParseError: " + typeError("start", "a number", "text")},
      {"TranscriptData", R"({"duration_seconds":12,"speech_ratio":1,"status":"skipped","skip_reason":"low_speech"})",
       R"({"duration_seconds":12.0,"skip_reason":"low_speech","speech_ratio":1.0,"status":"skipped"})"},
      {"TranscriptData", R"({"text":"a","text_display":"A","transcribed_at":"t","language":"en","detected_class":"speech"})",
       R"({"detected_class":"speech","language":"en","status":"","text":"a","text_display":"A","transcribed_at":"t"})"},
      {"PondleCommentsCloseStateResponse", R"({"data":{"comments_closed":true,"comments_closed_at":null}})",
       envelope(R"({"comments_closed":true})", false)},
      {"TrackListenResponse", R"({"data":{"session_id":"s"},"success":true})",
       envelope(R"({"session_id":"s"})", true)},
      {"TrackShareClickResponse", R"({"data":{"ok":1}})",
       "ParseError: " + typeError("ok", "true or false", "a number")},
      {"ShareMintResponse", R"({"data":{"token":"t"}})", envelope(R"({"token":"t"})", false)},
      // A body without keys reads nothing from any value.
      {"UnmutePondleCommentsRequest", R"({"until":"x"})", "{}"},
      {"UnmutePondleCommentsRequest", "[1,2]", "{}"},
      {"UnmutePondleCommentsRequest", "5", "{}"},
  });
}

// can_post is optional: unset and null write nothing, false writes false. Whole-number fields cut
// fractions toward zero, so total_hits 12.7 becomes 12 and a limit of -3.9 becomes -3, not -4. A
// boolean is no number here: offset true throws, and the error names the literal true, where a
// text value is reported as text.
TEST(ZonesAndSearchRead, ZonesPaginationAndResults) {
  // Both items and pagination are written even if the answer held neither. Search answers for
  // pondles and profiles share this text because an empty list shows nothing of its element type.
  const std::string zeroSearch =
      R"({"items":[],"pagination":{"limit":0,"offset":0,"total_hits":0}})";
  // If one of the near spellings of allowedContentTypes were accepted, the written list would hold
  // an element instead of being empty. A zone list fills in a zero pagination next to its zones,
  // and its null and "x" elements become zero zones, so two elements in give two out. In the
  // SearchPagination case the limit of -2.9 is acceptable, but the failure of offset is still the
  // whole result.
  runReadCases({
      {"Zone", "{}", R"({"allowedContentTypes":[],"name":"","slug":""})"},
      {"Zone", R"({"can_post":null})", R"({"allowedContentTypes":[],"name":"","slug":""})"},
      {"Zone", R"({"can_post":false})",
       R"({"allowedContentTypes":[],"can_post":false,"name":"","slug":""})"},
      {"Zone", R"({"can_post":true,"description":"d","name":"N","slug":"s"})",
       R"({"allowedContentTypes":[],"can_post":true,"description":"d","name":"N","slug":"s"})"},
      // The camel-case key is matched exactly.
      {"Zone", R"({"AllowedContentTypes":[{"key":"k"}],"allowed_content_types":[{"key":"k"}],"allowedcontenttypes":[1]})",
       R"({"allowedContentTypes":[],"name":"","slug":""})"},
      {"Zone", R"({"allowedContentTypes":[{"key":"k","label":"L"}]})",
       R"({"allowedContentTypes":[{"key":"k","label":"L"}],"name":"","slug":""})"},
      {"ZonesListResponse", R"({"data":{"zones":[{"allowedContentTypes":[{"label":false}]}]}})",
       "ParseError: " + typeError("label", "text", "false")},
      {"ZonesListResponse", R"({"data":{"zones":[null,"x"]}})",
       envelope(R"({"pagination":{"count":0,"limit":0,"offset":0},"zones":[)"
                R"({"allowedContentTypes":[],"name":"","slug":""},)"
                R"({"allowedContentTypes":[],"name":"","slug":""}]})",
                false)},
      {"ZoneSuccessResponse", R"({"data":{"slug":9}})",
       "ParseError: " + typeError("slug", "text", "a number")},
      // Search answers: missing pagination, cut and refused totals.
      {"SearchPondlesResponse", R"({"data":{}})", envelope(zeroSearch, false)},
      {"SearchProfilesResponse", R"({"data":{"items":[]},"success":true})", envelope(zeroSearch, true)},
      {"SearchBubblesResponse", R"({"data":{"pagination":{"limit":25,"offset":50,"total_hits":12.7}}})",
       envelope(R"({"items":[],"pagination":{"limit":25,"offset":50,"total_hits":12}})", false)},
      {"SearchBubblesData", R"({"pagination":{"total_hits":"12"}})",
       "ParseError: " + typeError("total_hits", "a number", "text")},
      {"SearchPagination", R"({"limit":-2.9,"offset":true})",
       "ParseError: " + typeError("offset", "a number", "true")},
      {"SearchProfilesData", R"({"items":[null,{"username":"ann"}]})",
       R"({"items":[)" + kZeroProfile + R"(,{"created_at":"","id":"","username":"ann"}],)"
       R"("pagination":{"limit":0,"offset":0,"total_hits":0}})"},
      {"SearchPondlesData", R"({"items":[{"is_ai":"no"}]})",
       "ParseError: " + typeError("is_ai", "true or false", "text")},
      {"OffsetPagination", R"({"count":3.9,"limit":-3.9})", R"({"count":3,"limit":-3,"offset":0})"},
  });
}

// A message has two kinds of nested values. content, sender and system are written with zero
// values even when the input lacks them or gives null for system; replied_to, parent_message_id
// and updated_at are left out unless given. Ids are numbers here, so an id of "9" and a
// conversation_id of true both throw.
TEST(ConversationsRead, MessagesAndResults) {
  // This text must stay inside the test: kZeroProfile is declared extern, and a constant at
  // namespace scope here could be initialised before it. The profile text goes in without quotes,
  // as the sender object itself.
  const std::string zeroMessage =
      R"({"content":{"type":""},"conversation_id":0,"created_at":"","from_blocked":false,)"
      R"("id":0,"is_edited":false,"reply_count":0,"sender":)" +
      kZeroProfile + R"(,"system":{"actor_id":"","target_ids":[],"text":"","type":""}})";
  // A wrong element in a list of texts is reported under the list's key: target_ids ["a",1] gives
  // "target_ids: expected text, got a number". A replied_to with just content_preview and id gets
  // a zero author filled in. duration_seconds is a whole number in message content, so 2.5 is
  // written as 2, unlike the transcript field of the same name. GroupFull has no data envelope;
  // its error code is left out when missing, while the message is written empty.
  runReadCases({
      {"Message", "{}", zeroMessage},
      {"Message", R"({"system":null,"replied_to":null,"parent_message_id":null,"updated_at":null})",
       zeroMessage},
      {"Message",
       R"({"content":{"duration_seconds":4,"text":"t","type":"audio"},"conversation_id":7,"id":9,)"
       R"("parent_message_id":3,"replied_to":{"content_preview":"p","id":3},"reply_count":1,)"
       R"("system":{"text":"Ann joined","target_ids":["a"]},"updated_at":"u"})",
       R"({"content":{"duration_seconds":4,"text":"t","type":"audio"},"conversation_id":7,)"
       R"("created_at":"","from_blocked":false,"id":9,"is_edited":false,"parent_message_id":3,)"
       R"("replied_to":{"author":)" + kZeroProfile + R"(,"content_preview":"p","id":3},)"
       R"("reply_count":1,"sender":)" + kZeroProfile +
       R"(,"system":{"actor_id":"","target_ids":["a"],"text":"Ann joined","type":""},"updated_at":"u"})"},
      {"Message", R"({"id":"9"})", "ParseError: " + typeError("id", "a number", "text")},
      {"Message", R"({"conversation_id":true})",
       "ParseError: " + typeError("conversation_id", "a number", "true")},
      {"Message", R"({"sender":{"username":7}})",
       "ParseError: " + typeError("username", "text", "a number")},
      {"MessageSuccessResponse", R"({"data":{"system":{"target_ids":["a",1]}}})",
       "ParseError: " + typeError("target_ids", "text", "a number")},
      {"MessageSystemLine", R"({"members_can_add":false,"name":"","new_owner_id":"o","role":"admin"})",
       R"({"actor_id":"","members_can_add":false,"name":"","new_owner_id":"o","role":"admin",)"
       R"("target_ids":[],"text":"","type":""})"},
      {"MessageContent", R"({"duration_seconds":2.5})", R"({"duration_seconds":2,"type":""})"},
      {"ListMessagesResponseData", R"({"next_cursor":null,"items":[]})", kEmptyPage},
      {"ListMessagesResponse", R"({"data":{"items":[null]}})",
       envelope(R"({"has_more":false,"items":[)" + zeroMessage + "]}", false)},
      {"ListMessageRepliesResponse", R"({"data":{"has_more":true,"next_cursor":"n"}})",
       envelope(R"({"has_more":true,"items":[],"next_cursor":"n"})", false)},
      {"GroupFull", "{}", R"({"current_count":0,"error":{"message":""},"limit":0,"success":false})"},
      {"GroupFull", R"({"current_count":10,"error":{"code":"GROUP_FULL","message":"full"},"limit":10})",
       R"({"current_count":10,"error":{"code":"GROUP_FULL","message":"full"},"limit":10,"success":false})"},
      {"MyGroupInvitationsResponse", R"({"data":{"items":[{}]}})",
       envelope(R"({"items":[{"conversation_id":0,"created_at":"","expires_at":"","member_count":0,"members":[]}]})",
                false)},
      {"MyGroupInvitations", R"({"items":[{"members":{}}]})",
       "ParseError: " + typeError("members", "a list", "an object")},
      {"MuteConversationResponse", R"({"data":{"muted_until":null}})", envelope("{}", false)},
      {"MuteConversationResponse", R"({"data":{"muted_until":"always"}})",
       envelope(R"({"muted_until":"always"})", false)},
      {"MarkReadResponse", "{}", envelope(R"({"last_read_at":""})", false)},
      {"MarkAllReadResponse", R"({"data":{"marked_count":4}})", envelope(R"({"marked_count":4})", false)},
      {"GroupChangeResponse", R"({"data":{"changed":"yes"}})",
       "ParseError: " + typeError("changed", "true or false", "text")},
  });
}

// read_at separates null or missing, which leave the key out, from an empty text, which is kept.
// target and target_entities are written even for an empty notification, the second as {} because
// unset entities write nothing.
TEST(NotificationsRead, NotificationsAndSummary) {
  // Summary counters that were not sent are left out, but a given 0 in open_reports is kept. Once
  // limits is present, even as {}, it writes imports_used_today as 0. Negative counts pass
  // through: active_hangouts -1 stays -1. NotificationActionResponse has two success flags, one in
  // data and one on the envelope, and both must be given to come out true. unread_count 2.5 is cut
  // to 2.
  runReadCases({
      {"Notification", "{}",
       R"({"actors":[],"id":"","target":{"id":"","type":""},"target_entities":{},"type":"",)"
       R"("updated_at":""})"},
      {"Notification", R"({"read_at":null})",
       R"({"actors":[],"id":"","target":{"id":"","type":""},"target_entities":{},"type":"",)"
       R"("updated_at":""})"},
      {"Notification", R"({"read_at":""})",
       R"({"actors":[],"id":"","read_at":"","target":{"id":"","type":""},"target_entities":{},)"
       R"("type":"","updated_at":""})"},
      {"NotificationTargetEntities", R"({"pondle":null,"bubble":null,"comment":null})", "{}"},
      {"NotificationTargetEntities", R"({"pondle":{"title":3}})",
       "ParseError: " + typeError("title", "text", "a number")},
      {"NotificationTarget", R"({"id":"p1","preview":{"snippet":"s"},"type":"pondle"})",
       R"({"id":"p1","preview":{"snippet":"s"},"type":"pondle"})"},
      {"NotificationTargetPreview", R"({"author":{},"title":"t"})",
       R"({"author":)" + kZeroProfile + R"(,"title":"t"})"},
      {"NotificationList", "{}", R"({"items":[],"limit":0,"offset":0,"total":0,"unread_count":0})"},
      {"NotificationListResponse", R"({"data":{"items":[{"actors":[{"id":5}]}]}})",
       "ParseError: " + typeError("id", "text", "a number")},
      {"NotificationActionResponse", R"({"data":{"success":true},"success":true})",
       envelope(R"({"success":true})", true)},
      {"UnreadCountResponse", R"({"data":{"unread_count":2.5}})", envelope(R"({"unread_count":2})", false)},
      {"SummaryResponseData", R"({"active_hangouts":3,"role":"user"})",
       R"({"active_hangouts":3,"role":"user"})"},
      {"SummaryResponseData",
       R"({"active_hangouts":-1,"limits":{},"open_reports":0,"pending_avatars":1,)"
       R"("pending_follow_requests":2,"pending_group_invitations":3,"role":"","unread_messages":4,)"
       R"("unread_notifications":5})",
       R"({"active_hangouts":-1,"limits":{"imports_used_today":0},"open_reports":0,"pending_avatars":1,)"
       R"("pending_follow_requests":2,"pending_group_invitations":3,"role":"","unread_messages":4,)"
       R"("unread_notifications":5})"},
      {"SummaryResponseDataLimits", "{}", R"({"imports_used_today":0})"},
      {"SummaryResponseDataLimits", R"({"import_cooldown_until":1700000000,"recording_cooldown_until":null})",
       R"({"import_cooldown_until":1700000000,"imports_used_today":0})"},
      {"SummaryResponse", R"({"data":{"limits":{"imports_used_today":"1"}}})",
       "ParseError: " + typeError("imports_used_today", "a number", "text")},
  });
}

// An optional nested record has more outcomes than set or unset, as occupancy shows: missing or
// null writes nothing, while "x" counts as given and writes a record with audience and on_stage at
// 0. The presence of occupancy is therefore no proof that real counts were sent.
TEST(HangoutRoomsRead, HangoutsTokensAndWebhook) {
  // closed_at and occupancy are absent because nothing was given for them; owner is not optional
  // and is written as a zero profile. Cases that add a key cannot append it to this text, since it
  // must stand at its sorted place, for example closed_at before created_at.
  const std::string zeroWithOwner =
      R"({"created_at":"","id":"","max_speakers":0,"owner":)" + kZeroProfile +
      R"(,"title":"","visibility":""})";
  // A null urls does not come back: the key is left out, as if missing. Nulls deeper inside, as in
  // [1,{"a":null},[2]], are kept. ice_servers itself must be a list, so "stun:x" there throws, and
  // a null element becomes {}. Counts are not worked out from lists: on_stage [null] writes one
  // zero profile next to an on_stage_count of 0. max_speakers is a whole number, so 4.0 is written
  // as 4.
  runReadCases({
      {"HangoutWithOwner", "{}", zeroWithOwner},
      {"HangoutWithOwner", R"({"closed_at":null,"occupancy":null})", zeroWithOwner},
      {"HangoutWithOwner", R"({"closed_at":""})",
       R"({"closed_at":"","created_at":"","id":"","max_speakers":0,"owner":)" + kZeroProfile +
           R"(,"title":"","visibility":""})"},
      {"HangoutWithOwner", R"({"occupancy":"x"})",
       R"({"created_at":"","id":"","max_speakers":0,"occupancy":{"audience":0,"on_stage":0},"owner":)" +
           kZeroProfile + R"(,"title":"","visibility":""})"},
      {"HangoutWithOwner", R"({"max_speakers":4.0})",
       R"({"created_at":"","id":"","max_speakers":4,"owner":)" + kZeroProfile +
           R"(,"title":"","visibility":""})"},
      {"GetHangoutResponse", R"({"data":{"max_speakers":"4"}})",
       "ParseError: " + typeError("max_speakers", "a number", "text")},
      {"Hangout", "{}",
       R"({"created_at":"","id":"","max_speakers":0,"owner_profile_id":"","title":"","visibility":""})"},
      {"HangoutSuccessResponse", R"({"data":{"closed_by_profile_id":"p","pin_until":"t","description":""}})",
       envelope(R"({"closed_by_profile_id":"p","created_at":"","description":"","id":"",)"
                R"("max_speakers":0,"owner_profile_id":"","pin_until":"t","title":"","visibility":""})",
                false)},
      {"ListHangoutsResponse", R"({"data":{"hangouts":[]}})",
       envelope(R"({"hangouts":[],"pagination":{"count":0,"limit":0,"offset":0}})", false)},
      {"ListHangoutsResponse", R"({"data":{"hangouts":[{"owner":{"id":1}}]}})",
       "ParseError: " + typeError("id", "text", "a number")},
      {"HangoutPeekResponse", R"({"data":{"on_stage":[null]}})",
       envelope(R"({"audience_count":0,"on_stage":[)" + kZeroProfile + R"(],"on_stage_count":0})", false)},
      // urls keeps whatever JSON it holds.
      {"TokenResponseIceServersItem", R"({"urls":"turn:a"})", R"({"urls":"turn:a"})"},
      {"TokenResponseIceServersItem", R"({"urls":["stun:a","turn:b"],"username":"u","credential":"c"})",
       R"({"credential":"c","urls":["stun:a","turn:b"],"username":"u"})"},
      {"TokenResponseIceServersItem", R"({"urls":5})", R"({"urls":5})"},
      {"TokenResponseIceServersItem", R"({"urls":[1,{"a":null},[2]]})", R"({"urls":[1,{"a":null},[2]]})"},
      {"TokenResponseIceServersItem", R"({"urls":null})", "{}"},
      {"TokenResponseIceServersItem", "{}", "{}"},
      {"TokenResponseIceServersItem", R"({"username":7})",
       "ParseError: " + typeError("username", "text", "a number")},
      {"IssueTokenResponse", R"({"data":{"ice_servers":[{"urls":"stun:x"},null],"token":"t","ws_url":"wss://w"}})",
       envelope(R"({"ice_servers":[{"urls":"stun:x"},{}],"token":"t","ws_url":"wss://w"})", false)},
      {"IssueTokenResponse", R"({"data":{"ice_servers":"stun:x"}})",
       "ParseError: " + typeError("ice_servers", "a list", "text")},
      // The webhook's payload reads nothing and writes an empty object.
      {"LivekitWebhookResponse", R"({"data":"x"})", envelope("{}", false)},
      {"LivekitWebhookResponse", R"({"data":5,"success":true})", envelope("{}", true)},
      {"LivekitWebhookResponse", R"({"data":{"event":"room_started"}})", envelope("{}", false)},
      {"LivekitWebhookData", R"({"a":1})", "{}"},
      {"OkHangoutResponse", R"({"data":{"ok":true}})", envelope(R"({"ok":true})", false)},
  });
}

// hand_state is kept as sent, so Raised with a capital is neither refused nor changed. Flags take
// JSON booleans: is_speaker "true" throws. An empty list in place of a participant reads as a zero
// participant and is not an error.
TEST(HangoutPeopleRead, MembersStageChatAndSignals) {
  // hand_raised_at, last_joined_at and last_seen_at are optional and so missing here, while
  // profile is written in full with zero values.
  const std::string zeroParticipant =
      R"({"hand_state":"","is_speaker":false,"profile":)" + kZeroProfile +
      R"(,"server_muted":false})";
  // A null role is left out, but is_member is written as false. In a chat sender, id is written
  // even when the input gives just full_name, and the empty full_name is kept because it was
  // given. A signal answer without filtered_profile_ids still writes that record with its four
  // lists empty. The membership in a role update writes hangout_id, profile_id and role, whereas
  // one in the membership list also writes created_at and profile.
  runReadCases({
      {"HangoutParticipant", "{}", zeroParticipant},
      {"HangoutParticipant", "[]", zeroParticipant},
      {"HangoutParticipant", R"({"is_speaker":"true"})",
       "ParseError: " + typeError("is_speaker", "true or false", "text")},
      {"HangoutParticipant", R"({"hand_state":"Raised","hand_raised_at":"t","last_joined_at":"j","last_seen_at":"s"})",
       R"({"hand_raised_at":"t","hand_state":"Raised","is_speaker":false,"last_joined_at":"j",)"
       R"("last_seen_at":"s","profile":)" + kZeroProfile + R"(,"server_muted":false})"},
      {"ListHangoutStateResponse", R"({"data":{"participants":[{"profile":{"id":false}}]}})",
       "ParseError: " + typeError("id", "text", "false")},
      {"ListMembershipsResponse", R"({"data":{"memberships":[null]}})",
       envelope(R"({"memberships":[{"created_at":"","hangout_id":"","profile":)" + kZeroProfile +
                    R"(,"profile_id":"","role":""}]})",
                false)},
      {"UserRoleResponseData", R"({"is_member":true})", R"({"is_member":true})"},
      {"UserRoleResponse", R"({"data":{"role":null}})", envelope(R"({"is_member":false})", false)},
      {"HangoutChatSender", R"({"id":"p"})", R"({"id":"p"})"},
      {"SendHangoutChatResponse", R"({"data":{"message":{"id":"m","sender":{"full_name":""}}}})",
       envelope(R"({"message":{"content":"","created_at":"","hangout_id":"","id":"m",)"
                R"("sender":{"full_name":"","id":""}}})",
                false)},
      {"SendHangoutChatResponse", R"({"data":{"message":{"sender":{"username":1}}}})",
       "ParseError: " + typeError("username", "text", "a number")},
      {"SignalResponseFilteredProfileIds", "{}",
       R"({"banned":[],"duplicates":[],"not_following":[],"self":[]})"},
      {"SignalResponseFilteredProfileIds", R"({"banned":[1]})",
       "ParseError: " + typeError("banned", "text", "a number")},
      {"SignalHangoutResponse", R"({"data":{"notified_profile_ids":["a"],"ok":true}})",
       envelope(R"({"filtered_profile_ids":{"banned":[],"duplicates":[],"not_following":[],"self":[]},)"
                R"("hangout_id":"","notified_profile_ids":["a"],"ok":true})",
                false)},
      {"ListHandRequestsResponse", R"({"data":{"requests":[{"state":"raised"}]}})",
       envelope(R"({"requests":[{"created_at":"","hangout_id":"","id":"","profile":)" + kZeroProfile +
                    R"(,"state":"raised"}]})",
                false)},
      {"UpdateRoleResponse", R"({"data":{"membership":{"role":"mod"}}})",
       envelope(R"({"membership":{"hangout_id":"","profile_id":"","role":"mod"},"ok":false})", false)},
  });
}

// reaction_counts maps names to floating-point counts. Null for the whole key means unset and
// writes nothing, but null for one count throws, and the error names reaction_counts and not the
// entry like. A relationship writes its four block and follow flags even when empty; can_message
// and the other settings appear once given, even as false.
TEST(ProfilesRead, DetailsPhotosPinsAndRelationships) {
  // A pinned item without values is the zero pondle plus is_hidden. Deriving it by merge keeps it
  // in step with kZeroPondle, and the merge puts the new key at its sorted place.
  const std::string zeroPinned = merged(kZeroPondle, R"({"is_hidden":false})");
  // In the merge patch, like must be written as 2.0: the patch is parsed and dumped again, so a
  // plain 2 would stay 2 and not match the written count. current and pending of a profile's
  // avatars are optional, so {} for pending writes a record with empty public_id and status, while
  // notice is written even when nothing was sent. Deep faults surface by their own key: a content
  // type with key 1, inside the zone of a pinned item, is reported as key.
  runReadCases({
      {"ProfileDetail", R"({"avatar_description":"a cat","username":"ann"})",
       R"({"avatar_description":"a cat","created_at":"","id":"","username":"ann"})"},
      {"ProfileDetailSuccessResponse", R"({"data":{"avatar_description":1}})",
       "ParseError: " + typeError("avatar_description", "text", "a number")},
      {"OwnProfileAvatars", "{}", R"({"notice":{"decided_at":"","kind":""},"upload_status":""})"},
      {"OwnProfileAvatarsResponse",
       R"({"data":{"current":{"public_id":"c","status":"active"},"pending":{},"notice":{"kind":"rejected"},"upload_status":"open"}})",
       envelope(R"({"current":{"public_id":"c","status":"active"},"notice":{"decided_at":"","kind":"rejected"},)"
                R"("pending":{"public_id":"","status":""},"upload_status":"open"})",
                false)},
      {"ProfileAvatarResponse", R"({"data":{"status":"pending","url":"u","description":""}})",
       envelope(R"({"description":"","public_id":"","status":"pending","url":"u"})", false)},
      {"ProfilePins", "{}", R"({"is_owner":false,"items":[],"max_pins":0})"},
      {"ProfilePins", R"({"items":[null]})",
       R"({"is_owner":false,"items":[)" + zeroPinned + R"(],"max_pins":0})"},
      {"ProfilePinsResponse", R"({"data":{"items":[{"zone":{"allowedContentTypes":[{"key":1}]}}]}})",
       "ParseError: " + typeError("key", "text", "a number")},
      // reaction_counts: absent, empty, given, wrong.
      {"PinnedPondleItem", R"({"reaction_counts":null,"is_hidden":true})",
       merged(kZeroPondle, R"({"is_hidden":true})")},
      {"PinnedPondleItem", R"({"reaction_counts":{}})",
       merged(zeroPinned, R"({"reaction_counts":{}})")},
      {"PinnedPondleItem", R"({"reaction_counts":{"like":2,"wow":0.5}})",
       merged(zeroPinned, R"({"reaction_counts":{"like":2.0,"wow":0.5}})")},
      {"PinnedPondleItem", R"({"reaction_counts":{"like":"2"}})",
       "ParseError: " + typeError("reaction_counts", "a number", "text")},
      {"PinnedPondleItem", R"({"reaction_counts":{"like":null}})",
       "ParseError: " + typeError("reaction_counts", "a number", "null")},
      {"PinnedPondleItemListenProgress", R"({"last_position_seconds":12})",
       R"({"completed":false,"last_position_seconds":12.0})"},
      {"PinnedPondleItemListenProgress", R"({"last_position_seconds":"12"})",
       "ParseError: " + typeError("last_position_seconds", "a number", "text")},
      {"PinActionResponse", R"({"data":{"is_pinned":true,"ok":true},"success":true})",
       envelope(R"({"is_pinned":true,"ok":true})", true)},
      {"PinLimitReached", "{}",
       R"({"can_replace":false,"current_count":0,"error":{"message":""},"max_pins":0,"success":false})"},
      {"RelationshipStatus", "{}",
       R"({"is_blocked":false,"is_blocked_by":false,"is_followed_by":false,"is_following":false})"},
      {"RelationshipStatusResponse",
       R"({"data":{"can_message":false,"follow_status":"pending","notify_new_pondles":true,"require_follow_approval":false,"who_can_message":"no_one"}})",
       envelope(R"({"can_message":false,"follow_status":"pending","is_blocked":false,"is_blocked_by":false,)"
                R"("is_followed_by":false,"is_following":false,"notify_new_pondles":true,)"
                R"("require_follow_approval":false,"who_can_message":"no_one"})",
                false)},
      {"UsernameAvailabilityResponse", R"({"data":{"available":true,"username":"ann"}})",
       envelope(R"({"available":true,"username":"ann"})", false)},
      {"ProfileSuccessResponse", R"({"data":{"require_follow_approval":"no"}})",
       "ParseError: " + typeError("require_follow_approval", "true or false", "text")},
  });
}

// Bubble lists follow the same page rules as the feeds: missing or null data gives an empty page,
// a null cursor vanishes and an empty one stays.
TEST(BubbleListsRead, PagesAndSuspension) {
  // items given as {"a":1} throws and names items, since the value as a whole is no list. A bubble
  // whose name is 5 is reported as name, because that fault lies inside an element. has_more true
  // without items still writes an empty list.
  runReadCases({
      {"ListMyBubblesResponse", "{}", envelope(kEmptyPage, false)},
      {"ListMyBubbleInvitesResponse", R"({"data":null,"success":true})", envelope(kEmptyPage, true)},
      {"ListBubblesResponseData", R"({"has_more":true})", R"({"has_more":true,"items":[]})"},
      {"ListBubblesResponseData", R"({"next_cursor":null})", kEmptyPage},
      {"ListBubblesResponseData", R"({"next_cursor":""})",
       R"({"has_more":false,"items":[],"next_cursor":""})"},
      {"ListBubblesResponse", R"({"data":{"items":[{"name":5}]}})",
       "ParseError: " + typeError("name", "text", "a number")},
      {"ListMyBubblesResponseData", R"({"items":{"a":1}})",
       "ParseError: " + typeError("items", "a list", "an object")},
      {"SuspendBubbleResponse", R"({"data":{"suspended":true},"success":true})",
       envelope(R"({"suspended":true})", true)},
  });
}

// The playlist in a detail is written with zero values when missing, but a null owner is left out;
// an owner with just a username gains an empty created_at and id. total is taken from the input
// and not worked out, so a total of 3 can stand beside an empty items list.
TEST(PlaylistsRead, ListsDetailsAndActions) {
  // description is optional and therefore not in this text; the other texts, is_owner and
  // item_count are written with their zero values.
  const std::string zeroPlaylist =
      R"({"created_at":"","is_owner":false,"item_count":0,"name":"","public_id":"","updated_at":"",)"
      R"("visibility":""})";
  // A membership differs from a playlist by contains, which sorts first, so its expected text
  // cannot be zeroPlaylist with something appended. The limit answer is not wrapped in data, and
  // its error object gains an empty message when just the code is sent. An item_count of "2"
  // throws rather than being converted.
  runReadCases({
      {"Playlist", "{}", zeroPlaylist},
      {"PlaylistList", R"({"items":[null]})", R"({"items":[)" + zeroPlaylist + "]}"},
      {"PlaylistMembershipList", R"({"items":[{"contains":true,"item_count":2}]})",
       R"({"items":[{"contains":true,"created_at":"","is_owner":false,"item_count":2,"name":"",)"
       R"("public_id":"","updated_at":"","visibility":""}]})"},
      {"PlaylistDetail", R"({"owner":null})", R"({"items":[],"playlist":)" + zeroPlaylist + R"(,"total":0})"},
      {"PlaylistDetail", R"({"owner":{"username":"ann"},"total":3})",
       R"({"items":[],"owner":{"created_at":"","id":"","username":"ann"},"playlist":)" + zeroPlaylist +
           R"(,"total":3})"},
      {"PlaylistDetailResponse", R"({"data":{"items":[{"slug":1}]}})",
       "ParseError: " + typeError("slug", "text", "a number")},
      {"PlaylistResponse", R"({"data":{"item_count":"2"}})",
       "ParseError: " + typeError("item_count", "a number", "text")},
      {"PlaylistItemActionResponse", R"({"data":{"item_count":3,"ok":true}})",
       envelope(R"({"item_count":3,"ok":true})", false)},
      {"PlaylistOkResponse", "{}", envelope(R"({"ok":false})", false)},
      {"PlaylistCountResponse", R"({"data":{"playlist_count":5}})", envelope(R"({"playlist_count":5})", false)},
      {"PlaylistLimitReached", R"({"error":{"code":"LIMIT"}})",
       R"({"current_count":0,"error":{"code":"LIMIT","message":""},"limit":0,"success":false})"},
  });
}

// features, default_value and value hold JSON of different kinds and are written as they came:
// objects, lists, texts, false and 0 survive. A null default_value or value counts as unset and
// the key is left out, though a null deeper inside, as in {"a":[1,null]}, stays.
TEST(PlansAndSettingsRead, PlansDefinitionsAndValues) {
  // Takes features as JSON text and not as a plain value, so a text needs its own quotes inside
  // the argument, as in the call for "x".
  const auto zeroPlan = [](const std::string& features) {
    // features goes between currency and max_bubbles, its sorted place. price_amount is a whole
    // number and is written as 0, not 0.0.
    return R"({"cooldown_seconds":0,"currency":"","features":)" + features +
           R"(,"max_bubbles":0,"max_duration_seconds":0,"max_pins":0,"max_playlist_items":0,)"
           R"("max_playlists":0,"max_private_bubbles":0,"name":"","price_amount":0,"slug":"",)"
           R"("url_import_cooldown_seconds":0,"url_imports_per_day":0})";
  };
  // Serves both the missing and the null default_value. The limits, enum lists and platforms are
  // optional, so a definition with nothing set writes these four keys.
  const std::string zeroDefinition =
      R"({"key":"","label":"","min_settings_version":0,"value_type":""})";
  // The last plan in the list has no features at all. zeroPlan needs some value, so it gets 0, and
  // the null in the merge patch then removes the key. int_min and int_max are floating-point in
  // spite of their names: 10 is written as 10.0 and 1.5 is not cut. Where data is itself a list,
  // as in the definitions answer, an object there throws with the key data; the user settings
  // answer without data gives [].
  runReadCases({
      {"UserPlanResponse", "{}",
       R"({"cooldown_seconds":0,"max_bubbles":0,"max_duration_seconds":0,"max_pins":0,)"
       R"("max_playlist_items":0,"max_playlists":0,"max_private_bubbles":0,"plan_name":"",)"
       R"("plan_slug":"","url_import_cooldown_seconds":0,"url_imports_per_day":0})"},
      {"MySubscriptionResponse", R"({"data":{"expires_at":"e","max_url_import_duration_seconds":600}})",
       envelope(R"({"cooldown_seconds":0,"expires_at":"e","max_bubbles":0,"max_duration_seconds":0,)"
                R"("max_pins":0,"max_playlist_items":0,"max_playlists":0,"max_private_bubbles":0,)"
                R"("max_url_import_duration_seconds":600,"plan_name":"","plan_slug":"",)"
                R"("url_import_cooldown_seconds":0,"url_imports_per_day":0})",
                false)},
      {"PlanResponse", R"({"features":{"a":[1,null]}})",
       R"({"cooldown_seconds":0,"currency":"","features":{"a":[1,null]},"max_bubbles":0,)"
       R"("max_duration_seconds":0,"max_pins":0,"max_playlist_items":0,"max_playlists":0,)"
       R"("max_private_bubbles":0,"name":"","price_amount":0,"slug":"","url_import_cooldown_seconds":0,)"
       R"("url_imports_per_day":0})"},
      {"PlansListResponse", R"({"data":{"plans":[{"features":"x"},{"features":[1]},{"features":2.5},{}]}})",
       envelope(R"({"plans":[)" + zeroPlan(R"("x")") + "," + zeroPlan("[1]") + "," + zeroPlan("2.5") + "," +
                    merged(zeroPlan("0"), R"({"features":null})") + "]}",
                false)},
      {"SettingDefinition", "{}", zeroDefinition},
      {"SettingDefinition", R"({"default_value":null})", zeroDefinition},
      {"SettingDefinition", R"({"default_value":false})",
       R"({"default_value":false,"key":"","label":"","min_settings_version":0,"value_type":""})"},
      {"SettingDefinition", R"({"int_min":1.5,"int_max":10})",
       R"({"int_max":10.0,"int_min":1.5,"key":"","label":"","min_settings_version":0,"value_type":""})"},
      {"SettingDefinition", R"({"enum_options":["a","b"],"enum_labels":["A",""],"platforms":[]})",
       R"({"enum_labels":["A",""],"enum_options":["a","b"],"key":"","label":"","min_settings_version":0,)"
       R"("platforms":[],"value_type":""})"},
      {"SettingDefinition", R"({"int_min":"1"})", "ParseError: " + typeError("int_min", "a number", "text")},
      {"SettingDefinition", R"({"platforms":["web",2]})",
       "ParseError: " + typeError("platforms", "text", "a number")},
      {"SettingDefinitionsResponse", R"({"data":[{"key":"privacy.default_visibility","float_min":0}],"success":true})",
       envelope(R"([{"float_min":0.0,"key":"privacy.default_visibility","label":"",)"
                R"("min_settings_version":0,"value_type":""}])",
                true)},
      {"SettingDefinitionsResponse", R"({"data":{"key":"x"}})",
       "ParseError: " + typeError("data", "a list", "an object")},
      {"UserSettingsResponse", "{}", envelope("[]", false)},
      {"UserSettingsResponse", R"({"data":[{"value":{"a":1}},{"value":[1,"b"]},{"value":null}]})",
       envelope(R"([{"is_default":false,"key":"","label":"","value":{"a":1},"value_type":""},)"
                R"({"is_default":false,"key":"","label":"","value":[1,"b"],"value_type":""},)"
                R"({"is_default":false,"key":"","label":"","value_type":""}])",
                false)},
      {"SettingUpdateResponse", R"({"data":{"value":0,"is_default":true}})",
       envelope(R"({"is_default":true,"key":"","label":"","value":0,"value_type":""})", false)},
      {"SettingDeleteResponse", R"({"data":{"key":"k","reset_to_default":true}})",
       envelope(R"({"key":"k","reset_to_default":true})", false)},
      {"SettingsUpdateResponse", R"({"data":{"updated":["a"],"settings":[null]}})",
       envelope(R"({"settings":[{"is_default":false,"key":"","label":"","value_type":""}],"updated":["a"]})",
                false)},
  });
}

// Upload records use camel-case keys, matched exactly: expiresat and URL are ignored without an
// error, and the result has expiresAt 0 and an empty url. The written record cannot be told from
// one that was really sent those values.
TEST(UploadsRead, SigningVersionsAndHealth) {
  // expiresAt and partSize are whole numbers, with fractions cut toward zero: 12.9 becomes 12 and
  // -1.5 becomes -1. SignPartSuccessResponse wraps the part in data, while SignPartResponse, the
  // two upload records and the health check have no envelope. Version data with android alone gets
  // a zero ios record. missing_config is optional, so a missing one writes nothing and an empty
  // list stays [].
  runReadCases({
      {"SignPartSuccessResponse", R"({"data":{"expiresAt":1700000000},"success":true})",
       envelope(R"({"expiresAt":1700000000,"url":""})", true)},
      {"SignPartResponse", R"({"expiresAt":12.9,"url":"https://u"})", R"({"expiresAt":12,"url":"https://u"})"},
      {"SignPartResponse", R"({"expiresat":5,"URL":"x"})", R"({"expiresAt":0,"url":""})"},
      {"SignPartResponse", R"({"url":1})", "ParseError: " + typeError("url", "text", "a number")},
      {"SingleUploadResponse", R"({"strategy":"single","putUrl":"p","expiresAt":-1.5})",
       R"({"audioFileId":"","expiresAt":-1,"objectKey":"","putUrl":"p","strategy":"single"})"},
      {"MultipartUploadResponse", R"({"partSize":8388608,"uploadId":"u"})",
       R"({"audioFileId":"","expiresAt":0,"objectKey":"","partSize":8388608,"strategy":"","uploadId":"u"})"},
      {"MultipartUploadResponse", R"({"partSize":"8"})",
       "ParseError: " + typeError("partSize", "a number", "text")},
      {"VersionResponseData", R"({"android":{"latest":"2","min":"1","storeUrl":"s"}})",
       R"({"android":{"latest":"2","min":"1","storeUrl":"s"},"ios":{"latest":"","min":"","storeUrl":""}})"},
      {"VersionResponse", R"({"data":{"ios":{"storeUrl":[]}}})",
       "ParseError: " + typeError("storeUrl", "text", "a list")},
      {"HealthCheckResponse", "{}", R"({"service":"","status":"","timestamp":""})"},
      {"HealthCheckResponse", R"({"missing_config":[],"status":"ok"})",
       R"({"missing_config":[],"service":"","status":"ok","timestamp":""})"},
  });
}

// The type of id depends on the record. It is a number in a report's group and message, and text
// in reasons and in the moderator's message, whose conversation_id is text too, unlike that of a
// conversation message. The input {"id":1} therefore throws for ModReportReason but suits
// ReportGroup.
TEST(ReportsRead, ReasonsQueueDetailsAndModeration) {
  // group and reason are written as zero records even for an empty item. An empty report detail
  // writes the same keys plus updated_at, which sorts last, so a change to the shared keys has to
  // be made in both texts.
  const std::string zeroQueueItem =
      R"({"created_at":"","group":{"id":0,"member_count":0},"id":"","reason":{"id":"","label":""},)"
      R"("reporter":)" + kZeroProfile + R"(,"status":"","target_type":""})";
  // deletion_info is optional and has optional fields of its own: {} is written as {}, null leaves
  // the key out, and {"deleted_by":"m"} keeps the one field. Severities and the deleted target's
  // duration are floating-point, so 3 becomes 3.0 and 5 becomes 5.0. Answers whose data is a list
  // read missing or null data as [], but text there throws with the key data, whereas the feed
  // answers read it as an empty page. An empty evidence_urls or free_text is kept because it was
  // given.
  runReadCases({
      {"ReportReason", "{}",
       R"({"id":"","is_active":false,"key":"","label":"","target_types":[]})"},
      {"ReportReason", R"({"default_severity":2,"is_active":true,"target_types":["pondle"],"category_id":"c"})",
       R"({"category_id":"c","default_severity":2.0,"id":"","is_active":true,"key":"","label":"",)"
       R"("target_types":["pondle"]})"},
      {"ReportReasonsResponse", R"({"data":[{"id":3}]})", "ParseError: " + typeError("id", "text", "a number")},
      {"ReportReasonsResponse", R"({"data":[null],"success":true})",
       envelope(R"([{"id":"","is_active":false,"key":"","label":"","target_types":[]}])", true)},
      {"ReportResponse", R"({"data":{"id":"r1","status":"open"}})",
       envelope(R"({"created_at":"","id":"r1","message":"","status":"open"})", false)},
      {"ReportQueueItem", "{}", zeroQueueItem},
      {"ReportQueueData", R"({"items":[null],"next_cursor":null})",
       R"({"has_more":false,"items":[)" + zeroQueueItem + "]}"},
      {"ReportQueueResponse", R"({"data":{"next_cursor":"n"}})",
       envelope(R"({"has_more":false,"items":[],"next_cursor":"n"})", false)},
      {"ReportDetail", "{}",
       R"({"created_at":"","group":{"id":0,"member_count":0},"id":"","reason":{"id":"","label":""},)"
       R"("reporter":)" + kZeroProfile + R"(,"status":"","target_type":"","updated_at":""})"},
      {"ReportDetail", R"({"severity":3,"evidence_urls":[],"free_text":"","reported_group_name":"g"})",
       R"({"created_at":"","evidence_urls":[],"free_text":"","group":{"id":0,"member_count":0},"id":"",)"
       R"("reason":{"id":"","label":""},"reported_group_name":"g","reporter":)" + kZeroProfile +
           R"(,"severity":3.0,"status":"","target_type":"","updated_at":""})"},
      {"ReportDetail", R"({"message":{"id":"m"}})", "ParseError: " + typeError("id", "a number", "text")},
      {"ReportDetailResponse", R"({"data":{"reported_photo":{"public_id":2}}})",
       "ParseError: " + typeError("public_id", "text", "a number")},
      {"ReportDetailDeletedTarget", R"({"duration_seconds":5,"deletion_info":{}})",
       R"({"deletion_info":{},"duration_seconds":5.0,"has_audio":false,"type":""})"},
      {"ReportDetailDeletedTarget", R"({"deletion_info":null})", R"({"has_audio":false,"type":""})"},
      {"ReportGroup", R"({"id":"1"})", "ParseError: " + typeError("id", "a number", "text")},
      {"ModReportReason", R"({"id":1})", "ParseError: " + typeError("id", "text", "a number")},
      {"ModeratorMessage", R"({"id":1})", "ParseError: " + typeError("id", "text", "a number")},
      {"ModeratorMessage", R"({"conversation_id":1})",
       "ParseError: " + typeError("conversation_id", "text", "a number")},
      {"ModeratorMessageResponse", R"({"data":{"deletion_info":{"deleted_by":"m"}}})",
       envelope(R"({"conversation_id":"","created_at":"","deletion_info":{"deleted_by":"m"},"id":"",)"
                R"("sender_id":""})",
                false)},
      {"ModeratorCommentResponse", R"({"data":{"deletion_info":{}}})",
       envelope(R"({"author_id":"","created_at":"","deletion_info":{},"id":"","pondle_id":"",)"
                R"("pondle_public_id":"","public_id":""})",
                false)},
      {"ModeratorPondleResponse", R"({"data":{"deletion_info":null,"description":"d"}})",
       envelope(R"({"author_id":"","created_at":"","description":"d","id":"","public_id":"","status":"",)"
                R"("title":"","updated_at":"","visibility":""})",
                false)},
      {"ModeratorStatusResponse", R"({"data":{"is_moderator":true,"role":"mod"}})",
       envelope(R"({"is_moderator":true,"role":"mod"})", false)},
      {"RevokeBanResponse", R"({"data":{"revoked_at":"t"}})", envelope(R"({"revoked_at":"t"})", false)},
      {"ListModerationActionsResponse", R"({"data":"x"})",
       "ParseError: " + typeError("data", "a list", "text")},
      {"ListReportNotesResponse", "{}", envelope("[]", false)},
      {"ListBanReasonsResponse", R"({"data":[],"success":true})", envelope("[]", true)},
      {"ListBansResponse", R"({"data":null})", envelope("[]", false)},
  });
}

// The outcome of a wrong kind depends on what belongs there: check "x" and owner 5 stand in for
// objects and read as zero records, but a score of "high" stands in for a number and throws. group
// and moderation are optional, so null leaves them out.
TEST(AdministrationRead, PagesPhotosAndTrivia) {
  // check is written with an empty failures list even when nothing was sent, while its moderation
  // result and the group are left out. owner writes id and username, without the created_at that a
  // zero profile has.
  const std::string zeroPending =
      R"({"check":{"failures":[]},"created_at":"","held_for":[],"owner":{"id":"","username":""},)"
      R"("public_id":""})";
  // In one case group.id 4.0 is written as 4 and score 1 as 1.0, since the first is a whole-number
  // field and the second floating-point. The moderation result there also gains an empty category
  // and a false flagged. Group ids are numbers and owner ids texts, so each refuses what the other
  // takes. Trivia flags write their five counters even if none was sent. A null expires_at is left
  // out of a granted subscription, while the missing plan and user texts are written empty.
  runReadCases({
      {"PendingProfileAvatar", "{}", zeroPending},
      {"PendingProfileAvatar", R"({"group":null,"check":{"moderation":null}})", zeroPending},
      {"PendingProfileAvatar", R"({"check":"x","owner":5})", zeroPending},
      {"PendingProfileAvatar", R"({"group":{"id":4.0},"check":{"moderation":{"score":1}}})",
       R"({"check":{"failures":[],"moderation":{"category":"","flagged":false,"score":1.0}},"created_at":"",)"
       R"("group":{"id":4},"held_for":[],"owner":{"id":"","username":""},"public_id":""})"},
      {"PendingProfileAvatarListResponse",
       R"({"data":{"items":[{"check":{"moderation":{"score":"high"}}}]}})",
       "ParseError: " + typeError("score", "a number", "text")},
      {"PendingProfileAvatarOwner", R"({"id":5})", "ParseError: " + typeError("id", "text", "a number")},
      {"PendingProfileAvatarGroup", R"({"id":"5"})", "ParseError: " + typeError("id", "a number", "text")},
      {"ProfileAvatarCheck", R"({"failures":["nsfw",1]})",
       "ParseError: " + typeError("failures", "text", "a number")},
      {"ProfileAvatarDecisionResponse", R"({"data":{"public_id":"p","status":"approved"}})",
       envelope(R"({"public_id":"p","status":"approved"})", false)},
      {"TriviaBankQuestionFlags", "{}",
       R"({"ambiguous":0,"offensive":0,"other":0,"outdated":0,"wrong_answer":0})"},
      {"TriviaBankQuestion", "{}",
       R"({"category":"","correct":"","created_at":"","difficulty":"",)"
       R"("flags":{"ambiguous":0,"offensive":0,"other":0,"outdated":0,"wrong_answer":0},"id":0,)"
       R"("incorrect":[],"license":"","question":"","source":"","status":"","times_asked":0,"times_correct":0})"},
      {"TriviaQuestionListResponse", R"({"data":{"items":[{"flags":{"other":"1"}}]}})",
       "ParseError: " + typeError("other", "a number", "text")},
      {"ListAdminUsersResponse", "{}", envelope(kEmptyPage, false)},
      {"ListAdminSubscriptionsResponse", R"({"data":{"has_more":true,"next_cursor":""}})",
       envelope(R"({"has_more":true,"items":[],"next_cursor":""})", false)},
      {"GrantSubscriptionSuccess", R"({"data":{"action":"granted","expires_at":null}})",
       envelope(R"({"action":"granted","plan_name":"","plan_slug":"","status":"","user_id":""})", false)},
      {"RevokeSubscriptionSuccess", R"({"data":{"message":"done"}})", envelope(R"({"message":"done"})", false)},
      {"RevokeRoleSuccess", R"({"data":{"message":1}})", "ParseError: " + typeError("message", "text", "a number")},
  });
}

}  // namespace
}  // namespace talvoro::sdk::testing
