/*
 * Shows one conversation's details and carries out the actions on it. A load fetches the detail,
 * apply keeps it unless a newer one is already shown, and render hands it to infoState and sets
 * the controls from the result. Actions don't edit the held detail: they send a request, and
 * success speaks the outcome and loads again, while a matching realtime event simply loads. Menus
 * and dialogs run their own event loops, during which the page can be destroyed, so methods that
 * ask something first check a weak reference before they touch the page again.
 */
#include "ui/conversations/conversation_info_view.h"

#include <wx/textdlg.h>
#include <wx/weakref.h>

#include <chrono>

#include <nlohmann/json.hpp>
#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "format/conversation.h"
#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"
#include "kit/view_stack.h"
#include "realtime/event_fields.h"
#include "realtime/event_types.h"
#include "realtime/realtime_service.h"
#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "sdk/models/AddGroupMembersResponse.h"
#include "sdk/models/ConversationDetailResponse.h"
#include "sdk/models/DeletedResponse.h"
#include "sdk/models/GroupChangeResponse.h"
#include "sdk/models/GroupPhotoResponse.h"
#include "sdk/models/OwnProfileAvatarsResponse.h"
#include "ui/conversations/conversation_actions.h"
#include "ui/conversations/conversation_view.h"
#include "ui/conversations/people_picker.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/face.h"
#include "ui/pictures/page_picture.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

using a11y::Priority;
using sdk::models::ConversationDetail;
using sdk::models::GroupChangeResponse;
namespace calls = sdk::endpoints::Conversations;

namespace {

// The session is read in the signedIn state alone; otherwise the id is empty. The page takes this
// value once, in its constructor, so a page built while signed out matches nobody as "me".
std::string userOf(app::AppContext const& ctx) {
  return ctx.auth.state() == auth::AuthState::signedIn ? ctx.auth.session().userId : std::string();
}

// Shows or hides a control, moving the focus to `refuge` first when it would
// hide the focused window.
void showControl(wxWindow* control, bool shown, wxWindow* refuge) {
  // A label may be missing, and its lookup by name then gives null; initUi allows for the same.
  if (control == nullptr) return;
  if (!shown && control->IsShown()) {
    // The focus can sit in a child of the control, such as the inner window of a list, so the
    // search climbs from the focused window through its parents. Without the move, hiding the
    // control would leave keyboard users with the focus on something invisible.
    for (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr; focus = focus->GetParent()) {
      if (focus != control) continue;
      if (refuge != nullptr) refuge->SetFocus();
      break;
    }
  }
  control->Show(shown);
}

void setLabelIfDifferent(wxButton* button, wxString const& label) {
  // Render runs after each applied load, mostly with the same words. Leaving an equal label alone
  // spares the button a needless change that assistive technology could notice.
  if (button != nullptr && button->GetLabel() != label) button->SetLabel(label);
}

void openProfile(app::AppContext& ctx, std::string const& userId) {
  auto& make = app::views().profile;
  // The maker comes from the view directory and may be unset. In that case, or without a stack or
  // a user id, the request ends quietly.
  if (userId.empty() || ctx.stack == nullptr || !make) return;
  kit::ViewPanel* view = make(ctx.stack, ctx, userId);
  if (view == nullptr) return;
  // Built before the push, so the stack receives a page that already has its controls.
  view->build();
  ctx.stack->push(view);
}

}  // namespace

std::string MemberListSource::id(sdk::models::ConversationParticipant const& member) const { return member.user_id; }

std::string MemberListSource::text(sdk::models::ConversationParticipant const& member) const {
  // Without a user id to point to, the row is worded for an empty id, as for someone signed out.
  return memberRowText(member, myId != nullptr ? *myId : std::string());
}

std::optional<Face> MemberListSource::face(sdk::models::ConversationParticipant const& member) const {
  return faceOf(member);
}

std::string InvitedListSource::id(sdk::models::GroupInvitation const& invitation) const {
  return invitation.user.user_id;
}

