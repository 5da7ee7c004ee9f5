/*
 * Shows the people of one bubble, one member list at a time, with the actions the user may take on
 * them. reload fetches the bubble and, for those who manage it, may count the pending requests;
 * showLists then works out the lists and buttons to offer, and loadList fetches the rows. The
 * three share `current`, `offered` and `requestCount`, and `current` has to be in `offered` before
 * the choice is filled. Actions and finished invitations lead back to reload, so roles, counts and
 * rows are refreshed together.
 */
#include "ui/bubbles/bubble_members_view.h"

#include <algorithm>
#include <chrono>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"
#include "kit/view_stack.h"
#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "ui/bubbles/bubble_forms.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/face.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

namespace models = sdk::models;
using format::MemberList;

// ---- Rows --------------------------------------------------------------------------

std::string BubbleMemberSource::text(models::BubbleMember const& member) const {
  return format::memberRow(member, time.now());
}

// ---- The view ----------------------------------------------------------------------

BubbleMembersView::BubbleMembersView(wxWindow* parent, app::AppContext& ctx, std::string publicId,
                                     std::optional<MemberList> list)
    : kit::ViewPanel(parent),
      ctx(ctx),
      publicId(std::move(publicId)),
      current(list.value_or(MemberList::Active)),
      source(ctx.time) {
  // Stands until reload has the bubble and can put its name in the title.
  setTitle("Members");
}

// An empty id opens nothing. The maker refers to the arguments of this call, so it must run before
// the call returns.
void BubbleMembersView::open(app::AppContext& ctx, std::string const& publicId, std::optional<MemberList> list) {
  if (publicId.empty()) return;
  app::pushPage(ctx, "bubble members",
               [&](wxWindow* parent) { return new BubbleMembersView(parent, ctx, publicId, list); });
}

wxWindow* BubbleMembersView::initialFocus() { return list->window(); }

void BubbleMembersView::initUi() {
  addChoice({"Show", {}, -1,
             [this](int index) {
               // No selection comes as -1, and `offered` is empty until the bubble has loaded;
               // neither may be used as an index.
               if (index < 0 || static_cast<std::size_t>(index) >= offered.size()) return;
               current = offered[static_cast<std::size_t>(index)];
               loadList(true);
             },
             {"show"}});
  source.avatars = &ctx.avatars;
  list = addList({"Members", &source, {{"Person", 360}}, false, kit::ListBackendDefault, {"people", "main", 1}});
  list->onActivate = [this](std::size_t) { showActions(); };
  list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
  addButton({"Invite people…",
             [this] {
               if (!bubble) return;
               // The invite dialog is modal and this view can be destroyed while it is open. The
               // weak reference is then null, and the reload is skipped.
               wxWeakRef<BubbleMembersView> self(this);
               inviteToBubble(this, ctx, *bubble, [self] {
                 if (self) self->reload();
               });
             },
             false, true, {"invite", "buttons"}});
  addButton({"Actions…", [this] { showActions(); }, false, false, {"actions", "buttons"}});
  addText({"Loading…", {"status"}});
  // What the user may see and do is unknown before the bubble arrives, so these stay hidden until
  // showLists decides.
  choices.at("show")->Hide();
  labels.at("show")->Hide();
  buttons.at("invite")->Hide();
  // Last, because the answers look up the controls created above.
  reload();
}

std::string BubbleMembersView::bubbleName() const {
  return bubble ? format::cleanDisplayText(bubble->name) : std::string("this bubble");
}

