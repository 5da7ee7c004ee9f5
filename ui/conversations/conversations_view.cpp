/*
 * Fills the Messages tab and carries out what the user does there. Rows live in the two list
 * sources. Loads replace or extend them, actions patch them by conversation id once the server has
 * answered, and the lists are then refreshed from them. Conversation loads share one cancel scope
 * that is renewed each time, while invitation loads are numbered so that late answers can be told
 * apart. Menus and callbacks carry ids instead of row numbers, because rows can move while a menu,
 * a dialog or a request is open.
 */
#include "ui/conversations/conversations_view.h"

#include <wx/weakref.h>

#include <algorithm>
#include <chrono>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "format/conversation.h"
#include "realtime/realtime_service.h"
#include "kit/form_dialog.h"
#include "sdk/endpoints.h"
#include "sdk/models/DeletedResponse.h"
#include "sdk/models/GroupChangeResponse.h"
#include "sdk/models/ListConversationsResponse.h"
#include "sdk/models/MarkAllReadResponse.h"
#include "sdk/models/MarkReadResponse.h"
#include "sdk/models/MyGroupInvitationsResponse.h"
#include "ui/conversations/conversation_actions.h"
#include "ui/conversations/conversation_info_view.h"
#include "ui/conversations/conversation_rules.h"
#include "ui/conversations/conversation_view.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/face.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

namespace {

// Both loaders ask this before they call the API.
bool signedIn(app::AppContext const& ctx) { return ctx.auth.state() == auth::AuthState::signedIn; }

}  // namespace

std::string ConversationListSource::id(sdk::models::ConversationListItem const& item) const {
  return std::to_string(item.id);
}

std::string ConversationListSource::text(sdk::models::ConversationListItem const& item) const {
  return format::conversationLabel(item, time.now());
}

std::string ConversationListSource::cell(sdk::models::ConversationListItem const& item, std::size_t column) const {
  return conversationCell(item, column, time.now());
}

// A conversation that isn't a group shows the first other participant. Groups, and conversations
// with nobody else listed, take the group face, built from the id, title and photo.
std::optional<Face> ConversationListSource::face(sdk::models::ConversationListItem const& item) const {
  if (item.type != "group" && !item.other_participants.empty()) return faceOf(item.other_participants.front());
  return groupFace(item.id, item.title, item.photo_url);
}

// The order matters: cell() passes the column number straight to conversationCell, whose numbering
// has to match this list.
std::vector<kit::ListColumn> ConversationListSource::columns() {
  return {{"Conversation", 240}, {"Last message", 420}, {"When", 100}};
}

std::string InvitationListSource::id(sdk::models::MyGroupInvitation const& invitation) const {
  return std::to_string(invitation.conversation_id);
}

std::string InvitationListSource::text(sdk::models::MyGroupInvitation const& invitation) const {
  return format::invitationLabel(invitation);
}

ConversationsView::ConversationsView(wxWindow* parent, app::AppContext& ctx)
    : kit::ViewPanel(parent), ctx(ctx), conversations(ctx.time) {
  setTitle("Messages");
}

// The list exists only once initUi has run, so until then the base class chooses the focus.
wxWindow* ConversationsView::initialFocus() {
  return list != nullptr ? list->window() : kit::ViewPanel::initialFocus();
}

void ConversationsView::reload() { load(true); }

void ConversationsView::initUi() {
  invitationList = addList({.label = "Invitations",
                            .source = &invitations,
                            .columns = {{"Invitation", 400}},
                            .placement = {"invitations", "main", 0}});
  // A width of -1 leaves the width to the layout; only the height gets a minimum.
  invitationList->window()->SetMinSize(wxSize(-1, 70));
  invitationList->onActivate = [this](std::size_t) { showInvitation(); };
  invitationList->onContextMenu = [this](std::optional<std::size_t>) { showInvitation(); };
  // Label and list start hidden together; applyInvitations shows them once an answer holds at
  // least one invitation.
  if (auto* label = labels["invitations"]) label->Hide();
  invitationList->window()->Hide();

  // Only the conversations get the avatar store, as invitation rows answer no face. It is set
  // before the list is made so that the list never works from a source without it.
  conversations.avatars = &ctx.avatars;
  list = addList({.label = "Conversations",
                  .source = &conversations,
                  .columns = ConversationListSource::columns(),
                  .placement = {"", "main", 1}});
  list->onActivate = [this](std::size_t row) { open(row); };
  list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
  // Moving the selection is what pages the list. wantsNextConversations gets the row, the row
  // count and both flags, and load(false) then asks for the page after the cursor.
  list->onSelect = [this](std::size_t row) {
    if (wantsNextConversations(row, conversations.items.size(), hasMore, loading)) load(false);
  };
  list->onKey = [this](wxKeyEvent& event) {
    auto const row = list->selectedRow();
    // Reading *row below relies on isArchiveKey refusing the key when nothing is selected, so the
    // has_value() argument has to stay.
    if (!isArchiveKey(event.GetKeyCode(), event.GetModifiers(), row.has_value())) return false;
    archive(conversations.items[*row].id);
    return true;
  };

  addButton({.label = wxString::FromUTF8("Actions\u2026"), .onClick = [this] { showActions(); },
             .placement = {"actions", "buttons"}});
  addButton({.label = wxString::FromUTF8("New conversation\u2026"),
             .onClick = [this] { conversationActions::startConversation(this, ctx, actions.token()); },
             .placement = {"new", "buttons"}});
  addButton({.label = "Mark all read", .onClick = [this] { markAllRead(); }, .placement = {"mark_all", "buttons"}});
  addText({wxString::FromUTF8("Loading\u2026"), {"status", "main", 0}});

  // Connected after the widgets are built, so that a handler finds them, and before the first
  // loads, so that a change arriving while those run still starts a newer load.
  realtimeConnection =
      ctx.realtime.events.connect([this](realtime::Event const& event) { onRealtime(event.type); });
  load(true);
  loadInvitations();
}

