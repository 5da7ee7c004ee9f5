/*
 * Carries out bookmarking, link copying and reacting for a pondle shown in any view. The bookmark
 * and reaction paths send a request, speak the outcome and, only on success, pass the new state to
 * the caller's callback; on failure the callback isn't called. Reaction items are built from
 * ctx.reactionTypes and all lead to sendReaction(). Request callbacks hold ctx by reference, so it
 * must outlive them, while the record is needed only during the call itself.
 */
#include "ui/pondle/pondle_actions.h"

#include <cmath>
#include <utility>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "format/notification.h"
#include "format/pondle.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "sdk/endpoints.h"
#include "sdk/models/BookmarkActionResponse.h"
#include "sdk/models/ToggleReactionRequest.h"
#include "sdk/models/ToggleReactionResponse.h"
#include "talvoro/build_settings.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui::pondleActions {

namespace {

bool signedIn(app::AppContext& ctx) { return ctx.auth.state() == auth::AuthState::signedIn; }

// Runs one reaction change; everything it needs is copied in.
void sendReaction(app::AppContext& ctx, std::string const& publicId, std::string const& type, CancelToken token,
                  ReactionDone const& done) {
  sdk::models::ToggleReactionRequest body;
  body.reaction_type = type;
  // done is copied into the callback because the answer comes after this function has returned.
  ctx.api.call(
      sdk::endpoints::Reactions::togglePondleReaction(sdk::PondleId{publicId}, body), std::move(token),
      [&ctx, done](Result<sdk::models::ToggleReactionResponse> result) {
        if (!result.ok()) {
          ctx.announcer.announce("Couldn't react: " + result.error().message, a11y::Priority::interrupt);
          return;
        }
        ctx.announcer.announce(reactionOutcome(result.value().data.action), a11y::Priority::normal);
        // The reaction comes from the answer, not from the type that was sent, since choosing a
        // type can also remove the reaction.
        done(result.value().data.reaction_type);
      });
}

}  // namespace

sdk::Call<sdk::models::BookmarkActionResponse> bookmarkRequest(sdk::models::Pondle const& pondle) {
  if (pondle.is_bookmarked) return sdk::endpoints::unbookmark(sdk::PondleId{pondle.public_id});
  return sdk::endpoints::bookmark(sdk::PondleId{pondle.public_id});
}

void toggleBookmark(app::AppContext& ctx, sdk::models::Pondle const& pondle, CancelToken token, BookmarkDone done) {
  // Checked first, so a signed-out user hears why nothing happened and no request is sent.
  if (!signedIn(ctx)) {
    ctx.announcer.announce("Sign in to bookmark pondles", a11y::Priority::interrupt);
    return;
  }
  // Worked out now, from the same record that bookmarkRequest() reads, so request and announcement
  // agree. A pondle with is_bookmarked true sends unbookmark, says "Bookmark removed" and calls
  // done(false).
  bool const bookmarked = !pondle.is_bookmarked;
  ctx.api.call(
      bookmarkRequest(pondle), std::move(token),
      [&ctx, bookmarked, done = std::move(done)](Result<sdk::models::BookmarkActionResponse> result) {
        if (!result.ok()) {
          ctx.announcer.announce("Couldn't update the bookmark: " + result.error().message,
                                 a11y::Priority::interrupt);
          return;
        }
        ctx.announcer.announce(bookmarked ? "Bookmarked" : "Bookmark removed", a11y::Priority::normal);
        done(bookmarked);
      });
}

bool canCopyLink() { return !std::string_view(talvoro::build::shareLinkHost).empty(); }

// The result tells whether there was a link, not whether the copy worked: a clipboard failure is
// spoken and still returns true.
bool copyLink(app::AppContext& ctx, sdk::models::Pondle const& pondle) {
  std::string const link = format::pondleLink(pondle.public_id);
  if (link.empty()) return false;
  if (kit::copyText(wxString::FromUTF8(link))) {
    ctx.announcer.announce("Link copied", a11y::Priority::normal);
  } else {
    ctx.announcer.announce("Couldn't use the clipboard", a11y::Priority::interrupt);
  }
  return true;
}

// Names what choosing it will do, not the present state.
wxString bookmarkLabel(sdk::models::Pondle const& pondle) {
  return pondle.is_bookmarked ? "Remove bookmark" : "Bookmark";
}

std::vector<std::string> reactionLabels(std::vector<sdk::models::ReactionType> const& types,
                                        sdk::models::Pondle const& pondle) {
  std::vector<std::string> labels;
  labels.reserve(types.size());
  for (auto const& type : types) {
    // Stays 0 when the record has no counts at all or none for this type, so every type still gets
    // a label.
    std::int64_t count = 0;
    if (pondle.reaction_counts) {
      auto const found = pondle.reaction_counts->find(type.name);
      if (found != pondle.reaction_counts->end()) count = format::reactionCount(found->second);
    }
    bool const selected = pondle.my_reaction_type_name && *pondle.my_reaction_type_name == type.name;
    // wxWidgets menus read a single ampersand as an access-key mark, so a name such as "A&B" has
    // to become "A&&B" to show in full.
    labels.push_back(format::escapeAmpersands(format::reactionChoice(type, count, selected)));
  }
  return labels;
}

// Any action other than "removed" counts as having reacted, a switch from one type to another
// included.
std::string reactionOutcome(std::string const& action) {
  return action == "removed" ? "Reaction removed" : "Reacted";
}

void appendReactions(wxMenu& menu, app::AppContext& ctx, sdk::models::Pondle const& pondle, CancelToken token,
                     ReactionDone done, wxMenu* handler) {
  // Labels keep the order of ctx.reactionTypes, and the loop relies on it: index i must mean the
  // same type in both.
  auto const labels = reactionLabels(ctx.reactionTypes, pondle);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    kit::appendMenuItem(
        menu, wxString::FromUTF8(labels[i]),
        [&ctx, publicId = pondle.public_id, type = ctx.reactionTypes[i].name, token, done] {
          sendReaction(ctx, publicId, type, token, done);
        },
        handler);
  }
}

void appendReactMenu(wxMenu& menu, app::AppContext& ctx, sdk::models::Pondle const& pondle, CancelToken token,
                     ReactionDone done) {
  // Without a signed-in user or any reaction types the menu is left as it was, rather than given
  // an empty submenu.
  if (!signedIn(ctx) || ctx.reactionTypes.empty()) return;
  auto* submenu = new wxMenu;
  // The items sit in the submenu, but the parent menu is passed as their handler.
  appendReactions(*submenu, ctx, pondle, std::move(token), std::move(done), &menu);
  // From here the parent menu owns the submenu and deletes it, which is why it is a plain new.
  menu.AppendSubMenu(submenu, "Rea&ct");
}

}  // namespace talvoro::ui::pondleActions