std::string InvitedListSource::text(sdk::models::GroupInvitation const& invitation) const {
  return invitationRowText(invitation);
}

std::optional<Face> InvitedListSource::face(sdk::models::GroupInvitation const& invitation) const {
  return faceOf(invitation.user);
}

ConversationInfoView::ConversationInfoView(wxWindow* parent, app::AppContext& ctx, std::int64_t conversationId)
    : kit::ViewPanel(parent), ctx(ctx), conversationId(conversationId), myId(userOf(ctx)) {
  // The source keeps a pointer into this very object, so that both use one id. They are destroyed
  // together, but a copied or moved page would leave the pointer aimed at the old one.
  memberSource.myId = &myId;
  setTitle("Conversation info");
}

// Defined here because the header merely declares PagePicture, and the unique_ptr needs the
// complete type to delete it.
ConversationInfoView::~ConversationInfoView() = default;

ConversationInfoView* ConversationInfoView::open(app::AppContext& ctx, std::int64_t conversationId) {
  std::string const what = "conversation " + std::to_string(conversationId) + " info";
  // The cast relies on getting back the page that the lambda made, which is a ConversationInfoView
  // and nothing else. The lambda borrows this function's locals, so it is good for the length of
  // the call alone.
  return static_cast<ConversationInfoView*>(
      app::pushPage(ctx, what, [&](wxWindow* parent) { return new ConversationInfoView(parent, ctx, conversationId); }));
}

wxWindow* ConversationInfoView::initialFocus() {
  auto found = textboxes.find("summary");
  // Before initUi has added the summary there is nothing to find, and the base class chooses
  // instead.
  return found != textboxes.end() ? found->second : kit::ViewPanel::initialFocus();
}

void ConversationInfoView::reload() { load(); }

void ConversationInfoView::initUi() {
  picture = std::make_unique<PagePicture>(this, ctx.avatars);
  layout.add("main", picture->window(), 0, wxALL, 4);
  auto* summary = addTextbox({.label = "About",
                              .value = wxString::FromUTF8("Loading\u2026"),
                              .multiline = true,
                              .readOnly = true,
                              .placement = {"summary", "main", 0}});
  summary->SetMinSize(wxSize(-1, 90));
  addButton({.label = "View profile", .onClick = [this] {
               if (!conversationDetail) return;
               // Takes the first participant who isn't the reader. In a direct conversation that
               // is the other person; if the reader is alone in the list, nothing opens.
               for (auto const& p : conversationDetail->participants)
                 if (p.user_id != myId) return openProfile(ctx, p.user_id);
             },
             .placement = {"profile", "buttons"}});
  addButton({.label = wxString::FromUTF8("Add people\u2026"), .onClick = [this] { addPeople(); },
             .placement = {"add", "buttons"}});
  addButton({.label = wxString::FromUTF8("Rename\u2026"), .onClick = [this] { rename(); },
             .placement = {"rename", "buttons"}});
  addButton({.label = wxString::FromUTF8("Group photo\u2026"), .onClick = [this] { showPhotoMenu(); },
             .placement = {"photo", "buttons"}});
  addButton({.label = wxString::FromUTF8("Mute\u2026"), .onClick = [this] { showMute(); },
             .placement = {"mute", "buttons"}});
  addButton({.label = wxString::FromUTF8("Leave group\u2026"), .onClick = [this] { leave(); },
             .placement = {"leave", "buttons"}});
  // The box says the opposite of the setting it stands for: ticking "Only admins" sends
  // membersCanAdd as false, and clearing it sends true. Whoever changes the label has to keep the
  // negation in step.
  addCheckbox({.label = "Only admins can add people",
               .onChange = [this](bool checked) { setMembersCanAdd(!checked); },
               .placement = {"only_admins", "main", 0}});
  memberSource.avatars = &ctx.avatars;
  invitedSource.avatars = &ctx.avatars;
  memberList = addList({.label = "Members",
                        .source = &memberSource,
                        .columns = {{"Member", 360}},
                        .placement = {"members", "main", 1}});
  // Activation and the context menu lead to the same actions. The row index they pass is ignored,
  // because the menu is built from the list's selected row.
  memberList->onActivate = [this](std::size_t) { showMemberActions(); };
  memberList->onContextMenu = [this](std::optional<std::size_t>) { showMemberActions(); };
  invitedList = addList({.label = "Invited",
                         .source = &invitedSource,
                         .columns = {{"Invitation", 360}},
                         .placement = {"invited", "main", 0}});
  invitedList->window()->SetMinSize(wxSize(-1, 70));
  invitedList->onActivate = [this](std::size_t) { showInvitationActions(); };
  invitedList->onContextMenu = [this](std::optional<std::size_t>) { showInvitationActions(); };
  // These controls depend on the kind of conversation and the reader's role, which aren't known
  // yet. They stay hidden until render shows the ones that infoState permits. Mute isn't in the
  // list and is usable from the first load on.
  for (char const* name : {"profile", "add", "rename", "photo", "leave"}) buttons[name]->Hide();
  checkboxes["only_admins"]->Hide();
  for (char const* name : {"members", "invited"})
    if (auto* label = labels[name]) label->Hide();
  memberList->window()->Hide();
  invitedList->window()->Hide();
  // Connected before the first load, so that a change reported while that load is under way starts
  // another one instead of being missed. The controls exist by now, as the answers write to them.
  realtimeConnection = ctx.realtime.events.connect([this](realtime::Event const& event) { onRealtime(event); });
  load();
}

