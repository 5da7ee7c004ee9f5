/*
 * Fills the tail of a pondle's menu and binds each item to what it does. The rules choose the
 * items for the current user, and each becomes a closure that runs later, when the item is chosen.
 * The pin request is sent and answered here; the other closures hand over to the dialogs and
 * requests of other modules, passing on the view's token and, for edits and removals, the caller's
 * callbacks.
 */
#include "ui/shell/more_actions.h"

#include <utility>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "kit/form_dialog.h"
#include "sdk/endpoints.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/PinActionResponse.h"
#include "ui/shell/add_to_playlist.h"
#include "ui/shell/more_actions_rules.h"
#include "ui/shell/pondle_edit.h"
#include "ui/shell/report_dialog.h"
#include "ui/shell/save_audio.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace {

using sdk::models::Pondle;

void pin(app::AppContext& ctx, std::string const& publicId) {
  // Bound to the client, not the view: the outcome is spoken even after the
  // view has gone. The announcer outlives the client; the context does not.
  ctx.api.call(
      sdk::endpoints::pin(sdk::PondleId{publicId}), ctx.api.lifetime(),
      [&announcer = ctx.announcer](Result<sdk::models::PinActionResponse> answer) {
        if (!answer) {
          announcer.announce("Couldn't pin: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        announcer.announce("Pinned to your profile", a11y::Priority::normal);
      });
}

// The closures outlive this call, so they copy the pondle or its id, and the token and options
// where needed. The context is held by reference and `parent` as a plain pointer: both must still
// exist when an item is chosen.
std::function<void()> actionFor(MoreAction action, wxWindow* parent, app::AppContext& ctx, Pondle const& pondle,
                                CancelToken const& token, PondleMenuOptions const& options) {
  switch (action) {
    case MoreAction::AddToPlaylist:
      return [parent, &ctx, pondle, token] { addToPlaylist(parent, ctx, pondle, token); };
    case MoreAction::Pin:
      return [&ctx, id = pondle.public_id] { pin(ctx, id); };
    case MoreAction::SaveAudio:
      return [parent, &ctx, pondle, token] {
        saveAudio(parent, ctx, token, pondle.title, sdk::endpoints::Pondles::getPondleAudio(sdk::PondleId{pondle.public_id}, {}));
      };
    case MoreAction::Edit:
      return [parent, &ctx, pondle, token, options] { editPondle(parent, ctx, pondle, token, options.onEdited); };
    case MoreAction::Delete:
      return [parent, &ctx, pondle, token, options] { deletePondle(parent, ctx, pondle, token, options.onRemoved); };
    case MoreAction::RemoveFromBubble:
      return [parent, &ctx, pondle, token, options] {
        removeFromBubble(parent, ctx, pondle, token, options.onRemoved);
      };
    case MoreAction::Report:
      return [parent, &ctx, pondle, token] { reportContent(parent, ctx, token, "pondle", pondle.public_id, "this pondle"); };
  }
  // Reached only for a value outside the enum. The switch has no default, so a compiler that
  // checks enum switches can point out a new action without a case.
  return {};
}

}  // namespace

void appendMoreActions(wxMenu& menu, wxWindow* parent, app::AppContext& ctx, Pondle const& pondle, CancelToken token,
                       PondleMenuOptions options) {
  auto const items = moreActions(ctx.auth.state() == auth::AuthState::signedIn, ctx.auth.session().userId, pondle,
                                 options.managesBubble);
  // Returning before the separator keeps a signed-out user's menu from ending in a bare line.
  if (items.empty()) return;
  menu.AppendSeparator();
  for (MoreAction const action : items) {
    kit::appendMenuItem(menu, wxString::FromUTF8(moreActionLabel(action)),
                        actionFor(action, parent, ctx, pondle, token, options));
  }
}

}  // namespace talvoro::ui
