#include "ui/shell/add_to_playlist_rules.h"

#include <nlohmann/json.hpp>

#include "format/text.h"
#include "format/time.h"
#include "sdk/endpoints.h"
#include "sdk/models/AddPlaylistItem.h"

namespace talvoro::ui {

std::string membershipRowText(sdk::models::PlaylistMembership const& membership) {
  return format::cleanDisplayText(membership.name) + ", " + format::speakCount(membership.item_count, "pondle");
}

sdk::Call<sdk::models::PlaylistItemActionResponse> membershipRequest(sdk::models::PlaylistMembership const& membership,
                                                                     std::string const& pondleId, bool checked) {
  if (!checked) return sdk::endpoints::Playlists::removePlaylistItem(sdk::PlaylistId{membership.public_id}, sdk::PondleId{pondleId});
  sdk::models::AddPlaylistItem item;
  item.pondle_public_id = pondleId;
  return sdk::endpoints::Playlists::addPlaylistItem(sdk::PlaylistId{membership.public_id}, item);
}

std::string applyMembership(sdk::models::PlaylistMembership& membership, bool checked) {
  membership.contains = checked;
  membership.item_count += checked ? 1 : -1;
  return (checked ? "Added to " : "Removed from ") + format::cleanDisplayText(membership.name);
}

sdk::models::PlaylistMembership membershipOf(sdk::models::Playlist const& playlist) {
  auto membership = nlohmann::json(playlist).get<sdk::models::PlaylistMembership>();
  membership.contains = false;
  return membership;
}

}  // namespace talvoro::ui
