/*
 * Fills the comment list from pages of the service, keeps it current from realtime events, and
 * runs the actions on the selected comment. Answers, posted comments and deletions all change
 * source.items first and then refresh the list, the status line and the known count, so those
 * steps belong together in that order. The decisions are taken by the functions of
 * comment_rules.h; the code here gathers their inputs and carries out the result. One player
 * serves every voice comment in the thread, and playingId names the comment it holds or is
 * fetching. initUi must run before pages load, as their answers write to controls it makes.
 */
#include "ui/comments/comments_view.h"

#include <wx/sizer.h>

#include <algorithm>
#include <utility>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "audio/playback_controller.h"
#include "auth/auth_manager.h"
#include "format/notification.h"
#include "format/pondle.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "kit/utf8.h"
#include "sdk/endpoints.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/AudioUrlSuccessResponse.h"
#include "sdk/models/CommentSuccessResponse.h"
#include "sdk/models/DeletedResponse.h"
#include "sdk/models/ListCommentsResponse.h"
#include "sdk/models/ToggleReactionRequest.h"
#include "sdk/models/ToggleReactionResponse.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/face.h"
#include "ui/shell/links.h"
#include "ui/shell/report_dialog.h"
#include "ui/shell/save_audio.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

namespace {

using a11y::Priority;

bool isAudio(Comment const& comment) { return comment.content.type == "audio"; }

// The cast maps by number, so the player's State and format::PlayState must keep their enumerators
// in the same order.
format::PlayState playState(audio::ContentPlayer const& player) {
  return static_cast<format::PlayState>(player.snapshot().state);
}

// Both ControlDown and RawControlDown are asked because on macOS the first means the Command key
// and the second the real Control key; elsewhere they are the same.
bool noModifier(wxKeyEvent const& event) {
  return !event.ControlDown() && !event.ShiftDown() && !event.AltDown() && !event.RawControlDown() &&
         !event.MetaDown();
}

}  // namespace

// ---- The list source ----------------------------------------------------------

std::vector<kit::ListColumn> CommentListSource::columns() {
  // The order here fixes the column numbers that commentCell answers to, 0 for the author up to 3
  // for the reactions, so a column moved here must move there too.
  return {{"Author", 140}, {"Comment", 420}, {"Posted", 130}, {"Reactions", 80}};
}

CommentListSource::CommentListSource(app::AppContext& ctx) : ctx(ctx) { avatars = &ctx.avatars; }

std::string CommentListSource::text(Comment const& comment) const {
  return format::commentLabel(comment, ctx.time.now(), &ctx.reactionTypes);
}

std::string CommentListSource::cell(Comment const& comment, std::size_t column) const {
  return commentCell(comment, column, ctx.time.now());
}

// ---- Building -------------------------------------------------------------------

CommentsView::CommentsView(wxWindow* parent, app::AppContext& context, sdk::models::Pondle thread)
    : CommentsView(parent, context, std::move(thread), Parts{}) {}

// The clip parts are only stored here, because the composer that takes them is not made until
// initUi. No request goes out from the constructor either.
CommentsView::CommentsView(wxWindow* parent, app::AppContext& context, sdk::models::Pondle thread, Parts parts)
    : kit::ViewPanel(parent),
      source(context),
      ctx(context),
      pondle(std::move(thread)),
      retryTimer(context.time, [this] { fetchNewest(); }),
      retryDelay(parts.retryDelay),
      player(std::move(parts.player)),
      clipParts(std::move(parts.clip)) {}

// The playback controller was handed this player by clipStarted, so it has to be told that the
// player is going while the member still exists. Stopping comes first so that no sound outlives
// the view.
CommentsView::~CommentsView() {
  player.stop();
  ctx.playback.clipGone(player);
}

