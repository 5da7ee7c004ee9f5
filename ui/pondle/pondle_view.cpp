/*
 * Shows one pondle and keeps its own copy of the record, which the buttons, the menus and the
 * comment thread's callbacks read and change. The page may start from a bare reference: initUi
 * builds the controls and renders what is there, then refresh fetches the full record and renders
 * again. Edits, reactions and new comment counts change the copy and go through render too, while
 * a bookmark only relabels its button. The bubble role and the comment subscription load
 * separately, and the More menu is built from whatever has arrived when it opens.
 */
#include "ui/pondle/pondle_view.h"

#include <chrono>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "audio/playback_controller.h"
#include "auth/auth_manager.h"
#include "format/bubble.h"
#include "format/notification.h"
#include "format/pondle_summary.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "kit/view_stack.h"
#include "sdk/models/BubbleResponse.h"
#include "sdk/models/CommentSubscriptionNullableSuccessResponse.h"
#include "sdk/models/CommentSubscriptionSuccessResponse.h"
#include "sdk/models/PondleSuccessResponse.h"
#include "ui/bubbles/bubble_view.h"
#include "ui/pondle/comment_notifications.h"
#include "ui/comments/comments_view.h"
#include "ui/shell/links.h"
#include "ui/shell/more_actions.h"
#include "ui/pondle/pondle_actions.h"
#include "ui/pondle/pondle_rules.h"
#include "ui/pondle/transcript_view.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

namespace {

using State = audio::ContentPlayer::State;

}  // namespace

// The clock holds a reference to the context's time source, so the context must outlive the page.
PondleView::PondleView(wxWindow* parent, app::AppContext& context, sdk::models::Pondle record)
    : kit::ViewPanel(parent), clock([&time = context.time] { return time.now(); }), ctx(context), pondle(std::move(record)) {
  setTitle("Pondle");
}

void PondleView::open(app::AppContext& ctx, sdk::models::Pondle pondle) {
  // The factory moves the record out, so it can make only one page.
  app::pushPage(ctx, "pondle", [&](wxWindow* parent) { return new PondleView(parent, ctx, std::move(pondle)); });
}

// The summary box exists only after initUi; until then the base class chooses the focus.
wxWindow* PondleView::initialFocus() {
  auto found = textboxes.find("summary");
  return found != textboxes.end() ? found->second : kit::ViewPanel::initialFocus();
}

// The bubble role is not asked for directly: refresh asks again only when the record had no bubble
// before the answer.
void PondleView::reload() {
  refresh();
  loadNotifications();
}

void PondleView::initUi() {
  kit::TextboxOptions summary;
  summary.label = "Pondle";
  summary.multiline = true;
  summary.readOnly = true;
  summary.placement = {"summary", "main", 1};
  addTextbox(summary);
  auto button = [this](wxString const& label, std::string const& name, std::function<void()> action) {
    kit::ButtonOptions options;
    options.label = label;
    options.onClick = std::move(action);
    options.keyboardFocus = true;
    options.placement = {name, "buttons", 0};
    addButton(options);
  };
  // The handlers read `pondle` when pressed, so they act on the refreshed or edited record and not
  // on the one the page was opened with.
  button("Play", "play", [this] { ctx.playback.toggle(pondle); });
  button(wxString::FromUTF8("React\u2026"), "react", [this] { showReactions(); });
  button("Bookmark", "bookmark", [this] {
    pondleActions::toggleBookmark(ctx, pondle, actions.token(), [this](bool bookmarked) {
      pondle.is_bookmarked = bookmarked;
      buttons["bookmark"]->SetLabel(pondleActions::bookmarkLabel(pondle));
    });
  });
  button(wxString::FromUTF8("More\u2026"), "more", [this] {
    // Built anew for each press. PopupMenu returns once the menu is dismissed, so the local owner
    // keeps it alive long enough.
    auto menu = moreMenu();
    buttons["more"]->PopupMenu(menu.get());
  });

  comments = new CommentsView(this, ctx, pondle);
  comments->onCount = [this](std::int64_t count) {
    // An unchanged count stops here, which saves a needless render.
    if (pondle.comment_count == count) return;
    pondle.comment_count = count;
    render();
  };
  comments->build();
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (TranscriptView::openOnKey(ctx, event, pondle)) return;
    // Without Skip, keys other than the transcript shortcut would never reach the focused control.
    event.Skip();
  });
  layout.add("main", comments, 2, wxEXPAND, 0);
  playbackChanged = ctx.playback.changed.connect([this] { updatePlayButton(); });

  // Runs after the controls and the thread are built, because render looks up the summary box and
  // the buttons by name and the answer to refresh uses `comments`.
  render();
  refresh();
  checkBubbleRole();
  loadNotifications();
}

