/*
 * Lists one profile's playlists and, when the profile is the signed-in user's, lets them be
 * created, edited and deleted. initUi() builds the list and its buttons, then reload() replaces
 * source.items with the service's answer. Creating, editing and deleting change source.items
 * directly after success, matching by public_id where a row must be found again, and refresh the
 * list without another fetch. Opening a row pushes a PlaylistView on the stack, and changes saved
 * there come back through onChanged as a reload. mine() decides the title, the buttons, the menu
 * items and what the keys may do.
 */
#include "ui/playlists/playlists_view.h"

#include <wx/menu.h>

#include <algorithm>
#include <utility>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "kit/view_stack.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/PlaylistListResponse.h"
#include "sdk/models/PlaylistOkResponse.h"
#include "ui/playlists/playlist_form.h"
#include "ui/playlists/playlist_rules.h"
#include "ui/playlists/playlist_view.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

using sdk::models::Playlist;

std::string PlaylistListSource::text(Playlist const& playlist) const { return playlistRowText(playlist); }

std::string PlaylistListSource::cell(Playlist const& playlist, std::size_t column) const {
  return playlistCellText(playlist, column);
}

// Keep this order in step with playlistCellText(), which is given only a column number: 0 for the
// name, 1 for the pondles, 2 for the visibility.
std::vector<kit::ListColumn> PlaylistListSource::columns() { return {{"Name", 260}, {"Pondles", 80}, {"Visibility", 100}}; }

PlaylistsView::PlaylistsView(wxWindow* parent, app::AppContext& context, std::string profileId)
    : kit::ViewPanel(parent), context(context), profileId(std::move(profileId)) {
  // mine() reads the members, which are set by now; the profileId parameter has been moved from
  // and must not be used here.
  setTitle(mine() ? "Your playlists" : "Playlists");
}

// Compared afresh on each call, so the answer follows the current session.
bool PlaylistsView::mine() const { return profileId == context.auth.session().userId; }

// The list exists only after initUi(); before that the base class chooses.
wxWindow* PlaylistsView::initialFocus() { return list != nullptr ? list->window() : kit::ViewPanel::initialFocus(); }

void PlaylistsView::initUi() {
  list = addList({getTitle(), &source, PlaylistListSource::columns(), false, kit::ListBackendDefault, {"", "main", 1}});
  list->onActivate = [this](std::size_t row) { open(row); };
  list->onContextMenu = [this](std::optional<std::size_t> row) {
    // The temporary unique_ptr lives to the end of the full statement, so the menu exists for as
    // long as PopupMenu() runs and is freed afterwards.
    if (row) list->window()->PopupMenu(contextMenu(*row).get());
  };
  list->onKey = [this](wxKeyEvent& event) {
    PlaylistListKey const key{event.GetKeyCode(), event.CmdDown(), event.AltDown(), event.ShiftDown(), event.RawControlDown()};
    auto const row = list->selectedRow();
    // mine() goes into the decision, so the key rule knows whose playlists these are. The next
    // line dereferences row, so Delete must not come back when no row is selected.
    if (playlistsKey(key, row.has_value(), mine()) != PlaylistsKey::Delete) return false;
    remove(*row);
    return true;
  };
  // The buttons are decided once, here; another person's profile gets none of them.
  if (mine()) {
    addButton({wxString::FromUTF8("New playlist\u2026"), [this] { create(); }, false, true, {"new", "buttons", 0}});
    addButton({wxString::FromUTF8("Edit\u2026"),
               [this] {
                 if (auto row = list->selectedRow()) edit(*row);
               },
               false, true, {"edit", "buttons", 0}});
    addButton({wxString::FromUTF8("Delete\u2026"),
               [this] {
                 if (auto row = list->selectedRow()) remove(*row);
               },
               false, true, {"delete", "buttons", 0}});
  }
  // Added before reload(), which reports its result through this text under the key "status".
  addText({wxString::FromUTF8("Loading\u2026"), {"status", "main", 0}});
  reload();
}

void PlaylistsView::setStatus(std::string const& text) {
  if (auto found = texts.find("status"); found != texts.end()) found->second->SetLabel(wxString::FromUTF8(text));
}

