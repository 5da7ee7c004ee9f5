/*
 * Shows the notifications list and carries out what is chosen on it. Input from the list, its menu
 * and the two buttons leads to a request, and source.items and counts change only in the handler
 * of a successful answer, through the functions of notification_rules. After a confirmed mark or
 * delete the handler redraws the rows, rewrites the status line and has ctx refresh its own
 * counts. The list pointer is null until initUi has run, hence the null checks.
 */
#include "ui/notifications/notifications_view.h"

#include <chrono>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "format/notification.h"
#include "format/time.h"
#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"
#include "sdk/endpoints.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/FollowActionResponse.h"
#include "sdk/models/NotificationActionResponse.h"
#include "sdk/models/NotificationListResponse.h"
#include "ui/pictures/avatars.h"
#include "ui/bubbles/bubble_members_view.h"
#include "ui/bubbles/bubble_view.h"
#include "ui/pictures/face.h"
#include "ui/shell/paging_rules.h"
#include "ui/pondle/pondle_view.h"
#include "ui/people/profile_view.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace {

using sdk::models::Notification;

std::string userIdOf(app::AppContext& ctx) {
  return ctx.auth.state() == auth::AuthState::signedIn ? ctx.auth.session().userId : std::string();
}

}  // namespace

NotificationListSource::NotificationListSource(app::AppContext& ctx) : ctx(&ctx) { avatars = &ctx.avatars; }

// The age is worked out from the clock at each call, so the same row can give a different text
// later; refreshInPlace in initUi relies on that.
std::string NotificationListSource::text(Notification const& n) const {
  return format::notificationLabel(n, userIdOf(*ctx), ctx->time.now());
}

std::string NotificationListSource::cell(Notification const& n, std::size_t column) const {
  switch (column) {
    case 0:
      return n.read_at ? std::string() : std::string("Unread");
    case 1:
      return format::notificationText(n, userIdOf(*ctx));
    case 2: {
      auto const updated = format::parseTimestamp(n.updated_at);
      return updated ? format::relativeTime(*updated, ctx->time.now()) : std::string();
    }
    default:
      return {};
  }
}

std::optional<Face> NotificationListSource::face(Notification const& n) const {
  if (n.actors.empty()) return std::nullopt;
  return faceOf(n.actors.front());
}

// The order has to match the cases in cell: 0 is the unread mark, 1 the text, 2 the age.
std::vector<kit::ListColumn> NotificationListSource::columns() {
  return {{"", 70}, {"Notification", 480}, {"When", 130}};
}

NotificationsView::NotificationsView(wxWindow* parent, app::AppContext& context)
    : kit::ViewPanel(parent), ctx(context), source(context) {
  setTitle("Notifications");
}

wxWindow* NotificationsView::initialFocus() {
  return list != nullptr ? list->window() : kit::ViewPanel::initialFocus();
}

void NotificationsView::reload() { load(true); }

void NotificationsView::initUi() {
  list = addList({.label = "Notifications",
                  .source = &source,
                  .columns = NotificationListSource::columns(),
                  .placement = {"", "main", 1}});
  list->onSelect = [this](std::size_t row) {
    // With 30 rows listed, nextOffset 30 and total 45, selecting row 29 loads the next page.
    // Selecting it again before the answer does nothing, because loading is set.
    if (wantsNextPage(row, source.items.size(), counts.nextOffset, counts.total, loading)) load(false);
  };
  list->onActivate = [this](std::size_t row) {
    if (row < source.items.size()) open(source.items[row].id);
  };
  list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
  list->onKey = [this](wxKeyEvent& event) {
    if (!kit::isRefreshKey(event)) return false;
    load(true);
    return true;
  };
  // Each row says how long ago it happened: a list coming back into use
  // (its tab chosen again after a while) says it as of now, before the
  // screen reader reads the row. Only rows whose text changed are told.
  list->refreshInPlace();
  list->window()->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    // Skip lets wxWidgets go on with its own focus handling, which this handler would otherwise
    // cut off.
    event.Skip();
    if (list != nullptr) list->refreshInPlace();
  });
  addButton({.label = wxString::FromUTF8("Actions\u2026"), .onClick = [this] { showActions(); }, .placement = {"actions", "buttons"}});
  addButton({.label = "Mark all read", .onClick = [this] { markAllRead(); }, .placement = {"", "buttons"}});
  // The status text has to be added before load, which writes to it at once when nobody is signed
  // in.
  addText({wxString::FromUTF8("Loading\u2026"), {"status", "main", 0}});
  load(true);
}