void CommentsView::initUi() {
  list = addList({.label = "Comments",
                  .source = &source,
                  .columns = CommentListSource::columns(),
                  .placement = {"comments", "main", 1}});
  // Reaching the top row asks for the page before it. The loading test keeps a second visit to row
  // 0 from asking again while the first request is still out.
  list->onSelect = [this](std::size_t row) {
    if (row == 0 && hasMore && !loading) load(Page::Older);
  };
  list->onActivate = [this](std::size_t row) {
    if (row < source.items.size()) composer->startReply(source.items[row]);
  };
  list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
  list->onKey = [this](wxKeyEvent& event) { return onListKey(event); };

  addButton({.label = wxString::FromUTF8("Comment actions\xE2\x80\xA6"),
             .onClick = [this] { showActions(); },
             .placement = {"actions", "list_buttons"}});
  addText({.text = wxString::FromUTF8("Loading comments\xE2\x80\xA6"), .placement = {"status"}});
  // Made after the thread's controls, so that Tab reaches it after them.
  composer = new CommentComposer(this, ctx, pondle, std::move(clipParts));
  // A comment posted here may also come back through a realtime fetch. appendNew skips public ids
  // already listed, so whichever arrives second adds no row.
  composer->onPosted = [this](Comment const& comment) { appendNew({comment}); };
  // Stops the thread's own voice comment, which would otherwise go on sounding into the recording.
  composer->onRecordingStarts = [this] { player.stop(); };
  composer->build();
  layout.add("main", composer, 0, wxEXPAND, 0);
  Bind(wxEVT_CHAR_HOOK, &CommentsView::onViewCharHook, this);

  realtimeConnection = ctx.realtime.events.connect([this](realtime::Event const& event) { onEvent(event); });

  // The signal reports later changes, so the speed in force now is copied first; without this the
  // player would keep its own speed until the user next changed it.
  player.setSpeed(ctx.playback.player().speed());
  speedConnection = ctx.playback.speedChanged.connect([this](float speed) { player.setSpeed(speed); });
  // `stopped` is only ever raised, never cleared, so another listener's report survives. Clearing
  // playingId also makes an address still being fetched go unplayed when it arrives, since
  // toggleAudio compares the two.
  stopConnection = ctx.playback.stopAllRequested.connect([this](bool& stopped) {
    if (playback::stopPlayer(player)) stopped = true;
    playingId.clear();
  });

  // Comes last because the answer needs the list and the status text to exist.
  load(Page::First);
}

void CommentsView::setPondle(sdk::models::Pondle const& replacement) {
  // While total is empty no page has come yet, and countChanged will start from the pondle's own
  // count. Otherwise, with 50 rows listed and older pages left, a new count of 120 gives 120 and
  // one of 30 gives 50. onCount is not called from here.
  pondle = replacement;
  // A thread with older pages left takes the newer count of the server.
  if (total) total = threadCount(pondle.comment_count.value_or(0), 0, source.items.size(), hasMore);
  // Read before the composer gets the new pondle, since closing it may take the focus away and the
  // answer would then be lost.
  bool const writing = composer->holdsFocus();
  composer->setPondle(pondle);
  // The focus leaves a composer that closed for the thread.
  if (writing && !composer->canWrite()) list->focus();
}

// An unchanged label is not set again, and a key with no text control is ignored.
void CommentsView::setTextIfChanged(std::string const& key, wxString const& text) {
  auto const found = texts.find(key);
  if (found != texts.end() && found->second->GetLabel() != text) found->second->SetLabel(text);
}

std::string CommentsView::userId() const { return ctx.auth.session().userId; }

bool CommentsView::signedIn() const { return ctx.auth.state() == auth::AuthState::signedIn; }

// ---- Reading the thread ---------------------------------------------------------

void CommentsView::load(Page page) {
  if (loading) return;
  loading = true;
  ctx.api.call(
      commentsPageRequest(pondle.public_id, page, nextCursor), pageLoad.renew(),
      [this, page](Result<sdk::models::ListCommentsResponse> answer) { onPageLoaded(page, std::move(answer)); });
}