void ConversationInfoView::onRealtime(realtime::Event const& event) {
  // Data that is no object names no conversation.
  if (!event.data.is_object()) return;
  // An event that lacks the id reads as 0 and so doesn't match an ordinary conversation.
  if (realtime::intMember(event.data, "conversation_id", 0) != conversationId) return;
  // The event serves as a signal alone. Its data isn't merged into the page; a fresh load brings
  // names, roles and invitations together.
  if (event.type == realtime::events::conversationUpdated || event.type == realtime::events::conversationInvitations)
    load();
}

void ConversationInfoView::announce(std::string const& text, bool interrupt) {
  ctx.announcer.announce(text, interrupt ? Priority::interrupt : Priority::normal);
}

void ConversationInfoView::load() {
  // Loads may overlap; an answer older than one already shown would bring
  // back old names and roles, so loads are numbered.
  std::uint64_t const number = ++loads;
  // The callback holds the page as a bare pointer. The token comes from `requests`, a member of
  // the page, which ties the call to the page's life; a new request whose callback uses `this`
  // needs such a token too.
  ctx.api.call<sdk::models::ConversationDetailResponse>(
      calls::getConversation(sdk::ConversationId{conversationId}), requests.token(),
      [this, number](Result<sdk::models::ConversationDetailResponse> answer) {
        if (!answer) {
          // A failure of an old load mustn't hide newer data: with load 2 already applied, a late
          // failure of load 1 is dropped. A failure doesn't move `applied`, so if load 4 fails
          // first and load 3 then succeeds, the result of load 3 is still shown.
          if (number < applied) return;
          // Replaces the summary and nothing else, so the controls keep the state of the last
          // applied load. ChangeValue, unlike SetValue, sends no text event.
          textboxes["summary"]->ChangeValue(
              wxString::FromUTF8("Couldn't load this conversation: " + answer.error().message));
          return;
        }
        apply(std::move(answer.value().data), number);
      });
}

void ConversationInfoView::apply(ConversationDetail detail, std::uint64_t number) {
  // Numbers start at 1 and `applied` at 0, so the first answer passes. If loads 1 and 2 are
  // answered in the order 2, 1, the second sets `applied` to 2 and the first is then dropped
  // because 1 < 2.
  if (number < applied) return;
  applied = number;
  conversationDetail = std::move(detail);
  render();
  // The upload status matters to those who manage the group, so others cause no request. The page
  // is already rendered and doesn't wait for it. If the request fails the status stays empty and
  // the next applied load asks again; once filled, it isn't fetched again by this page.
  if (!isManager() || !photoStatus.empty()) return;
  ctx.api.call<sdk::models::OwnProfileAvatarsResponse>(
      sdk::endpoints::ownPhotos(), requests.token(), [this](Result<sdk::models::OwnProfileAvatarsResponse> answer) {
        if (!answer) return;
        photoStatus = answer.value().data.upload_status;
        if (conversationDetail) render();
      });
}

