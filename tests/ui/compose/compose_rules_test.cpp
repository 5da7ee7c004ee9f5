// The compose window's decisions: drafts, upload progress, refusals in their
// order, the create request, "Post to", the audience and the limit lines.
#include "ui/compose/compose_rules.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <nlohmann/json.hpp>


namespace talvoro::ui {
namespace {

using format::ComposeTarget;
using sdk::models::Bubble;
using sdk::models::SummaryResponseDataLimits;
using sdk::models::UserPlanResponse;
using sdk::models::Zone;

// The one moment every rule here is asked about. Cool-downs are written as offsets from it, so
// kNow + 30 always leaves exactly 30 seconds.
constexpr std::int64_t kNow = 1'700'000'000;

// Builds limits for which both answers have arrived; a bare PlanLimits{} stands for neither. The
// import cool-down comes before the posting one, so plan(3, 1, {}, kNow + 100) blocks posting
// only.
PlanLimits plan(std::int64_t perDay, std::int64_t used, std::optional<std::int64_t> importUntil = {},
                std::optional<std::int64_t> postUntil = {}) {
  PlanLimits limits;
  SummaryResponseDataLimits record;
  record.imports_used_today = used;
  record.import_cooldown_until = importUntil;
  record.recording_cooldown_until = postUntil;
  limits.limits = std::optional<SummaryResponseDataLimits>(record);
  UserPlanResponse p;
  p.url_imports_per_day = perDay;
  limits.plan = p;
  return limits;
}

// A title of blanks is a draft here even though publishing refuses it: one rule asks what would be
// lost, the other what can be sent.
TEST(ComposeRules, DraftIsAnythingThatWouldBeLost) {
  struct Case {
    bool recording, preparing, ready;
    char const* title;
    bool draft;
  } const cases[] = {
      {false, false, false, "", false},
      {true, false, false, "", true},
      {false, true, false, "", true},
      {false, false, true, "", true},
      {false, false, false, " ", true},  // blanks count
      {false, false, false, "Morning", true},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(hasDraft(c.recording, c.preparing, c.ready, c.title), c.draft) << c.title << c.recording << c.preparing;
  }
}

TEST(ComposeRules, UploadProgressSpeaksTheFirstReportOfEachQuarterAndNever100) {
  struct Step {
    double fraction;
    char const* text;
    bool spoken;
  } const steps[] = {
      {0.10, "Uploading 10%", false}, {0.60, "Uploading 60%", true},  {0.70, "Uploading 70%", false},
      {0.75, "Uploading 75%", true},  {0.999, "Uploading 99%", false}, {1.0, "Uploading 100%", false},
  };
  // Each step hands its quarter to the next, so the rows depend on their order. 0.60 moves from
  // quarter 0 to 2 and is spoken, 0.70 is still in 2, and 0.75 enters 3 and is spoken.
  int quarter = 0;
  for (auto const& s : steps) {
    auto const step = uploadStep(s.fraction, quarter);
    // Percentages are cut, not rounded: 0.999 reads 99%, so 100% is not shown early.
    EXPECT_EQ(step.text, s.text);
    EXPECT_EQ(step.announce, s.spoken) << s.fraction;
    quarter = step.quarter;
  }
  // The final 1.0 did not move the quarter on, which goes with its not being spoken.
  EXPECT_EQ(quarter, 3);
  // A report past the end never speaks a percentage above 100.
  EXPECT_EQ(uploadStep(1.5, 0).text, "Uploading 100%");
}

// The rows often break several rules at once, and the text shows which is checked first: link,
// rights, plan, then the daily count. The cool-down row has imports left and is refused all the
// same. Limits that are not known yet refuse nothing.
TEST(ComposeRules, ImportRefusalsComeInTheirOrder) {
  struct Case {
    char const* name;
    std::string link;
    bool rights;
    PlanLimits limits;
    std::optional<Refusal> refusal;
  } const cases[] = {
      {"empty link first", "  \t", false, plan(0, 0), Refusal{"Paste a link first", false, "link"}},
      {"rights before the plan", "https://a.example/x", false, plan(0, 0),
       Refusal{"Tick that you have the rights to share this audio", true, "rights"}},
      {"no imports in the plan", "https://a.example/x", true, plan(0, 0),
       Refusal{"Importing from links isn't part of your plan.", true, ""}},
      {"used up", "https://a.example/x", true, plan(3, 3),
       Refusal{"0 of 3 imports left today.", true, ""}},
      {"cool-down", "https://a.example/x", true, plan(3, 1, kNow + 30),
       Refusal{"You can import again in 30 seconds.", true, ""}},
      {"allowed", "https://a.example/x", true, plan(3, 1), std::nullopt},
      {"limits not known yet", "https://a.example/x", true, PlanLimits{}, std::nullopt},
  };
  for (auto const& c : cases) {
    auto const refusal = importRefusal(c.link, c.rights, c.limits, kNow);
    // Has to be an ASSERT, since the lines below read both optionals.
    ASSERT_EQ(refusal.has_value(), c.refusal.has_value()) << c.name;
    // Rows that allow the import have no refusal to compare.
    if (!refusal) continue;
    EXPECT_EQ(refusal->text, c.refusal->text) << c.name;
    // Only the empty link is spoken without interrupting; the other refusals cut in.
    EXPECT_EQ(refusal->interrupt, c.refusal->interrupt) << c.name;
    EXPECT_EQ(refusal->focus, c.refusal->focus) << c.name;
  }
}

// An input that publishes as it stands, so that whatever a test changes is the cause of a refusal.
// The padded title also lets the request tests see the trimming.
PublishInput ready() {
  PublishInput in;
  in.audioFileId = "af-1";
  in.title = "  Morning walk ";
  in.target = ComposeTarget{ComposeTarget::ZoneTarget, "pondles", "Pondles"};
  in.visibility = 2;
  in.now = kNow;
  return in;
}

// Each case spoils the field under test and often one that is checked later, so a changed order
// shows up as a different message. A recording that is also preparing, for example, must still say
// "Stop recording first".
TEST(ComposeRules, PublishRefusesInItsOrderWithItsFocus) {
  struct Case {
    char const* name;
    std::function<void(PublishInput&)> change;
    char const* text;
    char const* focus;
  } const cases[] = {
      {"cool-down before all", [](PublishInput& in) {
         // 100 seconds are announced as 2 minutes: longer waits are rounded up to whole minutes,
         // so the user is not told to come back too soon.
         in.limits = plan(3, 0, {}, kNow + 100);
         in.recording = true;
         in.audioFileId.reset();
       }, "You can post again in 2 minutes.", ""},
      {"recording", [](PublishInput& in) {
         in.recording = true;
         in.preparing = true;
       }, "Stop recording first", "record"},
      {"preparing", [](PublishInput& in) {
         in.preparing = true;
         in.audioFileId.reset();
       }, "Still preparing the audio. Publish when it says ready.", "audio_status"},
      {"no audio", [](PublishInput& in) {
         in.audioFileId.reset();
         in.title = "";
       }, "Add audio first", "source"},
      {"blank title", [](PublishInput& in) {
         in.title = " \t ";
         in.target.reset();
       }, "Add a title", "title"},
      {"no target", [](PublishInput& in) { in.target.reset(); }, "Choose where this goes", "target"},
  };
  for (auto const& c : cases) {
    // A fresh input for each case, so no change carries over to the next.
    auto in = ready();
    c.change(in);
    auto const decision = decidePublish(in);
    ASSERT_TRUE(decision.refusal.has_value()) << c.name;
    EXPECT_FALSE(decision.request.has_value()) << c.name;
    EXPECT_EQ(decision.refusal->text, c.text) << c.name;
    EXPECT_TRUE(decision.refusal->interrupt) << c.name;
    EXPECT_EQ(decision.refusal->focus, c.focus) << c.name;
  }
  // A cool-down that has ended refuses nothing.
  auto in = ready();
  // The boundary: a cool-down that ends at this very second no longer counts.
  in.limits = plan(3, 0, {}, kNow);
  EXPECT_TRUE(decidePublish(in).request.has_value());
  // A press while a request is in flight does nothing at all.
  in.publishing = true;
  // Both parts empty is a third outcome that callers have to allow for, beside a refusal and a
  // request.
  auto const silent = decidePublish(in);
  EXPECT_FALSE(silent.refusal || silent.request);
}

TEST(ComposeRules, PublishSendsExactlyTheBodyOfItsTarget) {
  auto in = ready();
  in.isExplicit = true;
  auto const zone = decidePublish(in);
  ASSERT_TRUE(zone.request);
  // Compares the whole body, so an unset field written as null would fail too. A zone sends
  // zone_slug with the visibility; a bubble sends bubble_id and neither of those.
  EXPECT_EQ(nlohmann::json(*zone.request), nlohmann::json::parse(R"({
    "audio_file_id": "af-1", "is_ai": false, "is_explicit": true, "status": "published",
    "title": "Morning walk", "visibility": "followers", "zone_slug": "pondles"})"));

  // Only the target, audience and AI mark change, so is_explicit stays true from the first half.
  in.target = ComposeTarget{ComposeTarget::BubbleTarget, "b-7", "Knitters bubble"};
  in.visibility = 4;  // whatever "Who can see it" showed before
  in.isAi = true;
  auto const bubble = decidePublish(in);
  ASSERT_TRUE(bubble.request);
  EXPECT_EQ(nlohmann::json(*bubble.request), nlohmann::json::parse(R"({
    "audio_file_id": "af-1", "is_ai": true, "is_explicit": true, "status": "published",
    "title": "Morning walk", "bubble_id": "b-7"})"));

  in = ready();
  // -1 is wxNOT_FOUND, which wxChoice reports when no row is selected.
  in.visibility = -1;  // nothing selected: public
  EXPECT_EQ(decidePublish(in).request->visibility, "public");
}

// Leaving canPost out means the service did not say, and such a zone is offered. Only an explicit
// false hides it.
Zone zone(std::string slug, std::string name, std::optional<bool> canPost = {}) {
  Zone z;
  z.slug = std::move(slug);
  z.name = std::move(name);
  z.can_post = canPost;
  return z;
}

// Works the other way round from a zone: a bubble without a role is not offered.
Bubble bubble(std::string id, std::string name, std::optional<std::string> role) {
  Bubble b;
  b.public_id = std::move(id);
  b.name = std::move(name);
  b.my_role = std::move(role);
  return b;
}

TEST(ComposeRules, PostToWaitsForBothLoadsThenOffersAndSelects) {
  std::vector<Zone> const zones{zone("music", "Music"), zone("pondles", "Pondles"), zone("news", "News", false)};
  std::vector<Bubble> const bubbles{bubble("b-1", "Knitters", "member"), bubble("b-2", "Readers", std::nullopt),
                                    bubble("b-3", "Cooks", "owner")};
  // The three flags are zones loaded, bubbles loaded and zones failed.
  TargetInput in{zones, bubbles, true, false, false, std::nullopt, ""};
  EXPECT_FALSE(fillTargets(in).ready);  // zones first: still "Loading…"
  in.bubblesLoaded = true;
  auto fill = fillTargets(in);
  ASSERT_TRUE(fill.ready);
  // Pondles moves to the front although it was second, then come the bubbles in their given order,
  // then the remaining zones. News and Readers drop out.
  EXPECT_EQ(fill.items, (std::vector<std::string>{"Pondles", "Knitters bubble", "Cooks bubble", "Music"}));
  EXPECT_EQ(fill.selection, 0u);

  // The kept selection wins over the default when it is still offered.
  in.selected = ComposeTarget{ComposeTarget::ZoneTarget, "music", "Music"};
  // Row 3 is Music in the list above. A kept target that is no longer offered falls back to row 0.
  EXPECT_EQ(fillTargets(in).selection, 3u);
  in.selected = ComposeTarget{ComposeTarget::ZoneTarget, "gone", "Gone"};
  EXPECT_EQ(fillTargets(in).selection, 0u);

  // The pending bubble wins over both; one the user may not post in is said.
  in.pendingBubble = "b-3";
  fill = fillTargets(in);
  // Row 2 is Cooks, chosen over both the default and the kept selection.
  EXPECT_EQ(fill.selection, 2u);
  EXPECT_FALSE(fill.pendingMissed);
  in.pendingBubble = "b-2";
  fill = fillTargets(in);
  // The kept target is still the vanished one, so the default is all that is left. pendingMissed
  // is what tells the caller to say that the bubble was not found.
  EXPECT_EQ(fill.selection, 0u);
  EXPECT_TRUE(fill.pendingMissed);
}

// A placeholder is an ordinary row and is selected, so the control is not blank. With bubbles but
// no zones nothing is selected, and the user has to choose before publishing.
TEST(ComposeRules, PostToPlaceholdersAndBubblesWithoutZones) {
  struct Case {
    char const* name;
    bool zonesFailed;
    std::vector<Zone> zones;
    std::vector<Bubble> bubbles;
    std::vector<std::string> items;
    std::optional<std::size_t> selection;
  } const cases[] = {
      {"zones failed, no bubbles", true, {}, {}, {"Couldn't load where to post"}, 0},
      {"nothing open", false, {zone("news", "News", false)}, {bubble("b-2", "Readers", std::nullopt)},
       {"Nowhere to post"}, 0},
      {"zones failed, two bubbles: none preselected", true, {},
       {bubble("b-1", "Knitters", "member"), bubble("b-3", "Cooks", "mod")},
       {"Knitters bubble", "Cooks bubble"}, std::nullopt},
  };
  for (auto const& c : cases) {
    // Both loads count as finished in every case; a failed zones load is finished too, or the list
    // would wait forever.
    auto const fill = fillTargets({c.zones, c.bubbles, true, true, c.zonesFailed, std::nullopt, ""});
    EXPECT_EQ(fill.items, c.items) << c.name;
    EXPECT_EQ(fill.selection, c.selection) << c.name;
  }
}

// The focus moves only when a bubble is chosen while the audience control has it. Hiding a focused
// control would otherwise leave the keyboard user without a place.
TEST(ComposeRules, ShowTargetHidesTheAudienceForBubblesAndMovesTheFocusFirst) {
  struct Case {
    bool bubble, focused;
    TargetShow show;
  } const cases[] = {
      {false, false, {false, true, false}},
      {false, true, {false, true, false}},
      {true, false, {false, false, true}},
      {true, true, {true, false, true}},
  };
  for (auto const& c : cases) {
    auto const show = showTarget(c.bubble, c.focused);
    EXPECT_EQ(show.focusTarget, c.show.focusTarget) << c.bubble << c.focused;
    EXPECT_EQ(show.showVisibility, c.show.showVisibility) << c.bubble << c.focused;
    EXPECT_EQ(show.showBubbleAudience, c.show.showBubbleAudience) << c.bubble << c.focused;
  }
}

TEST(ComposeRules, DefaultAudienceIsAStringNamingATier) {
  // Takes any json value, so that numbers and objects can stand where a tier name belongs.
  auto setting = [](std::string key, nlohmann::json value) {
    sdk::models::UserSetting s;
    s.key = std::move(key);
    s.value = std::move(value);
    return s;
  };
  // The row is an index into "Who can see it", with followers at 2 and private at 4. Names match
  // by exact case, so "Private" is refused, and a bare number 4 is not taken as a row. The first
  // case puts another key with a valid tier in front, so the key has to be compared as well.
  struct Case {
    char const* name;
    std::vector<sdk::models::UserSetting> settings;
    std::optional<int> row;
  } const cases[] = {
      {"followers", {setting("other", "private"), setting("privacy.default_visibility", "followers")}, 2},
      {"private", {setting("privacy.default_visibility", "private")}, 4},
      {"no such tier", {setting("privacy.default_visibility", "Private")}, std::nullopt},
      {"not a string", {setting("privacy.default_visibility", 4)}, std::nullopt},
      {"object", {setting("privacy.default_visibility", {{"key", "private"}})}, std::nullopt},
      {"absent", {setting("notifications.email", true)}, std::nullopt},
  };
  for (auto const& c : cases) EXPECT_EQ(defaultVisibility(c.settings), c.row) << c.name;
}

// The import text is worked out even when it is not shown, as the 100 second case has it with no
// link chosen. The countdown runs while either cool-down is open, and a running import cool-down
// replaces the count: 45 seconds are announced although 2 of 3 imports are left.
TEST(ComposeRules, LimitLinesAndTheCountdown) {
  struct Case {
    char const* name;
    PlanLimits limits;
    bool link;
    char const* posting;
    char const* importing;
    bool showImport, countdown;
  } const cases[] = {
      {"nothing known", PlanLimits{}, true, "", "", false, false},
      {"post cool-down of 100 s", plan(3, 1, {}, kNow + 100), false, "You can post again in 2 minutes.",
       "2 of 3 imports left today.", false, true},
      {"cool-down just over", plan(3, 1, {}, kNow), true, "", "2 of 3 imports left today.", true, false},
      {"no imports in the plan", plan(0, 0), true, "", "Importing from links isn't part of your plan.", true,
       false},
      {"import cool-down counts down too", plan(3, 1, kNow + 45), true, "", "You can import again in 45 seconds.",
       true, true},
  };
  for (auto const& c : cases) {
    auto const lines = limitLines(c.limits, c.link, kNow);
    EXPECT_EQ(lines.posting, c.posting) << c.name;
    EXPECT_EQ(lines.importing, c.importing) << c.name;
    EXPECT_EQ(lines.showImport, c.showImport) << c.name;
    EXPECT_EQ(lines.countdown, c.countdown) << c.name;
  }
  // Only the summary arrived: the posting line, no import line.
  PlanLimits onlySummary = plan(3, 1, {}, kNow + 30);
  // Without the plan there is no daily allowance, so a line such as "2 of 3" cannot be formed,
  // while the posting cool-down needs the summary alone.
  onlySummary.plan.reset();
  auto const lines = limitLines(onlySummary, true, kNow);
  EXPECT_EQ(lines.posting, "You can post again in 30 seconds.");
  EXPECT_EQ(lines.importing, "");
}

// The modifiers have to match exactly, not merely include Ctrl and Shift, so adding Alt makes it a
// different key.
TEST(ComposeRules, RecordKeyIsCtrlShiftROnly) {
  struct Case {
    int code, modifiers;
    bool record;
  } const cases[] = {
      {'R', wxMOD_CONTROL | wxMOD_SHIFT, true},
      {'R', wxMOD_CONTROL, false},
      {'R', wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT, false},
      {'R', wxMOD_NONE, false},
      {'R', wxMOD_SHIFT, false},
      {'T', wxMOD_CONTROL | wxMOD_SHIFT, false},
  };
  for (auto const& c : cases) EXPECT_EQ(isRecordKeyCode(c.code, c.modifiers), c.record) << c.code << c.modifiers;
}

}  // namespace
}  // namespace talvoro::ui
