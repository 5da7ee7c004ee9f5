// What the playlist screens and the playlist form say and send: the three
// audiences of a playlist, each row's spoken line, the summaries, the form's
// request, moves within a playlist and the keys they take.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sdk/models/Playlist.h"
#include "sdk/models/PlaylistDetail.h"
#include "sdk/endpoint_table.h"

namespace talvoro::ui {

struct PlaylistTier {
  char const* key;
  char const* label;
  char const* description;
};

inline constexpr PlaylistTier kPlaylistTiers[3] = {
    {"public", "Public", "Anyone can find and view this playlist."},
    {"unlisted", "Unlisted", "Only people with the link can view it."},
    {"private", "Private", "Only you can see this playlist."},
};

// The label of the key; any other key unchanged.
std::string tierLabel(std::string const& key);

// "Walks, 3 pondles, Private".
std::string playlistRowText(sdk::models::Playlist const& playlist);
// Name, count, audience; other columns empty.
std::string playlistCellText(sdk::models::Playlist const& playlist, std::size_t column);
// The status line under a profile's playlists.
std::string playlistsStatusText(std::size_t count, bool mine);

// The summary of one playlist with `rows` pondles listed.
std::string playlistSummary(sdk::models::PlaylistDetail const& detail, std::size_t rows);

// The audience the form preselects: the playlist's, or Public.
int playlistFormSelection(sdk::models::Playlist const* playlist);

struct PlaylistFormInput {
  std::string name;
  std::string description;
  int selection = 0;  // below 0 counts as 0
  bool selectionTouched = false;
};

// POST /playlists for a new playlist, PATCH for an edited one; none when the
// name is blank. An edited playlist whose stored audience the choice cannot
// show keeps it (no "visibility") until the user picks one.
std::optional<sdk::Call<sdk::models::PlaylistResponse>> playlistFormRequest(sdk::models::Playlist const* editing, PlaylistFormInput const& input);

// Moving the pondle at `selected` by `delta`: the whole new order to send,
// or the refusal to speak when it would leave the list.
struct PlaylistMove {
  std::vector<std::string> order;
  std::size_t target = 0;
  std::string refusal;
};
PlaylistMove movePondle(std::vector<std::string> const& ids, std::size_t selected, int delta);
sdk::Call<sdk::models::PlaylistOkResponse> reorderRequest(std::string const& playlistId, std::vector<std::string> const& order);
// "Moved to position 1 of 5".
std::string movedText(std::size_t target, std::size_t count);

// A key as the list hands it over; `command` is the Control key here.
struct PlaylistListKey {
  int code = 0;
  bool command = false;
  bool option = false;
  bool shift = false;
  bool control = false;
};

enum class PlaylistsKey { None, Delete };
PlaylistsKey playlistsKey(PlaylistListKey const& key, bool rowSelected, bool mine);

// None means the key is not taken.
enum class PlaylistKey { None, Toggle, MoveUp, MoveDown, Remove };
PlaylistKey playlistKey(PlaylistListKey const& key, bool rowSelected, bool owner);

}  // namespace talvoro::ui
