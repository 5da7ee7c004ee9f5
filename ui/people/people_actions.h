// The free actions on a person that several pages share: follow, unfollow or
// withdraw a follow request, block and unblock. Each speaks its own outcome
// and tells the open pages through the context's follow and block signals
// once the service confirmed the change.
#pragma once

#include <wx/window.h>

#include <functional>
#include <string>

#include "base/cancel.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

// Whether someone is signed in, and who (empty when nobody is).
bool signedIn(app::AppContext const& ctx);
std::string signedInUserId(app::AppContext const& ctx);

namespace followActions {

// Follows for the exact status "none", otherwise unfollows or withdraws the
// request. The answer is dropped once `token` is cancelled.
void toggle(app::AppContext& ctx, CancelToken token, std::string const& profileId,
            std::string const& currentStatus);

}  // namespace followActions

namespace blockActions {

void block(wxWindow* parent, app::AppContext& ctx, CancelToken token, std::string id, std::string name);
// `done` runs after a successful unblock, before it is spoken; may be empty.
void unblock(wxWindow* parent, app::AppContext& ctx, CancelToken token, std::string id, std::string name,
             std::function<void()> done);

}  // namespace blockActions

}  // namespace talvoro::ui
