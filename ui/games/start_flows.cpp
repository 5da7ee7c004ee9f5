/*
 * Runs the steps between a wish to play and an open table: ask the server, let the user choose in
 * modal dialogs, then send the creation request. Answers arrive in callbacks, so what those need
 * is captured by value, except the context, which must outlive the requests. Callbacks that open a
 * dialog hold the parent through a weak reference and check it first. Failures are announced and
 * end the flow, and a cancelled choice ends it silently.
 */
#include "ui/games/start_flows.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <spdlog/spdlog.h>

#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "games/records.h"
#include "kit/form_dialog.h"
#include "kit/utf8.h"
#include "ui/games/game_table_view.h"
#include "ui/games/table_rules.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace {

using a11y::Priority;

// A resizable read-only text box, so long rules can be read line by line with the caret. The box
// takes all extra space when the dialog grows, and both Escape and the Close button end it through
// wxID_CANCEL.
class RulesDialog : public wxDialog {
 public:
  RulesDialog(wxWindow* parent, wxString const& name, wxString const& text)
      : wxDialog(parent, wxID_ANY, "How to play " + name, wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxSize(560, 420),
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    sizer->Add(box, 1, wxEXPAND | wxALL, 8);
    sizer->Add(new wxButton(this, wxID_CANCEL, "Close"), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(sizer);
    SetEscapeId(wxID_CANCEL);
    // Puts the caret at the top, so reading starts with the first line once the box has the focus.
    box->SetInsertionPoint(0);
    box->SetFocus();
  }
};

sdk::Call<sdk::models::GameCatalogResponse> gamesRequest() { return sdk::endpoints::Games::games({.renderer = 1}); }

sdk::Call<sdk::models::GameSnapshotResponse> createRequest(nlohmann::json body) {
  return sdk::endpoints::createGameTable(body);
}

// The choice dialog's answer, or -1 for Cancel and when `parent` went.
int choose(wxWindow* parent, wxString const& message, wxString const& caption, std::vector<std::string> const& rows,
           int preselected) {
  wxArrayString choices;
  for (auto const& row : rows) choices.Add(kit::fromUtf8(row));
  return kit::chooseRow(parent, message, caption, choices, preselected);
}

}  // namespace

void showGameRules(wxWindow* parent, app::AppContext& ctx, std::string const& gameKey, CancelToken token) {
  auto request = sdk::endpoints::game(sdk::GameKey{gameKey});
  wxWeakRef<wxWindow> owner(parent);
  ctx.api.call(std::move(request), std::move(token), [owner, &ctx](Result<sdk::models::GameDetailResponse> answer) {
    // The window may have been destroyed while the request ran; the dialog needs it as parent.
    if (!owner) return;
    if (!answer.ok()) {
      ctx.announcer.announce("How to play didn't load: " + answer.error().message, Priority::normal);
      return;
    }
    auto const& game = answer.value().data.game;
    std::string const name = game.name.empty() ? "this game" : game.name;
    RulesDialog dialog(owner.get(), kit::fromUtf8(name), kit::fromUtf8(games::rulesText(game.rules)));
    dialog.ShowModal();
  });
}

// Two requests in a row, catalogue first and creation second, with one or two dialogs between
// them. The same token is handed to both requests. onCreated is not called when a request fails, a
// dialog is cancelled or there is no game to offer.
void startVenueGame(wxWindow* parent, app::AppContext& ctx, games::VenueTable::Place const& place, bool askPace,
                    CancelToken token, TableCreated onCreated) {
  wxWeakRef<wxWindow> owner(parent);
  ctx.api.call(
      gamesRequest(), token,
      [owner, &ctx, place, askPace, token, onCreated](Result<sdk::models::GameCatalogResponse> answer) {
        if (!owner) return;
        if (!answer.ok()) {
          ctx.announcer.announce("Games didn't load: " + answer.error().message, Priority::normal);
          return;
        }
        auto const choices = venueChoices(answer.value().data.games);
        if (choices.empty()) {
          ctx.announcer.announce("No games to play yet.", Priority::normal);
          return;
        }
        std::vector<std::string> rows;
        for (auto const& choice : choices) rows.push_back(choice.row);
        int const picked =
            choose(owner.get(), "Choose a game. Everyone here can sit down at its table.", "Start a game", rows, 0);
        // The modal dialog runs its own event loop, so the parent can go while it is open and is
        // checked again after each choice.
        if (picked < 0 || !owner) return;
        auto const& entry = choices[static_cast<std::size_t>(picked)].entry;
        // Without askPace the table is played over days. With it, row 0 keeps "async" and row 1
        // gives "live".
        std::string pace = "async";
        if (askPace) {
          int const when = choose(owner.get(), "When do you want to play?", "When to play",
                                  {"Over days, a turn at a time", "Now, together"}, 0);
          if (when < 0 || !owner) return;
          pace = when == 1 ? "live" : "async";
        }
        std::string const key = entry.key;
        std::string const title = entry.name;
        ctx.api.call(createRequest(venueBody(key, place, pace)), token,
                     [&ctx, title, onCreated](Result<sdk::models::GameSnapshotResponse> made) {
                       if (!made.ok()) {
                         ctx.announcer.announce(creationFailure(made.error()), Priority::interrupt);
                         return;
                       }
                       auto const& table = made.value().data.table;
                       spdlog::info("game: opened table {}", table.public_id);
                       onCreated(table.public_id, title);
                     });
      });
}

// Takes the user from one dialog straight to the new table's screen. The answer's callback uses
// only the context and the name, so the parent matters just for the dialog.
void playAgainstBots(wxWindow* parent, app::AppContext& ctx, sdk::models::GameCatalogEntry const& game,
                     CancelToken token) {
  if (ctx.auth.state() != auth::AuthState::signedIn) {
    ctx.announcer.announce("Sign in to play. Use File, Sign in.", Priority::normal);
    return;
  }
  // Everything needed from the game is read before the dialog opens: GamesView passes a reference
  // into its catalogue, which a reload may replace while the dialog's event loop runs.
  std::string const key = game.key;
  std::string name = game.name;
  if (name.empty()) name = key;
  auto const bots = botChoice(game);
  int const picked = choose(parent, kit::fromUtf8("How many bots do you want to play " + name + " against?"),
                            kit::fromUtf8("Play " + name), bots.rows, bots.preselected);
  if (picked < 0) return;
  ctx.announcer.announce("Dealing…", Priority::normal);
  // The picked row counts from 0 and bots.first is the number the first row stands for: with first
  // at 2, picking the third row asks for 2 + 2 = 4 bots.
  ctx.api.call(createRequest(botBody(key, bots.first + picked)), std::move(token),
               [&ctx, name](Result<sdk::models::GameSnapshotResponse> made) {
                 if (!made.ok()) {
                   ctx.announcer.announce(creationFailure(made.error()), Priority::interrupt);
                   return;
                 }
                 GameTableView::open(ctx, made.value().data.table.public_id, kit::fromUtf8(name));
               });
}

}  // namespace talvoro::ui
