/*
 * Turns a follow, block or unblock into one service call, speaks the result and passes it on
 * through the context's signals. The choice of request and its wording come from the GUI-free
 * people rules, so the functions here connect confirmation, call, announcer and signals. No signal
 * is emitted until the service has answered with success; a failure is only spoken. The callbacks
 * hold the context by reference, so it must outlive every request still waiting.
 */
#include "ui/people/people_actions.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "kit/form_dialog.h"
#include "sdk/endpoints.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/BlockActionResponse.h"
#include "sdk/models/FollowActionResponse.h"
#include "sdk/models/FollowCreateResultResponse.h"
#include "sdk/models/FollowUserRequest.h"
#include "ui/people/people_rules.h"

namespace talvoro::ui {

namespace models = sdk::models;

bool signedIn(app::AppContext const& ctx) { return ctx.auth.state() == auth::AuthState::signedIn; }

std::string signedInUserId(app::AppContext const& ctx) {
  return signedIn(ctx) ? ctx.auth.session().userId : std::string();
}

namespace {

void speak(app::AppContext& ctx, Outcome const& outcome) {
  ctx.announcer.announce(outcome.text, outcome.interrupt ? a11y::Priority::interrupt : a11y::Priority::normal);
}

bool ask(wxWindow* parent, Confirmation const& c) {
  return kit::confirm(parent, kit::ConfirmOptions{wxString::FromUTF8(c.title), wxString::FromUTF8(c.message),
                                                  wxString::FromUTF8(c.confirmLabel),
                                                  wxString::FromUTF8(c.cancelLabel), c.warning});
}

}  // namespace

namespace followActions {

void toggle(app::AppContext& ctx, CancelToken token, std::string const& profileId,
            std::string const& currentStatus) {
  // Fixed before the call, so the answer is judged by the status the user acted on even if that
  // status changes meanwhile.
  FollowRequest const kind = followRequestFor(currentStatus);
  // Shared by both requests below. It copies `profileId` because the caller's string may be gone
  // when the answer arrives.
  auto finish = [&ctx, profileId, kind](Result<std::string> const& answered) {
    Outcome const outcome = followOutcome(kind, answered);
    speak(ctx, outcome);
    // A failed outcome carries no status word, so listeners keep what they had.
    if (outcome.emitted) ctx.followChanged.emit(profileId, *outcome.emitted);
  };
  if (kind == FollowRequest::follow) {
    auto request = sdk::endpoints::Profiles::followUser(sdk::UserId{profileId}, models::FollowUserRequest{});
    ctx.api.call(
        std::move(request), std::move(token), [finish](Result<models::FollowCreateResultResponse> answer) {
          // The error becomes a failed `Result<std::string>`, which lets two different answer
          // types end in the same `finish`.
          if (!answer.ok()) return finish(std::move(answer).error());
          finish(answer.value().data.follow_status);
        });
    return;
  }
  // Both unfollowing and withdrawing a pending request come here; `kind` only changes what is
  // spoken.
  ctx.api.call(sdk::endpoints::unfollow(sdk::UserId{profileId}), std::move(token),
                                             [finish](Result<models::FollowActionResponse> answer) {
                                               if (!answer.ok()) return finish(std::move(answer).error());
                                               // The empty string just marks success:
                                               // `followOutcome` does not read the value for these
                                               // two kinds.
                                               finish(std::string());
                                             });
}

}  // namespace followActions

namespace blockActions {

void block(wxWindow* parent, app::AppContext& ctx, CancelToken token, std::string id, std::string name) {
  // Declining ends here, with nothing sent, spoken or emitted.
  if (!ask(parent, blockConfirmation(name))) return;
  ctx.api.call(
      sdk::endpoints::block(sdk::UserId{id}), std::move(token),
          [&ctx, id, name](Result<models::BlockActionResponse> answer) {
        if (!answer.ok()) {
          ctx.announcer.announce("Couldn't block: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        ctx.announcer.announce("Blocked " + name, a11y::Priority::normal);
        ctx.blockChanged.emit(id, true);
        // A block also removes the follows, so follow listeners need their own signal to drop an
        // old "following" or "pending".
        ctx.followChanged.emit(id, "none");
      });
}

void unblock(wxWindow* parent, app::AppContext& ctx, CancelToken token, std::string id, std::string name,
             std::function<void()> done) {
  if (!ask(parent, unblockConfirmation(name))) return;
  ctx.api.call(
      sdk::endpoints::unblock(sdk::UserId{id}), std::move(token),
      [&ctx, id, name, done = std::move(done)](Result<models::BlockActionResponse> answer) {
        if (!answer.ok()) {
          ctx.announcer.announce("Couldn't unblock: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        ctx.blockChanged.emit(id, false);
        // Skipped when the user declines or the call fails, so `done` may rely on the unblock
        // having happened.
        if (done) done();
        ctx.announcer.announce("Unblocked " + name, a11y::Priority::normal);
      });
}

}  // namespace blockActions

}  // namespace talvoro::ui