void ConversationInfoView::render() {
  auto const now = ctx.time.now();
  // The decisions about what is shown and how it is worded come from infoState; the rest of this
  // method carries them out. It needs a loaded conversationDetail: apply sets one just before, and
  // the other callers check for it.
  InfoState const state = infoState(*conversationDetail, myId, photoStatus, uploadingPhoto, now);
  setTitle(wxString::FromUTF8(state.title));
  auto* summary = textboxes["summary"];
  wxString const text = wxString::FromUTF8(state.summary);
  // Setting the text again would move the caret to the start and disturb someone reading the
  // summary, so a reload without changes leaves it alone.
  if (summary->GetValue() != text) summary->ChangeValue(text);
  showPhoto();

  // The sources must hold the new rows before the lists refresh, since the lists read from them.
  // The action menus index these same vectors by selected row.
  memberSource.items = conversationDetail->participants;
  invitedSource.items = conversationDetail->invitations;
  memberList->refresh(true);
  invitedList->refresh(true);
  // The menus act on the selected row, so a list that has rows but no selection gets its first row
  // selected. An existing selection is left as it is.
  if (!memberSource.items.empty() && !memberList->selectedRow()) memberList->selectRow(0);
  if (!invitedSource.items.empty() && !invitedList->selectedRow()) invitedList->selectRow(0);

  // The summary is the refuge throughout because render never hides it, so the focus it is given
  // can't be lost by a later line.
  showControl(buttons["profile"], state.profile, summary);
  showControl(buttons["add"], state.add, summary);
  showControl(buttons["rename"], state.rename, summary);
  showControl(buttons["photo"], state.photo, summary);
  setLabelIfDifferent(buttons["photo"], wxString::FromUTF8(state.photoLabel));
  showControl(buttons["leave"], state.leave, summary);
  showControl(checkboxes["only_admins"], state.onlyAdmins, summary);
  // SetValue sends no checkbox event, so showing the loaded setting doesn't call setMembersCanAdd
  // and send it back to the service.
  checkboxes["only_admins"]->SetValue(state.onlyAdminsTicked);
  showControl(labels["members"], state.members, summary);
  showControl(memberList->window(), state.members, summary);
  showControl(labels["invited"], state.invited, summary);
  showControl(invitedList->window(), state.invited, summary);
  setLabelIfDifferent(buttons["mute"], wxString::FromUTF8(state.muteLabel));
  // Must follow the showing and hiding: sizers give no room to hidden windows, and newly shown
  // ones need a place.
  Layout();
}

void ConversationInfoView::showPhoto() {
  if (!picture || !conversationDetail) return;
  if (isGroup()) {
    picture->show(groupFace(conversationId, groupName(), conversationDetail->photo_url));
    return;
  }
  // A direct conversation is pictured by the first participant other than the reader. If there is
  // none, the picture stays as it was.
  for (auto const& p : conversationDetail->participants) {
    if (p.user_id == myId) continue;
    picture->show(faceOf(p));
    return;
  }
}

void ConversationInfoView::changed(std::string const& text) {
  // Speaks at once instead of waiting for the load, whose answer may take a while or fail; the
  // change itself has already succeeded.
  announce(text);
  load();
}

// ---- Members and invitations ----

void ConversationInfoView::showMemberActions() {
  // PopupMenu returns when the menu is closed, and the unique_ptr in the condition keeps the menu
  // alive until then. A null menu shows nothing.
  if (auto menu = memberActionsMenu()) memberList->window()->PopupMenu(menu.get());
}

