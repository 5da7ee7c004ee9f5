/*
 * Shows one bubble: its summary, the buttons the viewer's standing allows, and its feed. load()
 * stores the answer in bubble, and render() draws the controls from that field and requestCount by
 * way of bubblePage(); for a manager a second request brings the count and, if it changed, a
 * second render. Joining or saving an edit renders the returned bubble directly, while a refusal
 * loads it again. initUi() must run first, since the other methods look the controls up by name.
 */
#include "ui/bubbles/bubble_view.h"

#include <wx/weakref.h>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "format/bubble.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "kit/view_stack.h"
#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "sdk/models/UpdateBubbleNotifications.h"
#include "ui/bubbles/bubble_forms.h"
#include "ui/bubbles/bubble_members_view.h"
#include "ui/shell/app_context.h"
#include "ui/shell/report_dialog.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

namespace models = sdk::models;

namespace {

// Each name must match a button made in initUi(). A button left out here would stay visible before
// the first answer and after a failed load.
constexpr char const* kButtons[] = {"membership", "decline", "post", "members",
                                    "invite",     "edit",    "copy_link", "report"};

}  // namespace

BubbleView::BubbleView(wxWindow* parent, app::AppContext& ctx, std::string publicId)
    : kit::ViewPanel(parent), ctx(ctx), publicId(std::move(publicId)) {
  setTitle("Bubble");
}

void BubbleView::open(app::AppContext& ctx, std::string const& publicId) {
  if (publicId.empty()) return;
  app::pushPage(ctx, "bubble page", [&](wxWindow* parent) { return new BubbleView(parent, ctx, publicId); });
}

bool BubbleView::signedIn() const { return ctx.auth.state() == auth::AuthState::signedIn; }

// The summary is not hidden by any method here, so focus can always land on it, even while loading
// or after a failure.
wxWindow* BubbleView::initialFocus() { return textboxes.at("summary"); }

// The feed is refreshed separately because load() only fetches the bubble, and render() keeps a
// feed that already exists.
void BubbleView::reload() {
  load();
  if (feed != nullptr) feed->reload();
}

void BubbleView::initUi() {
  auto* summary = addTextbox({"Bubble", "Loading…", true, true, false, {}, {"summary"}});
  summary->SetMinSize(wxSize(-1, 110));
  addButton({"Join", [this] { pressMembership(); }, false, true, {"membership", "buttons"}});
  addButton({"Decline invite", [this] { leave(Leaving::DeclineInvite); }, false, true, {"decline", "buttons"}});
  addButton({"Post…", [this] { ctx.compose(publicId); }, false, true, {"post", "buttons"}});
  // The count is read when the button is pressed, so the lists open on the join requests if any
  // are known by then.
  addButton({"Members",
             [this] { BubbleMembersView::open(ctx, publicId, firstMemberList(requestCount)); },
             false, true, {"members", "buttons"}});
  addButton({"Invite people…",
             [this] {
               if (bubble) inviteToBubble(this, ctx, *bubble, {});
             },
             false, true, {"invite", "buttons"}});
  addButton({"Edit…", [this] { edit(); }, false, true, {"edit", "buttons"}});
  addButton({"Copy link", [this] { copyLink(); }, false, true, {"copy_link", "buttons"}});
  addButton({"Report…",
             [this] {
               std::string const name = bubble ? format::cleanDisplayText(bubble->name) : std::string();
               reportContent(this, ctx, actions.token(), "bubble", publicId, "the " + name + " bubble");
             },
             false, true, {"report", "buttons"}});
  addCheckbox({"New post notifications", false, [this](bool on) { setNotify(on); }, {"notify"}});
  addText({"", {"lock"}});
  // Nothing is offered until the first answer tells the viewer's standing; render() then shows
  // what applies.
  for (auto const* name : kButtons) buttons.at(name)->Hide();
  checkboxes.at("notify")->Hide();
  texts.at("lock")->Hide();
  // Coming back to the page from a view pushed over it brings it up to date.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    // Without the check for a bubble, being shown for the first time would repeat the load that
    // initUi() starts itself.
    if (event.IsShown() && bubble) load();
  });
  load();
}

// loadRequests() takes its token from the same scope, so cancelling loading stops the bubble and
// the count together.
void BubbleView::load() {
  ctx.api.call(sdk::endpoints::bubble(sdk::BubbleId{publicId}), loading.renew(),
               [this](Result<models::BubbleResponse> answer) {
    if (!answer.ok()) return loadFailed(answer.error());
    bubble = std::move(answer.value().data);
    // This goes before render() because it sets the count to 0 at once for someone who doesn't
    // manage the bubble; a lost role would otherwise still show join requests on the button. For a
    // manager the previous count stays until the new one arrives.
    loadRequests();
    render();
  });
}

