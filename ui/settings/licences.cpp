/*
 * Reads the notices file, has format::parseNotices split it into entries, and shows them in a
 * modal dialog as a list with a text box for the chosen entry's licence. showLicences drives it
 * all and stops with a warning box when parsing gives no entries, so the body is only made with at
 * least one. LicencesBody takes over the parsed notices, and its row source points into them
 * instead of holding a copy.
 */
#include "ui/settings/licences.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <filesystem>
#include <iterator>

#include "base/files.h"
#include "format/links.h"
#include "kit/list_rows.h"
#include "kit/platform_helpers.h"
#include "kit/view_panel.h"
#include "ui/settings/settings_services.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {
namespace {

constexpr char kNoticesFile[] = "THIRD-PARTY-NOTICES.txt";

// A file that can't be read comes back as an empty string, the same as an empty file, so the
// caller has one case to handle.
std::string readNotices(SettingsServices const& services) {
  std::string dir = services.resourcesDir;
  if (dir.empty()) dir = kit::resourcesDir();
  return readFileBytes(std::filesystem::path(dir) / kNoticesFile).value_or(std::string{});
}

class NoticeListSource : public kit::PlacedRows<format::Notice, kit::RowsIn<std::vector<format::Notice>>> {
 public:
  // `notices` outlives the source.
  explicit NoticeListSource(std::vector<format::Notice> const& notices) { items.of = &notices; }

 protected:
  std::string text(format::Notice const& notice) const override { return format::noticeRow(notice); }
  // Every column shows the line.
  std::string cell(format::Notice const& notice, std::size_t) const override { return text(notice); }
};

class LicencesBody : public kit::ViewPanel {
 public:
  // The source is given `this->notices`, the member. The parameter of the same name has been moved
  // from by then.
  LicencesBody(wxWindow* parent, format::Notices notices)
      : kit::ViewPanel(parent), notices(std::move(notices)), source(this->notices.entries) {}

  wxWindow* initialFocus() override { return list->window(); }

  void initUi() override {
    auto* intro = addTextbox({"About these notices", wxString::FromUTF8(notices.intro), true, true, false, {},
                              {"intro", "main", 0}});
    intro->SetMinSize(wxSize(-1, 70));
    list = addList({"Software", &source, {{"Software", 420}}, false, kit::ListBackendDefault, {"software", "main", 1}});
    list->onSelect = [this](std::size_t row) { show(row); };
    addTextbox({"Licence", "", true, true, false, {}, {"licence", "main", 2}});
    // Fills the licence box for the first row directly, so it doesn't depend on selectRow calling
    // onSelect.
    if (list->selectRow(0)) show(0);
  }

  void show(std::size_t row) {
    if (row >= notices.entries.size()) return;
    auto const& notice = notices.entries[row];
    std::string const text = notice.heading.empty() ? notice.text : notice.heading + "\n\n" + notice.text;
    // ChangeValue, unlike SetValue, sends no text event.
    textboxes.at("licence")->ChangeValue(wxString::FromUTF8(text));
  }

  // Keep this above `source`: members are initialised in declaration order, and the source takes
  // the address of the entries.
  format::Notices notices;
  NoticeListSource source;
  kit::VirtualList* list = nullptr;
};

}  // namespace

void showLicences(wxWindow* parent, app::AppContext& ctx) {
  auto notices = format::parseNotices(readNotices(ctx.settings));
  if (notices.entries.empty()) {
    wxMessageBox(wxString::Format("The licence notices are missing from this copy of Talvoro. They belong in %s %s.",
                                  kNoticesFile, "in the Resources folder of Talvoro's installation"),
                 "Licences", wxOK | wxICON_WARNING, parent);
    return;
  }
  // The dialog lives on the stack and deletes its child windows when it goes, so the windows made
  // with `new` below need no delete.
  wxDialog dialog(parent, wxID_ANY, "Licences", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  kit::exposeAsDialog(&dialog);
  auto* body = new LicencesBody(&dialog, std::move(notices));
  // Must come before initialFocus() below, which reads `list`; that stays null until initUi has
  // run.
  body->build();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(body, 1, wxEXPAND | wxALL, 8);
  auto* buttons = new wxStdDialogButtonSizer();
  buttons->AddButton(new wxButton(&dialog, wxID_CLOSE));
  buttons->Realize();
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  // With Close as both the escape and the affirmative id, wxDialog ends the modal loop itself for
  // Escape and for the button; no click handler is needed.
  dialog.SetEscapeId(wxID_CLOSE);
  dialog.SetAffirmativeId(wxID_CLOSE);
  dialog.SetSizerAndFit(sizer);
  // Replaces the fitted size, which SetSizerAndFit has also set as the smallest the user can make
  // the dialog.
  dialog.SetSize(640, 560);
  dialog.Centre(wxBOTH);
  if (wxWindow* focus = body->initialFocus()) focus->SetFocus();
  dialog.ShowModal();
}

}  // namespace talvoro::ui