std::unique_ptr<wxMenu> ConversationInfoView::memberActionsMenu() {
  auto const row = memberList != nullptr ? memberList->selectedRow() : std::nullopt;
  // The list's selection and the rows are held apart, so the index is checked against the rows
  // before use.
  if (!row || *row >= memberSource.items.size() || !conversationDetail) return nullptr;
  // A copy, not a reference: a load that arrives while the menu is open replaces the vector. The
  // actions capture their strings by value for the same reason.
  auto const member = memberSource.items[*row];
  std::string const name = personName(member.full_name, member.username);
  auto menu = std::make_unique<wxMenu>();
  for (auto const& item : memberMenu(member, *conversationDetail, myId)) {
    std::function<void()> action;
    switch (item.action) {
      case MemberAction::Profile:
        action = [this, id = member.user_id] { openProfile(ctx, id); };
        break;
      case MemberAction::MakeAdmin:
      case MemberAction::MakeMember:
      case MemberAction::MakeOwner:
        // The three role changes differ only in the role they ask for, which memberMenu puts in
        // the item.
        action = [this, id = member.user_id, role = item.role, name] { setRole(id, role, name); };
        break;
      case MemberAction::Remove:
        action = [this, id = member.user_id, name] { removeMember(id, name); };
        break;
    }
    kit::appendMenuItem(*menu, wxString::FromUTF8(item.label), std::move(action));
  }
  return menu;
}

void ConversationInfoView::showInvitationActions() {
  if (auto menu = invitationActionsMenu()) invitedList->window()->PopupMenu(menu.get());
}

std::unique_ptr<wxMenu> ConversationInfoView::invitationActionsMenu() {
  auto const row = invitedList != nullptr ? invitedList->selectedRow() : std::nullopt;
  if (!row || *row >= invitedSource.items.size() || !conversationDetail) return nullptr;
  auto const invitation = invitedSource.items[*row];
  // Building this menu can also speak. None stays quiet, Refuse tells the reader why there is
  // nothing to choose, and just Cancel goes on to make a menu. A caller that wants silence has to
  // ask invitationMenu itself.
  switch (ui::invitationMenu(invitation, *conversationDetail, myId)) {
    case InvitationMenu::None:
      return nullptr;
    case InvitationMenu::Refuse:
      announce("Only whoever invited them, or an admin, can cancel this invitation");
      return nullptr;
    case InvitationMenu::Cancel:
      break;
  }
  auto menu = std::make_unique<wxMenu>();
  kit::appendMenuItem(*menu, "&Cancel invitation",
                      [this, id = invitation.user.user_id,
                       name = personName(invitation.user.full_name, invitation.user.username)] {
                        cancelInvitation(id, name);
                      });
  return menu;
}

void ConversationInfoView::setRole(std::string const& userId, std::string const& role, std::string const& name) {
  // Handing over ownership costs the reader their own role, so it is the one role change that asks
  // first; the others are sent straight away.
  if (role == "owner") {
    // The confirmation runs an event loop in which the page may be closed and destroyed. The weak
    // reference turns null then, and the test after the dialog has to come before any use of ctx,
    // conversationId or requests.
    wxWeakRef<wxWindow> alive(this);
    bool const sure = kit::confirm(this, {wxString::FromUTF8("Make " + name + " the owner?"), "You'll become an admin.",
                                          "Make owner", "Cancel", false});
    if (!sure || !alive) return;
  }
  ctx.api.call<GroupChangeResponse>(
      calls::setGroupRole(sdk::ConversationId{conversationId}, sdk::UserId{userId},
                          sdk::models::SetGroupRoleRequest{.role = role}),
      requests.token(),
      [this, role, name](Result<GroupChangeResponse> answer) {
        if (!answer) return announce("Couldn't change their role: " + answer.error().message, true);
        changed(name + " is now " + roleWithArticle(role));
      });
}