void NotificationsView::setStatus(wxString const& text) {
  auto* status = texts["status"];
  if (status != nullptr && status->GetLabel() != text) status->SetLabel(text);
}

void NotificationsView::showCounts() {
  setStatus(wxString::FromUTF8(format::notificationCounts(source.items.size(), counts.unread, counts.total)));
}

Notification* NotificationsView::find(std::string const& id) { return findNotification(source.items, id); }

void NotificationsView::refreshRows() {
  if (list != nullptr) list->refresh(true);
}

void NotificationsView::load(bool reset) {
  if (ctx.auth.state() != auth::AuthState::signedIn) {
    setStatus("Sign in to see notifications. Use File, Sign in.");
    return;
  }
  // Set before the call, so moving onto the last row meanwhile doesn't ask for the same page
  // again. The answer clears it first, on failure too, and a failure leaves nextOffset alone, so
  // the same page can be asked for once more.
  loading = true;
  std::int64_t const offset = reset ? 0 : counts.nextOffset;
  ctx.api.call(
      sdk::endpoints::Notifications::listNotifications({.limit = kNotificationPageSize, .offset = offset}),
      pageLoad.renew(), [this, reset, offset](Result<sdk::models::NotificationListResponse> answer) {
        loading = false;
        if (!answer) {
          setStatus(wxString::FromUTF8("Couldn't load notifications: " + answer.error().message));
          return;
        }
        auto& data = answer.value().data;
        applyPage({std::move(data.items), offset, data.total, data.unread_count}, reset);
      });
}

// Selects the first row when the list has no selection, so the actions menu has a row to work on.
// Only further pages are announced, and one that brings nothing but repeats stays silent.
void NotificationsView::applyPage(NotificationPage page, bool reset) {
  std::size_t const added = applyNotificationPage(source.items, counts, std::move(page), reset);
  if (list != nullptr) {
    list->refresh(true);
    if (!list->selectedRow() && !source.items.empty()) list->selectRow(0);
  }
  showCounts();
  if (!reset && added > 0) ctx.announcer.announce(format::moreNotifications(added), a11y::Priority::normal);
}

void NotificationsView::open(std::string const& id) {
  Notification const* row = find(id);
  if (row == nullptr) return;
  // The target is a copy with its own strings, so it doesn't depend on the row after markRead has
  // been called.
  NotificationTarget target = notificationTarget(*row);
  markRead(id);
  switch (target.opens) {
    case NotificationOpens::Pondle:
      PondleView::open(ctx, std::move(*target.pondle));
      return;
    case NotificationOpens::Profile:
      ProfileView::open(ctx, target.id);
      return;
    case NotificationOpens::Bubble:
      BubbleView::open(ctx, target.id);
      return;
    case NotificationOpens::BubbleJoinRequests:
      BubbleMembersView::open(ctx, target.id, format::MemberList::Pending);
      return;
    case NotificationOpens::Nothing:
      break;
  }
  // Reached for Nothing alone, as the other cases return. An unread notification has still been
  // sent to be marked read.
  ctx.announcer.announce("Nothing to open for this one", a11y::Priority::normal);
}