void CommentsView::onPageLoaded(Page page, Result<sdk::models::ListCommentsResponse> answer) {
  // Cleared before the failure check, so that a failed page can be asked for again. A failure
  // leaves the rows, the cursor and hasMore as they were, and the next attempt continues from the
  // same place.
  loading = false;
  if (!answer.ok()) {
    setTextIfChanged("status", kit::fromUtf8("Couldn't load comments: " + answer.error().message));
    return;
  }
  auto data = std::move(answer).value().data;
  std::size_t const added = mergePage(source.items, page, std::move(data.items));
  hasMore = data.has_more;
  nextCursor = std::move(data.next_cursor);
  list->refresh(true);
  // Taken after the refresh, so the row numbers refer to the merged rows. A first page of 50
  // selects row 49, the newest; an older page leaves an existing selection to the list.
  auto const target = selectionAfterPage(page, source.items.size(), list->selectedRow());
  if (target && target != list->selectedRow()) list->selectRow(*target);
  showCount();
  // A first page or a reload drops the running total, so countChanged starts again from the
  // pondle's count. As an empty total differs from any number, onCount is then told even when the
  // number is the same as before.
  if (page != Page::Older) total.reset();
  countChanged(0);
  if (page == Page::Older && added > 0) ctx.announcer.announce(olderCommentsText(added), Priority::normal);
}

// The answer is newest first and the rows are oldest first, hence the reversal before appending.
// An event can come before the service lists its comment, so an answer with nothing new is tried
// once more after retryDelay. The timer calls this same method with `retried` still set, which
// ends the chain after one repeat; a failed request is not repeated.
void CommentsView::fetchNewest() {
  ctx.api.call(
      newestCommentsRequest(pondle.public_id), newestLoad.renew(), [this](Result<sdk::models::ListCommentsResponse> answer) {
        if (!answer.ok()) return;
        auto items = std::move(answer).value().data.items;
        std::reverse(items.begin(), items.end());
        auto const added = appendNew(items);
        if (added.empty()) {
          if (!retried) {
            retried = true;
            retryTimer.startOnce(retryDelay);
          }
          return;
        }
        std::string const me = userId();
        for (auto const& comment : added) {
          if (announceArrival(comment, me)) ctx.announcer.announce(commentedText(comment), Priority::normal);
        }
      });
}

std::vector<Comment> CommentsView::appendNew(std::vector<Comment> const& comments) {
  auto const before = list->selectedRow();
  // Worked out before the rows grow. With 50 rows and row 49 selected, two new comments move the
  // selection to row 51; with row 10 selected the reader is left in place. No selection counts as
  // being at the end.
  bool const atEnd = !before || *before + 1 == source.items.size();
  auto added = ui::appendNew(source.items, comments);
  if (added.empty()) return added;
  list->refresh(true);
  if (atEnd) list->selectRow(source.items.size() - 1);
  showCount();
  countChanged(static_cast<std::int64_t>(added.size()));
  return added;
}

void CommentsView::showCount() { setTextIfChanged("status", kit::fromUtf8(commentCountText(source.items.size(), hasMore))); }

// Before the first page total is empty and the pondle's own count stands in for it, or 0 without
// one. onCount hears of a change only when the result differs from the stored total, which is
// already updated when the callback runs.
void CommentsView::countChanged(std::int64_t change) {
  std::int64_t const known = total.value_or(pondle.comment_count.value_or(0));
  std::int64_t const now = threadCount(known, change, source.items.size(), hasMore);
  bool const moved = total != now;
  total = now;
  if (moved && onCount) onCount(now);
}

void CommentsView::onEvent(realtime::Event const& event) {
  switch (realtimeAction(event.type, event.data, pondle.public_id)) {
    case ThreadRealtimeAction::FetchNewest:
      // Each such event earns its own single retry, so the mark left by an earlier one is taken
      // off before fetching.
      retried = false;
      fetchNewest();
      break;
    case ThreadRealtimeAction::Reload:
      load(Page::Reload);
      break;
    case ThreadRealtimeAction::None:
      break;
  }
}

// ---- Keys -----------------------------------------------------------------------

bool CommentsView::onListKey(wxKeyEvent& event) {
  if (event.GetKeyCode() != WXK_SPACE || !noModifier(event)) return false;
  auto const comment = selected();
  if (!comment || !isAudio(*comment)) return false;
  toggleAudio(*comment);
  return true;
}

// The composer gets each key of the view first. Skip passes on the ones it does not use; without
// it, typing and list navigation would stop here.
void CommentsView::onViewCharHook(wxKeyEvent& event) {
  if (composer->threadKey(event)) return;
  event.Skip();
}

// ---- Acting on one comment ----------------------------------------------------

