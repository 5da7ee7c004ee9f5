/*
 * Invites people to a bubble through a modal people picker. While the dialog opens, the bubble's
 * existing lists are fetched, and their people are marked in the picker as unavailable with a
 * reason. Submitting sends one request per chosen person; the answers gather in a shared outcome,
 * and the last one speaks a summary and decides whether the dialog closes. The requests share the
 * form's token, which is cancelled when the dialog ends.
 */
#include <memory>
#include <utility>
#include <vector>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "sdk/endpoints.h"
#include "sdk/models.h"
#include "ui/bubbles/bubble_forms.h"
#include "ui/bubbles/bubble_rules.h"
#include "ui/conversations/people_picker.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace models = sdk::models;

namespace {

// The lists whose people cannot be invited, and why.
struct Mark {
  char const* status;
  char const* reason;
};
// Each row causes one member-list request when the dialog opens. `status` is what the service is
// asked for, and `reason` is what the picker receives for the people found.
constexpr Mark kMarks[] = {{"active", "already a member"},
                           {"muted", "already a member"},
                           {"invited", "already invited"},
                           {"banned", "banned from this bubble"}};

// One round of invitations, shared by every answer of it.
struct InviteOutcome {
  std::size_t remaining = 0;
  std::vector<std::string> invited;
  std::vector<std::string> failed;
};

// An empty choice is refused aloud and sends nothing. Otherwise `done` is copied into every
// answer, because which of them arrives last isn't known beforehand.
void submitInvites(app::AppContext& ctx, CancelToken form, std::string const& publicId,
                   std::vector<models::Profile> const& people, std::function<void(bool)> done) {
  if (people.empty()) {
    ctx.announcer.announce("Choose someone first", a11y::Priority::interrupt);
    return done(false);
  }
  auto outcome = std::make_shared<InviteOutcome>();
  // Set to the full number before the first request, so an early answer can't bring the count to
  // zero while others are still to be sent.
  outcome->remaining = people.size();
  for (auto const& person : people) {
    std::string const name = format::authorName(person);
    ctx.api.call(sdk::endpoints::Bubbles::inviteBubbleMember(sdk::BubbleId{publicId},
                                                             models::InviteBubbleMember{person.id}), form,
                 [&ctx, outcome, name, done](Result<models::BubbleOkResponse> answer) {
                   if (answer.ok()) {
                     outcome->invited.push_back(name);
                   } else {
                     outcome->failed.push_back(inviteFailure(name, answer.error().message));
                   }
                   // With three people the count goes 3, 2, 1, 0: two answers return here and the
                   // third reports for all. Failures count down too, so one refusal doesn't hold
                   // up the summary.
                   if (--outcome->remaining > 0) return;
                   InviteSummary const summary = inviteSummary(outcome->invited, outcome->failed);
                   ctx.announcer.announce(summary.text,
                                          summary.interrupt ? a11y::Priority::interrupt : a11y::Priority::normal);
                   done(summary.close);
                 });
  }
}

}  // namespace

void inviteToBubble(wxWindow* parent, app::AppContext& ctx, models::Bubble bubble, std::function<void()> onDone) {
  CancelScope form;
  std::string const publicId = bubble.public_id;
  // Created after the dialog, its parent. The submit function captures the pointer by reference
  // and must not run before it is set.
  PeoplePicker* picker = nullptr;
  kit::FormDialog dialog(parent, {wxString::FromUTF8("Invite people to " + format::cleanDisplayText(bubble.name)),
                                  "Invite", "Cancel",
                                  [&](std::function<void(bool)> done) {
                                    submitInvites(ctx, form.token(), publicId, picker->chosenPeople(), std::move(done));
                                  },
                                  "Inviting…"});
  picker = new PeoplePicker(&dialog, ctx,
                            {"This bubble is invite only, so this is how people get in. They will be able to read and "
                             "post once they accept.",
                             false,
                             {}});
  dialog.body = picker;
  for (auto const& mark : kMarks) {
    ctx.api.call(sdk::endpoints::Bubbles::listBubbleMembers(sdk::BubbleId{publicId}, {mark.status}), form.token(),
                 [picker, reason = std::string(mark.reason)](Result<models::BubbleMembersResponse> answer) {
                   // A list that can't be loaded marks no one and raises no error; the picker
                   // stays usable.
                   if (!answer.ok()) return;
                   for (auto const& member : answer.value().data.items) picker->markUnavailable(member.profile.id, reason);
                 });
  }
  int const code = dialog.run();
  form.cancel();  // an answer still owed is dropped before onDone runs
  if (code == wxID_OK && !dialog.ownerGone() && onDone) onDone();
}

}  // namespace talvoro::ui
