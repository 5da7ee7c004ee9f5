/*
 * Joins the room's parts to the session: buttons call the session, and its change signal leads
 * back to render(), which reads everything anew. The first change renders at once and starts a
 * timer; changes that come while it runs are gathered into one render when it ends. If the room is
 * opened before anyone is listed, the focus is held back until a render brings the first people.
 */
#include "ui/hangouts/room_view.h"

#include <utility>

#include "hangout/hangout_session.h"
#include "kit/utf8.h"
#include "ui/hangouts/room_rules.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {
namespace {

using State = hangout::HangoutSession::State;

}  // namespace

HangoutRoomView::HangoutRoomView(wxWindow* parent, app::AppContext& ctx_, hangout::HangoutSession& session_)
    : kit::ViewPanel(parent),
      ctx(ctx_),
      session(session_),
      peoplePart(*this, ctx_, session_),
      mixerPart(*this, ctx_, session_.audio(), [this] { peoplePart.list()->focus(); }),
      chatPart(*this, ctx_, session_.chat()),
      renderTimer(ctx_.time, [this] { onRenderDue(); }) {
  setTitle(kit::fromUtf8(session.hangoutTitle()));
}

// Before initUi() there is no list, so the base class decides. With an empty list no window is
// offered and the focus is noted as owed, which also makes SetFocus() do nothing until the debt is
// settled.
wxWindow* HangoutRoomView::initialFocus() {
  if (peoplePart.list() == nullptr) return kit::ViewPanel::initialFocus();
  if (!peoplePart.rows().items.empty()) return peoplePart.list()->window();
  peopleFocusOwed = true;
  return nullptr;
}

void HangoutRoomView::SetFocus() {
  if (peopleFocusOwed) return;
  kit::ViewPanel::SetFocus();
}

void HangoutRoomView::initUi() {
  addButton({"Raise hand",
             [this] {
               // Reads the roster at the moment of the press, with the same stage test that
               // render() uses for the label.
               if (session.roster().onStage()) {
                 session.audio().setMicMuted(!session.audio().microphoneMuted());
               } else {
                 session.setHandRaised(!session.roster().handRaised());
               }
             },
             false, true, {"primary", "controls", 0}});
  addButton({"Leave hangout", [this] { session.leave(); }, false, true, {"leave", "controls", 0}});
  addButton({"Show mixer", [this] { mixerPart.setShown(!mixerPart.isShown(), true); }, false, false,
             {"mixer_toggle", "controls", 0}});
  addText({"Connecting…", {"status", "main", 0}});

  // The parts are built before the signal is connected and before the first render, since
  // rendering uses their lists.
  peoplePart.build();
  mixerPart.build();
  chatPart.build();
  changedConnection = session.changed.connect([this] { onSessionChanged(); });
  render();
}

void HangoutRoomView::onSessionChanged() {
  // A room that changes thousands of times a second is rendered a few times:
  // while a render is held back, a change only marks it owed.
  if (renderTimer.running()) {
    renderOwed = true;
    return;
  }
  render();
  // With changes at 0, 50 and 120 ms, the first renders at once and the other two share one render
  // at about 250 ms.
  renderTimer.startOnce(kRenderSpacing);
}

void HangoutRoomView::onRenderDue() {
  // Reads and clears the mark in one step. When nothing was owed the timer is not started again,
  // so the next change renders without waiting.
  if (!std::exchange(renderOwed, false)) return;
  render();
  renderTimer.startOnce(kRenderSpacing);
}

void HangoutRoomView::render() {
  // While idle, what was last shown stays as it is and the render is not counted.
  if (session.state() == State::Idle) return;
  ++renderCount;
  setTitle(kit::fromUtf8(session.hangoutTitle()));
  bool relayout = false;
  auto* primary = buttons.at("primary");
  auto const label = kit::fromUtf8(
      primaryLabel(session.roster().onStage(), session.audio().microphoneMuted(), session.roster().handRaised()));
  // The label is set only when it differs, so most renders need no new layout.
  if (primary->GetLabel() != label) {
    primary->SetLabel(label);
    relayout = true;
  }
  // The rows come first: the owed focus, the strip and the count in the status line all read what
  // this call stores.
  peoplePart.render(session.people(), session.audio().audioSettings().spatial);
  focusPeopleIfOwed();
  peoplePart.showStrip();
  auto const listed = peoplePart.rows().items.size();
  if (auto const line = roomStatusLine(static_cast<std::int32_t>(session.state()), listed)) {
    auto* status = texts.at("status");
    if (status->GetLabel() != kit::fromUtf8(*line)) {
      status->SetLabel(kit::fromUtf8(*line));
      relayout = true;
    }
  }
  mixerPart.render();
  if (relayout) Layout();
}

void HangoutRoomView::focusPeopleIfOwed() {
  auto const listed = peoplePart.rows().items.size();
  if (!peopleFocusOwed || listed == 0) return;
  wxWindow* const focus = wxWindow::FindFocus();
  // Nothing the user chose has the focus: none, a window this room lies
  // in (where the focus falls when the screen before it goes), or what
  // that screen left behind.
  bool const elsewhere =
      focus != nullptr && focus->IsShownOnScreen() && !IsDescendant(focus) && !focus->IsDescendant(this);
  if (IsShownOnScreen() && peopleFocusDue(peopleFocusOwed, listed, elsewhere)) peoplePart.list()->focus();
  // The debt is dropped after one try, whether or not the list took the focus, so a later render
  // can't pull the user away from where they have gone.
  peopleFocusOwed = false;
}

}  // namespace talvoro::ui