// One event can ask for both reloads, so the two checks are independent. The conversations restart
// from the first page, whose answer is merged into the rows already held.
void ConversationsView::onRealtime(std::string const& type) {
  auto const reaction = conversationListReaction(type);
  if (reaction.reloadFirst) load(true);
  if (reaction.reloadInvitations) loadInvitations();
}

// An unchanged text isn't written again. Both label calls treat an ampersand as plain text, so the
// comparison is like with like even when a server message contains one.
void ConversationsView::setStatus(wxString const& text) {
  auto* status = texts["status"];
  if (status != nullptr && status->GetLabelText() != text) status->SetLabelText(text);
}

// The pointer leads into the vector and holds only until rows are next merged or erased. Use it at
// once and don't keep it across a request. Null means the conversation isn't among the loaded
// rows.
sdk::models::ConversationListItem* ConversationsView::find(std::int64_t id) {
  for (auto& item : conversations.items)
    if (item.id == id) return &item;
  return nullptr;
}

void ConversationsView::showCount() {
  setStatus(wxString::FromUTF8(conversationCountLine(conversations.items.size(), hasMore)));
}

// `first` asks for the newest page, otherwise the page after `cursor`. A first load goes ahead
// even while another load runs, and renewing pageLoad makes it the one that counts. A next-page
// load gives way to any load already running.
void ConversationsView::load(bool first) {
  if (!signedIn(ctx)) {
    setStatus("Sign in to see your messages. Use File, Sign in.");
    return;
  }
  if (!first && loading) return;
  loading = true;
  ctx.api.call<sdk::models::ListConversationsResponse>(
      sdk::endpoints::Conversations::listConversations(conversationPageQuery(first, cursor)), pageLoad.renew(),
      [this, first](Result<sdk::models::ListConversationsResponse> answer) {
        // Cleared before the error check: left set after a failure, it would block every later
        // next-page load.
        loading = false;
        if (!answer) {
          setStatus(wxString::FromUTF8("Couldn't load conversations: " + answer.error().message));
          return;
        }
        auto& data = answer.value().data;
        // After a failure this point isn't reached, so the rows, hasMore and cursor stay as they
        // were and the next attempt asks for the same page.
        mergeConversationPage(conversations.items, std::move(data.items), first);
        hasMore = data.has_more;
        cursor = data.next_cursor;
        if (list != nullptr) {
          // A page comes on every new message: rows are edited in place so
          // that a screen reader on the list stays on its row unspoken.
          list->refreshInPlace();
          // An existing selection is left alone, so this mostly matters when the first rows
          // arrive.
          if (!list->selectedRow() && !conversations.items.empty()) list->selectRow(0);
        }
        showCount();
      });
}

void ConversationsView::loadInvitations() {
  if (!signedIn(ctx)) return;
  // Each answer counts, but one older than an answer already applied would
  // bring back invitations that went since: loads are numbered.
  std::uint64_t const number = ++invitationLoads;
  ctx.api.call(
      invitationsRequest(), actions.token(),
      [this, number](Result<sdk::models::MyGroupInvitationsResponse> answer) {
        // A failed load is silent and keeps the invitations already shown.
        if (!answer) return;
        applyInvitations(std::move(answer.value().data.items), number);
      });
}

