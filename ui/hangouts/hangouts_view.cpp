/*
 * Lists the open public hangouts and offers joining, peeking, the host's profile and starting a
 * new one. A load fills the rows behind the list, and a realtime event for a new or closed hangout
 * runs the whole load again. The menu works on a copy of the selected row, so a reload underneath
 * cannot change what an action applies to. Peek and the new-hangout form run as modal dialogs, and
 * the view checks that it still exists after each before it goes on to join or open a profile.
 */
#include "ui/hangouts/hangouts_view.h"

#include <wx/weakref.h>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "format/hangout.h"
#include "format/hangout_list.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "kit/utf8.h"
#include "realtime/event_types.h"
#include "realtime/realtime_service.h"
#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "ui/hangouts/hangout_form.h"
#include "ui/hangouts/list_rules.h"
#include "ui/people/profile_view.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {
namespace {

// The body of the peek dialog: who is on the hangout's stage and how many listen.
class PeekBody : public kit::ViewPanel {
 public:
  class SpeakerSource : public kit::ListRows<sdk::models::Profile> {
   protected:
    std::string id(sdk::models::Profile const& speaker) const override { return speaker.id; }
    std::string text(sdk::models::Profile const& speaker) const override { return format::authorName(speaker); }
  };

  PeekBody(wxWindow* parent, app::AppContext& ctx, sdk::models::HangoutWithOwner hangout)
      : kit::ViewPanel(parent), ctx(ctx), hangout(std::move(hangout)) {}

  void initUi() override {
    addText({kit::fromUtf8(format::hangoutTitle(hangout.title)), {"caption", "main", 0}});
    auto* status = addTextbox({"Who is on stage", "Checking who is on stage", true, true, false, {}, {"status", "main", 0}});
    status->SetMinSize(wxSize(-1, 60));
    speakerList = addList({.label = "On stage", .source = &source, .columns = {{"Speaker", 300}},
                           .placement = {"speakers", "main", 0}});
    speakerList->onActivate = [this](std::size_t row) {
      // The row number comes from the list control, so it is checked against the current items
      // before use.
      if (row >= source.items.size()) return;
      // Stored before the dialog ends, because peek reads it from the body once run returns.
      chosen = source.items[row].id;
      auto* dialog = dynamic_cast<wxDialog*>(wxGetTopLevelParent(this));
      // EndModal is valid only on a dialog that is running modally. The custom code lets peek tell
      // this from Join and Close.
      if (dialog != nullptr && dialog->IsModal()) dialog->EndModal(kPeekOpenProfile);
    };
    addButton({"Try again", [this] { load(); }, false, true, {"retry", "main", 0}});
    // The list and the retry button start hidden; the answer decides which of them appears. Both
    // must exist before load is called.
    showSpeakers(false);
    buttons.at("retry")->Hide();
    load();
  }

  wxWindow* initialFocus() override { return textboxes.at("status"); }

  // Used for the first try and for Try again. Renewing the scope drops an earlier request, so a
  // late answer cannot overwrite a newer one.
  void load() {
    textboxes.at("status")->ChangeValue("Checking who is on stage");
// GCC 12 takes the answer (a Result, a std::variant) moved on here for maybe
// uninitialised once the reply is inlined: a false positive of the compiler.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    ctx.api.call(sdk::endpoints::hangoutPeek, {sdk::HangoutId{hangout.id}}, loading.renew(),
                 [this](Result<sdk::models::HangoutPeekResponse> answer) { loaded(std::move(answer)); });
#pragma GCC diagnostic pop
  }

  std::string chosen;

 private:
  void showSpeakers(bool show) {
    // The list's caption is a separate control and is hidden with it, or it would be left standing
    // over nothing.
    if (labels.contains("speakers")) labels.at("speakers")->Show(show);
    speakerList->window()->Show(show);
  }

  // Three outcomes: a failure shows the status and Try again, an empty stage shows the status
  // alone, and speakers on stage show the status and the list. Each ends with the status being
  // announced.
  void loaded(Result<sdk::models::HangoutPeekResponse> answer) {
    auto* status = textboxes.at("status");
    bool const ok = answer.ok();
    if (!ok) {
      status->ChangeValue("Couldn't check who is on stage.");
    } else {
      auto const& data = answer.value().data;
      source.items = data.on_stage;
      speakerList->refresh(false);
      status->ChangeValue(kit::fromUtf8(peekText(data.on_stage.size(), data.on_stage_count, data.audience_count)));
      if (!source.items.empty()) speakerList->selectRow(0);
    }
    showSpeakers(ok && !source.items.empty());
    auto* retry = buttons.at("retry");
    // Read before the button is hidden, since hiding it can take the focus away. After a retry
    // that worked, focus goes to the status text rather than getting lost.
    bool const retryFocused = wxWindow::FindFocus() == retry;
    retry->Show(!ok);
    if (ok && retryFocused) status->SetFocus();
    Layout();
    // The list or the button may just have appeared or gone, so the dialog is sized again to its
    // content.
    if (auto* top = wxGetTopLevelParent(this)) top->Fit();
    ctx.announcer.announce(status->GetValue().utf8_string(), a11y::Priority::normal);
  }

