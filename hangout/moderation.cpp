/*
 * Sends every moderation request through act, which adds the joined hangout's token and speaks up
 * only on failure. The handler of the answer holds the announcer and the failure text but not this
 * object, so it does not need this object to be alive.
 */
#include "hangout/moderation.h"

#include <utility>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "base/cancel.h"

namespace talvoro::hangout {

void Moderation::act(ModerationCall call) {
  TALVORO_CHECK_SEQUENCE(sequence);
  // The announcer outlives the session, and with it this owner.
  auto told = [&announcer = link.announcer, failText = std::move(call.failText)](Result<sdk::Empty> result) {
    // Gives, for example, "Couldn't ban them: " followed by the error's message.
    if (!result) announcer.announce(failText + ": " + result.error().message, a11y::Priority::normal);
  };
  // The handler has already taken failText; request is a separate member, so it can still be
  // moved.
  link.api.call<sdk::Empty>(std::move(call.request), link.joined.token(), std::move(told));
}

void Moderation::bringToStage(std::string const& identity) { act(bringToStageCall(link.id, identity)); }
void Moderation::lowerHand(std::string const& identity) { act(lowerHandCall(link.id, identity)); }
void Moderation::moveToAudience(std::string const& identity) { act(moveToAudienceCall(link.id, identity)); }
void Moderation::setRole(std::string const& identity, std::string const& role) {
  act(setRoleCall(link.id, identity, role));
}
void Moderation::kick(std::string const& identity) { act(kickCall(link.id, identity)); }
// The minutes go on unchanged, empty included; no range is checked here.
void Moderation::ban(std::string const& identity, std::optional<std::int64_t> minutes) {
  act(banCall(link.id, identity, minutes));
}

}  // namespace talvoro::hangout