// Clearing the bubble makes render(), edit() and the membership actions do nothing until a load
// succeeds. Focus is looked up before anything is hidden, and moves to the message only if it was
// on this page, so a failure in the background takes it from no other window.
void BubbleView::loadFailed(Error const& error) {
  bubble.reset();
  wxWindow* focus = wxWindow::FindFocus();
  bool const focusInside = focus != nullptr && (focus == this || IsDescendant(focus));
  textboxes.at("summary")->ChangeValue(wxString::FromUTF8(format::bubbleLoadFailure(error.status, error.message)));
  for (auto const* name : kButtons) buttons.at(name)->Hide();
  checkboxes.at("notify")->Hide();
  texts.at("lock")->Hide();
  showFeed(false);
  Layout();
  if (focusInside) textboxes.at("summary")->SetFocus();
}

void BubbleView::loadRequests() {
  if (!bubble || !format::managesBubble(*bubble)) {
    requestCount = 0;
    return;
  }
  ctx.api.call(sdk::endpoints::Bubbles::listBubbleMembers(sdk::BubbleId{publicId}, {"pending"}), loading.token(),
               [this](Result<models::BubbleMembersResponse> answer) {
                 // A failed count is treated as 0 and not announced, as the rest of the page works
                 // without it.
                 std::uint64_t const count = answer.ok() ? answer.value().data.items.size() : 0;
                 // An unchanged count needs no second render.
                 if (count == requestCount) return;
                 requestCount = count;
                 render();
               });
}

void BubbleView::render() {
  if (!bubble) return;
  // The focused window may be a part of the feed, which showFeed() can destroy; the weak reference
  // then turns null instead of dangling.
  wxWeakRef<wxWindow> focused(wxWindow::FindFocus());
  // An empty link is how a build without a link host is recognised.
  BubblePage const page = bubblePage(*bubble, signedIn(), requestCount, !format::bubbleLink(publicId).empty());
  setTitle(wxString::FromUTF8(page.title));

  auto* summary = textboxes.at("summary");
  wxString const text = wxString::FromUTF8(page.summary);
  // Unchanged text is left alone so that the reading position survives a reload. Otherwise the
  // position is put back, cut to the new length: 120 becomes 80 in a text of 80 characters.
  // ChangeValue() sends no text event.
  if (summary->GetValue() != text) {
    long const at = summary->GetInsertionPoint();
    summary->ChangeValue(text);
    summary->SetInsertionPoint(std::min(at, summary->GetLastPosition()));
  }

  buttons.at("membership")->SetLabel(wxString::FromUTF8(page.membershipLabel));
  buttons.at("membership")->Show(page.membership);
  buttons.at("decline")->Show(page.decline);
  buttons.at("post")->Show(page.post);
  buttons.at("members")->SetLabel(wxString::FromUTF8(page.membersLabel));
  buttons.at("members")->Show(page.members);
  buttons.at("invite")->Show(page.invite);
  buttons.at("edit")->Show(page.edit);
  buttons.at("copy_link")->Show(page.copyLink);
  buttons.at("report")->Show(page.report);
  auto* notify = checkboxes.at("notify");
  notify->Show(page.notify);
  // Setting the value from code sends no checkbox event, so this does not call setNotify().
  notify->SetValue(page.notifyOn);

  auto* lock = texts.at("lock");
  // The notice is the server's words: shown as they are, never as mnemonics.
  lock->SetLabelText(wxString::FromUTF8(page.lock));
  // Wrap() breaks the label that is set at that moment, so it has to follow each change of the
  // text.
  lock->Wrap(440);
  lock->Show(!page.lock.empty());

  showFeed(page.feed);
  if (feed != nullptr) {
    // Repeated on every render, because the viewer's role can change while the same feed stays.
    if (auto const& moderate = app::views().moderateBubbleFeed) moderate(feed, page.managesFeed);
  }
  Layout();

  // A button that had focus may just have been hidden, which would leave the keyboard without a
  // place. Focus goes to the membership button if it is shown, else to the summary.
  wxWindow* was = focused.get();
  if (was != nullptr && IsDescendant(was) && !was->IsShown()) {
    auto* membership = buttons.at("membership");
    if (membership->IsShown()) {
      membership->SetFocus();
    } else {
      summary->SetFocus();
    }
  }
}

// The feed pointer itself records whether the feed is shown, so a repeated call leaves the feed
// and its position untouched. If no feed can be made the pointer stays null and the next render
// tries again. Callers do the Layout().
void BubbleView::showFeed(bool show) {
  if ((feed != nullptr) == show) return;
  if (show) {
    auto const& make = app::views().bubbleFeed;
    if (!make) return;
    feed = make(layout.parent("main"), ctx, publicId);
    if (feed == nullptr) return;
    feed->build();
    layout.add("main", feed, 1, wxEXPAND, 0);
    return;
  }
  // Focus has to leave the feed while its windows still exist. The pointer is cleared last, since
  // render() tests it right after this call.
  wxWindow* focus = wxWindow::FindFocus();
  if (focus != nullptr && (focus == feed || feed->IsDescendant(focus))) textboxes.at("summary")->SetFocus();
  if (auto* sizer = feed->GetContainingSizer()) sizer->Detach(feed);
  feed->Destroy();
  feed = nullptr;
}