// Fetches the bubble first, since the user's role in it decides which lists exist and whether
// pending requests need counting.
void BubbleMembersView::reload() {
  // Overlapping loads share the token, so each may answer: an older answer
  // must not bring back a role the user has lost since.
  std::uint64_t const number = bubbleOrder.start();
  ctx.api.call(sdk::endpoints::bubble(sdk::BubbleId{publicId}), bubbleRequests.token(),
               [this, number](Result<models::BubbleResponse> answer) {
                 // If loads 1 and 2 overlap and 2 is applied first, the answer to 1 is dropped
                 // here.
                 if (!bubbleOrder.accept(number)) return;
                 // A failure changes the status line only; a bubble and rows loaded earlier stay
                 // as they were.
                 if (!answer.ok()) {
                   auto* status = texts.at("status");
                   status->SetLabelText(
                       wxString::FromUTF8(format::bubbleLoadFailure(answer.error().status, answer.error().message)));
                   status->Wrap(440);
                   return;
                 }
                 bubble = std::move(answer.value().data);
                 setTitle(wxString::FromUTF8("Members of " + bubbleName()));
                 // Users who don't manage the bubble have no request count to fetch, and a count
                 // left from an earlier role is reset.
                 if (!format::managesBubble(*bubble)) {
                   requestCount = 0;
                   return showLists();
                 }
                 auto const lists = format::memberLists(*bubble, requestCount);
                 if (current == MemberList::Pending && std::ranges::count(lists, MemberList::Pending) > 0) {
                   return showLists();  // the list's own answer counts the requests
                 }
                 ctx.api.call(sdk::endpoints::Bubbles::listBubbleMembers(sdk::BubbleId{publicId}, {"pending"}),
                              bubbleRequests.token(),
                              [this, number](Result<models::BubbleMembersResponse> count) {
                                if (!bubbleOrder.accept(number)) return;  // a newer load was applied meanwhile
                                // A failed count is treated as zero, so the lists still appear.
                                requestCount = count.ok() ? count.value().data.items.size() : 0;
                                showLists();
                              });
               });
}

// Brings the choice and the invite button in line with the bubble just loaded, then loads the rows
// again without treating it as the user's pick.
void BubbleMembersView::showLists() {
  if (!bubble) return;
  offered = format::memberLists(*bubble, requestCount);
  // A user who was viewing the pending list and has lost the role that offers it lands on the
  // active members.
  if (std::ranges::count(offered, current) == 0) current = MemberList::Active;
  fillChoice();
  wxWindow* focus = wxWindow::FindFocus();
  bool const several = offered.size() > 1;
  auto* choice = choices.at("show");
  // Hiding the control that has the focus would leave keyboard users without a place, so the focus
  // moves to the list first. The invite button below gets the same care.
  if (!several && focus == choice) list->focus();
  choice->Show(several);
  labels.at("show")->Show(several);
  bool const invite = format::canInvite(*bubble);
  auto* inviteButton = buttons.at("invite");
  if (!invite && focus == inviteButton) list->focus();
  inviteButton->Show(invite);
  Layout();
  loadList(false);
}

// Compares the items now in the choice with the wanted ones and applies the steps that
// ui::fillChoice returns. The names depend on `requestCount`, so a new count needs this call even
// when the lists are the same.
void BubbleMembersView::fillChoice() {
  auto* choice = choices.at("show");
  std::vector<std::string> items;
  for (unsigned i = 0; i < choice->GetCount(); ++i) items.push_back(choice->GetString(i).utf8_string());
  std::vector<std::string> wanted;
  for (auto list : offered) wanted.push_back(format::memberListName(list, requestCount));
  // Relies on `current` being in `offered`; otherwise this would be one past the last item.
  int const chosen = static_cast<int>(std::ranges::find(offered, current) - offered.begin());
  // None of these wxChoice calls sends a selection event, so filling the choice doesn't start
  // another list load.
  for (auto const& step : ui::fillChoice(items, choice->GetSelection(), wanted, chosen)) {
    switch (step.kind) {
      case ChoiceStep::Clear:
        choice->Clear();
        break;
      case ChoiceStep::Append:
        choice->Append(wxString::FromUTF8(step.text));
        break;
      case ChoiceStep::SetText:
        choice->SetString(static_cast<unsigned>(step.index), wxString::FromUTF8(step.text));
        break;
      case ChoiceStep::Select:
        choice->SetSelection(step.index);
        break;
    }
  }
}