void ConversationInfoView::removeMember(std::string const& userId, std::string const& name) {
  wxWeakRef<wxWindow> alive(this);
  bool const sure =
      kit::confirm(this, {wxString::FromUTF8("Remove " + name + "?"),
                          wxString::FromUTF8("Someone would have to add " + name + " again for them to come back."),
                          "Remove", "Cancel", true});
  // Both answers are locals, so this line can be run even if the page went away during the
  // question.
  if (!sure || !alive) return;
  ctx.api.call<GroupChangeResponse>(calls::removeGroupMember(sdk::ConversationId{conversationId}, sdk::UserId{userId}),
                                    requests.token(),
                                    [this, name](Result<GroupChangeResponse> answer) {
                                      if (!answer) return announce("Couldn't remove them: " + answer.error().message, true);
                                      changed(name + " removed from the group");
                                    });
}

void ConversationInfoView::cancelInvitation(std::string const& userId, std::string const& name) {
  // Sent without a confirmation. The callback takes its own copy of the name, since the menu item
  // that held it is gone before the answer comes.
  ctx.api.call<GroupChangeResponse>(
      calls::cancelGroupInvitation(sdk::ConversationId{conversationId}, sdk::UserId{userId}), requests.token(),
      [this, name](Result<GroupChangeResponse> answer) {
        if (!answer) return announce("Couldn't cancel the invitation: " + answer.error().message, true);
        changed("Invitation to " + name + " cancelled");
      });
}

// ---- The group as a whole ----

void ConversationInfoView::rename() {
  wxWeakRef<wxWindow> alive(this);
  wxTextEntryDialog dialog(this, "Group name", "Rename group", wxString::FromUTF8(groupName()),
                           wxOK | wxCANCEL | wxCENTRE);
  dialog.SetMaxLength(80);
  kit::exposeTextEntry(dialog, "Group name");
  if (dialog.ShowModal() != wxID_OK || !alive) return;
  wxString typed = dialog.GetValue();
  // Trim changes `typed` in place, first at the right end and then at the left. "  Book club "
  // becomes "Book club", and a name of blanks alone becomes empty and is turned away below before
  // any request.
  std::string const name = typed.Trim(true).Trim(false).utf8_string();
  if (name.empty()) return announce("A group needs a name", true);
  // Fills in the name alone; setMembersCanAdd uses the same endpoint with the other field, so
  // neither change carries a value for the other.
  ctx.api.call<GroupChangeResponse>(calls::updateGroup(sdk::ConversationId{conversationId},
                                                       sdk::models::UpdateGroupRequest{.name = name}),
                                    requests.token(),
                                    [this, name](Result<GroupChangeResponse> answer) {
                                      if (!answer) return announce("Couldn't rename it: " + answer.error().message, true);
                                      changed("Renamed to " + name);
                                    });
}

void ConversationInfoView::showPhotoMenu() {
  if (!conversationDetail) return;
  // While an upload runs the menu is replaced by a spoken line, so a second upload can't be
  // started from it.
  if (uploadingPhoto) return announce("Uploading photo\u2026");
  // A photo still awaiting review counts as a photo here, so a manager can describe or remove it
  // without waiting.
  popupPhotoMenu(buttons["photo"],
                 {.status = photoStatus,
                  .hasPhoto = conversationDetail->photo_url.has_value() || conversationDetail->my_pending_photo.has_value(),
                  .onChange = [this] { uploadPhoto(); },
                  .onEditDescription = [this] { describePhoto(); },
                  .onRemove = [this] { removePhoto(); }});
}

