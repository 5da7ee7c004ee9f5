/*
 * Searches for people by name and lets the user gather several, while `model` decides who is
 * chosen and what is spoken. A search replaces `results`; toggling or unchoosing changes the
 * model, and chosenChanged then copies its people into `chosen` and shows or hides the controls
 * that depend on their number. The results rows read the model through pointers, so they need a
 * refresh and no copying. initUi has to run before search, toggle or unchoose, because it creates
 * the lists and boxes they use.
 */
#include "ui/conversations/people_picker.h"

#include <wx/menu.h>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"
#include "kit/screen.h"
#include "sdk/endpoints.h"
#include "sdk/models/SearchProfilesResponse.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/face.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

using a11y::Priority;
using sdk::models::Profile;

namespace {

constexpr std::int64_t kSearchLimit = 25;

// The session is read only in the signedIn state; in other states the id is empty.
std::string me(app::AppContext const& ctx) {
  return ctx.auth.state() == auth::AuthState::signedIn ? ctx.auth.session().userId : std::string();
}

// The box's text without white space at either end, in UTF-8.
std::string trimmed(wxTextCtrl const* box) {
  // GetValue returns a copy, so trimming leaves the text in the box as the user typed it.
  // Trim(true) cuts the right end, Trim(false) the left.
  wxString text = box->GetValue();
  return text.Trim(true).Trim(false).utf8_string();
}

}  // namespace

std::string PickListSource::text(Profile const& person) const { return pickRowText(person, chosenIds, unavailable); }

PeoplePicker::PeoplePicker(wxWindow* parent, app::AppContext& ctx, PeoplePickerOptions options)
    : kit::ViewPanel(parent),
      ctx(ctx),
      model(std::move(options.unavailable)),
      hasGroupName(options.groupName),
      about(std::move(options.about)) {
  // These point into `model` itself, so changed marks and reasons show at the next refresh.
  // `model` is declared before `results` and so outlives it.
  results.chosenIds = &model.chosenIds;
  results.unavailable = &model.unavailable;
}

// Before initUi there is no query box, and the base class chooses.
wxWindow* PeoplePicker::initialFocus() {
  auto found = textboxes.find("query");
  return found != textboxes.end() ? found->second : kit::ViewPanel::initialFocus();
}

void PeoplePicker::initUi() {
  if (!about.empty()) addText({about, {"about", "main", 0}})->Wrap(440);
  addTextbox({.label = "Find people", .onEnter = [this] { search(); }, .placement = {"query", "main", 0}});
  results.avatars = &ctx.avatars;
  chosen.avatars = &ctx.avatars;
  resultsList = addList({.label = "People found",
                         .source = &results,
                         .columns = {{"Person", 360}},
                         .placement = {"results", "main", 1}});
  resultsList->window()->SetMinSize(wxSize(-1, 140));
  resultsList->onActivate = [this](std::size_t row) { toggle(row); };
  resultsList->onContextMenu = [this](std::optional<std::size_t>) { showResultActions(); };
  // Returns true just for the keys it acts on. `*row` is read without another check, so resultsKey
  // must answer Toggle or Profile only when told that a valid row is selected.
  resultsList->onKey = [this](wxKeyEvent& event) {
    auto const row = resultsList->selectedRow();
    switch (resultsKey(event.GetKeyCode(), event.GetModifiers(), row.has_value() && *row < results.items.size())) {
      case PickKey::Toggle:
        toggle(*row);
        return true;
      case PickKey::Profile:
        showProfile(results.items[*row]);
        return true;
      default:
        return false;
    }
  };
  addText({"Type a name and press Enter.", {"status", "main", 0}});
  chosenList = addList({.label = "Chosen",
                        .source = &chosen,
                        .columns = {{"Person", 360}},
                        .placement = {"chosen", "main", 0}});
  chosenList->window()->SetMinSize(wxSize(-1, 90));
  chosenList->onKey = [this](wxKeyEvent& event) {
    auto const row = chosenList->selectedRow();
    if (chosenKey(event.GetKeyCode(), event.GetModifiers(), row.has_value() && *row < chosen.items.size()) !=
        PickKey::Unchoose)
      return false;
    unchoose(*row);
    return true;
  };
  // Nobody is chosen yet, so the list starts hidden with its label; chosenChanged shows both.
  if (auto* label = labels["chosen"]) label->Hide();
  chosenList->window()->Hide();
  if (hasGroupName) {
    auto* box = addTextbox({.label = "Group name", .placement = {"group_name", "main", 0}});
    box->SetMaxLength(80);
    if (auto* label = labels["group_name"]) label->Hide();
    box->Hide();
  }
}

// Reads the box even while it is hidden: a name typed with two people chosen is still returned
// after one of them is unchosen.
std::string PeoplePicker::groupName() const {
  auto const found = textboxes.find("group_name");
  if (found == textboxes.end()) return {};
  return trimmed(found->second);
}

void PeoplePicker::focusGroupName() {
  auto const found = textboxes.find("group_name");
  if (found != textboxes.end() && found->second->IsShown()) kit::requestFocus(found->second);
}

// May be called before initUi: the model keeps the reason, and the list picks it up once it
// exists. A person already marked causes no refresh.
void PeoplePicker::markUnavailable(std::string const& userId, std::string const& reason) {
  if (model.markUnavailable(userId, reason) && resultsList != nullptr) resultsList->refresh(true);
}

