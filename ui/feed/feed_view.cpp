/*
 * Keeps one list of pondles filled and current, with source.items as the state that paging,
 * merging, row edits and menus share. initUi builds the controls, subscribes to events and starts
 * the first load. From then on load and applyPage replace or extend the list, while addNewest and
 * mergeNewest freshen its front. The two paths use separate cancel scopes, so a background poll
 * does not cancel a page the user asked for. Rows can move or vanish while an answer is under way,
 * so answers find their row again by public_id.
 */
#include "ui/feed/feed_view.h"

#include <wx/config.h>

#include <algorithm>
#include <utility>

#include <spdlog/spdlog.h>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "audio/playback_controller.h"
#include "auth/auth_manager.h"
#include "format/notification.h"
#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"
#include "kit/screen.h"
#include "kit/utf8.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/PondleSuccessResponse.h"
#include "ui/bubbles/bubble_view.h"
#include "ui/feed/feed_rules.h"
#include "ui/shell/more_actions.h"
#include "ui/pondle/pondle_actions.h"
#include "ui/pondle/pondle_view.h"
#include "ui/pondle/row_order.h"
#include "ui/people/profile_view.h"
#include "ui/shell/app_context.h"
#include "ui/pondle/transcript_view.h"

namespace talvoro::ui {

using sdk::models::Pondle;

// Nothing is requested here and neither timer runs yet: keepUpTimer starts in initUi and
// debounceTimer with a new pondle's event. Until initUi has run, list is null, which is why many
// methods test it.
FeedView::FeedView(wxWindow* parent, app::AppContext& context, FeedKind feedKind, wxString title,
                   std::string feedId, FeedTiming feedTiming)
    : kit::ViewPanel(parent),
      ctx(context),
      kind(feedKind),
      id(std::move(feedId)),
      source(context),
      debounceTimer(context.time, [this] { addNewest(); }),
      keepUpTimer(context.time, [this] { keepUp(); }),
      timing(feedTiming) {
  setTitle(title);
}

wxWindow* FeedView::initialFocus() { return list != nullptr ? list->window() : kit::ViewPanel::initialFocus(); }

void FeedView::reload() { load(true); }

bool FeedView::signedIn() const { return ctx.auth.state() == auth::AuthState::signedIn; }

void FeedView::initUi() {
  // The saved order is read before the list is built and the first page requested, so the first
  // rows already appear in the right order.
  if (auto* config = wxConfigBase::Get()) {
    bool reversed = false;
    config->Read(kit::fromUtf8(reversedPreferenceKey(kind)), &reversed, false);
    source.reversed = reversed;
  }
  kit::ListOptions options;
  options.label = getTitle();
  options.source = &source;
  options.columns = PondleListSource::columns();
  options.placement = {"", "main", 1};
  list = addList(std::move(options));
  list->onActivate = [this](std::size_t) { openSelected(); };
  list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
  list->onSelect = [this](std::size_t row) { onSelect(row); };
  list->onKey = [this](wxKeyEvent& event) { return onKey(event); };
  addButton({wxString::FromUTF8("Actions\u2026"), [this] { showActions(); }, false, true, {"actions", "buttons", 0}});
  addButton({"Load more", [this] { loadMore(); }, false, true, {"", "buttons", 0}});
  addText({"Loading…", {"status", "main", 0}});
  // The rows speak the current pondle's play state.
  playStates.emplace(ctx, *list, source);
  realtimeConnection = ctx.realtime.events.connect([this](realtime::Event const& event) { onRealtime(event); });
  load(true);
  keepUpTimer.start(timing.keepUp);
}

void FeedView::setStatus(wxString const& text) {
  // Does nothing while no status text exists, so it can be called before initUi has added one.
  if (auto const found = texts.find("status"); found != texts.end()) found->second->SetLabel(text);
}

void FeedView::showCount() { setStatus(kit::fromUtf8(feedCountText(kind, source.items.size(), moreAvailable))); }

// Starts a first page, which replaces the rows, or the page after the rows shown. Signed out, a
// feed that needs an account only gets the sign-in text, and its rows stay. Callers asking for a
// further page check moreAvailable and loading beforehand, as this method does not.
void FeedView::load(bool first) {
  if (feedNeedsSignIn(kind) && !signedIn()) {
    setStatus(kSignInToSee);
    return;
  }
  pageLoad.renew();
  loading = true;
  if (first) {
    // A first page brings the newest pondles itself, so a waiting or running fetch of them is
    // dropped; its late answer would otherwise merge into the list as well.
    debounceTimer.stop();
    newestLoad.cancel();
    setStatus("Loading…");
  } else {
    setStatus("Loading more…");
  }
  // Counted from the rows held now: with 25 rows the next page starts at 25, and after 3 newer
  // pondles were merged in front it starts at 28.
  auto const offset = first ? 0 : static_cast<std::int64_t>(source.items.size());
  // The cursor changes only with a page that came: after a failed first page
  // the next one still follows the rows shown.
  std::optional<std::string> const from = first ? std::nullopt : cursor;
  requestPage(ctx, kind, id, from, offset, pageLoad.token(), [this, first](Result<Page> result) {
    // Cleared before the result is looked at, so a failed page does not block later paging or the
    // poll.
    loading = false;
    if (!result.ok()) {
      auto const& message = result.error().message;
      setStatus(kit::fromUtf8(loadFailedStatus(message)));
      ctx.announcer.announce(loadFailedAnnouncement(getTitle().utf8_string(), message), a11y::Priority::interrupt);
      return;
    }
    applyPage(first, std::move(result.value()));
  });
}

void FeedView::applyPage(bool first, Page&& page) {
  // The old rows go only once their replacement has come, so a failed refresh leaves the list
  // usable.
  if (first) source.items.clear();
  auto const before = source.items.size();
  source.append(page.items);
  moreAvailable = page.hasMore;
  cursor = page.nextCursor;
  if (list != nullptr) {
    // A further page goes at the end of the list, unless the list shows the
    // oldest first.
    if (first || source.reversed) {
      list->refresh(true);
    } else {
      list->appendRows();
    }
    selectFirstIfNone();
  }
  showCount();
  // Announces how far the list grew, measured around append, rather than the size of the page.
  if (!first) ctx.announcer.announce(loadMoreText(source.items.size() - before), a11y::Priority::normal);
}

// Callers check that list is not null before calling this. An existing selection is left alone, so
// refreshing does not move the user.
void FeedView::selectFirstIfNone() {
  if (!list->selectedRow() && !source.items.empty()) list->selectRow(0);
}

void FeedView::loadMore() {
  if (moreAvailable && !loading) load(false);
}

void FeedView::keepUp() {
  // A tick is skipped when the feed is not on screen, when a page is loading, or when the debounce
  // timer is about to fetch the newest pondles anyway. Signed out it returns silently, without
  // rewriting the status as load would.
  if (!kit::shownOnScreen(this) || loading || debounceTimer.running()) return;
  if (feedNeedsSignIn(kind) && !signedIn()) return;
  addNewest();
}

// Fetches the first page again in the background. It leaves loading and the status untouched, and
// a failure is dropped without a word, since the keep-up timer tries again later.
void FeedView::addNewest() {
  newestLoad.renew();
  requestPage(ctx, kind, id, std::nullopt, 0, newestLoad.token(), [this](Result<Page> result) {
    if (result.ok()) mergeNewest(std::move(result.value()));
  });
}

// Updates the rows already listed in place, then lets planNewest decide from the listed flags what
// goes in front. The flags have to be gathered before the insertion, which moves pondles out of
// the page and would make new ones count as listed.
void FeedView::mergeNewest(Page&& page) {
  bool changed = false;
  std::vector<bool> listed;
  listed.reserve(page.items.size());
  for (auto const& pondle : page.items) {
    bool const isListed = source.find(pondle.public_id) != nullptr;
    listed.push_back(isListed);
    if (isListed && source.update(pondle)) changed = true;
  }
  auto const merge = planNewest(kind, source.items.size(), listed);
  // In a list that already has rows, the cursor belongs to its last stored row. Taking this page's
  // cursor there would make the next page start again near the front.
  if (merge.takePaging) {
    moreAvailable = page.hasMore;
    cursor = page.nextCursor;
  }
  // With insert at 3, page items 0 to 2 move to the front in their own order. The refresh here
  // also shows the rows updated above, so this branch can return early.
  if (merge.insert > 0) {
    source.items.insert(source.items.begin(), std::make_move_iterator(page.items.begin()),
                       std::make_move_iterator(page.items.begin() + static_cast<std::ptrdiff_t>(merge.insert)));
    if (list != nullptr) {
      list->refresh(true);
      selectFirstIfNone();
    }
    showCount();
    return;
  }
  if (changed && list != nullptr) list->refresh(true);
  if (!merge.notice.empty()) setStatus(kit::fromUtf8(merge.notice));
}

void FeedView::onRealtime(realtime::Event const& event) {
  // A handler that throws would leave the signal half delivered: a bad
  // payload only loses this event.
  try {
    auto const publicId = payloadText(event.data, "pondle_public_id");
    auto const action = realtimeAction(kind, id, event.type, payloadText(event.data, "author_id"));
    switch (action) {
      case RealtimeAction::NewPondle:
        // A running timer is not restarted, so a stream of events cannot postpone the fetch. With
        // the default 1000 ms, events at 0, 300 and 900 ms lead to one fetch at about 1000 ms,
        // counted from the first.
        if (publicId.empty() || source.find(publicId) != nullptr || debounceTimer.running()) return;
        debounceTimer.startOnce(timing.debounce);
        return;
      case RealtimeAction::Remove:
        removePondle(publicId);
        return;
      case RealtimeAction::Refetch:
        if (!publicId.empty() && source.find(publicId) != nullptr) refetch(publicId);
        return;
      case RealtimeAction::None:
        return;
    }
  } catch (std::exception const& e) {
    spdlog::warn("Feed {}: a realtime event was dropped: {}", feedKindName(kind), e.what());
  }
}

// Uses the actions scope without renewing it, so refetches of different pondles do not cancel each
// other. On failure the row keeps its old content, and if it was removed meanwhile the answer is
// not stored.
void FeedView::refetch(std::string const& publicId) {
  ctx.api.call(
      sdk::endpoints::pondle(sdk::PondleId{publicId}), actions.token(),
          [this](Result<sdk::models::PondleSuccessResponse> result) {
        if (!result.ok()) return;
        if (auto* row = source.find(result.value().data.public_id)) *row = std::move(result.value().data);
        if (list != nullptr) list->refresh(true);
      });
}

// An id that no row carries leaves the list and the status untouched. Pass an id that does not
// live inside source.items, because erasing shifts those elements while the comparison still reads
// it.
void FeedView::removePondle(std::string const& publicId) {
  auto const before = source.items.size();
  std::erase_if(source.items, [&](Pondle const& p) { return p.public_id == publicId; });
  if (source.items.size() == before) return;
  if (list != nullptr) list->refresh(true);
  showCount();
}

// Flips and saves the flag for this kind of feed; the stored items keep their order, so cursor and
// offset stay valid.
void FeedView::reverse() {
  source.reversed = !source.reversed;
  if (auto* config = wxConfigBase::Get()) config->Write(kit::fromUtf8(reversedPreferenceKey(kind)), source.reversed);
  if (list != nullptr) list->refresh(true);
  ctx.announcer.announce(orderAnnouncement(kind, source.reversed), a11y::Priority::normal);
}

// Maps the selected row to its stored pondle: with 5 items in reversed order, row 0 is stored item
// 4. The pointer leads into source.items and is invalid once rows are inserted, appended or
// erased, so use it at once or copy the pondle.
Pondle* FeedView::selected() {
  if (list == nullptr) return nullptr;
  auto const row = list->selectedRow();
  if (!row || *row >= source.items.size()) return nullptr;
  return &source.items[storedIndex(*row, source.items.size(), source.reversed)];
}

void FeedView::openSelected() {
  if (auto* pondle = selected()) PondleView::open(ctx, *pondle);
}

void FeedView::onSelect(std::size_t row) {
  if (reachesEnd(row, source.items.size(), source.reversed, moreAvailable, loading)) load(false);
}

bool FeedView::onKey(wxKeyEvent& event) {
  if (auto* pondle = selected(); pondle != nullptr && TranscriptView::openOnKey(ctx, event, *pondle)) return true;
  if (kit::isRefreshKey(event)) {
    load(true);
    return true;
  }
  // Transcript and refresh keys are tested above, before this line turns away combinations with
  // modifiers. Space therefore toggles playback only when pressed alone.
  if (event.HasAnyModifiers()) return false;
  if (event.GetKeyCode() == WXK_SPACE) {
    auto* pondle = selected();
    if (pondle == nullptr) return false;
    ctx.playback.toggle(*pondle);
    return true;
  }
  // In reversed order older pondles belong above row 0. Pressing Up there has no row to move to,
  // so onSelect cannot be relied on to ask for more. The key is still reported as unused, which
  // leaves the list its own handling.
  if (event.GetKeyCode() == WXK_UP && source.reversed && list != nullptr && list->selectedRow() == std::size_t{0} &&
      moreAvailable && !loading) {
    load(false);
  }
  return false;
}

// Copies the items in the order on screen, so that playing on from a row follows what the user
// sees.
std::vector<Pondle> FeedView::displayed() const {
  std::vector<Pondle> rows = source.items;
  if (source.reversed) std::reverse(rows.begin(), rows.end());
  return rows;
}

std::unique_ptr<wxMenu> FeedView::actionsMenu() {
  auto* chosen = selected();
  if (chosen == nullptr) return nullptr;
  auto menu = std::make_unique<wxMenu>();
  appendMenuEntries(*menu, *chosen);
  return menu;
}

// Builds the entries that feedMenuItems chose. Their handlers run later, when the list may have
// changed, so they hold copies or ids rather than references to a row.
void FeedView::appendMenuEntries(wxMenu& menu, Pondle const& chosen) {
  Pondle const pondle = chosen;  // the menu keeps its own copy
  bool const playing = ctx.playback.stateFor(pondle.public_id) == audio::ContentPlayer::State::Playing;
  for (auto const& entry : feedMenuItems(kind, pondle, playing, pondleActions::canCopyLink())) {
    wxString const label = kit::fromUtf8(entry.label);
    switch (entry.item) {
      case FeedMenuItem::PlayPause:
        kit::appendMenuItem(menu, label, [this, pondle] { ctx.playback.toggle(pondle); });
        break;
      case FeedMenuItem::PlayAllFromHere:
        kit::appendMenuItem(menu, label, [this, publicId = pondle.public_id] {
          // The position is looked up when the entry is chosen. With A, B, C stored and the order
          // reversed, the rows are C, B, A, and starting from B passes index 1.
          auto rows = displayed();
          auto const at = std::find_if(rows.begin(), rows.end(), [&](Pondle const& p) { return p.public_id == publicId; });
          if (at == rows.end()) return;
          auto const index = static_cast<std::size_t>(at - rows.begin());
          ctx.playback.playFrom(std::move(rows), index);
        });
        break;
      case FeedMenuItem::Open:
        kit::appendMenuItem(menu, label, [this] { openSelected(); });
        break;
      case FeedMenuItem::Transcript:
        kit::appendMenuItem(menu, label, [this, pondle] { TranscriptView::open(ctx, pondle); });
        break;
      case FeedMenuItem::React:
        pondleActions::appendReactMenu(
            menu, ctx, pondle, actions.token(), [this, publicId = pondle.public_id](std::optional<std::string> const& reaction) {
              if (auto* row = source.find(publicId)) format::applyMyReaction(*row, reaction);
              if (list != nullptr) list->refresh(true);
            });
        break;
      case FeedMenuItem::Bookmark:
        kit::appendMenuItem(menu, label, [this, pondle] {
          pondleActions::toggleBookmark(ctx, pondle, actions.token(), [this, publicId = pondle.public_id](bool bookmarked) {
            if (auto* row = source.find(publicId)) row->is_bookmarked = bookmarked;
            // In the Bookmarks feed a pondle without its bookmark no longer belongs, so its row
            // goes; other feeds keep it with the new flag.
            if (kind == FeedKind::Bookmarks && !bookmarked) removePondle(publicId);
          });
        });
        break;
      case FeedMenuItem::CopyLink:
        kit::appendMenuItem(menu, label, [this, pondle] { pondleActions::copyLink(ctx, pondle); });
        break;
      case FeedMenuItem::ViewProfile:
        kit::appendMenuItem(menu, label, [this, author = pondle.author.id] { ProfileView::open(ctx, author); });
        break;
      case FeedMenuItem::GoToBubble:
        // The bubble is dereferenced while the menu is being built, so feedMenuItems must offer
        // this entry only for a pondle that has one.
        kit::appendMenuItem(menu, label,
                            [this, bubble = pondle.bubble->public_id] { BubbleView::open(ctx, bubble); });
        break;
      case FeedMenuItem::More: {
        PondleMenuOptions options;
        options.onEdited = [this](Pondle const& edited) {
          if (auto* row = source.find(edited.public_id)) *row = edited;
          if (list != nullptr) list->refresh(true);
        };
        options.onRemoved = [this](std::string const& publicId) {
          removePondle(publicId);
          if (list != nullptr) kit::requestFocus(list->window());
        };
        options.managesBubble = managesBubble;
        appendMoreActions(menu, this, ctx, pondle, actions.token(), std::move(options));
        break;
      }
    }
  }
}

// The menu is owned here and has to outlive PopupMenu, which returns after the menu is closed.
void FeedView::showActions() {
  auto menu = actionsMenu();
  if (!menu || list == nullptr) return;
  list->window()->PopupMenu(menu.get());
}

FeedView* asFeedView(wxWindow* window) { return dynamic_cast<FeedView*>(window); }

}  // namespace talvoro::ui
