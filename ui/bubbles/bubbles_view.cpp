/*
 * Fills two bubble screens from the server and opens a bubble's page when a row is activated. The
 * signed-in screen sends separate requests for the invitations and for the user's own bubbles, and
 * each answer replaces the rows of its own list. The browse screen gathers one growing list
 * instead, asking for the next page from a saved cursor as the selection moves down. Answers
 * arrive later through callbacks, so load numbers on the first screen and a renewed token on the
 * second keep an overtaken load from changing the rows.
 */
#include "ui/bubbles/bubbles_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "kit/platform_helpers.h"
#include "kit/view_stack.h"
#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "ui/bubbles/bubble_forms.h"
#include "ui/bubbles/bubble_view.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

namespace models = sdk::models;

namespace {

// The rows change; the bubble that was selected stays selected.
void replaceRows(kit::VirtualList* list, BubbleListSource& source, std::vector<models::Bubble> rows) {
  source.items = std::move(rows);
  list->refresh(true);
  // A list that had no selection, such as one filled for the first time, gets its first row
  // selected; an empty list is left without one.
  if (!list->selectedRow() && source.rowCount() > 0) list->selectRow(0);
}

}  // namespace

// ---- The user's bubbles ----------------------------------------------------------

BubblesView::BubblesView(wxWindow* parent, app::AppContext& ctx)
    : kit::ViewPanel(parent), ctx(ctx), mine(ctx.time), invitations(ctx.time, true) {
  setTitle("Bubbles");
}

// The sign-in state is read once, here. A view made while signed out stays the browse page until
// another is made.
kit::ViewPanel* BubblesView::make(wxWindow* parent, app::AppContext& ctx) {
  if (ctx.auth.state() == auth::AuthState::signedIn) return new BubblesView(parent, ctx);
  return new BubbleBrowseView(parent, ctx);
}

void BubblesView::open(app::AppContext& ctx) {
  app::pushPage(ctx, "bubbles", [&](wxWindow* parent) { return make(parent, ctx); });
}

wxWindow* BubblesView::initialFocus() {
  // The invites list is hidden while it has no rows, so it is offered the focus only when an
  // invitation is there.
  return invitations.rowCount() > 0 ? invitesList->window() : mineList->window();
}

void BubblesView::initUi() {
  invitesList = addList({"Invites", &invitations, BubbleListSource::columns(), false, kit::ListBackendDefault,
                         {"invites"}});
  invitesList->window()->SetMinSize(wxSize(-1, 80));
  invitesList->onActivate = [this](std::size_t row) { BubbleView::open(ctx, invitations.rowId(row)); };
  mineList = addList({"Your bubbles", &mine, BubbleListSource::columns(), false, kit::ListBackendDefault, {"mine"}});
  mineList->onActivate = [this](std::size_t row) { BubbleView::open(ctx, mine.rowId(row)); };
  addButton({"New bubble…",
             [this] {
               app::AppContext& context = ctx;  // the view may be gone once the form returns
               createBubble(this, context,
                            [&context](models::Bubble const& made) { BubbleView::open(context, made.public_id); });
             },
             false, true, {"new", "buttons"}});
  addButton({"Browse bubbles",
             [this] {
               if (ctx.stack == nullptr) return;
               auto* browse = new BubbleBrowseView(ctx.stack, ctx);
               // The page is built before it is pushed, because its initialFocus goes through a
               // list pointer that stays null until initUi has run.
               browse->build();
               ctx.stack->push(browse);
             },
             false, true, {"browse", "buttons"}});
  addText({"Loading…", {"status"}});
  // No rows have arrived yet, so this hides the invites list and its label until an answer brings
  // some. It comes after both lists are made because showInvites may move the focus to the second.
  showInvites();
  // Shown again after a view pushed over it: the lists may have changed.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    // Until the first answer about the user's own bubbles has come, loaded is false, so the view's
    // first showing does not repeat the load that initUi starts.
    if (event.IsShown() && loaded) reload();
  });
  reload();
}

