/*
 * Decides what a pondle's menu offers, what its edit form sends and how the delete questions read.
 * The functions work from their arguments alone, without a window or a network call. The edit
 * request is only built here; the caller sends it.
 */
#include "ui/shell/more_actions_rules.h"

#include <algorithm>

#include "format/text.h"
#include "sdk/endpoints.h"
#include "sdk/models/UpdatePondleRequest.h"
#include "ui/shell/visibility_tiers.h"

namespace talvoro::ui {

std::vector<MoreAction> moreActions(bool signedIn, std::string const& userId, sdk::models::Pondle const& pondle,
                                    bool managesBubble) {
  if (!signedIn) return {};
  std::vector<MoreAction> items{MoreAction::AddToPlaylist};
  // Two empty ids would compare equal, so an empty user id never counts as the author. Authorship
  // wins over managing the bubble: such an author gets the playlist item and these four, without
  // Remove or Report.
  if (!userId.empty() && userId == pondle.author.id) {
    items.insert(items.end(), {MoreAction::Pin, MoreAction::SaveAudio, MoreAction::Edit, MoreAction::Delete});
    return items;
  }
  if (managesBubble && pondle.bubble) items.push_back(MoreAction::RemoveFromBubble);
  items.push_back(MoreAction::Report);
  return items;
}

// The mnemonics are all different (A, I, S, E, D, M, R). Remove takes M because Report, which can
// stand in the same menu, has R.
char const* moreActionLabel(MoreAction action) {
  switch (action) {
    case MoreAction::AddToPlaylist: return "&Add to playlist\u2026";
    case MoreAction::Pin: return "P&in to your profile";
    case MoreAction::SaveAudio: return "&Save audio\u2026";
    case MoreAction::Edit: return "&Edit\u2026";
    case MoreAction::Delete: return "&Delete\u2026";
    case MoreAction::RemoveFromBubble: return "Re&move from bubble\u2026";
    case MoreAction::Report: return "&Report\u2026";
  }
  return "";
}

std::optional<sdk::Call<sdk::models::PondleSuccessResponse>> pondleEditRequest(sdk::models::Pondle const& pondle,
                                                                          PondleEditInput const& input) {
  std::string title = format::detail::trimBlanks(input.title);
  if (title.empty()) return std::nullopt;
  sdk::models::UpdatePondleRequest body;
  body.title = std::move(title);
  // With a known stored key the selection is sent even if untouched; with an unknown one, only
  // once the user has picked.
  if (!pondle.bubble && (input.selectionTouched || isVisibilityKey(pondle.visibility))) {
    body.visibility = visibilityAt(input.selection).key;
  }
  body.is_explicit = input.isExplicit;
  body.is_ai = input.isAi;
  return sdk::endpoints::Pondles::updatePondle(sdk::PondleId{pondle.public_id}, body);
}

std::string deletePondleQuestion(sdk::models::Pondle const& pondle) {
  return "Delete \"" + format::cleanDisplayText(pondle.title) + "\"? This can't be undone.";
}

std::string removePondleQuestion(sdk::models::Pondle const& pondle) {
  std::string const bubble = pondle.bubble ? format::cleanDisplayText(pondle.bubble->name) : "this bubble";
  return "Remove \"" + format::cleanDisplayText(pondle.title) + "\" from " + bubble +
         "? Its author isn't told, and this can't be undone.";
}

}  // namespace talvoro::ui
