/*
 * Holds the wording, requests and key choices of the playlist screens as plain functions without
 * state or GUI calls. kPlaylistTiers ties them together: its keys are what the service stores, its
 * labels what the user reads, and its order what the form's selection index means. For a reorder,
 * movePondle works out the new order, reorderRequest sends it whole and movedText words the
 * result.
 */
#include "ui/playlists/playlist_rules.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "format/text.h"
#include "format/time.h"
#include "sdk/endpoints.h"
#include "sdk/models/CreatePlaylist.h"
#include "sdk/models/ReorderPlaylist.h"
#include "sdk/models/UpdatePlaylist.h"

namespace talvoro::ui {

namespace {

constexpr int kDeleteKey = 127;
constexpr int kSpaceKey = 32;
constexpr int kUpKey = 315;
constexpr int kDownKey = 317;

// Tells whether the form can show a stored audience. playlistFormRequest uses this to avoid
// overwriting one it does not know.
bool isPlaylistKey(std::string const& key) {
  for (auto const& tier : kPlaylistTiers) {
    if (key == tier.key) return true;
  }
  return false;
}

bool noModifier(PlaylistListKey const& key) { return !key.command && !key.option && !key.shift && !key.control; }

}  // namespace

std::string tierLabel(std::string const& key) {
  for (auto const& tier : kPlaylistTiers) {
    if (key == tier.key) return tier.label;
  }
  return key;
}

std::string playlistRowText(sdk::models::Playlist const& playlist) {
  return format::cleanDisplayText(playlist.name) + ", " + format::speakCount(playlist.item_count, "pondle") + ", " +
         tierLabel(playlist.visibility);
}

std::string playlistCellText(sdk::models::Playlist const& playlist, std::size_t column) {
  switch (column) {
    case 0: return format::cleanDisplayText(playlist.name);
    case 1: return format::countDigits(playlist.item_count);
    case 2: return tierLabel(playlist.visibility);
    default: return {};
  }
}

std::string playlistsStatusText(std::size_t count, bool mine) {
  if (count == 0) return mine ? "No playlists yet. Use New playlist to make one." : "No playlists";
  // Large enough for any count: 20 digits, the word and the end mark take 31 bytes.
  char text[48];
  std::snprintf(text, sizeof text, "%zu playlists", count);
  return text;
}

std::string playlistSummary(sdk::models::PlaylistDetail const& detail, std::size_t rows) {
  auto const& playlist = detail.playlist;
  std::string text = format::cleanDisplayText(playlist.name);
  if (detail.owner) text.append("\nBy ").append(format::authorName(*detail.owner));
  // Counts the rows the caller lists, not the playlist's own item_count, so the summary agrees
  // with the list on screen.
  text.append("\n").append(format::speakCount(static_cast<std::int64_t>(rows), "pondle"));
  text.append(", ").append(tierLabel(playlist.visibility));
  std::string const description = format::cleanDisplayText(playlist.description.value_or(""));
  // An empty description adds nothing, not even the blank line before it.
  if (!description.empty()) text += "\n\n" + description;
  return text;
}

int playlistFormSelection(sdk::models::Playlist const* playlist) {
  if (playlist == nullptr) return 0;
  if (playlist->visibility == "unlisted") return 1;
  if (playlist->visibility == "private") return 2;
  // An audience outside the table also selects Public, so the index alone does not prove that the
  // playlist is public.
  return 0;
}

std::optional<sdk::Call<sdk::models::PlaylistResponse>> playlistFormRequest(sdk::models::Playlist const* editing, PlaylistFormInput const& input) {
  std::string name = format::detail::trimBlanks(input.name);
  if (name.empty()) return std::nullopt;
  std::string description = format::detail::trimBlanks(input.description);
  // A choice without a selection reports -1, which the clamp turns into 0, Public.
  std::string const key = kPlaylistTiers[std::clamp(input.selection, 0, 2)].key;
  if (editing != nullptr) {
    sdk::models::UpdatePlaylist body;
    // Sent even when empty, so that clearing the field clears the stored description. A new
    // playlist leaves an empty one out instead.
    body.description = std::move(description);
    body.name = std::move(name);
    // For a stored audience outside the table and an untouched choice, visibility stays unset and
    // the update does not mention it.
    if (input.selectionTouched || isPlaylistKey(editing->visibility)) body.visibility = key;
    return sdk::endpoints::Playlists::updatePlaylist(sdk::PlaylistId{editing->public_id}, body);
  }
  sdk::models::CreatePlaylist body;
  if (!description.empty()) body.description = std::move(description);
  body.name = std::move(name);
  body.visibility = key;
  return sdk::endpoints::createPlaylist(body);
}

PlaylistMove movePondle(std::vector<std::string> const& ids, std::size_t selected, int delta) {
  PlaylistMove move;
  // Signed arithmetic, so that moving row 0 by -1 gives -1 and is refused instead of wrapping
  // round to a huge index.
  auto const target = static_cast<long long>(selected) + delta;
  if (selected >= ids.size() || target < 0 || target >= static_cast<long long>(ids.size())) {
    // On refusal the order stays empty, so check `refusal` before sending anything. An index past
    // the end is refused in the same way.
    move.refusal = delta < 0 ? "Already first" : "Already last";
    return move;
  }
  move.order = ids;
  move.target = static_cast<std::size_t>(target);
  // Swaps two entries, which for a step of 1 is the same as moving: a, b, c with row 2 moved by -1
  // gives a, c, b and target 1.
  std::swap(move.order[selected], move.order[move.target]);
  return move;
}

sdk::Call<sdk::models::PlaylistOkResponse> reorderRequest(std::string const& playlistId, std::vector<std::string> const& order) {
  sdk::models::ReorderPlaylist body;
  body.pondle_public_ids = order;
  return sdk::endpoints::Playlists::reorderPlaylist(sdk::PlaylistId{playlistId}, body);
}

// Takes the zero-based target from movePondle and speaks it from one: target 1 of 3 is "position 2
// of 3".
std::string movedText(std::size_t target, std::size_t count) {
  return "Moved to position " + std::to_string(target + 1) + " of " + std::to_string(count);
}

PlaylistsKey playlistsKey(PlaylistListKey const& key, bool rowSelected, bool mine) {
  if (key.code == kDeleteKey && noModifier(key) && rowSelected && mine) return PlaylistsKey::Delete;
  return PlaylistsKey::None;
}

PlaylistKey playlistKey(PlaylistListKey const& key, bool rowSelected, bool owner) {
  // Comes before the owner check, because toggling is open to everyone while moving and removing
  // are for the owner.
  if (key.code == kSpaceKey && noModifier(key) && rowSelected) return PlaylistKey::Toggle;
  if (!owner) return PlaylistKey::None;
  // Shift and control are not looked at for a move. Moves and removal are also returned when no
  // row is selected, so the caller has to handle that case.
  bool const moving = key.option && !key.command;
  if (key.code == kUpKey && moving) return PlaylistKey::MoveUp;
  if (key.code == kDownKey && moving) return PlaylistKey::MoveDown;
  if (key.code == kDeleteKey && noModifier(key)) return PlaylistKey::Remove;
  return PlaylistKey::None;
}

}  // namespace talvoro::ui