// `chosen` is true when the user picked the list: the first row is selected and the number of
// people is spoken. After a reload it is false, and a row that is still selected stays so without
// an announcement.
void BubbleMembersView::loadList(bool chosen) {
  // Copied because `current` may change before the answer arrives, and the answer must be
  // described as the list it was requested for.
  MemberList const shown = current;
  wxString const name = wxString::FromUTF8(format::memberListName(shown, 0));
  auto* label = labels.at("people");
  // Left alone when the name is the same, so a reload doesn't set the list's accessible value
  // again.
  if (label->GetLabelText() != name) {
    label->SetLabelText(name);
    kit::setAccessibleValue(list->window(), name, {});
  }
  texts.at("status")->SetLabelText("Loading…");
  ctx.api.call(sdk::endpoints::Bubbles::listBubbleMembers(sdk::BubbleId{publicId}, {format::memberListStatus(shown)}),
               listLoad.renew(), [this, shown, chosen](Result<models::BubbleMembersResponse> answer) {
                 auto* status = texts.at("status");
                 if (!answer.ok()) {
                   // Rows of the list shown before must not remain under the new name, where
                   // actions could still be opened on them.
                   source.items.clear();
                   list->refresh(false);
                   status->SetLabelText(wxString::FromUTF8(memberListFailure(answer.error())));
                   status->Wrap(440);
                   return;
                 }
                 source.items = std::move(answer.value().data.items);
                 std::uint64_t const count = source.items.size();
                 list->refresh(!chosen);
                 if (count > 0 && (chosen || !list->selectedRow())) list->selectRow(0);
                 // The rows themselves are the newest count. If 3 requests were counted and 2 rows
                 // arrive, the count becomes 2 and the choice is relabelled.
                 if (shown == MemberList::Pending && count != requestCount) {
                   requestCount = count;
                   fillChoice();
                 }
                 std::string const summary = format::memberListSummary(shown, count);
                 status->SetLabelText(wxString::FromUTF8(summary));
                 status->Wrap(440);
                 if (chosen) {
                   ctx.announcer.announce(count > 0 ? format::peopleCount(static_cast<std::int64_t>(count))
                                                    : format::memberListSummary(shown, 0),
                                          a11y::Priority::normal);
                 }
                 Layout();
               });
}

// Returns null when no row is selected or the selected row is past the loaded items. The member is
// copied, since a list answer may replace the items while the menu or a confirmation is open.
std::unique_ptr<wxMenu> BubbleMembersView::actionsMenu() {
  auto const row = list->selectedRow();
  if (!row || *row >= source.items.size()) return nullptr;
  models::BubbleMember const member = source.items[*row];
  std::string const name = format::memberName(member);
  std::string const me = ctx.auth.state() == auth::AuthState::signedIn ? ctx.auth.session().userId : std::string();
  auto menu = std::make_unique<wxMenu>();
  std::string const profileId = member.profile.id;
  // In a menu label "&" marks the shortcut letter, so a name such as "Q&A" is escaped to keep its
  // own ampersand. The one before "profile" is meant as the shortcut.
  wxString const profileLabel = profileId == me ? wxString::FromUTF8("View your &profile")
                                                : wxString::FromUTF8("View " + format::escapeAmpersands(name) +
                                                                     "'s &profile");
  kit::appendMenuItem(*menu, profileLabel, [this, profileId] { app::openProfilePage(ctx, profileId); });
  auto const actions = format::memberActions(bubble ? bubble->my_role : std::nullopt, member, me);
  if (!actions.empty()) menu->AppendSeparator();
  for (auto action : actions) {
    auto const texts = format::memberActionText(action, name, bubbleName());
    kit::appendMenuItem(*menu, wxString::FromUTF8(format::escapeAmpersands(texts.label)),
                        [this, action, member] { act(action, member); });
  }
  return menu;
}

void BubbleMembersView::showActions() {
  auto menu = actionsMenu();
  if (!menu) return;
  // PopupMenu returns after the menu has closed, so the local owner keeps the menu alive long
  // enough.
  list->window()->PopupMenu(menu.get());
}

// Actions with a confirmation text ask first; the others are sent at once. The wording is prepared
// before the request, so the answer names the person and bubble as they were when the user acted.
void BubbleMembersView::act(format::MemberAction action, models::BubbleMember const& member) {
  std::string const name = format::memberName(member);
  auto const texts = format::memberActionText(action, name, bubbleName());
  if (!texts.confirmText.empty()) {
    bool const sure = kit::confirm(this, {wxString::FromUTF8(texts.confirmTitle), wxString::FromUTF8(texts.confirmText),
                                          wxString::FromUTF8(texts.confirmButton),
                                          wxString::FromUTF8(texts.cancelButton), true});
    if (!sure) return;
  }
  ctx.api.call(memberActionRequest(action, publicId, member.profile.id), bubbleRequests.token(),
               [this, texts, name](Result<models::BubbleOkResponse> answer) {
                 if (answer.ok()) {
                   ctx.announcer.announce(texts.done, a11y::Priority::normal);
                 } else {
                   ctx.announcer.announce(
                       format::memberActionFailure(answer.error().status, answer.error().message, texts, name),
                       a11y::Priority::interrupt);
                 }
                 // Runs after a failure too, because a refusal can mean that the list or the
                 // user's role has changed since it was loaded.
                 reload();
               });
}

}  // namespace talvoro::ui
