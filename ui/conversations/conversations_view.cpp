#include "ui/conversations/conversations_view.h"

#include <chrono>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "format/conversation.h"
#include "realtime/realtime_service.h"
#include "sdk/models/ListConversationsResponse.h"
#include "sdk/models/MyGroupInvitationsResponse.h"
#include "ui/conversations/conversation_rules.h"
#include "ui/conversations/conversation_view.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/face.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

namespace {

format::TimePoint nowOf(TimeSource* time) {
  if (time != nullptr) return time->now();
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

bool signedIn(app::AppContext const& ctx) { return ctx.auth.state() == auth::AuthState::signedIn; }

}  // namespace

std::string ConversationListSource::rowId(std::size_t row) const {
  return row < items.size() ? std::to_string(items[row].id) : std::string();
}

wxString ConversationListSource::rowText(std::size_t row) const {
  if (row >= items.size()) return {};
  return wxString::FromUTF8(format::conversationLabel(items[row], nowOf(time)));
}

wxString ConversationListSource::cellText(std::size_t row, std::size_t column) const {
  if (row >= items.size()) return {};
  return wxString::FromUTF8(conversationCell(items[row], column, nowOf(time)));
}

kit::ListImages* ConversationListSource::images() const { return avatars; }

int ConversationListSource::rowImage(std::size_t row) const {
  if (row >= items.size()) return -1;
  auto const& item = items[row];
  if (item.type != "group" && !item.other_participants.empty())
    return faceImage(avatars, faceOf(item.other_participants.front()));
  return faceImage(avatars, groupFace(item.id, item.title, item.photo_url));
}

std::vector<kit::ListColumn> ConversationListSource::columns() {
  return {{"Conversation", 240}, {"Last message", 420}, {"When", 100}};
}

std::string InvitationListSource::rowId(std::size_t row) const {
  return row < items.size() ? std::to_string(items[row].conversation_id) : std::string();
}

wxString InvitationListSource::rowText(std::size_t row) const {
  return row < items.size() ? wxString::FromUTF8(format::invitationLabel(items[row])) : wxString();
}

wxString InvitationListSource::cellText(std::size_t row, std::size_t column) const {
  return column == 0 ? rowText(row) : wxString();
}

ConversationsView::ConversationsView(wxWindow* parent, app::AppContext& ctx) : kit::ViewPanel(parent), ctx(ctx) {
  setTitle("Messages");
}

wxWindow* ConversationsView::initialFocus() {
  return list != nullptr ? list->window() : kit::ViewPanel::initialFocus();
}

void ConversationsView::reload() { load(true); }

void ConversationsView::initUi() {
  invitationList = addList({.label = "Invitations",
                            .source = &invitations,
                            .columns = {{"Invitation", 400}},
                            .placement = {"invitations", "main", 0}});
  invitationList->window()->SetMinSize(wxSize(-1, 70));
  invitationList->onActivate = [this](std::size_t) { showInvitation(); };
  invitationList->onContextMenu = [this](std::optional<std::size_t>) { showInvitation(); };
  if (auto* label = labels["invitations"]) label->Hide();
  invitationList->window()->Hide();

  conversations.avatars = &ctx.avatars;
  conversations.time = &ctx.time;
  list = addList({.label = "Conversations",
                  .source = &conversations,
                  .columns = ConversationListSource::columns(),
                  .placement = {"", "main", 1}});
  list->onActivate = [this](std::size_t row) { open(row); };
  list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
  list->onSelect = [this](std::size_t row) {
    if (wantsNextConversations(row, conversations.items.size(), hasMore, loading)) load(false);
  };
  list->onKey = [this](wxKeyEvent& event) {
    auto const row = list->selectedRow();
    if (!isArchiveKey(event.GetKeyCode(), event.GetModifiers(), row.has_value())) return false;
    archive(conversations.items[*row].id);
    return true;
  };

  addButton({.label = wxString::FromUTF8("Actions\u2026"), .onClick = [this] { showActions(); },
             .placement = {"actions", "buttons"}});
  addButton({.label = wxString::FromUTF8("New conversation\u2026"),
             .onClick = [this] { ctx.announcer.announce(app::kNotAvailable, a11y::Priority::interrupt); },
             .placement = {"new", "buttons"}});
  addButton({.label = "Mark all read", .onClick = [this] { markAllRead(); }, .placement = {"mark_all", "buttons"}});
  addText({wxString::FromUTF8("Loading\u2026"), {"status", "main", 0}});

  realtimeConnection =
      ctx.realtime.events.connect([this](realtime::Event const& event) { onRealtime(event.type); });
  load(true);
  loadInvitations();
}

void ConversationsView::onRealtime(std::string const& type) {
  auto const reaction = conversationListReaction(type);
  if (reaction.reloadFirst) load(true);
  if (reaction.reloadInvitations) loadInvitations();
}

void ConversationsView::setStatus(wxString const& text) {
  auto* status = texts["status"];
  if (status != nullptr && status->GetLabelText() != text) status->SetLabelText(text);
}

sdk::models::ConversationListItem* ConversationsView::find(std::int64_t id) {
  for (auto& item : conversations.items)
    if (item.id == id) return &item;
  return nullptr;
}

void ConversationsView::showCount() {
  setStatus(wxString::FromUTF8(conversationCountLine(conversations.items.size(), hasMore)));
}

void ConversationsView::load(bool first) {
  if (!signedIn(ctx)) {
    setStatus("Sign in to see your messages. Use File, Sign in.");
    return;
  }
  if (!first && loading) return;
  loading = true;
  ctx.api.call<sdk::models::ListConversationsResponse>(
      sdk::endpoints::Conversations::listConversations(conversationPageQuery(first, cursor)), loadToken.renew(),
      [this, first](Result<sdk::models::ListConversationsResponse> answer) {
        loading = false;
        if (!answer) {
          setStatus(wxString::FromUTF8("Couldn't load conversations: " + answer.error().message));
          return;
        }
        auto& data = answer.value().data;
        mergeConversationPage(conversations.items, std::move(data.items), first);
        hasMore = data.has_more;
        cursor = data.next_cursor;
        if (list != nullptr) {
          list->refresh(true);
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
      invitationsRequest(), token.token(),
      [this, number](Result<sdk::models::MyGroupInvitationsResponse> answer) {
        if (!answer) return;
        applyInvitations(std::move(answer.value().data.items), number);
      });
}

void ConversationsView::applyInvitations(std::vector<sdk::models::MyGroupInvitation> items, std::uint64_t number) {
  if (number < invitationsApplied) return;
  invitationsApplied = number;
  invitations.items = std::move(items);
  if (invitationList == nullptr) return;
  invitationList->refresh(true);
  bool const any = !invitations.items.empty();
  if (!any && wxWindow::FindFocus() == invitationList->window() && list != nullptr) list->focus();
  if (any && !invitationList->selectedRow()) invitationList->selectRow(0);
  if (auto* label = labels["invitations"]) label->Show(any);
  invitationList->window()->Show(any);
  Layout();
}

void ConversationsView::open(std::size_t row) {
  if (row >= conversations.items.size()) return;
  auto const& item = conversations.items[row];
  ConversationView::open(ctx, item.id, wxString::FromUTF8(format::conversationTitle(item.title)));
}

void ConversationsView::showActions() { ctx.announcer.announce(app::kNotAvailable, a11y::Priority::interrupt); }
void ConversationsView::showInvitation() { ctx.announcer.announce(app::kNotAvailable, a11y::Priority::interrupt); }
void ConversationsView::archive(std::int64_t) { ctx.announcer.announce(app::kNotAvailable, a11y::Priority::interrupt); }
void ConversationsView::markAllRead() { ctx.announcer.announce(app::kNotAvailable, a11y::Priority::interrupt); }

}  // namespace talvoro::ui
