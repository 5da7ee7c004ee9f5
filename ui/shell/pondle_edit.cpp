/*
 * Runs the edit form for a pondle and the two confirmed ways of removing one. The form collects
 * its fields into a plain input struct, the rules turn that into a request, and the answer decides
 * whether the form closes or stays open. Delete and removal differ only in their wording and share
 * one sender. Two lifetimes matter throughout: that of the request, and that of the calling view,
 * whose token guards just the callback into it.
 */
#include "ui/shell/pondle_edit.h"

#include <utility>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "audio/playback_controller.h"
#include "kit/form_dialog.h"
#include "kit/view_panel.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/DeletedResponse.h"
#include "sdk/models/PondleSuccessResponse.h"
#include "ui/shell/more_actions_rules.h"
#include "ui/shell/app_context.h"
#include "ui/shell/form_refusal.h"
#include "ui/shell/visibility_tiers.h"

namespace talvoro::ui {

namespace {

using sdk::models::Pondle;

// The fields of the edit form. Each control is registered under a short key such as "title", and
// input() reads it back by that key, so the two methods must use the same keys.
class EditBody : public kit::ViewPanel {
 public:
  EditBody(wxWindow* parent, Pondle pondle) : kit::ViewPanel(parent), pondle(std::move(pondle)) {}

  void initUi() override {
    addTextbox({"Title", wxString::FromUTF8(pondle.title), false, false, false, {}, {"title"}})->SetMaxLength(200);
    if (!pondle.bubble) {
      std::vector<wxString> labels;
      for (auto const& tier : kVisibilityTiers) labels.emplace_back(wxString::FromUTF8(tier.label));
      // The callback records that the user made a choice. Without it the request rules couldn't
      // tell a picked audience from the row that was merely preselected.
      addChoice({"Who can see it", labels, visibilityIndex(pondle.visibility), [this](int) { touched = true; },
                 {"visibility"}});
    }
    addCheckbox({"Explicit content", pondle.is_explicit, {}, {"explicit"}});
    addCheckbox({"Contains AI-generated content", pondle.is_ai, {}, {"ai"}});
  }

  PondleEditInput input() const {
    PondleEditInput in;
    in.title = textboxes.at("title")->GetValue().utf8_string();
    // The audience box exists only for a pondle outside a bubble, hence the search instead of
    // at(), which would throw. Without the box the selection stays 0, and the request leaves the
    // audience out.
    if (auto found = choices.find("visibility"); found != choices.end()) in.selection = found->second->GetSelection();
    in.selectionTouched = touched;
    in.isExplicit = checkboxes.at("explicit")->GetValue();
    in.isAi = checkboxes.at("ai")->GetValue();
    return in;
  }

  // A copy taken when the form opens; the request's id, bubble and stored audience come from it,
  // not from the caller's object.
  Pondle const pondle;

 private:
  bool touched = false;
};

// Both deletePondle and removeFromBubble end here and send the same delete request. `success` and
// `failure` are the spoken texts; the server's message follows the failure text, as in "Couldn't
// delete: ...".
void sendDelete(app::AppContext& ctx, std::string const& publicId, CancelToken token,
                std::function<void(std::string const&)> onDone, std::string success, std::string failure) {
  // Once confirmed, the delete always runs to its end and is always spoken;
  // only the caller's callback depends on the caller still being there.
  ctx.api.call(
      sdk::endpoints::deletePondle(sdk::PondleId{publicId}), ctx.api.lifetime(),
      [&ctx, publicId, token = std::move(token), onDone = std::move(onDone), success = std::move(success),
       failure = std::move(failure)](Result<sdk::models::DeletedResponse> answer) {
        if (!answer) {
          ctx.announcer.announce(failure + ": " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        auto const& current = ctx.playback.current();
        // Playback stops only if the deleted pondle is the one loaded now, which may have changed
        // since the request was sent.
        if (current && current->public_id == publicId) ctx.playback.stop();
        ctx.announcer.announce(success, a11y::Priority::normal);
        if (onDone && !token.cancelled()) onDone(publicId);
      });
}

}  // namespace

void editPondle(wxWindow* parent, app::AppContext& ctx, Pondle const& pondle, CancelToken token,
                std::function<void(Pondle const&)> onEdited) {
  CancelScope form;  // no answer reaches the form once it has closed
  // The submit handler captures this pointer by reference, because the body needs the dialog as
  // its parent and so can't exist before it. It must be set before run(), when Save can first be
  // pressed.
  EditBody* body = nullptr;
  kit::FormDialog dialog(
      parent, {"Edit pondle", "Save", "Cancel",
               [&](std::function<void(bool)> done) {
                 auto request = pondleEditRequest(body->pondle, body->input());
                 // Nothing has been sent at this point; `done` is still whole because it is moved
                 // only into the request's handler below.
                 if (!request) return refuseInput(ctx.announcer, body->textboxes.at("title"), "Add a title", done);
                 ctx.api.call(
                     std::move(*request), form.token(),
                     [&ctx, token, onEdited, done = std::move(done)](Result<sdk::models::PondleSuccessResponse> answer) {
                       if (!answer) {
                         ctx.announcer.announce("Couldn't save: " + answer.error().message, a11y::Priority::interrupt);
                         done(false);
                         return;
                       }
                       ctx.announcer.announce("Saved", a11y::Priority::normal);
                       // The view's token is separate from the form's: the save is still announced
                       // and the form still closes when the view has gone, but its callback is
                       // skipped.
                       if (onEdited && !token.cancelled()) onEdited(answer.value().data);
                       done(true);
                     });
               },
               wxString::FromUTF8("Saving\u2026")});
  body = new EditBody(&dialog, pondle);
  dialog.body = body;
  dialog.run();
}

void deletePondle(wxWindow* parent, app::AppContext& ctx, Pondle const& pondle, CancelToken token,
                  std::function<void(std::string const&)> onRemoved) {
  if (!kit::confirm(parent, {"Delete pondle", wxString::FromUTF8(deletePondleQuestion(pondle)), "Delete", "Keep",
                             true})) {
    return;
  }
  sendDelete(ctx, pondle.public_id, std::move(token), std::move(onRemoved), "Pondle deleted", "Couldn't delete");
}

void removeFromBubble(wxWindow* parent, app::AppContext& ctx, Pondle const& pondle, CancelToken token,
                      std::function<void(std::string const&)> onRemoved) {
  if (!kit::confirm(parent, {"Remove pondle", wxString::FromUTF8(removePondleQuestion(pondle)), "Remove", "Keep",
                             true})) {
    return;
  }
  sendDelete(ctx, pondle.public_id, std::move(token), std::move(onRemoved), "Pondle removed", "Couldn't remove it");
}

}  // namespace talvoro::ui