void ConversationsView::applyInvitations(std::vector<sdk::models::MyGroupInvitation> items, std::uint64_t number) {
  // For example, loads 1 and 2 are out and 2 answers first: invitationsApplied becomes 2, and when
  // 1 arrives, 1 < 2 drops it. Had 1 answered first, both would have been applied in turn.
  if (number < invitationsApplied) return;
  invitationsApplied = number;
  invitations.items = std::move(items);
  if (invitationList == nullptr) return;
  invitationList->refresh(true);
  bool const any = !invitations.items.empty();
  // Focus moves on before the list is hidden below, otherwise the keyboard user would be left on a
  // window that is no longer shown.
  if (!any && wxWindow::FindFocus() == invitationList->window() && list != nullptr) list->focus();
  if (any && !invitationList->selectedRow()) invitationList->selectRow(0);
  if (auto* label = labels["invitations"]) label->Show(any);
  invitationList->window()->Show(any);
  // Showing or hiding a window doesn't move its neighbours, so the panel is laid out again to give
  // or take back the space.
  Layout();
}

void ConversationsView::open(std::size_t row) {
  // A row number past the loaded rows is ignored.
  if (row >= conversations.items.size()) return;
  auto const& item = conversations.items[row];
  ConversationView::open(ctx, item.id, wxString::FromUTF8(format::conversationTitle(item.title)));
}

void ConversationsView::showActions() {
  // PopupMenu doesn't take ownership and returns once the menu is closed, so the unique_ptr can
  // free it here. With no valid selection there is no menu and nothing opens.
  if (auto menu = actionsMenu()) list->window()->PopupMenu(menu.get());
}

std::unique_ptr<wxMenu> ConversationsView::actionsMenu() {
  auto const row = list != nullptr ? list->selectedRow() : std::nullopt;
  if (!row || *row >= conversations.items.size()) return nullptr;
  // A copy, not a reference: the rows may be replaced while the menu is open. The handlers capture
  // only the id and, for Open, the title, both by value.
  auto const item = conversations.items[*row];
  // Looks at the loaded rows only, so unread conversations on later pages don't count here.
  bool const anyUnread = std::any_of(conversations.items.begin(), conversations.items.end(),
                                     [](auto const& c) { return c.unread_count >= 1; });
  auto menu = std::make_unique<wxMenu>();
  std::int64_t const id = item.id;
  // listActionsMenu decides which entries appear and in what order; this loop only ties each one
  // to its handler.
  for (auto const& entry : listActionsMenu(item, anyUnread)) {
    wxString label = wxString::FromUTF8(entry.label);
    // wxWidgets shows what follows the tab as the entry's shortcut.
    if (!entry.shortcut.empty()) label += "\t" + wxString::FromUTF8(entry.shortcut);
    switch (entry.action) {
      case ListAction::Open:
        kit::appendMenuItem(*menu, label, [this, id, title = format::conversationTitle(item.title)] {
          ConversationView::open(ctx, id, wxString::FromUTF8(title));
        });
        break;
      case ListAction::MarkRead:
        kit::appendMenuItem(*menu, label, [this, id] { markRead(id); });
        break;
      // This entry's label comes empty because appendMuteItems writes its own items, depending on
      // whether the conversation is muted at this moment.
      case ListAction::Mute:
        conversationActions::appendMuteItems(
            *menu, format::isMuted(item.muted_until, ctx.time.now()),
            [this, id](std::optional<std::string> until) { mute(id, std::move(until)); }, ctx.time);
        break;
      case ListAction::Info:
        kit::appendMenuItem(*menu, label, [this, id] { ConversationInfoView::open(ctx, id); });
        break;
      case ListAction::Archive:
        kit::appendMenuItem(*menu, label, [this, id] { archive(id); });
        break;
      case ListAction::Separator:
        menu->AppendSeparator();
        break;
      case ListAction::MarkAllRead:
        kit::appendMenuItem(*menu, label, [this] { markAllRead(); });
        break;
      case ListAction::New:
        kit::appendMenuItem(*menu, label,
                            [this] { conversationActions::startConversation(this, ctx, actions.token()); });
        break;
    }
  }
  return menu;
}

void ConversationsView::showInvitation() {
  if (auto menu = invitationMenu()) invitationList->window()->PopupMenu(menu.get());
}

// Like actionsMenu, this returns null without a valid selection and captures the id, so the answer
// goes to the invitation the menu was opened on even if the rows change meanwhile.
std::unique_ptr<wxMenu> ConversationsView::invitationMenu() {
  auto const row = invitationList != nullptr ? invitationList->selectedRow() : std::nullopt;
  if (!row || *row >= invitations.items.size()) return nullptr;
  std::int64_t const id = invitations.items[*row].conversation_id;
  auto menu = std::make_unique<wxMenu>();
  kit::appendMenuItem(*menu, "&Join", [this, id] { answerInvitation(id, true); });
  kit::appendMenuItem(*menu, "&Decline", [this, id] { answerInvitation(id, false); });
  return menu;
}

