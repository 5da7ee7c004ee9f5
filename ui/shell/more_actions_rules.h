// What the further actions on a pondle offer and send: the items a menu
// shows, the edit form's request and the questions asked before a delete.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sdk/models/Pondle.h"
#include "sdk/endpoint_table.h"

namespace talvoro::ui {

enum class MoreAction { AddToPlaylist, Pin, SaveAudio, Edit, Delete, RemoveFromBubble, Report };

// The items in menu order; empty unless signed in.
std::vector<MoreAction> moreActions(bool signedIn, std::string const& userId,
                                    sdk::models::Pondle const& pondle, bool managesBubble);

char const* moreActionLabel(MoreAction action);

// What the edit form holds when Save is pressed.
struct PondleEditInput {
  std::string title;
  int selection = 0;         // the audience choice; below 0 counts as 0
  bool selectionTouched = false;
  bool isExplicit = false;
  bool isAi = false;
};

// The PATCH of the edited pondle; none when the title is blank. A pondle in
// a bubble sends no audience. A stored audience the choice cannot show is
// kept (left out) until the user picks one, so saving a new title never
// widens who can hear the pondle.
std::optional<sdk::Call<sdk::models::PondleSuccessResponse>> pondleEditRequest(sdk::models::Pondle const& pondle,
                                                                          PondleEditInput const& input);

std::string deletePondleQuestion(sdk::models::Pondle const& pondle);
std::string removePondleQuestion(sdk::models::Pondle const& pondle);

}  // namespace talvoro::ui
