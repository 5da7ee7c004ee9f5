// What the add-to-playlist checklist says and sends: each playlist's row, the
// request a check mark sends, a confirmed toggle and a newly made playlist.
#pragma once

#include <string>

#include "sdk/endpoint_table.h"
#include "sdk/models/Playlist.h"
#include "sdk/models/PlaylistMembership.h"

namespace talvoro::ui {

// "Road trips, 3 pondles".
std::string membershipRowText(sdk::models::PlaylistMembership const& membership);
// POST or DELETE of the pondle in that playlist, as the check mark now says.
sdk::Call<sdk::models::PlaylistItemActionResponse> membershipRequest(sdk::models::PlaylistMembership const& membership,
                                                                     std::string const& pondleId, bool checked);
// A confirmed toggle: the flag and the count follow; returns the spoken text.
std::string applyMembership(sdk::models::PlaylistMembership& membership, bool checked);
// The membership a newly made playlist becomes.
sdk::models::PlaylistMembership membershipOf(sdk::models::Playlist const& playlist);

}  // namespace talvoro::ui
