/*
 * Shows the playlist form and sends what was entered. PlaylistBody holds the three fields and
 * hands them over as a PlaylistFormInput; on submit, editPlaylist has playlistFormRequest turn
 * that into a create or update call, or refuses a blank name without calling the service. The
 * answer is announced, and on success the caller's callback gets the returned playlist before the
 * form is told it is done.
 */
#include "ui/playlists/playlist_form.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "kit/form_dialog.h"
#include "kit/view_panel.h"
#include "sdk/models/PlaylistResponse.h"
#include "ui/playlists/playlist_rules.h"
#include "ui/shell/app_context.h"
#include "ui/shell/form_refusal.h"

namespace talvoro::ui {

namespace {

// The fields are filled from `playlist`, or left blank when it is null. The pointer is kept, not
// copied, so the playlist must outlive the form.
class PlaylistBody : public kit::ViewPanel {
 public:
  PlaylistBody(wxWindow* parent, sdk::models::Playlist const* playlist, a11y::Announcer& announcer)
      : kit::ViewPanel(parent), playlist(playlist), announcer(announcer) {}

  void initUi() override {
    // The last entry of each field is the key under which input() and editPlaylist look it up;
    // at() throws if the two differ.
    addTextbox({"Name", playlist ? wxString::FromUTF8(playlist->name) : wxString(), false, false, false, {},
                {"name"}});
    addTextbox({"Description", playlist ? wxString::FromUTF8(playlist->description.value_or("")) : wxString(), true,
                false, false, {}, {"description"}})
        ->SetMinSize(wxSize(-1, 70));
    std::vector<wxString> labels;
    // Labels go in table order, so the selected index is also the index into kPlaylistTiers that
    // playlistFormRequest uses.
    for (auto const& tier : kPlaylistTiers) labels.emplace_back(tier.label);
    addChoice({"Who can see it", labels, playlistFormSelection(playlist),
               [this](int index) {
                 // Records a deliberate choice. The preselected Public may only stand in for a
                 // stored audience the form cannot show, and without this mark it is not sent as a
                 // change.
                 touched = true;
                 announcer.announce(kPlaylistTiers[std::clamp(index, 0, 2)].description, a11y::Priority::normal);
               },
               {"visibility"}});
  }

  PlaylistFormInput input() const {
    return {textboxes.at("name")->GetValue().utf8_string(), textboxes.at("description")->GetValue().utf8_string(),
            choices.at("visibility")->GetSelection(), touched};
  }

 private:
  sdk::models::Playlist const* playlist;
  a11y::Announcer& announcer;
  bool touched = false;
};

}  // namespace

void editPlaylist(wxWindow* parent, app::AppContext& ctx, sdk::models::Playlist const* playlist,
                  std::function<void(sdk::models::Playlist const&)> saved) {
  CancelScope form;  // no answer reaches the form once it has closed
  bool const creating = playlist == nullptr;
  PlaylistBody* body = nullptr;
  kit::FormDialog* self = nullptr;
  kit::FormDialog dialog(
      parent, {creating ? "New playlist" : "Edit playlist", creating ? "Create" : "Save", "Cancel",
               [&](std::function<void(bool)> done) {
                 // `body` is captured by reference because it is still null when this lambda is
                 // made; it is set before run(), and so before any submit.
                 auto request = playlistFormRequest(playlist, body->input());
                 if (!request) return refuseInput(ctx.announcer, body->textboxes.at("name"), "Add a name", done);
                 ctx.api.call(
                     std::move(*request), form.token(),
                     [&ctx, self, creating, saved, done = std::move(done)](
                         Result<sdk::models::PlaylistResponse> answer) {
                       if (!answer) {
                         ctx.announcer.announce("Couldn't save the playlist: " + answer.error().message,
                                                a11y::Priority::interrupt);
                         done(false);
                         return;
                       }
                       // Errors interrupt speech, while success waits its turn at normal priority.
                       ctx.announcer.announce(creating ? "Playlist created" : "Saved", a11y::Priority::normal);
                       // The caller's window may have gone with the form still open.
                       if (saved && !self->ownerGone()) saved(answer.value().data);
                       done(true);
                     });
               },
               wxString::FromUTF8("Saving\u2026")});
  // `self` must be set before run(): the answer's handler copies the pointer when the request is
  // sent.
  self = &dialog;
  body = new PlaylistBody(&dialog, playlist, ctx.announcer);
  dialog.body = body;
  dialog.run();
}

}  // namespace talvoro::ui
