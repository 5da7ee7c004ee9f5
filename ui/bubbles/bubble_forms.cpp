/*
 * Runs the create, edit and archive flows of a bubble. runBubbleForm puts a BubbleFormBody into a
 * modal dialog and gives it submitCreate or submitEdit, which check the name and send the request.
 * The answer goes through savedInto: a saved bubble is stored for the caller and the dialog is
 * told to close, while a failure goes to saveFailed, which shows it and leaves the form open. Once
 * the dialog has closed, createBubble and editBubble read its code, speak the outcome and call
 * back. Archiving leaves the edit form with a code of its own and is confirmed after that form has
 * ended.
 */
#include "ui/bubbles/bubble_forms.h"

#include <wx/dialog.h>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"
#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "ui/bubbles/bubble_rules.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace models = sdk::models;

namespace {

std::string trimmed(wxTextCtrl* box) { return format::detail::trimBlanks(box->GetValue().utf8_string()); }

// The numbers are positions in format::kBubbleTiers, whose order also fills the Visibility choice,
// so they must change with that table. A visibility not named here selects the first tier.
int tierIndex(std::string const& visibility) {
  if (visibility == "approval") return 1;
  if (visibility == "private") return 2;
  return 0;
}

// Shows why a save failed and reports done(false). When the failure depends on the user's plan,
// the subscription is fetched first, so that the message can state the limit.
void saveFailed(app::AppContext& ctx, CancelToken form, BubbleFormBody* body, Error const& error,
                std::string const& fallback, std::function<void(bool)> const& done) {
  SaveFailure const plan = saveFailure(error, fallback);
  if (!plan.askPlan) {
    body->showError(plan.text);
    done(false);
    return;
  }
  // The OK button stays busy until the plan says what the limit is.
  ctx.api.call(sdk::endpoints::mySubscription(), form,
               [body, plan, done](Result<models::MySubscriptionResponse> answer) {
                 if (answer.ok()) {
                   auto const& limits = answer.value().data;
                   body->showError(limitText(plan.code, limits.max_bubbles, limits.max_private_bubbles));
                 } else {
                   // When the plan can't be read either, the text for the original save failure is
                   // shown, not the error of this second request.
                   body->showError(plan.text);
                 }
                 done(false);
               });
}

// What a create or an edit does with the answer: the saved bubble goes in
// `result` and the form closes, or the failure is shown.
auto savedInto(app::AppContext& ctx, CancelToken form, BubbleFormBody* body, std::optional<models::Bubble>& result,
               std::string fallback, std::function<void(bool)> done) {
  // `result` and `body` belong to the running dialog's flow, so this answer must not run after
  // that flow returns. runBubbleForm ensures it by cancelling the form's token first.
  return [&ctx, form, body, &result, fallback = std::move(fallback),
          done = std::move(done)](Result<models::BubbleResponse> answer) {
    if (!answer.ok()) return saveFailed(ctx, form, body, answer.error(), fallback, done);
    result = std::move(answer.value().data);
    done(true);
  };
}

}  // namespace

BubbleFormBody::BubbleFormBody(wxWindow* parent, models::Bubble const* bubble, a11y::Announcer& announcer)
    : kit::ViewPanel(parent), bubble(bubble), announcer(announcer) {}

// Builds the controls for both uses of the form. A null `bubble` gives empty boxes and an
// introduction; otherwise the boxes start with the bubble's values, and a change notice and the
// archive group are added.
void BubbleFormBody::initUi() {
  if (bubble == nullptr) {
    addText({"A bubble is a community with its own feed of pondles. You will be its owner.", {"intro"}});
  }
  auto* name = addTextbox({"Name", bubble ? wxString::FromUTF8(bubble->name) : wxString(), false, false, false, {},
                           {"name"}});
  name->SetMaxLength(80);
  auto* description =
      addTextbox({"Description (optional)", bubble && bubble->description ? wxString::FromUTF8(*bubble->description)
                                                                          : wxString(),
                  true, false, false, {}, {"description"}});
  // GTK keeps no length limit on a box of several lines: the server refuses
  // a description over 1000 characters with its own message.
  description->SetMinSize(wxSize(-1, 70));
  wxString const about = "Shown to anyone who finds the bubble, including people who cannot see its posts.";
  addDescription({about, description, {"description_about"}});
  kit::setAccessibleDescription(description, about);

  std::vector<wxString> items;
  // Added in table order, because tier() uses the selected position as an index into the same
  // table.
  for (auto const& tier : format::kBubbleTiers) items.push_back(wxString::FromUTF8(tier.label));
  addChoice({"Visibility", items, bubble ? tierIndex(bubble->visibility) : 0,
             [this](int) {
               // The new texts can take more or fewer lines, so they are set before the layout is
               // redone and the dialog grown. The announcement comes last, with the text showTier
               // returned.
               std::string const said = showTier();
               layout.relayout();
               kit::growToFit(this);
               announcer.announce(said, a11y::Priority::normal);
             },
             {"visibility"}});
  // Left empty here and filled by the showTier call at the end.
  addDescription({"", choices.at("visibility"), {"tier_about"}});
  if (bubble != nullptr) addText({"", {"notice"}});
  addText({"", {"error"}});
  texts.at("error")->Hide();
  if (bubble != nullptr) {
    addGroup({"Archive this bubble", "archive_group", "main"});
    addText({"Archiving hides the bubble from everyone, its members included, along with everything posted in it. "
             "This is how a bubble ends: there is no delete, and it cannot be undone from here. The bubble stops "
             "counting against your plan.",
             {"archive_about", "archive_group"}});
    texts.at("archive_about")->Wrap(440);
    addButton({"Archive bubble…",
               [this] {
                 // Ends the dialog without submitting, so changes typed into the form are not
                 // saved. editBubble recognises the code and goes on to archiveBubble.
                 if (auto* dialog = dynamic_cast<wxDialog*>(wxGetTopLevelParent(this))) dialog->EndModal(kArchiveReturn);
               },
               false, true, {"archive", "archive_group"}});
  }
  // Must follow the controls above: showTier looks up "tier_about", "visibility" and, when
  // editing, "notice" with at(), which throws for a missing name.
  showTier();
}