  app::AppContext& ctx;
  sdk::models::HangoutWithOwner hangout;
  SpeakerSource source;
  kit::VirtualList* speakerList = nullptr;
  CancelScope loading;  // who is on stage: the newest try wins
};

}  // namespace

std::string HangoutListSource::text(sdk::models::HangoutWithOwner const& hangout) const {
  return format::hangoutLabel(hangout, now());
}

std::string HangoutListSource::cell(sdk::models::HangoutWithOwner const& hangout, std::size_t column) const {
  switch (column) {
    case 0:
      return format::hangoutTitle(hangout.title);
    case 1:
      return format::authorName(hangout.owner);
    case 2: {
      auto const started = format::parseTimestamp(hangout.created_at);
      // A timestamp that can't be parsed leaves the cell empty instead of showing a wrong age.
      return started ? format::relativeTime(*started, now()) : std::string();
    }
    case 3:
      return format::occupancyText(hangout.occupancy);
    default:
      return {};
  }
}

std::vector<kit::ListColumn> HangoutListSource::columns() {
  return {{"Hangout", 260}, {"Host", 160}, {"Started", 140}, {"Who's there", 200}};
}

// The clock lambda captures the context that ctx_ refers to, so it stays usable after the
// constructor returns, for as long as the context itself lives.
HangoutsView::HangoutsView(wxWindow* parent, app::AppContext& ctx_, Join join)
    : kit::ViewPanel(parent), ctx(ctx_), join(std::move(join)), rows([&ctx_] { return ctx_.time.now(); }) {
  setTitle("Hangouts");
}

void HangoutsView::initUi() {
  hangoutList = addList({.label = "Live hangouts", .source = &rows, .columns = HangoutListSource::columns(),
                         .placement = {"", "main", 1}});
  hangoutList->onActivate = [this](std::size_t row) {
    if (row < rows.items.size()) join(rows.items[row].id, rows.items[row].title);
  };
  // The row the list reports is not used: the menu is built from the selection, the same as with
  // the Actions button.
  hangoutList->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
  addButton({"Actions…", [this] { showActions(); }, false, false, {"actions", "buttons", 0}});
  addButton({"New hangout…", [this] { startHangout(); }, false, false, {"new", "buttons", 0}});
  addText({"Loading…", {"status", "main", 0}});
  // Connected, and the first load sent, only after the list and status text exist, since the
  // answer writes to both.
  realtimeConnection = ctx.realtime.events.connect([this](realtime::Event const& event) { onRealtime(event); });
  reload();
}

wxWindow* HangoutsView::initialFocus() {
  return hangoutList != nullptr ? hangoutList->window() : kit::ViewPanel::initialFocus();
}

void HangoutsView::onRealtime(realtime::Event const& event) {
  if (event.type == realtime::events::hangoutNew || event.type == realtime::events::hangoutClosed) reload();
}

// Replaces the whole list with up to 50 hangouts asked for. Renewing the scope means that when
// several events come close together only the newest request's answer is used.
void HangoutsView::reload() {
  sdk::endpoints::Hangouts::ListHangoutsQuery query;
  query.visibility = "public";
  query.status = "open";
  query.limit = 50;
  ctx.api.call(sdk::endpoints::Hangouts::listHangouts(query), loading.renew(),
               [this](Result<sdk::models::ListHangoutsResponse> answer) {
                 auto* status = texts.at("status");
                 if (!answer.ok()) {
                   // A failed load changes only the status text; the rows from the last good load
                   // stay and can still be used.
                   status->SetLabel(kit::fromUtf8(hangoutsFailedText(answer.error().message)));
                   return;
                 }
                 rows.items = std::move(answer.value().data.hangouts);
                 hangoutList->refresh(true);
                 // Row 0 is picked only if nothing is selected after the refresh, so a reload does
                 // not move the user off their row.
                 if (!hangoutList->selectedRow() && !rows.items.empty()) hangoutList->selectRow(0);
                 status->SetLabel(kit::fromUtf8(liveHangoutsText(rows.items.size())));
               });
}