// Sends nothing for a row that is gone or already read, and changes nothing here until the service
// confirms. Opening a row leaves asked false, so neither success nor failure is spoken over the
// page that opens.
void NotificationsView::markRead(std::string const& id, bool asked) {
  Notification const* row = find(id);
  if (row == nullptr || row->read_at) return;
  ctx.api.call(
      sdk::endpoints::markNotificationRead(sdk::NotificationId{id}), actions.token(),
      [this, id, asked](Result<sdk::models::NotificationActionResponse> answer) {
        if (!answer) {
          if (asked)
            ctx.announcer.announce("Couldn't mark it read: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        // Looks the row up again by id, since a delete or a reload may have changed source.items
        // after the request left. A row that is gone or read by now lowers no count.
        markNotificationRead(source.items, counts, id);
        refreshRows();
        showCounts();
        if (asked) ctx.announcer.announce("Marked as read", a11y::Priority::normal);
        ctx.refreshCounts();  // the tab's unread count follows
      });
}

// Sends the request without looking at counts, so the button acts at 0 unread too, while the menu
// offers the entry only above 0. The unread count also covers notifications on pages not loaded
// yet, so it is set to 0 instead of being lowered row by row.
void NotificationsView::markAllRead() {
  ctx.api.call(
      sdk::endpoints::markAllNotificationsRead(), actions.token(),
      [this](Result<sdk::models::NotificationActionResponse> answer) {
        if (!answer) {
          ctx.announcer.announce("Couldn't mark them read: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        markAllNotificationsRead(source.items, counts);
        refreshRows();
        showCounts();
        ctx.refreshCounts();
        ctx.announcer.announce("All marked read", a11y::Priority::normal);
      });
}

// The row stays listed until the service confirms, so a failure leaves rows and counts as they
// were. The handler captures its own copy of id, because the caller's string may be gone by then.
void NotificationsView::remove(std::string const& id) {
  ctx.api.call(
      sdk::endpoints::deleteNotification(sdk::NotificationId{id}), actions.token(),
      [this, id](Result<sdk::models::NotificationActionResponse> answer) {
        if (!answer) {
          ctx.announcer.announce("Couldn't delete: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        removeNotification(source.items, counts, id);
        refreshRows();
        showCounts();
        ctx.refreshCounts();
        ctx.announcer.announce("Deleted", a11y::Priority::normal);
      });
}

// Up to two requests go out in turn: the accept or decline, then markRead for the notification it
// came from. The second waits for the first to succeed, so after a failure an unread row stays
// unread and its menu still offers both answers.
void NotificationsView::answerFollowRequest(std::string const& notificationId, std::string const& requesterId,
                                            bool accept) {
  auto request = accept ? sdk::endpoints::acceptFollowRequest(sdk::UserId{requesterId})
                        : sdk::endpoints::declineFollowRequest(sdk::UserId{requesterId});
  ctx.api.call(
      std::move(request), actions.token(),
      [this, notificationId, accept](Result<sdk::models::FollowActionResponse> answer) {
        if (!answer) {
          ctx.announcer.announce("Couldn't answer the request: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        // Marking it read counts again once the service has it; a row read
        // already is counted again at once.
        Notification const* row = find(notificationId);
        bool const unread = row != nullptr && !row->read_at;
        markRead(notificationId);
        ctx.announcer.announce(accept ? "Request accepted" : "Request declined", a11y::Priority::normal);
        if (!unread) ctx.refreshCounts();
      });
}

std::unique_ptr<wxMenu> NotificationsView::actionsMenu() {
  Notification const* selected = nullptr;
  if (list != nullptr) {
    if (auto const row = list->selectedRow(); row && *row < source.items.size()) selected = &source.items[*row];
  }
  auto menu = std::make_unique<wxMenu>();
  // The ids are copied out because source.items can change while the menu is open, which could
  // leave selected dangling. The actions below find the row anew by id.
  std::string const id = selected != nullptr ? selected->id : std::string();
  // For a follow request target.id is the requester's user id. For other types the string goes
  // unused, as notificationMenu leaves out the accept and decline entries.
  std::string const requester = selected != nullptr ? selected->target.id : std::string();
  for (auto const& item : notificationMenu(selected, counts.unread)) {
    if (item.action == NotificationAction::Separator) {
      menu->AppendSeparator();
      continue;
    }
    wxString label = wxString::FromUTF8(item.label);
    // wxWidgets takes what follows the tab as the shortcut, shown apart from the label.
    if (!item.shortcut.empty()) label += "\t" + wxString::FromUTF8(item.shortcut);
    std::function<void()> action;
    switch (item.action) {
      case NotificationAction::Open:
        action = [this, id] { open(id); };
        break;
      case NotificationAction::AcceptRequest:
        action = [this, id, requester] { answerFollowRequest(id, requester, true); };
        break;
      case NotificationAction::DeclineRequest:
        action = [this, id, requester] { answerFollowRequest(id, requester, false); };
        break;
      case NotificationAction::MarkRead:
        action = [this, id] { markRead(id, true); };
        break;
      case NotificationAction::Delete:
        action = [this, id] { remove(id); };
        break;
      case NotificationAction::MarkAllRead:
        action = [this] { markAllRead(); };
        break;
      case NotificationAction::Separator:
        break;
    }
    kit::appendMenuItem(*menu, label, std::move(action));
  }
  return menu;
}

void NotificationsView::showActions() {
  auto menu = actionsMenu();
  // With no row selected and nothing unread the menu has no items, and no empty menu pops up.
  if (menu->GetMenuItemCount() == 0 || list == nullptr) return;
  // PopupMenu returns once the menu has closed, so the local unique_ptr keeps it alive long
  // enough.
  list->window()->PopupMenu(menu.get());
}

}  // namespace talvoro::ui
