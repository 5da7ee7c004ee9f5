// The dialogs about one person: the editor of the user's own profile, and the
// card that tells who someone is without leaving the current screen.
#pragma once

#include <wx/window.h>

#include <functional>
#include <string>

#include "sdk/models/Profile.h"
#include "sdk/models/ProfileDetail.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

// Shows "Edit your profile" modally, starting from `profile`; `onSaved` runs
// at most once, with the saved profile, before the dialog closes.
void editProfile(wxWindow* parent, app::AppContext& ctx, sdk::models::ProfileDetail const& profile,
                 std::function<void(sdk::models::Profile const&)> onSaved);

// Shows the card of the person with `id` modally, titled `name`.
void showProfileCard(wxWindow* parent, app::AppContext& ctx, std::string const& id, std::string const& name);

}  // namespace talvoro::ui