// The cases that read picked rely on listMenu offering Join, Peek and HostProfile only when told
// that a row is selected. Each action captures its own copy, so it does not depend on rows once
// the menu is built.
std::unique_ptr<wxMenu> HangoutsView::actionsMenu() {
  auto menu = std::make_unique<wxMenu>();
  auto const row = hangoutList->selectedRow();
  std::optional<sdk::models::HangoutWithOwner> picked;
  if (row && *row < rows.items.size()) picked = rows.items[*row];
  for (auto const& item : listMenu(picked.has_value())) {
    std::function<void()> action;
    switch (item.action) {
      case HangoutListAction::Join:
        action = [this, h = *picked] { join(h.id, h.title); };
        break;
      case HangoutListAction::Peek:
        action = [this, h = *picked] { peek(h); };
        break;
      case HangoutListAction::HostProfile:
        action = [this, id = picked->owner.id] { ProfileView::open(ctx, id); };
        break;
      case HangoutListAction::Separator:
        menu->AppendSeparator();
        // Goes on to the next item of the loop, past the append below, as a separator has no label
        // or action.
        continue;
      case HangoutListAction::NewHangout:
        action = [this] { startHangout(); };
        break;
    }
    kit::appendMenuItem(*menu, kit::fromUtf8(item.label), std::move(action), menu.get());
  }
  return menu;
}

void HangoutsView::showActions() {
  // Held here until PopupMenu returns, because the menu must exist for as long as it is up.
  auto menu = actionsMenu();
  hangoutList->window()->PopupMenu(menu.get());
}

// The caller's hangout must stay valid until the dialog closes, since it is read again after run
// to join.
void HangoutsView::peek(sdk::models::HangoutWithOwner const& hangout) {
  wxWeakRef<wxWindow> alive(this);
  kit::FormDialog dialog(this, {"Who is on stage", "Join hangout", "Close", {}, "Working…"});
  auto* body = new PeekBody(&dialog, ctx, hangout);
  dialog.body = body;
  int const result = dialog.run();
  std::string const chosen = body->chosen;
  // The modal loop handles other events, so this view may have been destroyed meanwhile; its
  // members must not be touched then.
  if (!alive) return;
  if (result == wxID_OK) {
    join(hangout.id, hangout.title);
  } else if (result == kPeekOpenProfile) {
    ProfileView::open(ctx, chosen);
  }
}

// The form stays up while the request is out, and the answer is handed back through locals that
// the callbacks hold by reference. That works because run does not return until the dialog is
// finished, and the scope is cancelled right after it.
void HangoutsView::startHangout() {
  if (ctx.auth.state() != auth::AuthState::signedIn) {
    ctx.announcer.announce("Sign in to start a hangout", a11y::Priority::normal);
    return;
  }
  CancelScope creating;
  std::optional<sdk::models::Hangout> created;
  HangoutDetailsBody* body = nullptr;
  kit::FormDialog dialog(
      this, {"New hangout", "Create hangout", "Cancel",
             [this, &body, &created, &creating](std::function<void(bool)> done) {
               if (refuseEmptyTitle(*body, ctx)) {
                 // Each path calls done once: false for an empty title or a failed request, true
                 // only when a hangout was made.
                 done(false);
                 return;
               }
               auto request = sdk::endpoints::createHangout(createHangoutBody(body->hangoutTitle(), body->hangoutDescription()));
               ctx.api.call(std::move(request), creating.token(),
                            [this, &created, done](Result<sdk::models::HangoutSuccessResponse> answer) {
                              if (!answer.ok()) {
                                ctx.announcer.announce("Couldn't start the hangout: " + answer.error().message,
                                                       a11y::Priority::interrupt);
                                done(false);
                                return;
                              }
                              // Set before done(true), which lets the dialog finish, because the
                              // code after run reads it.
                              created = answer.value().data;
                              done(true);
                            });
             },
             "Creating…"});
  // The body needs the dialog as its parent, so it is made second. The submit callback holds the
  // variable by reference and sees this value by the time the user can press Create.
  body = new HangoutDetailsBody(&dialog, "", "", true);
  dialog.body = body;
  wxWeakRef<wxWindow> alive(this);
  int const result = dialog.run();
  creating.cancel();  // an answer still owed can't change what is read below
  if (alive && result == wxID_OK && created) join(created->id, created->title);
}

}  // namespace talvoro::ui