std::optional<Comment> CommentsView::selected() const {
  if (list == nullptr) return std::nullopt;
  auto const row = list->selectedRow();
  if (!row || *row >= source.items.size()) return std::nullopt;
  return source.items[*row];
}

bool CommentsView::canDelete(Comment const& comment) const {
  return ui::canDelete(userId(), comment, pondle.author.id, moderator);
}

// The handlers capture the comment, its id or its text by value, because the rows may change
// between building the menu and the choice. React and the links append their own entries and
// `continue`, so they skip the common append at the end of the loop; other actions fall through to
// it.
std::unique_ptr<wxMenu> CommentsView::actionsMenu(Comment const& comment) {
  CommentMenuState state;
  state.signedIn = signedIn();
  state.userId = state.signedIn ? userId() : std::string();
  state.writable = composer->canWrite();
  state.recording = composer->recording();
  // Holding the comment is not enough: a paused or finished clip still has its id in playingId but
  // does not count as playing.
  state.playingThis = playingId == comment.public_id && playState(player) == format::PlayState::Playing;
  state.reactionTypes = !ctx.reactionTypes.empty();
  state.deletable = canDelete(comment);

  auto menu = std::make_unique<wxMenu>();
  std::string const text = commentText(comment);
  std::string const id = comment.public_id;
  for (auto const& item : commentMenu(comment, state)) {
    wxString label = kit::fromUtf8(item.label);
    if (!item.shortcut.empty()) label += "\t" + kit::fromUtf8(item.shortcut);
    std::function<void()> action;
    switch (item.action) {
      case CommentAction::Reply:
        action = [this, comment] { composer->startReply(comment); };
        break;
      case CommentAction::StopAndPost:
        action = [this] { composer->toggleRecording(); };
        break;
      case CommentAction::AudioReply:
        action = [this, comment] {
          composer->startReply(comment);
          composer->toggleRecording();
        };
        break;
      case CommentAction::PlayPause:
        action = [this, comment] { toggleAudio(comment); };
        break;
      case CommentAction::SaveAudio:
        action = [this, id] {
          saveAudio(this, ctx, actions.token(), pondle.title + " comment", sdk::endpoints::Comments::getCommentAudio(sdk::CommentId{id}, {}));
        };
        break;
      case CommentAction::React: {
        auto* submenu = new wxMenu();
        for (auto const& type : ctx.reactionTypes) {
          bool const chosen = comment.my_reaction_type_name && *comment.my_reaction_type_name == type.name;
          wxString choice = kit::fromUtf8(format::reactionChoice(type, std::nullopt, chosen));
          // A single ampersand in a wx menu label marks a mnemonic, so one within a reaction's
          // name is doubled to be shown as it is: "A&B" becomes "A&&B".
          choice.Replace("&", "&&");
          kit::appendMenuItem(*submenu, choice, [this, id, name = type.name] { react(id, name); }, menu.get());
        }
        // The outer menu owns the submenu from here on and deletes it with itself.
        menu->AppendSubMenu(submenu, "Re&act");
        continue;
      }
      case CommentAction::ViewProfile:
        action = [this, authorId = comment.author.id] { app::openProfilePage(ctx, authorId); };
        break;
      case CommentAction::CopyText:
        action = [this, text] { copyCommentText(text); };
        break;
      case CommentAction::Links:
        appendLinkItems(*menu, this, ctx.announcer, text);
        continue;
      case CommentAction::GoToParent:
        action = [this, parentId = comment.parent_comment_public_id.value_or("")] { goToParent(parentId); };
        break;
      case CommentAction::Delete:
        action = [this, id] { remove(id); };
        break;
      case CommentAction::Report:
        action = [this, id] { reportContent(this, ctx, actions.token(), "comment", id, "this comment"); };
        break;
    }
    kit::appendMenuItem(*menu, label, std::move(action));
  }
  return menu;
}

void CommentsView::showActions() {
  auto const comment = selected();
  if (!comment) return;
  auto menu = actionsMenu(*comment);
  // PopupMenu returns once the menu has closed, so the local pointer keeps it alive for as long as
  // it is shown.
  list->window()->PopupMenu(menu.get());
}

void CommentsView::copyCommentText(std::string const& text) {
  if (kit::copyText(kit::fromUtf8(text))) {
    ctx.announcer.announce("Copied", Priority::normal);
  } else {
    ctx.announcer.announce("Couldn't use the clipboard", Priority::interrupt);
  }
}

