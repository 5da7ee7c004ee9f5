/*
 * Builds the settings dialog with its notebook of pages, runs it modally, and remembers the page
 * it was closed on for the next opening. openSettings has addPages make and build the pages, then
 * selects one through pageToOpen and lets focusInitial place the focus. The notebook index links
 * these steps: a SettingsPage value, lastPage and the order of the pages must all agree.
 */
#include "ui/settings/settings_dialog.h"

#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <algorithm>

#include "kit/platform_helpers.h"
#include "kit/rules.h"
#include "kit/view_panel.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_rules.h"
#include "ui/settings/settings_services.h"
#include "ui/shell/app_context.h"
#include "ui/shell/help.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {
namespace {

// The page shown last in this run; never stored.
int lastPage = 0;

class UnavailablePage : public kit::ViewPanel {
 public:
  using ViewPanel::ViewPanel;
  void initUi() override {
    addText({app::kNotAvailable, {"placeholder", "main", 0}});
    kit::setAccessibleValue(this, app::kNotAvailable, {});
  }
};

// Without a hangout audio page in the services a placeholder takes its place, so the pages after
// it keep their index.
kit::ViewPanel* hangoutsPage(wxWindow* parent, app::AppContext& ctx) {
  auto const& make = ctx.settings.hangoutAudioPage;
  return make ? make(parent, ctx) : unavailablePage(parent);
}

// The order of `pages` must follow the values of SettingsPage, which openSettings casts to a
// notebook index, and their number must match kSettingsPageCount. A null `parent` only means that
// the shortcuts page gets no menu bar.
void addPages(wxNotebook* notebook, wxFrame* parent, app::AppContext& ctx) {
  wxMenuBar* bar = parent != nullptr ? parent->GetMenuBar() : nullptr;
  std::pair<kit::ViewPanel*, char const*> const pages[] = {
      {accountPage(notebook, ctx), "Account"},
      {blockedPage(notebook, ctx), "Blocked people"},
      {audioPage(notebook, ctx), "Audio"},
      {hangoutsPage(notebook, ctx), "Hangouts"},
      {gamesPage(notebook, ctx), "Games"},
      {announcementsPage(notebook, ctx), "Announcements"},
      {soundsPage(notebook, ctx), "Sounds"},
      {shortcutsPage(notebook, ctx, bar), "Shortcuts"},
  };
  for (auto const& [page, title] : pages) {
    page->build();
    // `false` leaves the choice of page to openSettings.
    notebook->AddPage(page, title, false);
  }
}

// The focus goes to the notebook itself when the page names no control to start on, or names only
// itself.
void focusInitial(wxNotebook* notebook) {
  auto* page = dynamic_cast<kit::ViewPanel*>(notebook->GetCurrentPage());
  wxWindow* target = page != nullptr ? page->initialFocus() : nullptr;
  if (target != nullptr && target != page) {
    target->SetFocus();
  } else {
    notebook->SetFocus();
  }
}

}  // namespace

kit::ViewPanel* unavailablePage(wxWindow* parent) { return new UnavailablePage(parent); }

void openSettings(wxFrame* parent, app::AppContext& ctx, std::optional<SettingsPage> page) {
  // A weak reference, because the focused window may be destroyed while the dialog is open; the
  // reference then reads as null.
  wxWeakRef<wxWindow> focused(wxWindow::FindFocus());
  auto* dialog = new wxDialog(parent, wxID_ANY, "Settings", wxDefaultPosition, wxDefaultSize,
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
  kit::exposeAsDialog(dialog);
  auto* notebook = new wxNotebook(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
  addPages(notebook, parent, ctx);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(notebook, 1, wxEXPAND | wxALL, 8);
  auto* buttons = new wxStdDialogButtonSizer();
  buttons->AddButton(new wxButton(dialog, wxID_CLOSE));
  buttons->Realize();
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  dialog->SetEscapeId(wxID_CLOSE);
  dialog->SetAffirmativeId(wxID_CLOSE);
  a11y::Announcer& announcer = ctx.announcer;
  dialog->Bind(wxEVT_CHAR_HOOK, [&announcer, notebook](wxKeyEvent& event) {
    if (kit::isHelpKey(event)) return showHelp(announcer);
    // Here before the focused control's own handling, which would take the
    // page keys in a list or a slider; the notebook puts the focus into the
    // page it then shows.
    if (int const step = kit::pageStepOfKey(event.GetKeyCode(), event.GetModifiers())) {
      // AdvanceSelection wraps round, so stepping on from the last page shows the first.
      notebook->AdvanceSelection(step > 0);
      return;
    }
    // Keys not handled here must be skipped, or they would never reach the focused control or the
    // dialog's own Escape handling.
    event.Skip();
  });
  dialog->SetSizerAndFit(sizer);
  wxSize const minimum(560, 460);
  // Replaces the minimum that SetSizerAndFit took from the fitted size.
  dialog->SetMinSize(minimum);
  wxSize const fitted = dialog->GetSize();
  // Each side takes the larger value: a fitted size of 700 by 400 opens as 700 by 460.
  dialog->SetSize(std::max(fitted.x, minimum.x), std::max(fitted.y, minimum.y));
  dialog->Centre(wxBOTH);

  int const shown = pageToOpen(page ? std::optional<int>(static_cast<int>(*page)) : std::nullopt, lastPage);
  // Must come before focusInitial, which asks the notebook for its current page.
  notebook->SetSelection(static_cast<std::size_t>(shown));
  focusInitial(notebook);
  dialog->ShowModal();

  // Read while the notebook still exists; it goes with the dialog below.
  int const selection = notebook->GetSelection();
  lastPage = selection == wxNOT_FOUND ? 0 : selection;
  if (focused) focused->SetFocus();
  // At once, so each page's closing work (a pending output change) is done on return.
  delete dialog;
}

}  // namespace talvoro::ui