// With nothing selected wxWidgets returns -1, which is read as 0, the first tier. The upper bound
// of 2 goes with a table of three tiers and must follow its length.
format::BubbleTier const& BubbleFormBody::tier() const {
  int const at = choices.at("visibility")->GetSelection();
  return format::kBubbleTiers[at < 0 || at > 2 ? 0 : at];
}

// The change notice compares the choice with the saved visibility. For a "private" bubble,
// choosing "approval" shows the notice and returns the description, a space and the notice; going
// back to "private" hides it and returns the description alone. A new bubble has no notice
// control.
std::string BubbleFormBody::showTier() {
  auto const& chosen = tier();
  std::string said = chosen.description;
  auto* about = texts.at("tier_about");
  about->SetLabelText(wxString::FromUTF8(chosen.description));
  // Wrap puts line breaks into the label's current text, so it has to be repeated after each new
  // label.
  about->Wrap(440);
  kit::setAccessibleDescription(choices.at("visibility"), wxString::FromUTF8(chosen.description));
  if (bubble != nullptr) {
    auto* notice = texts.at("notice");
    if (bubble->visibility == chosen.id) {
      notice->SetLabelText("");
      notice->Hide();
    } else {
      std::string const text = format::tierChangeNotice(chosen.id);
      notice->SetLabelText(wxString::FromUTF8(text));
      notice->Show();
      said += " " + text;
    }
    notice->Wrap(440);
  }
  return said;
}

// Both submits call this before building a request. The name is trimmed first, so a name of three
// spaces counts as empty; the error is shown and the focus goes back to the box.
bool BubbleFormBody::checkName() {
  if (!name().empty()) return true;
  showError("A name is required.");
  textboxes.at("name")->SetFocus();
  return false;
}

std::string BubbleFormBody::name() const { return trimmed(textboxes.at("name")); }

std::string BubbleFormBody::description() const { return trimmed(textboxes.at("description")); }

// Reveals the error line that initUi hid, makes room for it and speaks it at interrupt priority.
// The line stays visible until the form closes; a later error replaces its text.
void BubbleFormBody::showError(std::string const& text) {
  auto* error = texts.at("error");
  error->SetLabelText(wxString::FromUTF8(text));
  error->Wrap(440);
  error->Show();
  layout.relayout();
  kit::growToFit(this);
  announcer.announce(text, a11y::Priority::interrupt);
}

// Without a name nothing is sent, and done(false) is reported at once. Otherwise `done` travels
// with the answer and is called when that arrives.
void submitCreate(app::AppContext& ctx, CancelToken form, BubbleFormBody* body, std::optional<models::Bubble>& result,
                  std::function<void(bool)> done) {
  if (!body->checkName()) return done(false);
  auto request =
      sdk::endpoints::createBubble(createBody(body->name(), body->tier().id, body->description()));
  ctx.api.call(std::move(request), form,
               savedInto(ctx, form, body, result, "Failed to create the bubble. Please try again.", std::move(done)));
}

// For the edit form only: it reads the id through `body->bubble`, which is null in a create form.
// The name, tier and description are all passed on, whether or not they were changed.
void submitEdit(app::AppContext& ctx, CancelToken form, BubbleFormBody* body, std::optional<models::Bubble>& result,
                std::function<void(bool)> done) {
  if (!body->checkName()) return done(false);
  // The update writer leaves unset keys out, but a cleared description must
  // reach the server as null: the body is written here.
  auto request = sdk::endpoints::Bubbles::updateBubble(
      sdk::BubbleId{body->bubble->public_id}, updateBody(body->name(), body->tier().id, body->description()));
  ctx.api.call(std::move(request), form,
               savedInto(ctx, form, body, result, "Failed to update the bubble. Please try again.", std::move(done)));
}

