/*
 * Builds a conversation's mute menu, sends the mute change, and runs the dialog that starts a new
 * conversation. The menu only reports a choice, in the form mute() takes as `until`: nothing to
 * unmute, "always", or an end time. A group is created while its dialog is still open, whereas a
 * direct conversation is opened only after the dialog has ended. Failed requests are spoken with
 * interrupt priority.
 */
#include "ui/conversations/conversation_actions.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "kit/form_dialog.h"
#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "sdk/models/CreateConversationRequest.h"
#include "sdk/models/CreateConversationResponse.h"
#include "sdk/models/MuteConversationResponse.h"
#include "ui/conversations/conversation_view.h"
#include "ui/conversations/people_picker.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui::conversationActions {

using a11y::Priority;

// Each item holds its own copy of `onChoice`, but the timed ones keep only a reference to `clock`,
// which must outlive the menu.
void appendMuteItems(wxMenu& menu, bool muted, MuteChoiceAction onChoice, TimeSource const& clock) {
  if (muted) {
    kit::appendMenuItem(menu, kUnmute, [onChoice] { onChoice(std::nullopt); });
    return;
  }
  auto* durations = new wxMenu;
  for (auto const& choice : kMuteChoices) {
    // The end time is worked out when the item is picked, not when the menu is built: a one-hour
    // choice in a menu opened at 10:00 and picked at 10:05 counts from 10:05.
    kit::appendMenuItem(
        *durations, choice.label,
        [onChoice, &clock, hours = choice.hours] { onChoice(muteUntil(hours, clock.now())); }, &menu);
  }
  kit::appendMenuItem(*durations, kMuteForever, [onChoice] { onChoice(std::string("always")); }, &menu);
  menu.AppendSubMenu(durations, kMuteSubmenu);
}

// `onDone` runs only after a success and may be empty; a failure is just spoken. `ctx` is held by
// reference until the answer arrives.
void mute(app::AppContext& ctx, CancelToken token, std::int64_t conversationId, std::optional<std::string> until,
          std::function<void(std::optional<std::string>)> onDone) {
  ctx.api.call<sdk::models::MuteConversationResponse>(
      sdk::endpoints::Conversations::muteConversation(sdk::ConversationId{conversationId}, muteBody(until)),
          std::move(token),
      [&ctx, onDone = std::move(onDone)](Result<sdk::models::MuteConversationResponse> answer) {
        if (!answer) {
          ctx.announcer.announce("Couldn't change muting: " + answer.error().message, Priority::interrupt);
          return;
        }
        ctx.refreshCounts();
        // The service's value, not the `until` that was asked for, is both spoken and handed on,
        // so speech and caller agree.
        auto const held = answer.value().data.muted_until;
        ctx.announcer.announce(muteOutcome(held), Priority::normal);
        if (onDone) onDone(held);
      });
}

void startConversation(wxWindow* parent, app::AppContext& ctx, CancelToken token) {
  if (ctx.auth.state() != auth::AuthState::signedIn) {
    ctx.announcer.announce("Sign in to send messages", Priority::normal);
    return;
  }
  // `form` covers only the group request and ends with the dialog; the caller's `token` is kept
  // for opening a direct conversation.
  CancelScope form;
  std::optional<std::int64_t> createdId;
  std::string createdName;
  // Set only after the dialog is built, because the picker needs it as parent. The submit handler
  // captures this pointer by reference and so sees the picker when it runs.
  PeoplePicker* picker = nullptr;
  kit::FormDialog dialog(
      parent, {"New conversation", "Start", "Cancel",
               [&](std::function<void(bool)> done) {
                 auto const& people = picker->chosenPeople();
                 std::string const name = picker->groupName();
                 switch (startStep(people.size(), name)) {
                   case StartStep::ChooseFirst:
                     ctx.announcer.announce("Choose someone first", Priority::interrupt);
                     done(false);
                     return;
                   // Nothing is requested yet: the chosen person is read back from the picker once
                   // run() has returned.
                   case StartStep::Direct:
                     done(true);
                     return;
                   case StartStep::NameFirst:
                     ctx.announcer.announce("Name the group first", Priority::interrupt);
                     picker->focusGroupName();
                     done(false);
                     return;
                   case StartStep::Group:
                     break;
                 }
                 sdk::models::CreateConversationRequest request;
                 request.type = "group";
                 request.name = name;
                 for (auto const& p : people) request.participant_ids.push_back(p.id);
                 ctx.api.call<sdk::models::CreateConversationResponse>(
                     sdk::endpoints::createConversation(request), form.token(),
                     [&ctx, &createdId, &createdName, name, done](Result<sdk::models::CreateConversationResponse> answer) {
                       if (!answer) {
                         ctx.announcer.announce("Couldn't start the group: " + answer.error().message,
                                                Priority::interrupt);
                         done(false);
                         return;
                       }
                       auto const& data = answer.value().data;
                       createdId = data.conversation.id;
                       createdName = name;
                       // A list absent from the answer counts as 0: three added, no invited list
                       // and one not added give groupStartedText(3, 0, 1).
                       ctx.announcer.announce(
                           groupStartedText(data.added ? data.added->size() : 0, data.invited ? data.invited->size() : 0,
                                            data.not_added ? data.not_added->size() : 0),
                           Priority::normal);
                       done(true);
                     });
               },
               wxString::FromUTF8("Starting\u2026")});
  picker = new PeoplePicker(&dialog, ctx, PeoplePickerOptions{.groupName = true});
  dialog.body = picker;
  int const ended = dialog.run();
  // An answer still under way is dropped: the state it would write goes now.
  form.cancel();
  if (ended != wxID_OK) return;
  // Only a created group sets `createdId`. Without it the picker is read again, which works
  // because its parent dialog lives until this function returns.
  if (createdId) {
    ctx.refreshCounts();
    ConversationView::open(ctx, *createdId, wxString::FromUTF8(createdName));
  } else if (picker->chosenPeople().size() == 1) {
    ConversationView::openDirect(ctx, picker->chosenPeople().front().id, token);
  }
}

}  // namespace talvoro::ui::conversationActions