// Looks among the listed rows and fetches no older page, so a parent further back is reported as
// not loaded.
void CommentsView::goToParent(std::string const& parentId) {
  if (!list->selectById(parentId)) ctx.announcer.announce("That comment isn't loaded", Priority::normal);
}

// The toggle's answer tells whether the reaction was added or removed, so the comment is read
// again to renew its row. The outcome is spoken without waiting for that second answer; if it
// fails, the row keeps its old reactions until it is next replaced. Both requests use the shared
// token rather than renewing it, so a quick second action does not cancel the first.
void CommentsView::react(std::string const& commentId, std::string const& reactionType) {
  sdk::models::ToggleReactionRequest body;
  body.reaction_type = reactionType;
  ctx.api.call(
      sdk::endpoints::Reactions::toggleCommentReaction(sdk::CommentId{commentId}, body), actions.token(),
      [this, commentId](Result<sdk::models::ToggleReactionResponse> answer) {
        if (!answer.ok()) {
          ctx.announcer.announce("Couldn't react: " + answer.error().message, Priority::interrupt);
          return;
        }
        ctx.api.call(
            sdk::endpoints::comment(sdk::CommentId{commentId}), actions.token(), [this](Result<sdk::models::CommentSuccessResponse> fetched) {
              if (!fetched.ok()) return;
              replaceComment(source.items, fetched.value().data);
              list->refresh(true);
            });
        ctx.announcer.announce(answer.value().data.action == "removed" ? "Reaction removed" : "Reacted",
                               Priority::normal);
      });
}

void CommentsView::remove(std::string const& commentId) {
  ctx.api.call(
      sdk::endpoints::deleteComment(sdk::CommentId{commentId}), actions.token(), [this, commentId](Result<sdk::models::DeletedResponse> answer) {
        if (!answer.ok()) {
          ctx.announcer.announce("Couldn't delete: " + answer.error().message, Priority::interrupt);
          return;
        }
        // The row may already be gone, for instance after a reload while the request was out. The
        // count then moves by 0 rather than -1, so one deletion is not subtracted twice.
        bool const listed = removeComment(source.items, commentId);
        list->refresh(true);
        showCount();
        countChanged(listed ? -1 : 0);
        ctx.announcer.announce("Comment deleted", Priority::normal);
      });
}

void CommentsView::toggleAudio(Comment const& comment) {
  bool const holds = playingId == comment.public_id;
  AudioStep const step = audioStep(holds, playState(player));
  if (step == AudioStep::Pause) {
    player.pause();
    ctx.announcer.announce("Paused", Priority::normal);
    return;
  }
  // Reached for both resuming and fetching: the main player is paused first so that two voices do
  // not sound together. The state test matters because togglePause would start a paused one.
  if (ctx.playback.player().snapshot().state == audio::ContentPlayer::State::Playing) ctx.playback.togglePause();
  std::string const label = audioClipLabel(comment);
  if (step == AudioStep::Resume) {
    player.resume();
    ctx.playback.clipStarted(player, label);
    return;
  }
  // Set before the request, so that the answer can tell whether its comment is still the wanted
  // one. If the request fails the id stays, and what Space does next follows from the player's
  // state.
  playingId = comment.public_id;
  std::string const id = comment.public_id;
  ctx.api.call(
      sdk::endpoints::Comments::getCommentAudio(sdk::CommentId{id}, {}), audioLoad.renew(),
      [this, id, label](Result<sdk::models::AudioUrlSuccessResponse> answer) {
        if (playingId != id) return;
        if (!answer.ok()) {
          ctx.announcer.announce("Couldn't play: " + answer.error().message, Priority::interrupt);
          return;
        }
        std::string const& url = answer.value().data.signedUrl;
        // The player also opens local paths; an address from the network
        // must never make it read a file of ours.
        if (!playback::playableAddress(url)) {
          ctx.announcer.announce("Couldn't play: The audio address isn't a web address.", Priority::interrupt);
          return;
        }
        player.play(url, 0);
        ctx.playback.clipStarted(player, label);
      });
}

}  // namespace talvoro::ui
