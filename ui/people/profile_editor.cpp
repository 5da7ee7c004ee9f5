/*
 * Runs two dialogs about a person: a form that edits the user's own profile and a read-only card
 * for a given person. The form checks the fields locally, sends only the changes, and closes or
 * stays according to what its submit function reports through `done`. The card starts up to three
 * independent loads and rebuilds one summary text after each answer, so the answers may come in
 * any order.
 */
#include "ui/people/profile_editor.h"

#include <optional>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "format/people.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/FollowCountsResponse.h"
#include "sdk/models/ProfileDetailSuccessResponse.h"
#include "sdk/models/ProfileSuccessResponse.h"
#include "sdk/models/RelationshipStatusResponse.h"
#include "ui/people/people_actions.h"
#include "ui/people/people_rules.h"

namespace talvoro::ui {

namespace models = sdk::models;

namespace {

// ---- The editor ---------------------------------------------------------------

class EditProfileBody : public kit::ViewPanel {
 public:
  EditProfileBody(wxWindow* parent, format::ProfileFields fields) : kit::ViewPanel(parent), fields(std::move(fields)) {}

  void initUi() override {
    // The order must match `kEditorFields`, since both are read with the same index; a swapped
    // entry would put one field's text in another's box.
    std::string const* values[5] = {&fields.username, &fields.fullName, &fields.pronouns, &fields.bio, &fields.website};
    for (std::size_t i = 0; i < 5; ++i) {
      auto const& field = kEditorFields[i];
      wxTextCtrl* box = addTextbox({field.label, wxString::FromUTF8(*values[i]), field.multiline, false, false, {},
                                    {field.key, "main", field.multiline ? 1 : 0}});
      // GTK keeps no length limit on a multi-line box: the bio's limit is left to the check on save.
      if (field.maxLength > 0 && !field.multiline) box->SetMaxLength(static_cast<unsigned long>(field.maxLength));
      if (field.multiline) box->SetMinSize(wxSize(-1, 80));
    }
  }

  // Blanks around each text are trimmed, so adding only a trailing space leaves the trimmed text
  // as it was. The boxes are found by the same keys that `kEditorFields` gave them.
  format::ProfileFields edited() {
    auto text = [this](char const* key) { return format::detail::trimBlanks(textboxes[key]->GetValue().utf8_string()); };
    return format::ProfileFields{text("username"), text("full_name"), text("pronouns"), text("bio"), text("website")};
  }

  // A key without a box is ignored and the focus stays where it is.
  void focus(std::string const& key) {
    auto found = textboxes.find(key);
    if (found != textboxes.end()) found->second->SetFocus();
  }

  format::ProfileFields fields;
};

// ---- The card -----------------------------------------------------------------

class ProfileCard : public kit::ViewPanel {
 public:
  ProfileCard(wxWindow* parent, app::AppContext& ctx, std::string id)
      : kit::ViewPanel(parent), ctx(ctx), profileId(std::move(id)) {}

  wxWindow* initialFocus() override { return textboxes["summary"]; }

  void initUi() override {
    addTextbox({"Profile", wxString::FromUTF8("Loading…"), true, true, false, {}, {"summary", "main", 1}})->SetMinSize(wxSize(-1, 180));
    // Each load has its own scope, because renewing a shared one would cancel the load started
    // before it.
    ctx.api.call(
        sdk::endpoints::profile(sdk::UserId{profileId}), profileLoad.renew(), [this](Result<models::ProfileDetailSuccessResponse> answer) {
          if (answer.ok())
            detail = std::move(answer).value().data;
          else
            loadError = answer.error().message;
          render();
        });
    ctx.api.call(sdk::endpoints::followCounts(sdk::UserId{profileId}), countsLoad.renew(),
                                               [this](Result<models::FollowCountsResponse> answer) {
                                                 // A failure is not reported: the summary just goes
                                                 // without the counts, as it does without the
                                                 // relationship below.
                                                 if (answer.ok()) counts = answer.value().data;
                                                 render();
                                               });
    // How the user stands with this person can only be asked when signed in; the profile and
    // counts load either way.
    if (!signedIn(ctx)) return;
    ctx.api.call(sdk::endpoints::relationship(sdk::UserId{profileId}), relationshipLoad.renew(),
                                                     [this](Result<models::RelationshipStatusResponse> answer) {
                                                       if (answer.ok()) relationship = answer.value().data;
                                                       render();
                                                     });
  }

