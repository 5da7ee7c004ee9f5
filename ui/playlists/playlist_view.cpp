/*
 * Shows one playlist and lets its owner edit it, reorder it and take pondles out. initUi() builds
 * the controls and starts load(), whose answer fills playlist and source.items and then calls
 * render() for the title, summary and Edit button. From then on source.items is the working copy:
 * the list shows it, playback reads it, and moves and removals change it, while the items inside
 * playlist stay as loaded. Keys and the pop-up menu share move() and removeSelected(), which act
 * on the selected row. A saved change ends in changed(), which passes the news on through
 * onChanged.
 */
#include "ui/playlists/playlist_view.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "audio/playback_controller.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "sdk/endpoints.h"
#include "sdk/models/PlaylistDetailResponse.h"
#include "sdk/models/PlaylistItemActionResponse.h"
#include "sdk/models/PlaylistOkResponse.h"
#include "ui/playlists/playlist_form.h"
#include "ui/playlists/playlist_rules.h"
#include "ui/pondle/pondle_view.h"
#include "ui/shell/app_context.h"
#include "ui/pondle/transcript_view.h"

namespace talvoro::ui {

using sdk::models::Pondle;

// Inside the initialiser list, context means the parameter. That matters for source, which is
// declared before the context member and so is built before that reference is bound.
PlaylistView::PlaylistView(wxWindow* parent, app::AppContext& context, std::string publicId)
    : kit::ViewPanel(parent), source(context), context(context), publicId(std::move(publicId)) {
  setTitle("Playlist");
}

// Focus goes to the summary box, so the playlist is described before its rows. Until initUi() has
// added that box the lookup finds nothing, and the base class chooses.
wxWindow* PlaylistView::initialFocus() {
  auto found = textboxes.find("summary");
  return found != textboxes.end() ? found->second : kit::ViewPanel::initialFocus();
}

void PlaylistView::initUi() {
  addTextbox({"Playlist", wxString::FromUTF8("Loading\u2026"), true, true, false, {}, {"summary"}})
      ->SetMinSize(wxSize(-1, 90));
  addButton({"Play all", [this] { playAll(); }, false, true, {"play_all", "buttons", 0}});
  addButton({wxString::FromUTF8("Edit\u2026"), [this] { edit(); }, false, true, {"edit", "buttons", 0}});
  list = addList({"Pondles in this playlist", &source, PondleListSource::columns(), false, kit::ListBackendDefault,
                  {"pondles", "main", 1}});
  list->onActivate = [this](std::size_t row) {
    if (row < source.items.size()) PondleView::open(context, Pondle(source.items[row]));
  };
  // The row passed in is ignored: actionsMenu() reads the selection itself and returns null
  // without one, and then no menu pops up.
  list->onContextMenu = [this](std::optional<std::size_t>) {
    if (auto menu = actionsMenu()) list->window()->PopupMenu(menu.get());
  };
  list->onKey = [this](wxKeyEvent& event) { return onKey(event); };
  // Hidden until render() knows who owns the playlist; owner() is false while nothing is loaded.
  buttons.at("edit")->Show(false);
  // Must come after addList(), because the object keeps a reference to *list and uses it at once
  // in its constructor. As the last member declared, it is destroyed first, before the source it
  // also refers to.
  playStates.emplace(context, *list, source);
  load();
}

// Also run after a failed move, to replace the local order. On failure only the summary text
// changes; the rows and the playlist already held stay as they were.
void PlaylistView::load() {
  context.api.call(
      sdk::endpoints::playlist(sdk::PlaylistId{publicId}), loading.renew(), [this](Result<sdk::models::PlaylistDetailResponse> answer) {
        if (!answer) {
          textboxes.at("summary")->ChangeValue(
              wxString::FromUTF8("Couldn't load this playlist: " + answer.error().message));
          return;
        }
        playlist = std::move(answer.value().data);
        // A copy, so later moves and removals leave playlist->items alone.
        source.items = playlist->items;
        render();
        list->refresh(true);
        // Only a list without a selection gets its first row selected, so a reload doesn't pull
        // the user back to the top.
        if (!list->selectedRow() && !source.items.empty()) list->selectRow(0);
      });
}

void PlaylistView::render() {
  if (!playlist) return;
  setTitle(wxString::FromUTF8(format::cleanDisplayText(playlist->playlist.name)));
  // The count comes from source.items, not from the loaded record: after one of 5 pondles is
  // removed, it is 4 here while playlist->items still has 5.
  textboxes.at("summary")->ChangeValue(wxString::FromUTF8(playlistSummary(*playlist, source.items.size())));
  buttons.at("edit")->Show(owner());
  Layout();
}

void PlaylistView::playAll() {
  if (source.items.empty()) {
    context.announcer.announce("This playlist is empty", a11y::Priority::normal);
    return;
  }
  context.playback.playFrom(source.items, 0);
}

// Hands the form the current record. The answer replaces that record alone and leaves the rows as
// they are; render() then shows the new name and asks owner() again.
void PlaylistView::edit() {
  if (!playlist) return;
  ui::editPlaylist(this, context, &playlist->playlist, [this](sdk::models::Playlist const& saved) {
    if (!playlist) return;
    playlist->playlist = saved;
    render();
    changed();
  });
}

void PlaylistView::changed() {
  // Calling an empty std::function throws, and a view opened without a listener has one.
  if (onChanged) onChanged();
}

bool PlaylistView::onKey(wxKeyEvent& event) {
  auto const row = list->selectedRow();
  // The transcript key is tried first, and only with a row in range; a key it takes never reaches
  // the playlist keys below.
  if (row && *row < source.items.size() && TranscriptView::openOnKey(context, event, source.items[*row])) return true;
  PlaylistListKey const key{event.GetKeyCode(), event.CmdDown(), event.AltDown(), event.ShiftDown(), event.RawControlDown()};
  // The Toggle case dereferences row, so playlistKey() must not answer Toggle when it is told that
  // no row is selected.
  switch (playlistKey(key, row.has_value(), owner())) {
    case PlaylistKey::Toggle:
      context.playback.toggle(source.items[*row]);
      return true;
    case PlaylistKey::MoveUp: move(-1); return true;
    case PlaylistKey::MoveDown: move(+1); return true;
    case PlaylistKey::Remove: removeSelected(); return true;
    case PlaylistKey::None: return false;
  }
  return false;
}

std::unique_ptr<wxMenu> PlaylistView::actionsMenu() {
  auto const row = list->selectedRow();
  if (!row || *row >= source.items.size()) return nullptr;
  // Copied because the items run later, when source.items may have been replaced or reordered.
  Pondle const pondle = source.items[*row];
  auto menu = std::make_unique<wxMenu>();
  kit::appendMenuItem(*menu, "&Play\tSpace", [this, pondle] { context.playback.toggle(pondle); });
  kit::appendMenuItem(*menu, "Play all &from here", [this, id = pondle.public_id] {
    // Playback needs a position, and the one from when the menu was built may be out of date, so
    // the id is looked up on choosing. If the pondle has left the list, nothing plays.
    auto const found = std::find_if(source.items.begin(), source.items.end(),
                                    [&](Pondle const& each) { return each.public_id == id; });
    if (found != source.items.end()) {
      context.playback.playFrom(source.items, static_cast<std::size_t>(found - source.items.begin()));
    }
  });
  kit::appendMenuItem(*menu, "&Transcript\tCtrl+T", [this, pondle] { TranscriptView::open(context, pondle); });
  if (owner()) {
    kit::appendMenuItem(*menu, "Move &up\tAlt+Up", [this] { move(-1); });
    kit::appendMenuItem(*menu, "Move &down\tAlt+Down", [this] { move(+1); });
    kit::appendMenuItem(*menu, "&Remove from playlist\tDelete", [this] { removeSelected(); });
  }
  return menu;
}

// Swaps the selected pondle with the row movePondle() plans, then sends the new order. With rows
// A, B, C, row 1 selected and a planned target of 0, the list becomes B, A, C at once. A refusal
// is spoken, and neither the list nor the service is touched.
void PlaylistView::move(int delta) {
  auto const row = list->selectedRow();
  if (!row) return;
  std::vector<std::string> ids;
  for (auto const& pondle : source.items) ids.push_back(pondle.public_id);
  PlaylistMove const planned = movePondle(ids, *row, delta);
  if (!planned.refusal.empty()) {
    context.announcer.announce(planned.refusal, a11y::Priority::normal);
    return;
  }
  // The list moves at once and the order sent is the one shown, so a second
  // move goes on from the first; no answer puts back rows of its own.
  std::swap(source.items[*row], source.items[planned.target]);
  list->refresh(false);
  // The selection follows the pondle by its id; the old row number now belongs to its neighbour. A
  // repeated key press therefore keeps moving the same pondle.
  list->selectById(source.items[planned.target].public_id);
  // The text to speak is made now, from this move's target, so further moves before the answer
  // don't alter what is said for this one.
  context.api.call(
      reorderRequest(publicId, planned.order), changes.token(),
      [this, spoken = movedText(planned.target, source.items.size())](Result<sdk::models::PlaylistOkResponse> answer) {
        if (!answer) {
          context.announcer.announce("Couldn't move it: " + answer.error().message, a11y::Priority::interrupt);
          load();  // the order the service keeps
          return;
        }
        context.announcer.announce(spoken, a11y::Priority::normal);
        changed();
      });
}

// Unlike a move, a removal waits for the answer before the row goes, so a failure has nothing to
// undo.
void PlaylistView::removeSelected() {
  auto const row = list->selectedRow();
  if (!row || *row >= source.items.size()) return;
  std::string const id = source.items[*row].public_id;
  context.api.call(
      sdk::endpoints::Playlists::removePlaylistItem(sdk::PlaylistId{publicId}, sdk::PondleId{id}), changes.token(),
      [this, id](Result<sdk::models::PlaylistItemActionResponse> answer) {
        if (!answer) {
          context.announcer.announce("Couldn't remove it: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        // Matched by id, since moves or a reload may have shifted the rows while the request ran.
        std::erase_if(source.items, [&](Pondle const& each) { return each.public_id == id; });
        list->refresh(true);
        // Brings the pondle count in the summary up to date.
        render();
        context.announcer.announce("Removed from the playlist", a11y::Priority::normal);
        changed();
      });
}

}  // namespace talvoro::ui