// The button's meaning follows from the bubble's current standing, not from its label. busy lets
// only one joining or leaving request run at a time, and the answer clears it before anything
// else.
void BubbleView::pressMembership() {
  if (busy || !bubble) return;
  switch (format::membershipAction(*bubble)) {
    case format::MembershipAction::CancelRequest:
      return leave(Leaving::CancelRequest);
    case format::MembershipAction::Leave:
      return leave(Leaving::Leave);
    case format::MembershipAction::Owner:
      return;
    case format::MembershipAction::Join:
      break;
  }
  busy = true;
  ctx.api.call(sdk::endpoints::joinBubble(sdk::BubbleId{publicId}), actions.token(),
               [this](Result<models::BubbleResponse> answer) {
    busy = false;
    if (!answer.ok()) return refused(answer.error(), "Failed to join this bubble. Please try again.");
    loading.cancel();  // an unfinished load or count would restore the old standing
    bubble = std::move(answer.value().data);
    ctx.announcer.announce(format::joinOutcome(*bubble), a11y::Priority::normal);
    render();
  });
}

// One request serves leaving, cancelling a request and declining an invite; kind decides only the
// question, the words spoken and whether the page closes. Name and privacy are copied beforehand
// because a load may replace or clear bubble before the answer comes.
void BubbleView::leave(Leaving kind) {
  if (busy || !bubble) return;
  std::string const name = format::cleanDisplayText(bubble->name);
  if (kind == Leaving::Leave) {
    bool const sure = kit::confirm(this, {"Leave bubble", wxString::FromUTF8("Leave " + name + "?"), "Leave", "Cancel",
                                          false});
    if (!sure) return;
  }
  busy = true;
  bool const wasPrivate = bubble->visibility == "private";
  ctx.api.call(sdk::endpoints::leaveBubble(sdk::BubbleId{publicId}), actions.token(),
               [this, kind, name, wasPrivate](Result<models::BubbleOkResponse> answer) {
                 busy = false;
                 if (!answer.ok()) return refused(answer.error(), "Failed to update your membership. Please try again.");
                 ctx.announcer.announce(leftText(kind, name), a11y::Priority::normal);
                 // goBack() is tried only when the page should close, and once it succeeds no
                 // member may be touched. If it returns false the page stays and is loaded again.
                 if (leavingCloses(kind, wasPrivate) && goBack()) return;  // the page is gone
                 load();
               });
}

void BubbleView::setNotify(bool on) {
  ctx.api.call(sdk::endpoints::Bubbles::updateBubbleNotifications(sdk::BubbleId{publicId},
                                                                  models::UpdateBubbleNotifications{on}),
               actions.token(), [this, on](Result<models::BubbleOkResponse> answer) {
                 if (!answer.ok()) {
                   // The box already shows the new state when this request is sent, so a failure
                   // turns it back.
                   checkboxes.at("notify")->SetValue(!on);
                   return refused(answer.error(), "Failed to update notifications. Please try again.");
                 }
                 // Without this the next render would bring back the old tick from the stored
                 // bubble.
                 if (bubble) bubble->notify_new_posts = on;
                 ctx.announcer.announce(on ? "New post notifications on" : "New post notifications off",
                                        a11y::Priority::normal);
               });
}

void BubbleView::copyLink() {
  std::string const link = format::bubbleLink(publicId);
  // No host, no link: nothing is copied.
  if (link.empty() || !kit::copyText(wxString::FromUTF8(link))) {
    ctx.announcer.announce("Couldn't use the clipboard", a11y::Priority::interrupt);
    return;
  }
  ctx.announcer.announce("Link copied", a11y::Priority::normal);
}

void BubbleView::edit() {
  if (!bubble) return;
  // The page may be destroyed before the form answers, so both callbacks hold a weak reference and
  // do nothing once it is null.
  wxWeakRef<BubbleView> self(this);
  editBubble(
      this, ctx, actions.token(), *bubble,
      [self](models::Bubble const& saved) {
        if (!self) return;
        self->bubble = saved;
        self->render();
      },
      [self] {
        if (!self) return;
        if (!self->goBack()) self->load();
      });
}

// A refusal can mean that the page shows an outdated standing, so the bubble is loaded again to
// bring the buttons in line with the server.
void BubbleView::refused(Error const& error, std::string const& fallback) {
  ctx.announcer.announce(pageRefusal(error, fallback), a11y::Priority::interrupt);
  load();
}

}  // namespace talvoro::ui
