// The compose view's targets, audience, plan limits and publishing.
#include <wx/window.h>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "sdk/endpoints.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/ListMyBubblesResponse.h"
#include "sdk/models/MySubscriptionResponse.h"
#include "sdk/models/PondleSuccessResponse.h"
#include "sdk/models/SummaryResponse.h"
#include "sdk/models/UserSettingsResponse.h"
#include "sdk/models/ZonesListResponse.h"
#include "ui/compose/compose_view.h"
#include "ui/compose/recording_files.h"
#include "ui/shell/visibility_tiers.h"

namespace talvoro::ui {

// Zones and bubbles load side by side and each answer calls fillTargets, but only the second to
// arrive finds both flags set and fills the choice. A failed load sets its flag too, so an error
// can't leave the choice on its loading placeholder.
void ComposeView::loadTargets() {
  sdk::endpoints::Zones::ListZonesQuery query;
  query.limit = 100;
  ctx.api.call(
      sdk::endpoints::Zones::listZones(query), zonesLoad.renew(), [this](Result<sdk::models::ZonesListResponse> answer) {
        zonesLoaded = true;
        if (answer) {
          zones = std::move(answer.value().data.zones);
        } else {
          zonesFailed = true;
        }
        fillTargets();
      });
  loadBubbles();
}

void ComposeView::loadBubbles() {
  ctx.api.call(
      sdk::endpoints::myBubbles(), bubblesLoad.renew(), [this](Result<sdk::models::ListMyBubblesResponse> answer) {
        bubblesLoaded = true;
        // After a failed reload the bubbles from the earlier answer stay on offer.
        if (answer) bubbles = std::move(answer.value().data.items);
        fillTargets();
      });
}

// Before the first answer the id just waits for the load under way. Later the bubbles are fetched
// anew, since the wanted one may be missing from the list held here, and fillTargets selects it
// when the answer comes.
void ComposeView::postInBubble(std::string const& bubblePublicId) {
  pendingBubble = bubblePublicId;
  if (bubblesLoaded) loadBubbles();
}

// Gives nullptr for wxNOT_FOUND, which is -1, and for the placeholder: that sits at row 0 while
// targets is empty, so 0 >= 0 rejects it. The pointer goes into targets and must not be kept
// across fillTargets.
format::ComposeTarget const* ComposeView::target() const {
  int const selection = choices.at("target")->GetSelection();
  if (selection < 0 || static_cast<std::size_t>(selection) >= targets.size()) return nullptr;
  return &targets[static_cast<std::size_t>(selection)];
}

void ComposeView::fillTargets() {
  TargetInput input{zones, bubbles, zonesLoaded, bubblesLoaded, zonesFailed, std::nullopt, pendingBubble};
  if (auto const* selected = target()) input.selected = *selected;
  auto fill = ui::fillTargets(input);
  if (!fill.ready) return;
  // Cleared whether or not the bubble was found, so a later refill neither pulls the selection
  // back to it nor announces the miss again.
  pendingBubble.clear();
  if (fill.pendingMissed) say(kPendingBubbleMissed, true);
  targets = std::move(fill.targets);
  wxChoice* choice = choices.at("target");
  choice->Clear();
  for (auto const& item : fill.items) choice->Append(wxString::FromUTF8(item));
  choice->SetSelection(fill.selection ? static_cast<int>(*fill.selection) : wxNOT_FOUND);
  // Setting a selection from code sends no choice event, so the dependent controls are updated by
  // hand. targetChanged is bypassed, which keeps the audience note from being spoken during a
  // load.
  showTarget();
}

void ComposeView::showTarget() {
  auto const* selected = target();
  bool const bubble = selected != nullptr && selected->kind == format::ComposeTarget::BubbleTarget;
  auto const show = ui::showTarget(bubble, wxWindow::FindFocus() == choices.at("visibility"));
  // The focus has to move before the hiding below; otherwise it would be left in a control that is
  // no longer there for the keyboard user.
  if (show.focusTarget) choices.at("target")->SetFocus();
  labels.at("visibility")->Show(show.showVisibility);
  choices.at("visibility")->Show(show.showVisibility);
  texts.at("visibility_description")->Show(show.showVisibility);
  texts.at("target_description")->Show(show.showBubbleAudience);
  layout.relayout();
}

// Speaks the audience note only when it newly appears. Going from one bubble to another finds it
// already shown and stays quiet.
void ComposeView::targetChanged() {
  bool const wasShown = texts.at("target_description")->IsShown();
  showTarget();
  if (!wasShown && texts.at("target_description")->IsShown()) say(kBubbleAudience);
}

void ComposeView::loadDefaultVisibility() {
  ctx.api.call(
      sdk::endpoints::settings(), settingsLoad.renew(), [this](Result<sdk::models::UserSettingsResponse> answer) {
        if (!answer) return;
        // The account's default only fills an audience the user has not picked.
        auto const row = defaultVisibility(answer.value().data);
        if (!row || visibilityTouched) return;
        // This runs no visibilityChanged, so visibilityTouched stays false and nothing is spoken.
        choices.at("visibility")->SetSelection(*row);
        updateVisibilityDescription();
      });
}

void ComposeView::visibilityChanged() {
  visibilityTouched = true;
  updateVisibilityDescription();
  say(visibilityAt(choices.at("visibility")->GetSelection()).description);
}

void ComposeView::updateVisibilityDescription() {
  texts.at("visibility_description")
      ->SetLabelText(wxString::FromUTF8(visibilityAt(choices.at("visibility")->GetSelection()).description));
  layout.relayout();
}

void ComposeView::loadLimits() {
  ctx.api.call(sdk::endpoints::summary(), summaryLoad.renew(),
                                             [this](Result<sdk::models::SummaryResponse> answer) {
                                               if (!answer) return;
                                               limits.limits = answer.value().data.limits;
                                               showLimits();
                                             });
  ctx.api.call(sdk::endpoints::mySubscription(), planLoad.renew(),
                                                    [this](Result<sdk::models::MySubscriptionResponse> answer) {
                                                      if (!answer) return;
                                                      limits.plan = answer.value().data;
                                                      showLimits();
                                                    });
}

// Runs again on each tick of limitsTimer, so it touches only what differs: a text when its words
// changed, the layout only when a line appeared or vanished.
void ComposeView::showLimits() {
  auto const lines = limitLines(limits, sourceIndex == 2, options.now());
  bool changed = false;
  auto put = [&changed](wxStaticText* text, std::string const& value, bool shown) {
    auto const wanted = wxString::FromUTF8(value);
    if (text->GetLabelText() != wanted) text->SetLabelText(wanted);
    if (text->IsShown() != shown) {
      text->Show(shown);
      changed = true;
    }
  };
  put(texts.at("post_limit"), lines.posting, !lines.posting.empty());
  put(texts.at("import_limit"), lines.importing, lines.showImport);
  if (changed) layout.relayout();
  // The timer ends itself here, on the first run that finds no cool-down ahead. One already
  // running is left alone, so calls from elsewhere don't reset its period.
  if (!lines.countdown) {
    limitsTimer.stop();
  } else if (!limitsTimer.running()) {
    limitsTimer.start(options.limitsPeriod);
  }
}

void ComposeView::publish() {
  PublishInput input;
  input.publishing = publishing;
  input.limits = limits;
  input.recording = recorderRunning();
  input.preparing = preparing;
  input.audioFileId = audioFileId;
  input.title = textboxes.at("title")->GetValue().utf8_string();
  if (auto const* selected = target()) input.target = *selected;
  input.visibility = choices.at("visibility")->GetSelection();
  input.isExplicit = checkboxes.at("explicit")->GetValue();
  input.isAi = checkboxes.at("ai")->GetValue();
  input.now = options.now();
  auto decision = decidePublish(input);
  if (decision.refusal) {
    say(decision.refusal->text, decision.refusal->interrupt);
    if (!decision.refusal->focus.empty()) focus(decision.refusal->focus);
    return;
  }
  if (!decision.request) return;
  // Set before the call so that a second press gets an empty decision from decidePublish; the
  // answer resets it on success and failure alike.
  publishing = true;
  setLabel("publish", wxString::FromUTF8("Publishing\u2026"));
  ctx.api.call(
      sdk::endpoints::Pondles::createPondle(*decision.request), publication.token(),
      [this](Result<sdk::models::PondleSuccessResponse> answer) {
        publishing = false;
        setLabel("publish", "Publish");
        if (answer) {
          say("Published");
          // The recording goes only once the pondle exists. After a failure the file and
          // audioFileId both stay, so Publish can be pressed again without another upload.
          removeQuietly(recordingPath);
          recordingPath.clear();
          if (onClose) onClose();
        } else if (answer.error().status == 429) {
          // Status 429 is Too Many Requests. The limits are fetched again so that showLimits can
          // display, and count down, a cool-down that now applies.
          say("You're posting too quickly. Wait a moment and publish again.", true);
          loadLimits();
        } else {
          say("Couldn't publish: " + answer.error().message, true);
        }
      });
}

}  // namespace talvoro::ui
