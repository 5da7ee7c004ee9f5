// The compose window's decisions without widgets: what the "Audio" box says
// during an upload, which check refuses an import or a publish and where the
// focus goes then, the exact create request, what "Post to" offers and
// selects, which lines show the plan's limits and whether they count down.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/compose.h"
#include "sdk/models/Bubble.h"
#include "sdk/models/CreatePondleRequest.h"
#include "sdk/models/SummaryResponseDataLimits.h"
#include "sdk/models/UserPlanResponse.h"
#include "sdk/models/UserSetting.h"
#include "sdk/models/Zone.h"

namespace talvoro::ui {

// Closing would lose work: a recording file, a transfer running, audio ready,
// or any character in the title (blanks count).
bool hasDraft(bool hasRecording, bool preparing, bool audioReady, std::string const& title);

// One progress report of the sending phase: the text written into the Audio
// box, whether it is spoken, and the highest quarter spoken after it.
struct UploadStep {
  std::string text;
  bool announce = false;
  int quarter = 0;
};
// The first report at or past 25, 50 and 75 per cent is spoken; 100 never.
UploadStep uploadStep(double fraction, int announcedQuarter);

// A refusal: the text spoken, whether it interrupts, the control to focus
// (a control name; empty for none).
struct Refusal {
  std::string text;
  bool interrupt = false;
  std::string focus;
};

// The plan's limits as the compose view holds them: each absent until its
// answer arrived; `limits` may hold an answer without limits.
struct PlanLimits {
  std::optional<std::optional<sdk::models::SummaryResponseDataLimits>> limits;
  std::optional<sdk::models::UserPlanResponse> plan;
  // The limits record, when an answer brought one.
  sdk::models::SummaryResponseDataLimits const* record() const {
    return limits && *limits ? &**limits : nullptr;
  }
};

// Why a link may not be imported now (empty link, rights not ticked, the
// plan), in that order; none when the import goes ahead. `now`: whole seconds.
std::optional<Refusal> importRefusal(std::string const& link, bool rightsTicked, PlanLimits const& limits,
                                     std::int64_t now);

// What Publish sees.
struct PublishInput {
  bool publishing = false;
  PlanLimits limits;
  bool recording = false;  // recording or paused
  bool preparing = false;
  std::optional<std::string> audioFileId;
  std::string title;  // as typed
  std::optional<format::ComposeTarget> target;
  int visibility = 0;  // the "Who can see it" selection
  bool isExplicit = false;
  bool isAi = false;
  std::int64_t now = 0;  // whole seconds
};

// Publish's answer: nothing at all (a request is already in flight), a
// refusal, or the request to send.
struct PublishDecision {
  std::optional<Refusal> refusal;
  std::optional<sdk::models::CreatePondleRequest> request;
};
PublishDecision decidePublish(PublishInput const& input);

// The "Post to" choice as the loads leave it.
struct TargetInput {
  std::vector<sdk::models::Zone> zones;
  std::vector<sdk::models::Bubble> bubbles;
  bool zonesLoaded = false;
  bool bubblesLoaded = false;
  bool zonesFailed = false;
  std::optional<format::ComposeTarget> selected;  // kept when it is still offered
  std::string pendingBubble;
};
struct TargetFill {
  bool ready = false;  // both loads answered; otherwise the choice stays as it is
  std::vector<format::ComposeTarget> targets;
  std::vector<std::string> items;  // the targets' labels, or one placeholder
  std::optional<std::size_t> selection;
  bool pendingMissed = false;  // the wanted bubble is not offered: say so
};
TargetFill fillTargets(TargetInput const& input);

// Said when a recording stopped because its microphone went away.
inline constexpr char kMicrophoneLost[] = "Lost the microphone. Recording stopped.";

inline constexpr char kBubbleAudience[] =
    "Its members are the audience. A bubble pondle does not appear in the public feed.";
inline constexpr char kPendingBubbleMissed[] =
    "That bubble is not one you can post in, so this is going somewhere else. Choose where it should go in Post to.";

// What depends on the selected target.
struct TargetShow {
  bool focusTarget = false;      // "Who can see it" is about to hide with the focus in it
  bool showVisibility = true;    // the choice, its label and its description
  bool showBubbleAudience = false;
};
TargetShow showTarget(bool bubbleSelected, bool visibilityFocused);

// The account's default audience from GET /settings: the tier row of a string
// value of "privacy.default_visibility" that names a tier; none otherwise.
std::optional<int> defaultVisibility(std::vector<sdk::models::UserSetting> const& settings);

// The limit lines and the countdown.
struct LimitLines {
  std::string posting;
  std::string importing;
  bool showImport = false;  // only for a link source
  bool countdown = false;   // a cool-down lies ahead: tick every second
};
LimitLines limitLines(PlanLimits const& limits, bool linkSource, std::int64_t now);

// The record key of voice clips: R with exactly Ctrl and Shift (wxMOD_* bits).
bool isRecordKeyCode(int keyCode, int modifiers);

}  // namespace talvoro::ui