// The token is shared by all loads and not renewed, so answers to overlapping reloads can all
// arrive. The number taken from start before each call lets accept turn away one that was
// overtaken. The two lists are numbered apart, so neither waits for the other.
void BubblesView::reload() {
  std::uint64_t const invitesLoad = invitesOrder.start();
  ctx.api.call(sdk::endpoints::myBubbleInvites(), actions.token(),
               [this, invitesLoad](Result<models::ListMyBubbleInvitesResponse> answer) {
                 if (!invitesOrder.accept(invitesLoad)) return;
                 // A failed answer counts as no invitations: the list is emptied, and showInvites
                 // then hides it.
                 replaceRows(invitesList, invitations,
                             answer.ok() ? std::move(answer.value().data.items) : std::vector<models::Bubble>{});
                 showInvites();
               });
  std::uint64_t const mineLoad = mineOrder.start();
  ctx.api.call(sdk::endpoints::myBubbles(), actions.token(), [this, mineLoad](Result<models::ListMyBubblesResponse> answer) {
    // Set before the checks below, so a failed or overtaken answer also lets the next showing of
    // the view reload.
    loaded = true;
    if (!mineOrder.accept(mineLoad)) return;
    if (!answer.ok()) {
      // The rows already listed stay after a failure; only the status line changes.
      texts.at("status")->SetLabelText(wxString::FromUTF8(listLoadFailure("your bubbles", answer.error().message)));
      return;
    }
    replaceRows(mineList, mine, std::move(answer.value().data.items));
    texts.at("status")->SetLabelText(wxString::FromUTF8(yourBubblesStatus(mine.rowCount())));
    Layout();
  });
}

void BubblesView::showInvites() {
  bool const has = invitations.rowCount() > 0;
  wxWindow* focus = wxWindow::FindFocus();
  // The focus moves on before the list is hidden, since a hidden window cannot keep it and a
  // keyboard user would lose their place.
  if (!has && focus != nullptr && focus == invitesList->window()) mineList->focus();
  labels.at("invites")->Show(has);
  invitesList->window()->Show(has);
  if (has) {
    wxString const label = wxString::FromUTF8(invitesLabel(invitations.rowCount()));
    labels.at("invites")->SetLabelText(label);
    // The list itself gets the same words as its visible label, so the count is also there for a
    // screen reader.
    kit::setAccessibleValue(invitesList->window(), label, {});
  }
  Layout();
}

// ---- Browsing ----------------------------------------------------------------------

BubbleBrowseView::BubbleBrowseView(wxWindow* parent, app::AppContext& ctx)
    : kit::ViewPanel(parent), ctx(ctx), bubbles(ctx.time) {
  setTitle("Browse bubbles");
}

wxWindow* BubbleBrowseView::initialFocus() { return list->window(); }

void BubbleBrowseView::initUi() {
  addText({"Communities with their own feed of pondles, most members first.", {"about"}});
  list = addList({"Bubbles", &bubbles, BubbleListSource::columns(), false, kit::ListBackendDefault, {"bubbles", "main", 1}});
  list->onActivate = [this](std::size_t row) { BubbleView::open(ctx, bubbles.rowId(row)); };
  list->onSelect = [this](std::size_t row) {
    // The loading flag is part of the test so that moving through several rows during a fetch does
    // not ask for the same page again.
    if (fetchesNextPage(row, bubbles.rowCount(), more, loading)) load(false);
  };
  addText({"Loading…", {"status"}});
  load(true);
}

// Fetches one page of at most 25 bubbles. With first set, the cursor is dropped and the answer
// replaces the rows; otherwise the answer is added below them. Renewing the token gives up the
// load before it, so a reload and a next page do not both write to the list.
void BubbleBrowseView::load(bool first) {
  loading = true;
  if (first) cursor.reset();
  sdk::endpoints::Bubbles::ListBubblesQuery query;
  query.cursor = cursor;
  query.limit = 25;
  query.sort = "popular";
  ctx.api.call(sdk::endpoints::Bubbles::listBubbles(query), pageLoad.renew(),
               [this, first](Result<models::ListBubblesResponse> answer) {
                 loading = false;
                 if (!answer.ok()) {
                   texts.at("status")->SetLabelText(wxString::FromUTF8(listLoadFailure("bubbles", answer.error().message)));
                   return;
                 }
                 auto& page = answer.value().data;
                 std::size_t const previous = bubbles.items.size();
                 if (first) bubbles.items.clear();
                 for (auto& bubble : page.items) bubbles.items.push_back(std::move(bubble));
                 more = page.has_more;
                 // An empty cursor is stored as none. The selection handler reads more and loads
                 // from the cursor, so both are brought up to date before a row is selected below.
                 cursor = page.next_cursor && !page.next_cursor->empty() ? page.next_cursor : std::nullopt;
                 list->refresh(true);
                 if (!list->selectedRow() && bubbles.rowCount() > 0) list->selectRow(0);
                 texts.at("status")->SetLabelText(wxString::FromUTF8(browseStatus(bubbles.rowCount(), more)));
                 if (!first) {
                   // Nothing was cleared for a later page, so the difference is exactly what this
                   // page brought: 25 rows before and 40 after announce 15.
                   std::size_t const added = bubbles.items.size() - previous;
                   ctx.announcer.announce(moreBubblesText(added), a11y::Priority::normal);
                 }
               });
}

}  // namespace talvoro::ui
