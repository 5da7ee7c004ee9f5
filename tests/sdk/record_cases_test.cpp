// Edge cases of the account, people, pondle, bubble, comment, upload,
// conversation, moderation and follow records: JSON in, exact JSON or error out.

#include <string>

#include "tests/sdk/record_cases.h"

namespace talvoro::sdk::testing {
namespace {


// A pondle with every required member at its default.
std::string pondle(const char* extra = "{}") {
  // The order of keys in this literal doesn't matter, since nlohmann::json keeps object keys
  // sorted and the text is made again by dump(). What matters is the set of keys: a required
  // member added to the record must be added here too, or every Pondle row that expects written
  // JSON fails.
  auto j = nlohmann::json::parse(
      R"({"author":{"created_at":"","id":"","username":""},"comments_closed":false,"created_at":"",)"
      R"("has_commented":false,"is_ai":false,"is_bookmarked":false,"is_explicit":false,"is_saved":false,)"
      R"("public_id":"","status":"","title":"","updated_at":"","visibility":""})");
  // A merge patch goes into nested objects key by key, so {"title":"t"} replaces one value and
  // leaves the rest, while {"zone":{...}} adds a whole new member. A null in the patch would
  // delete the key instead of writing null, and a list would replace the old one whole.
  j.merge_patch(nlohmann::json::parse(extra));
  // Numbers keep the kind they were parsed with: 2.0 is written as "2.0" and 2 as "2". The patch
  // must therefore spell a number just as the record writes it.
  return j.dump();
}

// Shows how each kind of member treats odd input. A missing list is written as [], a missing
// optional such as avatar_url is left out, and a subscription that is present gets its own missing
// texts filled with "". The free-form settings object must be an object, but whatever is inside
// it, nested nulls included, comes back unchanged. Numbers take the member's type:
// duration_seconds 42 becomes 42.0, id 7.0 becomes 7, and the text "7" is refused.
TEST(RecordCases, AccountAdministrationAndAudio) {
  checkCases({
      {"AddGroupMembersResult", R"({"added":["a"],"not_added":[]})",
       R"({"added":["a"],"invited":[],"not_added":[]})"},
      {"AdminUserDetail", R"({"settings":[1]})", "settings: expected an object, got a list"},
      {"AdminUserDetail", R"({"settings":{"a":null,"b":[1,{"c":true}],"d":"x","e":1.5}})",
       R"({"created_at":"","id":"","is_banned":false,"is_deleted":false,"role":"",)"
       R"("settings":{"a":null,"b":[1,{"c":true}],"d":"x","e":1.5},"updated_at":"","username":""})"},
      {"AdminUserDetail",
       R"({"username":"u","email_confirmed_at":"t","email":"e","ban_id":"b","avatar_url":"a","bio":"x",)"
       R"("delete_id":"d","created_at":"c","subscription":{"plan_name":"p"}})",
       R"({"avatar_url":"a","ban_id":"b","bio":"x","created_at":"c","delete_id":"d","email":"e",)"
       R"("email_confirmed_at":"t","id":"","is_banned":false,"is_deleted":false,"role":"","settings":{},)"
       R"("subscription":{"plan_name":"p","plan_slug":"","status":""},"updated_at":"","username":"u"})"},
      {"AudiofileStatusResponse", R"({"duration_seconds":42,"id":"f","status":"completed"})",
       R"({"duration_seconds":42.0,"has_universal_variant":false,"id":"f","status":"completed"})"},
      {"AdminSubscription", R"({"id":"7"})", "id: expected a number, got text"},
      {"AdminSubscription", R"({"id":7.0})",
       R"({"cancel_at_period_end":false,"created_at":"","id":7,"payment_provider":"","plan":{"name":"","slug":""},)"
       R"("status":"","user":{"id":"","username":""}})"},
      {"AudioImportSuccessResponse", R"({"data":{"audioFileId":"f","import":{"platform":"web"}},"success":true})",
       R"({"data":{"audioFileId":"f","import":{"platform":"web","status":""}},"success":true})"},
  });
}

// For an optional member null counts as missing, so bubble and require_follow_approval vanish from
// the output. An empty reaction_counts is still written, which keeps "no counts" apart from "not
// sent". The whole-number duration_seconds drops its fraction, 12.7 giving 12 and not 13, while
// last_position_seconds is a floating-point member and turns 12 into 12.0. A wrong type inside
// author is reported under the inner key alone, "username", without the path to it.
TEST(RecordCases, ProfilesAndPondles) {
  // The c_str() pointers come from temporary strings that live until the end of this whole
  // statement, so they stay valid while checkCases runs. Moving the rows into a variable first
  // would leave them dangling.
  checkCases({
      {"Pondle", R"({"title":"t","bubble":null})", pondle(R"({"title":"t"})").c_str()},
      {"Pondle", R"({"reaction_counts":{"like":2}})", pondle(R"({"reaction_counts":{"like":2.0}})").c_str()},
      {"Pondle", R"({"reaction_counts":{}})", pondle(R"({"reaction_counts":{}})").c_str()},
      {"Pondle", R"({"reaction_counts":{"like":"2"}})", "reaction_counts: expected a number, got text"},
      {"Pondle", R"({"duration_seconds":12.7,"listen_progress":{"last_position_seconds":12}})",
       pondle(R"({"duration_seconds":12,"listen_progress":{"completed":false,"last_position_seconds":12.0}})").c_str()},
      {"Pondle", R"({"zone":{"can_post":true,"name":"Music"}})",
       pondle(R"({"zone":{"allowedContentTypes":[],"can_post":true,"name":"Music","slug":""}})").c_str()},
      {"Pondle", R"({"author":{"username":5}})", "username: expected text, got a number"},
      {"Profile", R"({"require_follow_approval":1})", "require_follow_approval: expected true or false, got a number"},
      {"Profile", R"({"require_follow_approval":null,"id":"u"})", R"({"created_at":"","id":"u","username":""})"},
  });
  // "author" is the first key of a written pondle, "allowedContentTypes" comes
  // before "can_post".
  EXPECT_EQ(pondle().rfind("{\"author\":", 0), 0u);
}

// A list element that isn't an object, the 7 here, is read as a record with every member at its
// default, so the list keeps its length. An object where the list itself belongs is an error, and
// so is a wrong type inside one element: the second title fails the whole record though the first
// was fine. The error text names a boolean by its value, "got false".
TEST(RecordCases, BansBlocksAndBookmarks) {
  checkCases({
      {"BlockedUsersListResponse", R"({"data":{"items":[{"id":"a"},7]},"success":true})",
       R"({"data":{"items":[{"created_at":"","id":"a","username":""},{"created_at":"","id":"","username":""}],)"
       R"("limit":0,"offset":0,"total":0},"success":true})"},
      {"BookmarkedPondlesList", R"({"total":3.0})", R"({"items":[],"limit":0,"offset":0,"total":3})"},
      {"BookmarkedPondlesList", R"({"total":"3"})", "total: expected a number, got text"},
      {"BookmarkedPondlesList", R"({"items":{}})", "items: expected a list, got an object"},
      {"BookmarkedPondlesList", R"({"items":[{"title":"a"},{"title":false}]})",
       "title: expected text, got false"},
      {"BanDetail", R"({"reason_text":"r","revoked_at":"x","report":{"id":"9"}})",
       R"({"ban_id":"","created_at":"","reason":"","reason_text":"r","report":{"created_at":"","id":"9","status":""},)"
       R"("revoked_at":"x","user_id":""})"},
      {"BanDetail", R"({"report":null})", R"({"ban_id":"","created_at":"","reason":"","user_id":""})"},
      {"BlockActionResponse", R"({"data":{},"success":true})", R"({"data":{"success":false},"success":true})"},
  });
}

// A text where the owner record belongs isn't refused: owner counts as present and is written with
// default members, whereas null leaves it out. Plain members are stricter, so "12" isn't converted
// to a number. An error three levels down, in data, items and profile, still surfaces with just
// its own key.
TEST(RecordCases, Bubbles) {
  // What a bubble writes when no optional member is set. The row with an owner spells out its text
  // in full because "owner" sorts between "name" and "public_id".
  const char* bubble =
      R"({"created_at":"","is_owner":false,"member_count":0,"name":"","public_id":"","updated_at":"","visibility":""})";
  checkCases({
      {"Bubble", R"({"notify_new_posts":null,"owner":null})", bubble},
      {"Bubble", R"({"owner":"someone"})",
       R"({"created_at":"","is_owner":false,"member_count":0,"name":"","owner":{"created_at":"","id":"","username":""},)"
       R"("public_id":"","updated_at":"","visibility":""})"},
      {"Bubble", R"({"member_count":"12"})", "member_count: expected a number, got text"},
      {"BubbleMembersResponse", R"({"data":{"items":[{"profile":{"username":[]}}]}})",
       "username: expected text, got a list"},
      {"BubbleLimitReached", "{}", R"({"current_count":0,"error":{"message":""},"limit":0,"success":false})"},
  });
}

// Here reaction_counts is written even when missing, as {}, unlike the same key on a pondle. The
// duration_seconds of a CommentContent stays a whole number, 4, and the members that weren't given
// are left out. A null data in the response wrapper disappears and leaves success alone.
TEST(RecordCases, Comments) {
  // The text for both an empty comment and one whose replied_to is null. A set replied_to goes
  // before "reply_count", so that row can't be built by appending to this one.
  const char* comment =
      R"({"author":{"created_at":"","id":"","username":""},"content":{"type":""},"created_at":"","is_edited":false,)"
      R"("pondle_public_id":"","public_id":"","reaction_counts":{},"reply_count":0})";
  checkCases({
      {"Comment", "{}", comment},
      {"Comment", R"({"replied_to":null})", comment},
      {"Comment", R"({"replied_to":{"author":{"id":"u"},"content_preview":"hi","public_id":"c1"}})",
       R"({"author":{"created_at":"","id":"","username":""},"content":{"type":""},"created_at":"","is_edited":false,)"
       R"("pondle_public_id":"","public_id":"","reaction_counts":{},"replied_to":{"author":{"created_at":"","id":"u",)"
       R"("username":""},"content_preview":"hi","public_id":"c1"},"reply_count":0})"},
      {"Comment", R"({"reaction_counts":{"like":2}})",
       R"({"author":{"created_at":"","id":"","username":""},"content":{"type":""},"created_at":"","is_edited":false,)"
       R"("pondle_public_id":"","public_id":"","reaction_counts":{"like":2.0},"reply_count":0})"},
      {"CommentSubscriptionNullableSuccessResponse", R"({"data":null,"success":true})", R"({"success":true})"},
      {"CommentContent", R"({"type":"text","text":"hi"})", R"({"text":"hi","type":"text"})"},
      {"CommentContent", R"({"type":"audio","duration_seconds":4})", R"({"duration_seconds":4,"type":"audio"})"},
      {"CreateCommentRequest", R"({"text_content":"hi"})", R"({"text_content":"hi"})"},
  });
}

// An optional duration_sec is left out when missing and otherwise written as floating point, 12
// becoming 12.0. The parts keep the order they came in, with partNumber 1, 2, 3. Key names must
// match exactly: audio_file_id isn't taken for audioFileId, so the id stays empty and no error is
// raised.
TEST(RecordCases, Uploads) {
  checkCases({
      {"CreateAudioUploadRequest", R"({"bytes":10,"filename":"a.ogg","mime":"audio/ogg"})",
       R"({"bytes":10,"filename":"a.ogg","mime":"audio/ogg"})"},
      {"CreateAudioUploadRequest", R"({"bytes":10,"duration_sec":12.5,"filename":"a.ogg","mime":"audio/ogg"})",
       R"({"bytes":10,"duration_sec":12.5,"filename":"a.ogg","mime":"audio/ogg"})"},
      {"CreateAudioUploadRequest", R"({"bytes":10,"duration_sec":12,"filename":"a.ogg","mime":"audio/ogg"})",
       R"({"bytes":10,"duration_sec":12.0,"filename":"a.ogg","mime":"audio/ogg"})"},
      {"CompleteAudioUploadRequest", R"({"audioFileId":"f","bytes":3,"mime":"audio/ogg","objectKey":"k"})",
       R"({"audioFileId":"f","bytes":3,"mime":"audio/ogg","objectKey":"k"})"},
      {"CompleteAudioUploadRequest",
       R"({"parts":[{"etag":"a","partNumber":1},{"etag":"b","partNumber":2},{"etag":"c","partNumber":3}],"uploadId":"u"})",
       R"({"audioFileId":"","bytes":0,"mime":"","objectKey":"",)"
       R"("parts":[{"etag":"a","partNumber":1},{"etag":"b","partNumber":2},{"etag":"c","partNumber":3}],"uploadId":"u"})"},
      {"CreateUploadSuccessResponseData",
       R"({"audioFileId":"f","expiresAt":5,"objectKey":"k","putUrl":null,"strategy":"single"})",
       R"({"audioFileId":"f","expiresAt":5,"objectKey":"k","strategy":"single"})"},
      {"CompleteUploadResponse", R"({"audio_file_id":"x","status":"s"})", R"({"audioFileId":"","status":"s"})"},
  });
}

// Null has two outcomes, depending on the member. The optional creator is dropped, while
// my_photo_notice and last_message are required and come back as records full of defaults. The
// optional invited list is written as [] when it was sent empty and left out when it was missing.
TEST(RecordCases, Conversations) {
  // Also nested whole as the conversation of a CreateConversationResponseData, so a change to the
  // default members alters those rows as well.
  const char* detail =
      R"({"created_at":"","id":0,"invitations":[],"is_messaging_blocked":false,"managed":false,"members_can_add":false,)"
      R"("my_photo_notice":{"decided_at":"","kind":""},"participants":[],"type":""})";
  // As with the pondle rows, the joined strings are temporaries that last just until this call has
  // returned.
  checkCases({
      {"ConversationDetail", R"({"creator":null,"my_photo_notice":null})", detail},
      {"ConversationListItem", R"({"last_message":null})",
       R"({"id":0,"last_message":{"created_at":"","from_blocked":false,"id":0,"kind":"","sender_display_name":"",)"
       R"("sender_id":""},"other_participants":[],"title":"","type":"","unread_count":0,"updated_at":""})"},
      {"GroupInvitation", R"({"user":{"user_id":"u"}})",
       R"({"created_at":"","expires_at":"","user":{"user_id":"u","username":""}})"},
      {"CreateConversationRequest", R"({"participant_ids":["u1"],"type":"direct"})",
       R"({"participant_ids":["u1"],"type":"direct"})"},
      {"CreateConversationResponseData", "{}", (std::string(R"({"conversation":)") + detail + "}").c_str()},
      {"CreateConversationResponseData", R"({"invited":[]})",
       (std::string(R"({"conversation":)") + detail + R"(,"invited":[]})").c_str()},
      {"CreateMessageRequest", R"({"parent_message_id":42.0,"text_content":"hi"})",
       R"({"parent_message_id":42,"text_content":"hi"})"},
      {"ConversationDetail", R"({"id":"42"})", "id: expected a number, got text"},
  });
}

// A null metadata is written as {}, but a null inside it survives, and 0 stays a whole number
// because free-form values aren't converted. A list in its place is refused. The two
// DeletedResponse rows give the same text, so a missing deleted flag can't be told from false once
// written.
TEST(RecordCases, CreationDeletionAndModeration) {
  // Deliberately left open after "id": each use adds metadata, report_id and the closing brace,
  // which are the keys that sort after it.
  const char* action =
      R"({"action":"","actor":{"created_at":"","id":"","username":""},"created_at":"","id":"",)";
  checkCases({
      {"CreatePondleRequest",
       R"({"audio_file_id":"f","bubble_id":"b","is_ai":false,"is_explicit":false,"status":"published","title":"T"})",
       R"({"audio_file_id":"f","bubble_id":"b","is_ai":false,"is_explicit":false,"status":"published","title":"T"})"},
      {"CreateReportRequest", R"({"reason_id":3,"target_id":"p1","target_type":"pondle"})",
       R"({"reason_id":3,"target_id":"p1","target_type":"pondle"})"},
      {"CreateHangoutRequest", R"({"title":"t","visibility":"public"})", R"({"title":"t","visibility":"public"})"},
      {"ModerationAction", R"({"metadata":null})",
       (std::string(action) + R"("metadata":{},"report_id":""})").c_str()},
      {"ModerationAction", R"({"metadata":{"n":null,"z":0}})",
       (std::string(action) + R"("metadata":{"n":null,"z":0},"report_id":""})").c_str()},
      {"ModerationAction", R"({"metadata":[]})", "metadata: expected an object, got a list"},
      {"CreateBanRequest", R"({"reason_slug":"spam","user_id":"u"})", R"({"reason_slug":"spam","user_id":"u"})"},
      {"DeletedResponse", R"({"data":{"deleted":false},"success":true})", R"({"data":{"deleted":false},"success":true})"},
      {"DeletedResponse", R"({"data":{},"success":true})", R"({"data":{"deleted":false},"success":true})"},
  });
}

// A request writes notify_new_pondles when it was given, even as false, so {} and an explicit
// false remain different. In FollowCreateResultResponse the inner and outer success flags are read
// separately: the inner true doesn't reach the missing outer one, which is written as false.
TEST(RecordCases, Follows) {
  checkCases({
      {"FollowUserRequest", "{}", "{}"},
      {"FollowUserRequest", R"({"notify_new_pondles":false})", R"({"notify_new_pondles":false})"},
      {"FollowListItem", R"({"id":"u","username":"n","bio":"b"})",
       R"({"bio":"b","created_at":"","id":"u","username":"n"})"},
      {"FollowCreateResultResponse", R"({"data":{"success":true,"follow_status":"pending"}})",
       R"({"data":{"follow_status":"pending","success":true},"success":false})"},
      {"FollowList", "{}", R"({"items":[],"limit":0,"offset":0,"total":0})"},
      {"FollowStatusDetail", "{}", R"({"is_following":false})"},
  });
}

}  // namespace
}  // namespace talvoro::sdk::testing
