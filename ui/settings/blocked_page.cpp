// The Blocked people page: everyone the user blocked, 50 at a time, each
// unblocked on its own.
#include <wx/menu.h>

#include <memory>
#include <string>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "format/people.h"
#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"
#include "kit/view_panel.h"
#include "sdk/endpoints.h"
#include "ui/people/people_actions.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/face.h"
#include "ui/settings/account_rules.h"
#include "ui/settings/blocked_page.h"
#include "ui/settings/settings_pages.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace models = sdk::models;

std::string BlockedSource::text(models::Profile const& person) const {
  return format::nameAndHandle(person.full_name, person.username);
}

// The letter only: no photo is fetched for someone blocked.
std::optional<Face> BlockedSource::face(models::Profile const& person) const { return letterOnly(faceOf(person)); }

BlockedPage::BlockedPage(wxWindow* parent, app::AppContext& ctx) : kit::ViewPanel(parent), ctx(ctx) {
  // The source reads the pager's own vector through this pointer, so row numbers in the list are
  // indexes into pager.rows. After the rows change, the list needs refresh().
  source.items.of = &pager.rows;
}

// Signed out, initUi() returns before a list is made, and the panel's own choice of focus applies.
wxWindow* BlockedPage::initialFocus() { return list != nullptr ? list->window() : kit::ViewPanel::initialFocus(); }

void BlockedPage::initUi() {
  if (!signedIn(ctx)) {
    addText({kBlockedSignedOut, {"status", "main", 0}});
    return;
  }
  source.avatars = &ctx.avatars;
  list = addList({"Blocked people", &source, {{"Person", 360}}, false, kit::ListBackendDefault, {"", "main", 1}});
  addButton({wxString::FromUTF8("Unblock…"), [this] { unblockSelected(); }, false, true, {"unblock", "main", 0}});
  addText({wxString::FromUTF8("Loading…"), {"status", "main", 0}});
  // Selecting the last loaded row fetches more: with 50 of 120 listed, row 49 asks for offset 50.
  // wantsNext() refuses while a load is running, so moving back and forth doesn't ask twice.
  list->onSelect = [this](std::size_t row) {
    if (pager.wantsNext(row)) load(false);
  };
  list->onActivate = [this](std::size_t) { unblockSelected(); };
  list->onContextMenu = [this](std::optional<std::size_t>) {
    // PopupMenu() returns once the menu is closed, so the menu can be owned by this statement.
    if (auto menu = makeMenu()) list->window()->PopupMenu(menu.get());
  };
  list->onKey = [this](wxKeyEvent& event) {
    if (kit::isRefreshKey(event)) {
      load(true);
      return true;
    }
    // Without the modifier test, Shift+Delete and Ctrl+Delete would unblock too.
    if ((event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_NUMPAD_DELETE) &&
        event.GetModifiers() == wxMOD_NONE) {
      unblockSelected();
      return true;
    }
    return false;
  };
  // Comes last because the answer uses the list and the "status" text.
  load(true);
}

std::unique_ptr<wxMenu> BlockedPage::makeMenu() {
  if (list == nullptr || !list->selectedRow()) return nullptr;
  auto menu = std::make_unique<wxMenu>();
  kit::appendMenuItem(*menu, wxString::FromUTF8("&Unblock…\tDelete"), [this] { unblockSelected(); });
  return menu;
}

void BlockedPage::load(bool fromStart) {
  // The offset is kept for the answer, so loaded() counts on from where this page began.
  std::int64_t const offset = pager.start(fromStart);
  auto request = sdk::endpoints::Blocks::getBlockedUsers({kBlockedPage, offset});
  ctx.api.call(std::move(request), loading.renew(),
               [this, fromStart, offset](Result<models::BlockedUsersListResponse> answer) {
                 if (!answer.ok()) {
                   // Clears `loading`, so selecting the last row can ask again. The rows already
                   // listed stay.
                   pager.failed();
                   return setStatus(blockedLoadFailure(answer.error().message));
                 }
                 auto page = std::move(answer).value().data;
                 std::size_t const added = pager.loaded(fromStart, offset, std::move(page.items), page.total);
                 list->refresh(true);
                 if (!list->selectedRow() && !pager.rows.empty()) list->selectRow(0);
                 setStatus(pager.countText());
                 // Announced for further pages, not for a first load or refresh. `added` leaves
                 // out people already listed: a page of 50 with 2 known ones is announced as 48.
                 if (!fromStart) {
                   ctx.announcer.announce(format::morePeople(static_cast<std::int64_t>(added)),
                                          a11y::Priority::normal);
                 }
               });
}

void BlockedPage::setStatus(std::string const& text) {
  // SetLabelText() shows an ampersand in a service message as it is, where SetLabel() would take
  // it for a mnemonic. Layout() then makes room for the new length.
  texts.at("status")->SetLabelText(wxString::FromUTF8(text));
  Layout();
}

void BlockedPage::unblockSelected() {
  if (list == nullptr) return;
  auto const row = list->selectedRow();
  if (!row || *row >= pager.rows.size()) return;
  auto const& person = pager.rows[*row];
  // Copied, as a reload may replace the rows before the unblocking is answered.
  std::string const id = person.id;
  // The completion runs only while the page exists: the action drops its
  // answer once the page's token is cancelled.
  blockActions::unblock(this, ctx, unblocking.token(), id, format::profileName(person.full_name, person.username),
                        [this, id] {
                          // The row may already have gone through a refresh; the list and the
                          // count then need no change.
                          if (!pager.unblocked(id)) return;
                          list->refresh(true);
                          setStatus(pager.countText());
                        });
}

kit::ViewPanel* blockedPage(wxWindow* parent, app::AppContext& ctx) { return new BlockedPage(parent, ctx); }

}  // namespace talvoro::ui