// Replaces all rows on success. On failure the old rows stay and only the status text tells of it.
void PlaylistsView::reload() {
  context.api.call(
      sdk::endpoints::profilePlaylists(sdk::UserId{profileId}), loading.renew(), [this](Result<sdk::models::PlaylistListResponse> answer) {
        if (!answer) {
          setStatus("Couldn't load playlists: " + answer.error().message);
          return;
        }
        source.items = std::move(answer.value().data.items);
        list->refresh(true);
        // An existing selection is left alone; only a list without one starts at the first row.
        if (!list->selectedRow() && !source.items.empty()) list->selectRow(0);
        setStatus(playlistsStatusText(source.items.size(), mine()));
      });
}

void PlaylistsView::open(std::size_t row) {
  if (row >= source.items.size() || context.stack == nullptr) return;
  // No delete is needed: the stack is passed as the wxWidgets parent, and a parent window destroys
  // its children.
  auto* view = new PlaylistView(context.stack, context, source.items[row].public_id);
  // The opened view belongs to the stack, not to this one, so its callback can fire after this
  // view has ended. The lifetime token is checked before this is used.
  view->onChanged = [this, alive = kit::lifetimeOf(this)] {
    if (!alive.cancelled()) reload();
  };
  view->build();
  context.stack->push(view);
}

// A null record tells the form to make a new playlist. The result goes in at the top and is
// selected by its id, and focus moves to the list so that the user lands on it.
void PlaylistsView::create() {
  editPlaylist(this, context, nullptr, [this](Playlist const& made) {
    source.items.insert(source.items.begin(), made);
    list->refresh(true);
    list->selectById(made.public_id);
    list->focus();
  });
}

void PlaylistsView::edit(std::size_t row) {
  if (row >= source.items.size()) return;
  Playlist const copy = source.items[row];
  editPlaylist(this, context, &copy, [this](Playlist const& saved) {
    // The row number may be out of date once the form is saved, so the record is found by id. If
    // it is no longer listed, nothing is replaced.
    for (auto& each : source.items) {
      if (each.public_id == saved.public_id) each = saved;
    }
    list->refresh(true);
  });
}

void PlaylistsView::remove(std::size_t row) {
  if (row >= source.items.size()) return;
  // Copied before the question is asked: its event loop can let a reload replace source.items,
  // which would leave a reference dangling and the row number pointing at another playlist.
  Playlist const copy = source.items[row];
  kit::ConfirmOptions const question{
      "Delete playlist",
      wxString::FromUTF8("Delete the playlist \"" + format::cleanDisplayText(copy.name) +
                         "\"? The pondles in it aren't deleted."),
      "Delete", "Keep", true};
  // The question runs its own loop: the view may be gone when it returns.
  if (!kit::confirm(this, question)) return;
  context.api.call(
      sdk::endpoints::deletePlaylist(sdk::PlaylistId{copy.public_id}), deleting.token(), [this, id = copy.public_id](Result<sdk::models::PlaylistOkResponse> answer) {
        if (!answer) {
          context.announcer.announce("Couldn't delete: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        // The row goes only after the service has agreed, and is matched by id because rows may
        // have shifted meanwhile.
        std::erase_if(source.items, [&](Playlist const& each) { return each.public_id == id; });
        list->refresh(true);
        list->focus();
        context.announcer.announce("Playlist deleted", a11y::Priority::normal);
      });
}

// The items keep the row number, not the record; open(), edit() and remove() each check it against
// the list again when they run.
std::unique_ptr<wxMenu> PlaylistsView::contextMenu(std::size_t row) {
  auto menu = std::make_unique<wxMenu>();
  kit::appendMenuItem(*menu, "&Open\tEnter", [this, row] { open(row); });
  if (mine()) {
    kit::appendMenuItem(*menu, wxString::FromUTF8("&Edit\u2026"), [this, row] { edit(row); });
    kit::appendMenuItem(*menu, wxString::FromUTF8("&Delete\u2026\tDelete"), [this, row] { remove(row); });
  }
  return menu;
}

}  // namespace talvoro::ui
