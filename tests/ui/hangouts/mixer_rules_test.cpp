/*
 * Checks the rules of the mixer without a window. The send mix becomes rows, a row becomes the
 * values of a strip and a menu, and state numbers become spoken sentences. The level check and the
 * meter are small state machines fed one peak at a time, so their tests depend on the order of
 * calls. Peaks and gains are linear, with 1.0 as full scale, while rows carry whole percentages.
 */
#include "ui/hangouts/mixer_rules.h"

#include <gtest/gtest.h>

namespace talvoro::ui {
namespace {

// Builds a source's row; `kind` is what sets it apart from the microphone's row below, which keeps
// the default.
format::MixerEntry source(std::string name, std::uint32_t state, std::int32_t percent = 100) {
  format::MixerEntry e;
  e.kind = 1;
  e.name = std::move(name);
  e.state = state;
  e.percent = percent;
  return e;
}

format::MixerEntry mic(std::uint32_t state, std::int32_t percent = 100) {
  format::MixerEntry e;
  e.name = "Microphone";
  e.state = state;
  e.percent = percent;
  return e;
}

TEST(MixerRules, RowsFromTheSendMix) {
  // The first value makes a row a device (0) or an app (1), and the fourth is its state. State 4
  // reads out the given reason, or "didn't open" when there is none; the 9 shows that a number
  // without a meaning of its own reads as off.
  std::vector<MixerSource> const sources{
      {0, "Line in", 0.8f, 3, ""}, {1, "Player", 2.0f, 4, "couldn't open"}, {0, "Radio", 1.0f, 9, ""},
      {0, "Dock", 1.0f, 4, ""}};
  auto const rows = mixerRows({1.0f, false, true}, sources);
  ASSERT_EQ(rows.size(), 5u);
  std::vector<std::string> said;
  for (auto const& row : rows) said.push_back(format::mixerLabel(row));
  EXPECT_EQ(said, (std::vector<std::string>{"Microphone, 100%, not on stage", "Line in, device, 80%, sending",
                                            "Player, app, 200%, couldn't open", "Radio, device, 100%, off",
                                            "Dock, device, 100%, didn't open"}));
  // Compared with the first row above, being off the stage wins over being muted: {1.0, false,
  // true} reads "not on stage", while {1.5, true, true} is muted.
  EXPECT_EQ(mixerRows({1.5f, true, true}, {})[0].state, kMicMuted);
  EXPECT_EQ(mixerRows({1.5f, true, false}, {})[0].state, kMicOn);
  EXPECT_EQ(mixerRows({1.5f, true, false}, {})[0].percent, 150);
  EXPECT_EQ(mixerRowId(rows[0]), "mic");
  EXPECT_EQ(mixerRowId(rows[1]), "source:Line in");
}

TEST(MixerRules, StripRowForMicAndSource) {
  EXPECT_EQ(mixerStripRow(std::nullopt, true), std::nullopt);
  // The last value is false for the microphone and true for a source, since the microphone can't
  // be removed. A failed source keeps its third value true: it is still switched on, unlike one
  // that is off.
  EXPECT_EQ(mixerStripRow(mic(kMicOffStage), false), (StripRow{"Microphone", 100, false, false, true, false}));
  EXPECT_EQ(mixerStripRow(mic(kMicOn, 120), true), (StripRow{"Microphone", 120, true, true, true, false}));
  EXPECT_EQ(mixerStripRow(source("Radio", kSourceOff), false), (StripRow{"Radio", 100, false, true, true, true}));
  EXPECT_EQ(mixerStripRow(source("Radio", kSourceFailed), false), (StripRow{"Radio", 100, true, true, true, true}));
}

std::vector<std::string> labels(std::vector<MixerMenuItem> const& items) {
  std::vector<std::string> out;
  for (auto const& item : items) out.push_back(item.label);
  return out;
}

TEST(MixerRules, MenuByRow) {
  // Off the stage the microphone has no mute item, so the menu starts with Level. The empty label
  // is the separator before the items that add sources.
  EXPECT_EQ(labels(mixerMenu(mic(kMicOffStage), false, true)),
            (std::vector<std::string>{"&Level", "Lou&der\tCtrl+Right", "&Quieter\tCtrl+Left", "&Check level", "",
                                      "Add &input device…", "Add &app playing sound…"}));
  EXPECT_EQ(mixerMenu(mic(kMicMuted), true, true)[0].label, "Un&mute microphone\tSpace");
  EXPECT_EQ(mixerMenu(mic(kMicOn), true, false)[0].label, "&Mute microphone\tSpace");
  auto const off = labels(mixerMenu(source("Radio", kSourceOff), false, true));
  EXPECT_EQ(off[0], "Turn &on\tSpace");
  EXPECT_EQ(off[5], "&Remove\tDelete");
  EXPECT_EQ(mixerMenu(source("Radio", kSourceOpening), false, true)[0].label, "Turn &off\tSpace");
}

TEST(MixerRules, SpokenOutcomes) {
  // The flag decides between off and on, then the state adds what became of the source: 3 is
  // sending, 4 puts the reason after "but it".
  EXPECT_EQ(sourceSwitchedText("Radio", true, 0, ""), "Radio off");
  EXPECT_EQ(sourceSwitchedText("Radio", false, 4, "couldn't open"), "Radio on, but it couldn't open");
  EXPECT_EQ(sourceSwitchedText("Radio", false, 3, ""), "Radio on, sending");
  EXPECT_EQ(sourceSwitchedText("Radio", false, 1, ""), "Radio on");
  EXPECT_EQ(clampPercent(210), 200);
  EXPECT_EQ(clampPercent(-10), 0);

  EXPECT_EQ(addedText("Radio", 2, "", false), "Added Radio, opening");
  EXPECT_EQ(addedText("Radio", 3, "", false), "Added Radio, sending");
  EXPECT_EQ(addedText("Radio", 4, "is busy", false), "Added Radio, but it is busy");
  EXPECT_EQ(addedText("Radio", 1, "", true), "Added Radio. It sends while you're on the stage.");
  EXPECT_EQ(addedText("Radio", 0, "", false), "Added Radio. Turn on Send extra sources to send it.");

  EXPECT_EQ(checkRefusal("Radio", 0, ""), "Radio is off");
  EXPECT_EQ(checkRefusal("Radio", 1, ""),
            "Radio isn't sending. Extra sources send while you're on the stage, with Send extra sources on.");
  EXPECT_EQ(checkRefusal("Radio", 2, ""), "Radio is still opening");
  EXPECT_EQ(checkRefusal("Radio", 4, "didn't open"), "Radio didn't open");
  // No sentence means the check may go ahead, and of the states tried here only 3, sending, allows
  // it.
  EXPECT_EQ(checkRefusal("Radio", 3, ""), std::nullopt);
}

TEST(MixerRules, RowSelectedAfterARemoval) {
  // The second argument is the count after the removal. With two rows left, index 2 is past the
  // end and falls back to 1, while index 1 stays and now names the row that moved up. With no rows
  // left the answer is still 0, which names no row.
  EXPECT_EQ(rowAfterRemoval(2, 2), 1u);  // the last of three removed
  EXPECT_EQ(rowAfterRemoval(1, 2), 1u);
  EXPECT_EQ(rowAfterRemoval(std::nullopt, 3), 0u);
  EXPECT_EQ(rowAfterRemoval(0, 0), 0u);
}

TEST(MixerRules, LevelCheckRunsOneAtATimeForFifteenTicks) {
  MixerCheck check;
  ASSERT_TRUE(check.start(mic(kMicOn)));
  // A refused start must leave the running check alone, which is why the result below still
  // carries the microphone's name.
  EXPECT_FALSE(check.start(source("Radio", kSourceSending)));
  // Fourteen ticks give nothing and the fifteenth ends the check. The loud tick is the fourth, so
  // a result of 0.5 shows that the highest peak is kept, not the last one, 0.2.
  for (int i = 0; i < 14; ++i) EXPECT_FALSE(check.tick(i == 3 ? 0.5f : 0.1f)) << i;
  auto const done = check.tick(0.2f);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->entry.name, "Microphone");
  EXPECT_FLOAT_EQ(done->peak, 0.5f);
  EXPECT_FALSE(check.entry());
  // With no check running a tick is ignored, however loud; the check has to be started again
  // first.
  EXPECT_FALSE(check.tick(1.0f));
  EXPECT_TRUE(check.start(source("Radio", kSourceSending)));
}

TEST(MixerRules, CheckResultAtTheGain) {
  // The gain is applied to the peak before it is judged: 0.5 at gain 1 is 20·log10(0.5), about -6
  // decibels, but at gain 2 it reaches 1.0 and may clip.
  EXPECT_EQ(checkResultText(mic(kMicOn), 0.5f, 1.0f), "Level -6 decibels");
  EXPECT_EQ(checkResultText(mic(kMicOn), 0.5f, 2.0f), "Very loud, may be clipping");
  EXPECT_EQ(checkResultText(source("Radio", kSourceSending), 0.005f, 1.0f), "Radio: Very quiet or no input");
}

TEST(LevelMeter, SixtyDecibelScale) {
  EXPECT_FLOAT_EQ(meterScale(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(meterScale(2.0f), 1.0f);
  EXPECT_FLOAT_EQ(meterScale(0.001f), 0.0f);
  EXPECT_FLOAT_EQ(meterScale(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(meterScale(-1.0f), 0.0f);
  // 0.1 is -20 decibels, a third of the way down a scale of 60, which leaves two thirds. Zero and
  // negative peaks have no logarithm and must come out as 0.
  EXPECT_NEAR(meterScale(0.1f), 2.0f / 3.0f, 1e-6);
}

TEST(LevelMeter, FallsBySeventyPercentAndClips) {
  MeterLevel meter;
  EXPECT_TRUE(meter.feed(1.0f));
  EXPECT_TRUE(meter.clipping());
  EXPECT_FLOAT_EQ(meter.level(), 1.0f);
  float expected = 1.0f;
  int steps = 0;
  while (meter.level() > 0.0f) {
    expected *= 0.7f;
    EXPECT_TRUE(meter.feed(0.0f));
    EXPECT_FALSE(meter.clipping());
    // Below 0.01 the meter drops straight to zero instead of following the curve, so the
    // comparison stops there. Without that drop the loop would run into the limit of 20 steps.
    if (expected >= 0.01f) {
      EXPECT_NEAR(meter.level(), expected, 1e-5);
    }
    ASSERT_LT(++steps, 20);
  }
  EXPECT_EQ(steps, 13);  // 0.7^13 is below 0.01
  EXPECT_FALSE(meter.feed(0.0f));
}

TEST(LevelMeter, RepaintsOnlyOnAVisibleChange) {
  MeterLevel meter;
  EXPECT_TRUE(meter.feed(0.5f));
  float const shown = meter.level();
  // A peak a hair higher moves the bar by less than 0.005.
  EXPECT_FALSE(meter.feed(0.5001f));
  EXPECT_FLOAT_EQ(meter.level(), shown);
  EXPECT_TRUE(meter.feed(0.95f));  // the clipping mark changes
  EXPECT_TRUE(meter.decay());
  EXPECT_FALSE(meter.clipping());
}

}  // namespace
}  // namespace talvoro::ui
