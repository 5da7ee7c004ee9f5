/*
 * Turns plain values taken from the compose window into values that say what to show, speak or
 * send, without touching a widget; the current time comes in as an argument. ComposeView fills the
 * inputs and carries out the results. importRefusal and decidePublish stop at the first check that
 * fails, so the order of their checks decides which message the user hears.
 */
#include "ui/compose/compose_rules.h"

#include <wx/defs.h>

#include <algorithm>

#include "format/shortcuts.h"
#include "format/text.h"
#include "ui/shell/visibility_tiers.h"

namespace talvoro::ui {

bool hasDraft(bool hasRecording, bool preparing, bool audioReady, std::string const& title) {
  return hasRecording || preparing || audioReady || !title.empty();
}

UploadStep uploadStep(double fraction, int announcedQuarter) {
  // A report outside 0..1 would speak a nonsense percentage.
  double const clamped = std::clamp(fraction, 0.0, 1.0);
  // Truncated, not rounded: 0.999 gives 99, so 100% appears only for a full 1.0.
  int const percent = static_cast<int>(clamped * 100);
  int const quarter = percent / 25;
  UploadStep step{"Uploading " + std::to_string(percent) + "%", false, announcedQuarter};
  // With announcedQuarter 0, a report of 0.26 is 26%, quarter 1, and is spoken; 0.40 is still
  // quarter 1 and stays silent. A jump from there to 0.80 gives quarter 3 and is spoken once,
  // passing over 50.
  if (percent < 100 && quarter > announcedQuarter) {
    step.announce = true;
    step.quarter = quarter;
  }
  return step;
}

std::optional<Refusal> importRefusal(std::string const& link, bool rightsTicked, PlanLimits const& limits,
                                     std::int64_t now) {
  if (format::detail::trimBlanks(link).empty()) return Refusal{"Paste a link first", false, "link"};
  if (!rightsTicked) return Refusal{"Tick that you have the rights to share this audio", true, "rights"};
  // Both answers are needed: the plan's daily number and today's use.
  if (auto const* record = limits.record(); record != nullptr && limits.plan) {
    auto text = format::importRefusal(limits.plan->url_imports_per_day, record->imports_used_today,
                                      record->import_cooldown_until, now);
    if (!text.empty()) return Refusal{std::move(text), true, ""};
  }
  return std::nullopt;
}

PublishDecision decidePublish(PublishInput const& in) {
  PublishDecision decision;
  if (in.publishing) return decision;
  auto refuse = [&](std::string text, std::string focus) {
    decision.refusal = Refusal{std::move(text), true, std::move(focus)};
    return decision;
  };
  // The cool-down comes before the checks on the form, since filling in the rest would not help
  // while it lasts. Without a limits record the check is skipped, so a missing answer doesn't
  // block publishing.
  if (auto const* limits = in.limits.record()) {
    auto text = format::postingLimitText(limits->recording_cooldown_until, in.now);
    if (!text.empty()) return refuse(std::move(text), "");
  }
  if (in.recording) return refuse("Stop recording first", "record");
  if (in.preparing) return refuse("Still preparing the audio. Publish when it says ready.", "audio_status");
  if (!in.audioFileId) return refuse("Add audio first", "source");
  // The trimmed title is both tested and sent, so a title of blanks is refused here although
  // hasDraft counts it as work to lose.
  std::string const title = format::detail::trimBlanks(in.title);
  if (title.empty()) return refuse("Add a title", "title");
  if (!in.target) return refuse("Choose where this goes", "target");

  sdk::models::CreatePondleRequest request;
  request.audio_file_id = *in.audioFileId;
  request.title = title;
  request.status = "published";
  format::applyComposeTarget(request, *in.target, visibilityAt(in.visibility).key);
  request.is_explicit = in.isExplicit;
  request.is_ai = in.isAi;
  decision.request = std::move(request);
  return decision;
}

TargetFill fillTargets(TargetInput const& in) {
  TargetFill fill;
  if (!in.zonesLoaded || !in.bubblesLoaded) return fill;
  fill.ready = true;
  fill.targets = format::composeTargets(in.zones, in.bubbles);
  // Kind and id must both match, so a zone and a bubble with equal ids are not confused. With
  // nothing selected before, no target matches and the default is taken.
  auto const same = [&](format::ComposeTarget const& t) {
    return in.selected && t.kind == in.selected->kind && t.id == in.selected->id;
  };
  auto const kept = std::find_if(fill.targets.begin(), fill.targets.end(), same);
  fill.selection = kept != fill.targets.end()
                       ? std::optional<std::size_t>(static_cast<std::size_t>(kept - fill.targets.begin()))
                       : format::defaultComposeTarget(fill.targets);
  // Comes after the kept selection and overrides it: the bubble asked for wins over an earlier
  // pick. If it is not offered, that pick or the default stands.
  if (!in.pendingBubble.empty()) {
    auto const wanted = std::find_if(fill.targets.begin(), fill.targets.end(), [&](auto const& t) {
      return t.kind == format::ComposeTarget::BubbleTarget && t.id == in.pendingBubble;
    });
    if (wanted != fill.targets.end()) {
      fill.selection = static_cast<std::size_t>(wanted - fill.targets.begin());
    } else {
      fill.pendingMissed = true;
    }
  }
  if (fill.targets.empty()) {
    fill.items = {in.zonesFailed ? "Couldn't load where to post" : "Nowhere to post"};
    fill.selection = 0;  // the placeholder: never a target
  } else {
    for (auto const& t : fill.targets) fill.items.push_back(t.label);
  }
  return fill;
}

TargetShow showTarget(bool bubbleSelected, bool visibilityFocused) {
  // The values follow the field order of TargetShow. A bubble selected while the focus is in the
  // visibility choice gives {true, false, true}.
  return TargetShow{bubbleSelected && visibilityFocused, !bubbleSelected, bubbleSelected};
}

std::optional<int> defaultVisibility(std::vector<sdk::models::UserSetting> const& settings) {
  for (auto const& setting : settings) {
    // The first setting with this key decides; a duplicate further on is not looked at.
    if (setting.key != "privacy.default_visibility") continue;
    // Only a string naming a tier counts; anything else keeps the choice.
    if (!setting.value.is_string()) return std::nullopt;
    auto const key = setting.value.get<std::string>();
    for (std::size_t i = 0; i < kVisibilityTiers.size(); ++i) {
      if (key == kVisibilityTiers[i].key) return static_cast<int>(i);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

LimitLines limitLines(PlanLimits const& in, bool linkSource, std::int64_t now) {
  LimitLines lines;
  auto const* limits = in.record();
  if (limits != nullptr) lines.posting = format::postingLimitText(limits->recording_cooldown_until, now);
  if (limits != nullptr && in.plan) {
    lines.importing = format::importLimitText(in.plan->url_imports_per_day, limits->imports_used_today,
                                              limits->import_cooldown_until, now);
  }
  lines.showImport = linkSource && !lines.importing.empty();
  // A cool-down ending exactly now is over: with now at 100, an end of 101 still counts and an end
  // of 100 does not.
  auto const ahead = [now](std::optional<std::int64_t> until) { return until && *until > now; };
  // Either cool-down keeps the countdown going, the import one even while its line is hidden for
  // another source.
  lines.countdown = limits != nullptr && (ahead(limits->recording_cooldown_until) || ahead(limits->import_cooldown_until));
  return lines;
}

bool isRecordKeyCode(int keyCode, int modifiers) {
  // keyCode must be the upper-case letter that wx key-down events carry; the translated code of a
  // character event with Ctrl held would not match.
  return keyCode == 'R' && modifiers == (wxMOD_CONTROL | wxMOD_SHIFT);
}

}  // namespace talvoro::ui