void PondleView::render() {
  wxTextCtrl* box = textboxes["summary"];
  // A bare reference has no details to show yet. The early return leaves the title and the button
  // labels as they were built.
  if (format::isBareReference(pondle)) {
    box->ChangeValue(wxString::FromUTF8(loadError.empty() ? std::string("Loading\u2026") : pondleLoadFailedText(loadError)));
    return;
  }
  std::string const title = format::cleanDisplayText(pondle.title);
  if (!title.empty()) setTitle(wxString::FromUTF8(title));

  wxString const text = wxString::FromUTF8(format::pondleSummary(pondle, clock()));
  // Setting the same text again would lose the caret and the selection for nothing.
  if (box->GetValue() != text) {
    // A new text keeps the reader's place as far as it reaches.
    long const caret = box->GetInsertionPoint();
    box->ChangeValue(text);
    // ChangeValue moves the caret, hence the position saved before it. A caret at 120 in a text
    // that now ends at 80 lands on 80.
    box->SetInsertionPoint(std::min(caret, box->GetLastPosition()));
  }
  buttons["bookmark"]->SetLabel(pondleActions::bookmarkLabel(pondle));
  updatePlayButton();
}

void PondleView::refresh() {
  // Renewing the scope drops the answer to an earlier refresh, so an old record cannot replace a
  // newer one.
  ctx.api.call(
      sdk::endpoints::pondle(sdk::PondleId{pondle.public_id}), pondleLoad.renew(), [this](Result<sdk::models::PondleSuccessResponse> answer) {
        if (!answer.ok()) return loadFailed(answer.error().message);
        // Must be read before the record is replaced below, or a newly learned bubble would look
        // like a known one and its role would not be asked for.
        bool const hadBubble = pondle.bubble.has_value();
        loadError.clear();
        pondle = std::move(answer).value().data;
        comments->setPondle(pondle);
        // The thread it lists is the count the page shows.
        if (auto const count = comments->count()) pondle.comment_count = *count;
        // Comes after the count is taken over, so that the summary and the thread agree.
        render();
        // A pondle opened from its id alone learns its bubble only now.
        if (!hadBubble) checkBubbleRole();
      });
}

void PondleView::loadFailed(std::string const& message) {
  // A page that shows its pondle keeps it; one that has nothing yet says why.
  if (!format::isBareReference(pondle)) return;
  // Set before render, which adds the retry shortcut to the message in the text box. The
  // announcement leaves the shortcut out.
  loadError = message;
  render();
  ctx.announcer.announce(pondleLoadFailedAnnouncement(message), a11y::Priority::interrupt);
}

void PondleView::checkBubbleRole() {
  // Without a bubble or a signed-in user nothing is asked, and the last known role stays.
  if (!pondle.bubble || ctx.auth.state() != auth::AuthState::signedIn) return;
  ctx.api.call(sdk::endpoints::bubble(sdk::BubbleId{pondle.bubble->public_id}), bubbleLoad.renew(),
                                            [this](Result<sdk::models::BubbleResponse> answer) {
                                              // A failed answer counts as not managing the bubble,
                                              // which also clears a role granted by an earlier
                                              // one. The thread gets the same value.
                                              managesBubble = answer.ok() && format::managesBubble(answer.value().data);
                                              comments->moderator = managesBubble;
                                            });
}

void PondleView::loadNotifications() {
  if (ctx.auth.state() != auth::AuthState::signedIn) return;
  ctx.api.call(
      sdk::endpoints::commentSubscription(sdk::PondleId{pondle.public_id}), subscriptionLoad.renew(),
      [this](Result<sdk::models::CommentSubscriptionNullableSuccessResponse> answer) {
        if (!answer.ok()) return;  // an earlier state stays
        subscription = std::move(answer).value().data;
        // An answer without a subscription counts as loaded as well: it means the user is not
        // subscribed, and the submenu can then be offered.
        subscriptionLoaded = true;
      });
}

