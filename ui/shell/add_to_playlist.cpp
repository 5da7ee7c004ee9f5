#include "ui/shell/add_to_playlist.h"

#include <wx/textdlg.h>

#include <utility>
#include <vector>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"
#include "kit/view_panel.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/CreatePlaylist.h"
#include "sdk/models/PlaylistItemActionResponse.h"
#include "sdk/models/PlaylistMembershipListResponse.h"
#include "sdk/models/PlaylistResponse.h"
#include "ui/shell/add_to_playlist_rules.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace {

using sdk::models::PlaylistMembership;

class PlaylistPicker : public kit::ViewPanel {
 public:
  PlaylistPicker(wxWindow* parent, std::vector<PlaylistMembership>& list) : kit::ViewPanel(parent), list(list) {}
  ~PlaylistPicker() override { newPlaylist = nullptr; }

  wxWindow* initialFocus() override { return checklist != nullptr ? checklist : kit::ViewPanel::initialFocus(); }

  void initUi() override {
    checklist = addChecklist({"Playlists (checked ones contain this pondle)", {}, {"playlists", "main", 1}});
    checklist->SetMinSize(wxSize(-1, 180));
    addButton({wxString::FromUTF8("New playlist\u2026"),
               [this] {
                 if (newPlaylist) newPlaylist();
               },
               false, true, {"new", "main", 0}});
    fill();
  }

  // Rebuilds every row from the records; the first row is selected, so the
  // first Down moves to the second.
  void fill() {
    checklist->Clear();
    if (list.empty()) return;
    for (auto const& membership : list) checklist->Append(wxString::FromUTF8(membershipRowText(membership)));
    for (unsigned i = 0; i < list.size(); ++i) checklist->Check(i, list[i].contains);
    checklist->SetSelection(0);
  }

  // The row of one record says its count again; its check mark stays.
  void update(std::size_t index) {
    auto const row = static_cast<unsigned>(index);
    if (row < checklist->GetCount()) checklist->SetString(row, wxString::FromUTF8(membershipRowText(list[index])));
  }

  std::function<void()> newPlaylist;
  wxCheckListBox* checklist = nullptr;

 private:
  std::vector<PlaylistMembership>& list;
};

void pickPlaylists(wxWindow* parent, app::AppContext& ctx, sdk::models::Pondle const& pondle,
                   std::vector<PlaylistMembership> list) {
  CancelScope changes;
  kit::FormDialog dialog(parent, {"Add to playlist", "Done", "Cancel", {}, wxString::FromUTF8("Working\u2026")});
  auto* picker = new PlaylistPicker(&dialog, list);
  dialog.body = picker;

  // Every answer below refers to these locals; the scope drops the answers
  // still owed when the function returns, and none runs once the dialog's
  // loop has ended, so a late answer touches nothing.
  auto toggle = [&](std::size_t index, bool checked) {
    std::string const name = format::cleanDisplayText(list[index].name);
    ctx.api.call(
        membershipRequest(list[index], pondle.public_id, checked), changes.token(),
        [&, index, checked, name](Result<sdk::models::PlaylistItemActionResponse> answer) {
          if (!answer) {
            picker->checklist->Check(static_cast<unsigned>(index), !checked);
            ctx.announcer.announce("Couldn't update " + name + ": " + answer.error().message,
                                   a11y::Priority::interrupt);
            return;
          }
          std::string const said = applyMembership(list[index], checked);
          picker->update(index);
          ctx.announcer.announce(said, a11y::Priority::normal);
        });
  };

  picker->newPlaylist = [&] {
    wxTextEntryDialog ask(&dialog, "Name for the new playlist", "New playlist", "", wxOK | wxCANCEL | wxCENTRE);
    kit::exposeTextEntry(ask, "Name for the new playlist");
    if (ask.ShowModal() != wxID_OK) return;
    std::string name = format::detail::trimBlanks(ask.GetValue().utf8_string());
    if (name.empty()) return;
    sdk::models::CreatePlaylist body;
    body.name = std::move(name);
    ctx.api.call(
        sdk::endpoints::createPlaylist(body), changes.token(), [&](Result<sdk::models::PlaylistResponse> answer) {
          if (!answer) {
            ctx.announcer.announce("Couldn't create the playlist: " + answer.error().message,
                                   a11y::Priority::interrupt);
            return;
          }
          list.push_back(membershipOf(answer.value().data));
          picker->fill();
          auto const last = static_cast<unsigned>(list.size() - 1);
          picker->checklist->SetSelection(static_cast<int>(last));
          picker->checklist->Check(last, true);
          picker->checklist->SetFocus();
          toggle(last, true);
        });
  };

  dialog.Bind(wxEVT_CHECKLISTBOX, [&](wxCommandEvent& event) {
    int const index = event.GetInt();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
    toggle(static_cast<std::size_t>(index), picker->checklist->IsChecked(static_cast<unsigned>(index)));
  });

  dialog.run();
}

}  // namespace

void addToPlaylist(wxWindow* parent, app::AppContext& ctx, sdk::models::Pondle const& pondle, CancelToken token) {
  ctx.api.call(
      sdk::endpoints::pondlePlaylists(sdk::PondleId{pondle.public_id}), std::move(token),
      [parent, alive = kit::lifetimeOf(parent), &ctx, pondle](Result<sdk::models::PlaylistMembershipListResponse> answer) {
        if (!answer) {
          ctx.announcer.announce("Couldn't load your playlists: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        if (alive.cancelled()) return;
        pickPlaylists(parent, ctx, pondle, std::move(answer.value().data.items));
      });
}

}  // namespace talvoro::ui