void ConversationInfoView::uploadPhoto() {
  wxWeakRef<wxWindow> alive(this);
  auto chosen = choosePhoto(this, ctx.announcer);
  if (!chosen || !alive) return;
  // Set before the render, which passes it to infoState, and before the request, so the page shows
  // the upload from its start.
  uploadingPhoto = true;
  if (conversationDetail) render();
  ctx.api.call<sdk::models::GroupPhotoResponse>(
      calls::uploadGroupPhoto(sdk::ConversationId{conversationId}, chosen->contentType, std::move(chosen->data)),
      requests.token(),
      [this](Result<sdk::models::GroupPhotoResponse> answer) {
        // Cleared on success and failure alike, ahead of everything else. Left set, it would make
        // showPhotoMenu refuse for as long as the page lives.
        uploadingPhoto = false;
        if (!answer) {
          // These two codes tell something lasting about uploads, so they are kept as the photo
          // status. That has to happen before the render below, which then shows the new state
          // along with the end of the upload.
          if (answer.error().code == "AVATAR_UPLOADS_PAUSED") photoStatus = "paused";
          if (answer.error().code == "AVATAR_UPLOADS_CLOSED") photoStatus = "closed";
        }
        if (conversationDetail) render();
        if (!answer)
          return announce(photoFailure(answer.error(), "The photo couldn't be uploaded. Try again."), true);
        // An "active" photo is already in use; with another status the reader is told that it
        // waits for review. The reload then brings the photo or the pending one.
        changed(answer.value().data.status == "active" ? "Photo updated" : "Photo sent for review");
      });
}

void ConversationInfoView::describePhoto() {
  if (!conversationDetail) return;
  wxWeakRef<wxWindow> alive(this);
  auto const text = askPhotoDescription(this, "What the photo shows, for screen readers. Leave it empty to clear it.",
                                        currentPhotoDescription(*conversationDetail));
  // No value means there is nothing to save. An empty text is a real answer: it is sent, clears
  // the description, and is remembered as `cleared` for the wording of the outcome.
  if (!text || !alive) return;
  ctx.api.call<sdk::models::GroupPhotoResponse>(
      calls::describeGroupPhoto(sdk::ConversationId{conversationId},
                                sdk::models::UpdatePhotoDescription{.description = *text}),
      requests.token(),
      [this, cleared = text->empty()](Result<sdk::models::GroupPhotoResponse> answer) {
        if (!answer) return announce(photoFailure(answer.error(), "The description couldn't be saved. Try again."), true);
        changed(cleared ? "Description cleared" : "Description saved");
      });
}

void ConversationInfoView::removePhoto() {
  if (!conversationDetail) return;
  wxWeakRef<wxWindow> alive(this);
  bool const sure = kit::confirm(this, {"Remove the group photo?", wxString::FromUTF8(removePhotoMessage(*conversationDetail)),
                                        "Remove", "Cancel", true});
  if (!sure || !alive) return;
  ctx.api.call<sdk::models::DeletedResponse>(
      calls::removeGroupPhoto(sdk::ConversationId{conversationId}), requests.token(),
      [this](Result<sdk::models::DeletedResponse> answer) {
        if (!answer) return announce(photoFailure(answer.error(), "The photo couldn't be removed. Try again."), true);
        changed("Photo removed");
      });
}

void ConversationInfoView::setMembersCanAdd(bool membersCanAdd) {
  // The box has already changed on screen when this is sent. Success confirms it through a reload,
  // and failure has to put it back.
  ctx.api.call<GroupChangeResponse>(
      calls::updateGroup(sdk::ConversationId{conversationId},
                         sdk::models::UpdateGroupRequest{.members_can_add = membersCanAdd}),
      requests.token(),
      [this, membersCanAdd](Result<GroupChangeResponse> answer) {
        if (!answer) {
          announce("Couldn't change that: " + answer.error().message, true);
          // The box goes back to the setting the page last loaded.
          if (conversationDetail) render();
          return;
        }
        changed(membersCanAdd ? "Anyone in it can add people" : "Only admins can add people");
      });
}

std::unique_ptr<wxMenu> ConversationInfoView::muteMenu() {
  if (!conversationDetail) return nullptr;
  auto menu = std::make_unique<wxMenu>();
  conversationActions::appendMuteItems(
      *menu, format::isMuted(conversationDetail->muted_until, ctx.time.now()),
      [this](std::optional<std::string> until) {
        // The shared mute command sends the setting and speaks the outcome. The setting it hands
        // back is ignored here, because the load brings it with the rest of the detail and render
        // then changes the button's label.
        conversationActions::mute(ctx, requests.token(), conversationId, std::move(until),
                                  [this](std::optional<std::string>) { load(); });
      },
      ctx.time);
  return menu;
}