void PondleView::appendNotifications(wxMenu& menu) {
  if (!subscriptionLoaded) return;
  // One reading of the clock serves the choices and the submenu's own label, so they cannot
  // disagree about the time.
  format::TimePoint const now = clock();
  auto* submenu = new wxMenu();
  for (auto& choice : notificationChoices(subscription, pondle.public_id, now)) {
    kit::appendMenuItem(
        *submenu, wxString::FromUTF8(choice.label),
        [this, request = std::move(choice.request)] { changeNotifications(request(clock())); }, &menu);
  }
  // The parent menu takes ownership of the submenu, which is why it is created with a plain new.
  menu.AppendSubMenu(submenu, wxString::FromUTF8(notificationsMenuLabel(subscription, now)));
}

void PondleView::changeNotifications(sdk::Call<sdk::models::CommentSubscriptionSuccessResponse> request) {
  // Uses the token shared by the page's actions, so a later load of the subscription does not
  // cancel the change.
  ctx.api.call(
      std::move(request), actions.token(), [this](Result<sdk::models::CommentSubscriptionSuccessResponse> answer) {
        if (!answer.ok()) {
          ctx.announcer.announce("Couldn't change comment notifications: " + answer.error().message,
                                 a11y::Priority::interrupt);
          return;
        }
        // Stored first, because the spoken confirmation is worded from the new subscription. A
        // failed change returns above and leaves the old one in place.
        subscription = std::move(answer).value().data;
        subscriptionLoaded = true;
        ctx.announcer.announce(notificationsChangedText(subscription, clock()), a11y::Priority::normal);
      });
}

std::unique_ptr<wxMenu> PondleView::reactionsMenu() {
  // Signing in is checked first, so a signed-out user hears that reason even when no reaction
  // types are loaded.
  if (ctx.auth.state() != auth::AuthState::signedIn) {
    ctx.announcer.announce("Sign in to react", a11y::Priority::normal);
    return nullptr;
  }
  if (ctx.reactionTypes.empty()) {
    ctx.announcer.announce("Reactions aren't available right now", a11y::Priority::normal);
    return nullptr;
  }
  auto menu = std::make_unique<wxMenu>();
  pondleActions::appendReactions(
      *menu, ctx, pondle, actions.token(),
      [this](std::optional<std::string> const& reaction) {
        // The reaction is applied to the page's own record, so the summary follows without another
        // fetch.
        format::applyMyReaction(pondle, reaction);
        render();
      },
      nullptr);
  return menu;
}

void PondleView::showReactions() {
  if (auto menu = reactionsMenu()) buttons["react"]->PopupMenu(menu.get());
}

std::unique_ptr<wxMenu> PondleView::moreMenu() {
  auto menu = std::make_unique<wxMenu>();
  // The part after the tab only displays the shortcut in the menu; the key hook bound in initUi
  // acts on it.
  kit::appendMenuItem(*menu, "&Transcript\tCtrl+T", [this] { TranscriptView::open(ctx, pondle); });
  kit::appendMenuItem(*menu, "&View profile", [this] { app::openProfilePage(ctx, pondle.author.id); });
  if (pondle.bubble) {
    kit::appendMenuItem(*menu, "Go to b&ubble",
                        [this, id = pondle.bubble->public_id] { BubbleView::open(ctx, id); });
  }
  // Without a share-link host there is no link to copy.
  if (pondleActions::canCopyLink()) {
    kit::appendMenuItem(*menu, "Copy &link", [this] { pondleActions::copyLink(ctx, pondle); });
  }
  if (pondle.description) appendLinkItems(*menu, this, ctx.announcer, *pondle.description);
  appendNotifications(*menu);
  PondleMenuOptions options;
  options.onEdited = [this](sdk::models::Pondle const& edited) {
    // An edit returns the whole record. It replaces the page's copy before render and the thread
    // read it.
    pondle = edited;
    render();
    comments->setPondle(pondle);
  };
  options.onRemoved = [this](std::string const&) { goBack(); };
  options.managesBubble = managesBubble;
  appendMoreActions(*menu, this, ctx, pondle, actions.token(), std::move(options));
  return menu;
}

void PondleView::updatePlayButton() {
  // Paused, loading and stopped all show "Play"; only a pondle that is playing offers "Pause".
  bool const playing = ctx.playback.stateFor(pondle.public_id) == State::Playing;
  buttons["play"]->SetLabel(playing ? "Pause" : "Play");
}

}  // namespace talvoro::ui
