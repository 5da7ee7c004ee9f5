/*
 * Works out which page a notification opens and what its menu offers, and edits the caller's rows
 * and NotificationCounts in place. Nothing here calls the service or touches a window; callers
 * pass data in and act on the results. Rows are found by id, and a count is lowered only for a row
 * still listed, so the same confirmation applied twice lowers nothing the second time.
 */
#include "ui/notifications/notification_rules.h"

#include <algorithm>

#include "ui/shell/paging_rules.h"

namespace talvoro::ui {

namespace {

using sdk::models::Notification;

constexpr char kRead[] = "read";

void lower(std::int64_t& count) {
  if (count > 0) --count;
}

// Gives the id of the pondle to open, or an empty string when there is none. A comment leads to
// the pondle it belongs to: the comment entity names it, and the pondle entity is the fallback.
std::string pondleIdOf(Notification const& n) {
  auto const& entities = n.target_entities;
  if (n.target.type == "pondle") return entities.pondle ? entities.pondle->public_id : n.target.id;
  if (n.target.type == "comment") {
    if (entities.comment) return entities.comment->pondle_public_id;
    if (entities.pondle) return entities.pondle->public_id;
  }
  return {};
}

}  // namespace

NotificationTarget notificationTarget(Notification const& n) {
  NotificationTarget target;
  if (std::string pondleId = pondleIdOf(n); !pondleId.empty()) {
    target.opens = NotificationOpens::Pondle;
    auto const& pondle = n.target_entities.pondle;
    // The carried pondle is used only when its id is the one being opened. Otherwise a Pondle
    // holding just the id is made, so target.pondle is filled whenever opens is Pondle;
    // NotificationsView::open dereferences it on that ground.
    if (pondle && pondle->public_id == pondleId) {
      target.pondle = *pondle;
    } else {
      target.pondle.emplace();
      target.pondle->public_id = pondleId;
    }
    target.id = std::move(pondleId);
    return target;
  }
  if (n.target.type == "profile" && !n.target.id.empty()) {
    target.opens = NotificationOpens::Profile;
    target.id = n.target.id;
  } else if (n.target.type == "bubble") {
    auto const& bubble = n.target_entities.bubble;
    target.id = bubble ? bubble->public_id : n.target.id;
    if (!target.id.empty()) {
      target.opens = n.type == "bubble_join_request" ? NotificationOpens::BubbleJoinRequests : NotificationOpens::Bubble;
    }
  }
  return target;
}

bool answersFollowRequest(Notification const& n) {
  return n.type == "follow_request_received" && !n.target.id.empty();
}

std::vector<NotificationMenuItem> notificationMenu(Notification const* selected, std::int64_t unread) {
  std::vector<NotificationMenuItem> items;
  if (selected != nullptr) {
    items.push_back({NotificationAction::Open, "&Open", "Enter"});
    if (answersFollowRequest(*selected)) {
      items.push_back({NotificationAction::AcceptRequest, "&Accept follow request", ""});
      items.push_back({NotificationAction::DeclineRequest, "De&cline follow request", ""});
    }
    if (!selected->read_at) items.push_back({NotificationAction::MarkRead, "&Mark read", ""});
    items.push_back({NotificationAction::Delete, "&Delete", ""});
  }
  if (unread > 0) {
    if (!items.empty()) items.push_back({NotificationAction::Separator, "", ""});
    items.push_back({NotificationAction::MarkAllRead, "Mark a&ll read", ""});
  }
  return items;
}

std::size_t applyNotificationPage(std::vector<Notification>& rows, NotificationCounts& counts, NotificationPage page,
                                  bool reset) {
  if (reset) rows.clear();
  std::size_t const added =
      appendUnlisted(rows, std::move(page.items), [](Notification const& n) -> std::string const& { return n.id; });
  // Steps by the page size, not by the rows added: offset 30 gives 60 even for a page of 15, and
  // with a total of 45 wantsNextPage then stops.
  counts.nextOffset = page.offset + kNotificationPageSize;
  counts.total = page.total;
  counts.unread = page.unread;
  return added;
}

Notification* findNotification(std::vector<Notification>& rows, std::string const& id) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](Notification const& n) { return n.id == id; });
  return it == rows.end() ? nullptr : &*it;
}

void markNotificationRead(std::vector<Notification>& rows, NotificationCounts& counts, std::string const& id) {
  Notification* row = findNotification(rows, id);
  if (row == nullptr || row->read_at) return;
  row->read_at = kRead;
  lower(counts.unread);
}

void markAllNotificationsRead(std::vector<Notification>& rows, NotificationCounts& counts) {
  for (Notification& n : rows) {
    if (!n.read_at) n.read_at = kRead;
  }
  counts.unread = 0;
}

void removeNotification(std::vector<Notification>& rows, NotificationCounts& counts, std::string const& id) {
  Notification const* row = findNotification(rows, id);
  if (row == nullptr) return;
  // Must come before the erase, while row still points into the vector.
  if (!row->read_at) lower(counts.unread);
  std::erase_if(rows, [&](Notification const& n) { return n.id == id; });
  lower(counts.total);
  // The rows after the deleted one move up by one: nextOffset 30 becomes 29, so the next page
  // doesn't skip a row.
  lower(counts.nextOffset);
}

}  // namespace talvoro::ui