void ConversationInfoView::showMute() {
  if (auto menu = muteMenu()) buttons["mute"]->PopupMenu(menu.get());
}

void ConversationInfoView::leave() {
  if (!conversationDetail) return;
  // Taken now and copied into the callback, so the spoken outcome names the group as the question
  // did, even if a load changes the name in between.
  std::string const name = groupName();
  wxWeakRef<wxWindow> alive(this);
  bool const sure = kit::confirm(this, {wxString::FromUTF8("Leave " + name + "?"),
                                        wxString::FromUTF8(leaveMessage(*conversationDetail, myId)), "Leave", "Cancel",
                                        true});
  if (!sure || !alive) return;
  ctx.api.call<GroupChangeResponse>(
      calls::leaveGroup(sdk::ConversationId{conversationId}), requests.token(),
      [this, name](Result<GroupChangeResponse> answer) {
        if (!answer) return announce("Couldn't leave: " + answer.error().message, true);
        // The announcement and the counts go through the page's ctx, so they come before the pop.
        // The id is copied for the same reason: the check on the page below needs it afterwards.
        announce("Left " + name);
        ctx.refreshCounts();
        std::int64_t const id = conversationId;
        kit::ViewStack* stack = kit::ViewStack::of(this);
        // The pop schedules this page's end: nothing of it is used after.
        if (stack == nullptr || !stack->pop()) return;
        // The conversation page underneath is closed as well, since the reader no longer belongs
        // to it. Another kind of page casts to null and stays, as does a page for a different
        // conversation.
        auto* below = dynamic_cast<ConversationView*>(stack->current());
        if (below != nullptr && below->conversationId == id) stack->pop();
      });
}

void ConversationInfoView::addPeople() {
  if (!conversationDetail) return;
  // The dialog's request has its own scope instead of the page's, because its callback reports to
  // the dialog through `done` and mustn't outlast it.
  CancelScope form;
  // The picker needs the dialog as its parent, so it can be made only after the dialog. The submit
  // lambda captures this variable by reference and runs when Add is pressed, by which time it is
  // set.
  PeoplePicker* picker = nullptr;
  wxWeakRef<wxWindow> alive(this);
  kit::FormDialog dialog(
      this, {wxString::FromUTF8("Add people to " + groupName()), "Add", "Cancel",
             [&](std::function<void(bool)> done) {
               if (picker->chosenPeople().empty()) {
                 announce("Choose someone first", true);
                 // done(false) reports that nothing was added; it has to be called on this path
                 // too, or the form would go on waiting for an outcome.
                 done(false);
                 return;
               }
               sdk::models::AddGroupMembersRequest add;
               for (auto const& p : picker->chosenPeople()) add.user_ids.push_back(p.id);
               ctx.api.call<sdk::models::AddGroupMembersResponse>(
                   calls::addGroupMembers(sdk::ConversationId{conversationId}, add), form.token(),
                   [this, done](Result<sdk::models::AddGroupMembersResponse> answer) {
                     if (!answer) {
                       announce("Couldn't add them: " + answer.error().message, true);
                       done(false);
                       return;
                     }
                     auto const& data = answer.value().data;
                     // One request can end in three ways for different people: with 2 added, 1
                     // invited and 1 not added, the sentence is made from 2, 1 and 1.
                     announce(peopleAddedText(data.added.size(), data.invited.size(), data.not_added.size()));
                     done(true);
                   });
             },
             wxString::FromUTF8("Adding\u2026")});
  picker = new PeoplePicker(&dialog, ctx,
                            PeoplePickerOptions{.unavailable = addPeopleUnavailable(*conversationDetail)});
  dialog.body = picker;
  int const ended = dialog.run();
  // Cancelled as soon as the dialog is over, so that a late answer can't call `done` for a form
  // that has ended.
  form.cancel();
  // The outcome was spoken in the callback, so this loads directly instead of going through
  // changed, which would speak again.
  if (ended == wxID_OK && alive) load();
}

}  // namespace talvoro::ui
