/*
 * Builds moderation requests without sending them: a body naming the target's profile id, the
 * endpoint's call for the hangout, and the sentence for a failure. Calls that need nothing but a
 * target share targetCall, and the others fill a body type of their own. Identities, roles and
 * minutes are copied as given, with no check.
 */
#include "hangout/moderation_calls.h"

#include <utility>

#include "sdk/endpoints.h"
#include "sdk/models/HangoutBanRequest.h"
#include "sdk/models/HangoutTargetProfileRequest.h"
#include "sdk/models/RaiseHandRequest.h"
#include "sdk/models/SetHangoutRoleRequest.h"

namespace talvoro::hangout {
namespace {

// Takes the endpoint as a plain function pointer, so one with exactly this signature fits. Its
// callers name the body type as a template argument to get a matching address.
ModerationCall targetCall(sdk::Call<sdk::Empty> (*build)(sdk::HangoutId const&,
                                                        sdk::models::HangoutTargetProfileRequest const&),
                          std::string failText, std::string const& hangoutId, std::string const& identity) {
  sdk::models::HangoutTargetProfileRequest body;
  body.target_profile_id = identity;
  // The typed call becomes the plain sdk::Request that ModerationCall holds, which is why
  // Moderation::act names sdk::Empty again when it sends.
  return {std::move(failText), build(sdk::HangoutId{hangoutId}, body)};
}

}  // namespace

ModerationCall bringToStageCall(std::string const& hangoutId, std::string const& identity) {
  return targetCall(&sdk::endpoints::Hangouts::approveSpeaker<sdk::models::HangoutTargetProfileRequest>,
                    "Couldn't bring them to the stage", hangoutId, identity);
}

ModerationCall lowerHandCall(std::string const& hangoutId, std::string const& identity) {
  sdk::models::RaiseHandRequest body;
  // The endpoint is named a toggle, but the body carries the wanted state, so this asks for a
  // lowered hand whatever the roster shows.
  body.state = "none";
  body.target_profile_id = identity;
  return {"Couldn't lower their hand", sdk::endpoints::Hangouts::toggleHand(sdk::HangoutId{hangoutId}, body)};
}

ModerationCall moveToAudienceCall(std::string const& hangoutId, std::string const& identity) {
  return targetCall(&sdk::endpoints::Hangouts::demoteSpeaker<sdk::models::HangoutTargetProfileRequest>,
                    "Couldn't move them to the audience", hangoutId, identity);
}

ModerationCall setRoleCall(std::string const& hangoutId, std::string const& identity, std::string const& role) {
  sdk::models::SetHangoutRoleRequest body;
  // Any word is passed on. When a membership row brings it back, rankOf gives a rank above 0 only
  // to "owner", "admin" and "mod".
  body.role = role;
  body.target_profile_id = identity;
  return {"Couldn't change their role", sdk::endpoints::Hangouts::setHangoutRole(sdk::HangoutId{hangoutId}, body)};
}

ModerationCall kickCall(std::string const& hangoutId, std::string const& identity) {
  return targetCall(&sdk::endpoints::Hangouts::kickUser<sdk::models::HangoutTargetProfileRequest>,
                    "Couldn't remove them", hangoutId, identity);
}

ModerationCall banCall(std::string const& hangoutId, std::string const& identity,
                       std::optional<std::int64_t> minutes) {
  sdk::models::HangoutBanRequest body;
  // An empty value stays empty rather than becoming 0.
  body.minutes = minutes;
  body.target_profile_id = identity;
  return {"Couldn't ban them", sdk::endpoints::Hangouts::banUser(sdk::HangoutId{hangoutId}, body)};
}

}  // namespace talvoro::hangout