namespace {

// The words of one bubble form.
struct FormWords {
  wxString title;
  wxString okLabel;
  wxString busyLabel;
};

// How a bubble form ended: its code, the bubble the service saved, and
// whether the window it was made over went meanwhile.
struct FormEnd {
  int code = wxID_CANCEL;
  std::optional<models::Bubble> saved;
  bool ownerGone = false;
};

using BubbleSubmit = void (*)(app::AppContext&, CancelToken, BubbleFormBody*, std::optional<models::Bubble>&,
                              std::function<void(bool)>);

// Runs the form over `parent` (`bubble`: the one edited; none for a new one)
// until it closes; `submit` sends what it holds.
FormEnd runBubbleForm(wxWindow* parent, app::AppContext& ctx, FormWords const& words, models::Bubble const* bubble,
                      BubbleSubmit submit) {
  // Declared before the dialog, so that it outlives the submit function, which refers to it.
  CancelScope form;
  FormEnd end;
  // The dialog needs its submit function before the body exists, because the body is a child of
  // the dialog. The function captures this pointer by reference and sees the value assigned below,
  // before run() starts.
  BubbleFormBody* body = nullptr;
  kit::FormDialog dialog(parent, {words.title, words.okLabel, "Cancel",
                                  [&](std::function<void(bool)> done) {
                                    submit(ctx, form.token(), body, end.saved, std::move(done));
                                  },
                                  words.busyLabel});
  body = new BubbleFormBody(&dialog, bubble, ctx.announcer);
  dialog.body = body;
  end.code = dialog.run();
  form.cancel();  // an answer still owed can't change the result read below
  end.ownerGone = dialog.ownerGone();
  return end;
}

}  // namespace

// Calls back only when the form closed with OK, the service returned a bubble and the owner window
// still exists. If the window went, even a bubble that was created is not announced.
void createBubble(wxWindow* parent, app::AppContext& ctx, std::function<void(models::Bubble const&)> onCreated) {
  auto const end = runBubbleForm(parent, ctx, {"New bubble", "Create bubble", wxString::FromUTF8("Creating…")},
                                 nullptr, submitCreate);
  if (end.code != wxID_OK || !end.saved || end.ownerGone) return;
  ctx.announcer.announce("Bubble created", a11y::Priority::normal);
  if (onCreated) onCreated(*end.saved);
}

// `bubble` is taken by value because the form keeps a pointer to it while the dialog runs. Saving
// uses the form's own token; `token` is for the archive request.
void editBubble(wxWindow* parent, app::AppContext& ctx, CancelToken token, models::Bubble bubble,
                std::function<void(models::Bubble const&)> onSaved, std::function<void()> onArchived) {
  auto const end =
      runBubbleForm(parent, ctx, {"Edit bubble", "Save changes", wxString::FromUTF8("Saving…")}, &bubble, submitEdit);
  // Comes before both outcomes, since archiving would open its confirmation over `parent`.
  if (end.ownerGone) return;
  if (end.code == wxID_OK && end.saved) {
    ctx.announcer.announce("Changes saved", a11y::Priority::normal);
    if (onSaved) onSaved(*end.saved);
  } else if (end.code == kArchiveReturn) {
    archiveBubble(parent, ctx, std::move(token), bubble, std::move(onArchived));
  }
}

// Asks first and sends nothing unless the user agrees. The request runs under the caller's token,
// and `onArchived` is called on success only.
void archiveBubble(wxWindow* parent, app::AppContext& ctx, CancelToken token, models::Bubble const& bubble,
                   std::function<void()> onArchived) {
  std::string const name = format::cleanDisplayText(bubble.name);
  bool const sure = kit::confirm(
      parent, {"Archive bubble",
               wxString::FromUTF8("Archive " + name +
                                  "? It will be hidden from everyone, and this cannot be undone from here."),
               "Archive", "Cancel", true});
  if (!sure) return;
  // The answer captures no reference to `bubble`, which may be gone by then; editBubble passes its
  // own local copy.
  ctx.api.call(sdk::endpoints::archiveBubble(sdk::BubbleId{bubble.public_id}), token,
               [&ctx, onArchived = std::move(onArchived)](Result<models::BubbleOkResponse> answer) {
                 if (!answer.ok()) {
                   ctx.announcer.announce(archiveFailure(answer.error()), a11y::Priority::interrupt);
                   return;
                 }
                 ctx.announcer.announce("Bubble archived", a11y::Priority::normal);
                 if (onArchived) onArchived();
               });
}

}  // namespace talvoro::ui