// Joining and declining differ only in the endpoint and the words until the answer is in. Either
// way the invitations and the counts are then fetched again; joining also reloads the
// conversations and opens the group.
void ConversationsView::answerInvitation(std::int64_t conversationId, bool join) {
  ctx.api.call<sdk::models::GroupChangeResponse>(
      join ? sdk::endpoints::Conversations::joinGroup(sdk::ConversationId{conversationId})
           : sdk::endpoints::Conversations::declineGroup(sdk::ConversationId{conversationId}),
      actions.token(), [this, conversationId, join](Result<sdk::models::GroupChangeResponse> answer) {
        if (!answer) {
          ctx.announcer.announce((join ? "Couldn't join: " : "Couldn't decline: ") + answer.error().message,
                                 a11y::Priority::interrupt);
          return;
        }
        // Taken before the reload below, whose answer replaces the invitations. If the invitation
        // has already gone, the name falls back to "the group".
        std::string const name = invitationName(invitations.items, conversationId);
        ctx.announcer.announce(join ? "Joined " + name : "Invitation declined", a11y::Priority::normal);
        loadInvitations();
        ctx.refreshCounts();
        if (!join) return;
        load(true);
        ConversationView::open(ctx, conversationId, wxString::FromUTF8(name));
      });
}

void ConversationsView::markRead(std::int64_t conversationId) {
  ctx.api.call<sdk::models::MarkReadResponse>(
      sdk::endpoints::Conversations::markConversationRead(sdk::ConversationId{conversationId}), actions.token(),
      [this, conversationId](Result<sdk::models::MarkReadResponse> answer) {
        if (!answer) {
          ctx.announcer.announce("Couldn't mark it read: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        // The row is patched on the spot instead of reloading the page. It may have gone since the
        // request was sent, hence the null check; the announcement is made either way.
        if (auto* row = find(conversationId)) row->unread_count = 0;
        if (list != nullptr) list->refreshInPlace();
        ctx.refreshCounts();
        ctx.announcer.announce("Marked as read", a11y::Priority::normal);
      });
}

void ConversationsView::markAllRead() {
  ctx.api.call(
      sdk::endpoints::markAllConversationsRead(), actions.token(), [this](Result<sdk::models::MarkAllReadResponse> answer) {
        if (!answer) {
          ctx.announcer.announce("Couldn't mark them read: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        // The loaded rows are set to zero locally; no page is fetched again.
        for (auto& row : conversations.items) row.unread_count = 0;
        if (list != nullptr) list->refreshInPlace();
        ctx.refreshCounts();
        ctx.announcer.announce("All marked read", a11y::Priority::normal);
      });
}

void ConversationsView::mute(std::int64_t conversationId, std::optional<std::string> until) {
  conversationActions::mute(ctx, actions.token(), conversationId, std::move(until),
                            [this, conversationId](std::optional<std::string> held) {
                              // The row takes the value handed to the callback, not the one that
                              // was asked for. No value means the conversation isn't muted.
                              if (auto* row = find(conversationId)) row->muted_until = std::move(held);
                              if (list != nullptr) list->refreshInPlace();
                            });
}

void ConversationsView::archive(std::int64_t id) {
  // The dialog runs its own event loop, in which this view can be destroyed. The weak reference
  // then turns null, and the check after the dialog returns before any member is touched.
  wxWeakRef<wxWindow> alive(this);
  bool const sure = kit::confirm(this, {"Archive conversation?", "It will reappear if you receive a new message.",
                                        "Archive", "Cancel", false});
  if (!sure || !alive) return;
  ctx.api.call<sdk::models::DeletedResponse>(
      sdk::endpoints::Conversations::archiveConversation(sdk::ConversationId{id}), actions.token(),
      [this, id](Result<sdk::models::DeletedResponse> answer) {
        if (!answer) {
          ctx.announcer.announce("Couldn't archive: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        // Erased by id, since rows may have moved since the request. If a reload has already
        // dropped the row, nothing is erased and the rest still runs.
        std::erase_if(conversations.items, [id](auto const& row) { return row.id == id; });
        if (list != nullptr) {
          list->refreshInPlace();
          // Puts the keyboard back on the list, where the next row can be worked on.
          list->focus();
        }
        showCount();
        ctx.refreshCounts();
        ctx.announcer.announce("Conversation archived", a11y::Priority::normal);
      });
}

}  // namespace talvoro::ui