 private:
  // Counts or a relationship that arrive before the detail are kept but not yet visible: the text
  // stays "Loading…" until the profile answers or fails.
  void render() {
    std::string text;
    if (detail) {
      format::ProfileSummaryOptions options;
      options.self = false;
      if (counts) options.counts = format::FollowCounts{counts->follower_count, counts->following_count};
      options.relationship = relationship;
      options.followState = true;
      options.now = ctx.time.now();
      text = format::profileSummary(*detail, options);
    } else {
      text = loadError.empty() ? "Loading…" : "Couldn't load this profile: " + loadError;
    }
    wxTextCtrl* box = textboxes["summary"];
    wxString const value = wxString::FromUTF8(text);
    // Setting the same text again would disturb someone reading it, so an unchanged summary is
    // left alone.
    if (box->GetValue() == value) return;
    // Read before the text is replaced, since that moves the caret. With the caret at 40 and a new
    // text ending at 25, it lands at 25; with a longer text it stays at 40.
    long const caret = box->GetInsertionPoint();
    box->ChangeValue(value);
    box->SetInsertionPoint(caretAfter(caret, box->GetLastPosition()));
  }

  app::AppContext& ctx;
  std::string profileId;
  CancelScope profileLoad;
  CancelScope countsLoad;
  CancelScope relationshipLoad;
  std::optional<models::ProfileDetail> detail;
  std::optional<models::FollowCounts> counts;
  std::optional<models::RelationshipStatus> relationship;
  std::string loadError;
};

}  // namespace

// `initial` is both what the boxes start with and what the edits are compared to, so problems and
// changes are judged against the profile as it was when the form opened.
void editProfile(wxWindow* parent, app::AppContext& ctx, models::ProfileDetail const& profile,
                 std::function<void(models::Profile const&)> onSaved) {
  CancelScope saving;  // no answer reaches the form once it is closed
  format::ProfileFields const initial = format::profileFields(profile);
  // Declared ahead of the options because the submit function needs it, while the panel can only
  // be made once the dialog exists as its parent. Submit captures it by reference and sees the
  // pointer set below.
  EditProfileBody* body = nullptr;
  kit::FormDialogOptions options;
  options.title = "Edit your profile";
  options.okLabel = "Save changes";
  options.cancelLabel = "Cancel";
  options.busyLabel = wxString::FromUTF8("Saving…");
  options.submit = [&ctx, &body, initial, token = saving.token(), onSaved](std::function<void(bool)> done) {
    format::ProfileFields const edited = body->edited();
    // Local problems are spoken and focused without a request; `done(false)` reports that nothing
    // was saved.
    if (auto problem = format::profileProblem(initial, edited)) {
      ctx.announcer.announce(problem->message, a11y::Priority::interrupt);
      body->focus(problem->field);
      return done(false);
    }
    auto changes = format::profileChanges(initial, edited);
    // Saving an unchanged form counts as success, but nothing is sent or spoken and `onSaved` does
    // not run.
    if (!hasProfileChanges(changes)) return done(true);
    ctx.api.call(
        sdk::endpoints::updateOwnProfile(changes), token,
        [&ctx, body, onSaved, done](Result<models::ProfileSuccessResponse> answer) {
          if (!answer.ok()) {
            ctx.announcer.announce("Couldn't save: " + answer.error().message, a11y::Priority::interrupt);
            if (auto target = editorFocusTarget(answer.error().detail)) body->focus(*target);
            return done(false);
          }
          ctx.announcer.announce("Profile updated", a11y::Priority::normal);
          // The caller gets the profile as the service returned it, not as typed, and before the
          // form is told it is done.
          if (onSaved) onSaved(answer.value().data);
          done(true);
        });
  };
  kit::FormDialog dialog(parent, std::move(options));
  body = new EditProfileBody(&dialog, initial);
  // The body must be in place before `run`, since submit reads the boxes through it.
  dialog.body = body;
  dialog.run();
}

// No submit function is set, as the card has nothing to save. `name` only titles the dialog; the
// summary comes from what is loaded for `id`.
void showProfileCard(wxWindow* parent, app::AppContext& ctx, std::string const& id, std::string const& name) {
  kit::FormDialogOptions options;
  options.title = wxString::FromUTF8(name);
  options.okLabel = "Close";
  options.busyLabel = wxString::FromUTF8("Working…");
  kit::FormDialog dialog(parent, std::move(options));
  dialog.body = new ProfileCard(&dialog, ctx, id);
  dialog.run();
}

}  // namespace talvoro::ui