void PeoplePicker::setStatus(wxString const& text) {
  auto* status = texts["status"];
  if (status != nullptr && status->GetLabel() != text) status->SetLabel(text);
}

void PeoplePicker::search() {
  std::string const text = trimmed(textboxes["query"]);
  if (text.empty()) {
    ctx.announcer.announce("Type a name first", Priority::normal);
    return;
  }
  setStatus(wxString::FromUTF8("Searching\u2026"));
  // renew gives this search a new token, so a late answer to an earlier search cannot replace the
  // newer one's people.
  ctx.api.call<sdk::models::SearchProfilesResponse>(
      sdk::endpoints::Search::searchProfiles({.q = text, .limit = kSearchLimit}), searching.renew(),
      [this](Result<sdk::models::SearchProfilesResponse> answer) {
        // A failure changes the status but leaves the people of the last successful search in the
        // list.
        if (!answer) {
          std::string const line = "Search failed: " + answer.error().message;
          setStatus(wxString::FromUTF8(line));
          ctx.announcer.announce(line, Priority::interrupt);
          return;
        }
        // The signed-in user is taken out before counting: if the service finds three people and
        // one is the user, the status line is built for two. A search that matches just the user
        // ends as "No people found".
        results.items = withoutSelf(std::move(answer.value().data.items), me(ctx));
        resultsList->refresh(false);
        setStatus(wxString::FromUTF8(pickerFoundLine(results.items.size())));
        if (results.items.empty()) {
          ctx.announcer.announce("No people found", Priority::normal);
          return;
        }
        // With people found, the focus moves from the box to the first of them. The empty case
        // above returns earlier and leaves the focus where it was.
        resultsList->selectRow(0);
        resultsList->focus();
      });
}

// The text is spoken even when nothing changed, which is how the user hears why an unavailable
// person was not chosen. The lists are touched after a real change only.
void PeoplePicker::toggle(std::size_t row) {
  if (row >= results.items.size()) return;
  bool changed = false;
  std::string const said = model.toggle(results.items[row], changed);
  ctx.announcer.announce(said, Priority::normal);
  if (!changed) return;
  resultsList->refresh(true);
  chosenChanged();
}

// `row` counts in the chosen list. It fits the model's order because chosenChanged copies the
// whole vector after each change.
void PeoplePicker::unchoose(std::size_t row) {
  std::string const said = model.unchoose(row);
  if (said.empty()) return;
  resultsList->refresh(true);
  chosenChanged();
  ctx.announcer.announce(said, Priority::normal);
  // chosenChanged moves the focus only if the chosen list had it; this covers the other cases once
  // the last person is gone.
  if (model.chosen.empty()) resultsList->focus();
}

void PeoplePicker::chosenChanged() {
  chosen.items = model.chosen;
  bool const any = !model.chosen.empty();
  // Must come before the list is hidden below, or the keyboard focus would be left on a window the
  // user can't see.
  if (wxWindow::FindFocus() == chosenList->window() && !any) resultsList->focus();
  chosenList->refresh(true);
  // The first person added, or a removal, can leave the list without a selection, and its keys
  // need a row to act on.
  if (any && !chosenList->selectedRow()) chosenList->selectRow(0);
  if (auto* label = labels["chosen"]) label->Show(any);
  chosenList->window()->Show(any);
  // With one person chosen the name box is hidden, with two it shows, and back at one it hides
  // again but keeps its text. The box exists only when hasGroupName is set, hence the outer test.
  if (hasGroupName) {
    bool const named = model.showsGroupName();
    if (auto* label = labels["group_name"]) label->Show(named);
    textboxes["group_name"]->Show(named);
  }
  // Showing or hiding controls changes the room needed, so the panel is laid out again before its
  // surroundings are asked to grow.
  Layout();
  kit::growToFit(this);
}

// PopupMenu returns once the menu is closed, so the menu may be destroyed at the end of this
// statement.
void PeoplePicker::showResultActions() {
  if (auto menu = resultActionsMenu()) resultsList->window()->PopupMenu(menu.get());
}

std::unique_ptr<wxMenu> PeoplePicker::resultActionsMenu() {
  auto const row = resultsList->selectedRow();
  if (!row || *row >= results.items.size()) return nullptr;
  // A copy, because a search answer may replace `results.items` while the menu still refers to
  // this person.
  Profile const person = results.items[*row];
  auto menu = std::make_unique<wxMenu>();
  // Looks the person up again by id, since the row number may belong to someone else by the time
  // the item is picked. If the person is no longer among the results, nothing happens.
  auto const choose = [this, id = person.id] {
    for (std::size_t i = 0; i < results.items.size(); ++i)
      if (results.items[i].id == id) return toggle(i);
  };
  kit::appendMenuItem(*menu, model.isChosen(person.id) ? "Un&choose\tSpace" : "&Choose\tSpace", choose);
  kit::appendMenuItem(*menu, "View &profile\tAlt+Enter", [this, person] { showProfile(person); });
  return menu;
}

// Does nothing while no profile card is registered in the view directory.
void PeoplePicker::showProfile(Profile const& person) {
  if (auto const& card = app::views().profileCard) card(this, ctx, person.id, format::authorName(person));
}

}  // namespace talvoro::ui
