// The actions on one pondle wherever it is shown: bookmark or unbookmark it,
// copy its share link, label a bookmark button, and offer the reaction types
// as items or as a "Rea&ct" submenu. Nothing here changes the caller's
// record: the new state comes back through the caller's callback.
#pragma once

#include <wx/menu.h>
#include <wx/string.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "sdk/models/Pondle.h"
#include "sdk/models/ReactionType.h"
#include "sdk/endpoint_table.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui::pondleActions {

// Called with the new bookmark state (true: now bookmarked).
using BookmarkDone = std::function<void(bool)>;
// Called with the user's reaction after a change; none when it was removed.
using ReactionDone = std::function<void(std::optional<std::string> const&)>;

void toggleBookmark(app::AppContext& ctx, sdk::models::Pondle const& pondle, CancelToken token, BookmarkDone done);
// Copies the pondle's share link; false (and nothing copied) when the build
// has no share-link host.
bool copyLink(app::AppContext& ctx, sdk::models::Pondle const& pondle);
// Whether this build can make share links at all; menus leave the item out otherwise.
bool canCopyLink();
wxString bookmarkLabel(sdk::models::Pondle const& pondle);
void appendReactions(wxMenu& menu, app::AppContext& ctx, sdk::models::Pondle const& pondle, CancelToken token,
                     ReactionDone done, wxMenu* handler);
void appendReactMenu(wxMenu& menu, app::AppContext& ctx, sdk::models::Pondle const& pondle, CancelToken token,
                     ReactionDone done);

// The request that flips the bookmark as the record has it now.
sdk::Call<sdk::models::BookmarkActionResponse> bookmarkRequest(sdk::models::Pondle const& pondle);
// The label of each reaction type's item, in the types' order; ampersands doubled.
std::vector<std::string> reactionLabels(std::vector<sdk::models::ReactionType> const& types,
                                        sdk::models::Pondle const& pondle);
// "Reaction removed" when the answer's action is "removed", else "Reacted".
std::string reactionOutcome(std::string const& action);

}  // namespace talvoro::ui::pondleActions
