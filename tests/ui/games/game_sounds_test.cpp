/*
 * Runs the sound player and the table's voice against recorded outputs and a clock moved by hand,
 * so spacing, repeats and speech windows are checked to the millisecond without audio. The fixture
 * builds a player whose callbacks read its flags and append to its vectors; a test sets the flags,
 * plays, advances the time and looks at what was recorded. The voice fixture puts a TableVoice on
 * top of such a player, with both on the same manual timers. Preferences go through the global
 * wxConfig, which the fixture replaces for the length of a test.
 */
#include "ui/games/game_sounds.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>

#include <map>

#include <nlohmann/json.hpp>

#include "tests/support/captured_log.h"
#include "tests/support/manual_time.h"
#include "tests/support/recording_announcer.h"
#include "tests/support/temp_dir.h"
#include "ui/games/table_voice.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// One start as the player reported it, stamped with the fixture's clock, so that gaps between
// takes can be measured.
struct Take {
  std::string take;
  bool onStage;
  std::chrono::milliseconds at;
};

class GameSoundsTest : public ::testing::Test {
 protected:
  GameSoundsTest() {
    config = new wxFileConfig("talvoro", "", wxString((dir / "prefs.ini").string()), "", wxCONFIG_USE_LOCAL_FILE);
    // Set hands back the config that was installed before, and the caller has to delete it. From
    // here the global slot owns the new one, and the config member is a plain pointer to it.
    delete wxConfigBase::Set(config);
  }
  // Takes the config out and deletes it while the temporary directory still exists, since
  // wxFileConfig may write its file on destruction; members such as dir go after this body.
  ~GameSoundsTest() override { delete wxConfigBase::Set(nullptr); }

  // The callbacks capture the fixture, so a player must not outlive it; tests keep theirs in a
  // local variable.
  std::unique_ptr<GameSounds> player(json bank) {
    GameSounds::Outputs outputs;
    // Serves the bank as JSON text and four fixed bytes for other entries under games/, so any
    // take named in a bank can be loaded. The text is captured by value because the argument is
    // gone when the player reads it.
    outputs.read = [this, bank = bank.dump()](std::string const& entry) -> std::optional<GameSounds::Bytes> {
      if (entry == "games/bank.json") return GameSounds::Bytes(bank.begin(), bank.end());
      if (entry.rfind("games/", 0) == 0) return GameSounds::Bytes{'f', 'L', 'a', 'C'};
      return std::nullopt;
    };
    outputs.inHangout = [this] { return inHangout; };
    // The key is noted before the answer, so refused attempts show up in stageKeys too. With
    // stagePlays off the loader isn't called, and the false result sends the sound to the effects
    // output.
    outputs.stage = [this](std::string const& key, GameSounds::Loader const& loader, float) {
      stageKeys.push_back(key);
      return stagePlays && loader().has_value();
    };
    outputs.effects = [this](GameSounds::Bytes, float volume) { volumes.push_back(volume); };
    outputs.now = [this] { return std::chrono::steady_clock::time_point(elapsed); };
    outputs.started = [this](std::string const& take, bool onStage) { takes.push_back({take, onStage, elapsed}); };
    return std::make_unique<GameSounds>(std::move(outputs), time);
  }

  // The clock moves before the timers run, so a callback fired by them reads the new time. It
  // moves by the whole span at once: takes that start within one long advance would all carry its
  // end time, so tests that check gaps go in small steps.
  void advance(std::chrono::milliseconds span) {
    elapsed += span;
    time.advance(span);
  }

  static json bankOf(std::map<std::string, std::vector<std::string>> sounds) {
    // Starts "sounds" as an object, so that an empty map still makes a valid bank without sounds
    // rather than a null.
    json out = {{"bank", 4}, {"sounds", json::object()}};
    for (auto const& [name, files] : sounds) {
      json takes = json::array();
      for (auto const& file : files) takes.push_back({{"file", file}});
      out["sounds"][name] = {{"takes", takes}};
    }
    return out;
  }

  testing::TempDir dir;
  wxFileConfig* config = nullptr;
  testing::ManualTime time;
  std::chrono::milliseconds elapsed{3600000};
  bool inHangout = false;
  bool stagePlays = true;
  std::vector<std::string> stageKeys;
  std::vector<float> volumes;
  std::vector<Take> takes;
};

TEST_F(GameSoundsTest, ABatchPlaysOneHundredFiftyMillisecondsApart) {
  auto sounds = player(bankOf({{"a", {"a-1"}}, {"b", {"b-1"}}, {"c", {"c-1"}}}));
  auto const start = elapsed;
  sounds->play({"a", "b", "c"});
  // Steps of 10 ms let the second and third start be stamped at 150 and 300 ms; 400 ms in all
  // leaves room for a late one to show.
  for (int i = 0; i < 40; ++i) advance(10ms);
  ASSERT_EQ(takes.size(), 3u);
  EXPECT_EQ(takes[0].at - start, 0ms);
  EXPECT_EQ(takes[1].at - start, 150ms);
  EXPECT_EQ(takes[2].at - start, 300ms);
  EXPECT_EQ(takes[2].take, "c-1");
  // Once the batch is through, its timer has to stop as well.
  EXPECT_EQ(time.runningTimers(), 0u);
}

TEST_F(GameSoundsTest, ARepeatWithinOneHundredMillisecondsIsDropped) {
  auto sounds = player(bankOf({{"a", {"a-1"}}}));
  sounds->play({"a"});
  advance(60ms);
  // Dropped at 60 ms. The next call comes 120 ms after the sound that played but 60 ms after this
  // one, so it shows that a dropped call doesn't restart the limit.
  sounds->play({"a"});
  EXPECT_EQ(takes.size(), 1u);
  advance(60ms);
  sounds->play({"a"});
  EXPECT_EQ(takes.size(), 2u);
}

TEST_F(GameSoundsTest, TakesDoNotRepeatInARow) {
  auto sounds = player(bankOf({{"two", {"x", "y"}}, {"three", {"p", "q", "r"}}, {"one", {"only"}}, {"twice", {"s", "s"}}}));
  for (int i = 0; i < 8; ++i) {
    sounds->play({"two"});
    // Well past the 100 ms repeat limit, so that a missing take would point to the choice of takes
    // and not to a dropped call.
    advance(200ms);
  }
  ASSERT_EQ(takes.size(), 8u);
  for (std::size_t i = 1; i < takes.size(); ++i) EXPECT_NE(takes[i].take, takes[i - 1].take);
  takes.clear();
  for (int i = 0; i < 6; ++i) {
    sounds->play({"three"});
    sounds->play({"one"});
    sounds->play({"twice"});
    advance(500ms);
  }
  std::map<std::string, std::vector<std::string>> byName;
  // The first letter tells the sounds apart: "only" goes under o and the doubled take under s,
  // while p, q and r belong to "three".
  for (auto const& take : takes) byName[take.take.substr(0, 1)].push_back(take.take);
  EXPECT_EQ(byName["o"].size(), 6u);  // a single take always plays
  EXPECT_EQ(byName["s"].size(), 6u);  // a take listed twice still plays
  // Leaving out the last take would empty this list, so it comes back whole. Where others remain,
  // the last one is removed, which makes a sound with two takes alternate.
  EXPECT_EQ(GameSounds::candidates({"s", "s"}, "s"), (std::vector<std::string>{"s", "s"}));
  EXPECT_EQ(GameSounds::candidates({"p", "q", "r"}, "q"), (std::vector<std::string>{"p", "r"}));
}

TEST_F(GameSoundsTest, TheStageFirstWhileInAHangoutEvenReconnecting) {
  auto sounds = player(bankOf({{"a", {"a-1"}}, {"b", {"b-1"}}}));
  inHangout = true;
  sounds->play({"a"});
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_TRUE(takes[0].onStage);
  EXPECT_EQ(stageKeys, std::vector<std::string>{"game/a-1"});
  EXPECT_TRUE(volumes.empty());
  stagePlays = false;  // the stage can't play it: our own output does
  // No time passes between the two calls: the 150 ms spacing holds inside a batch and doesn't
  // delay a separate call made after it.
  sounds->play({"b"});
  ASSERT_EQ(takes.size(), 2u);
  EXPECT_FALSE(takes[1].onStage);
  EXPECT_EQ(volumes.size(), 1u);
}

TEST_F(GameSoundsTest, PreferencesAndTheBank) {
  auto sounds = player(bankOf({{"a", {"a-1"}}}));
  GameSounds::setEnabled(false);
  sounds->play({"a"});
  EXPECT_TRUE(takes.empty());
  // Switching sounds off silences play but leaves the bank in place, so has still answers true.
  EXPECT_TRUE(sounds->has("a"));
  GameSounds::setEnabled(true);

  // Values written straight to the config are limited to 0 to 1 when read; setVolume, below, also
  // limits what it stores, so 2 is saved as 1.0.
  config->Write("/Games/SoundVolume", 1.7);
  EXPECT_EQ(GameSounds::volume(), 1.0f);
  config->Write("/Games/SoundVolume", -0.2);
  EXPECT_EQ(GameSounds::volume(), 0.0f);
  GameSounds::setVolume(2);
  double stored = 0;
  config->Read("/Games/SoundVolume", &stored);
  EXPECT_EQ(stored, 1.0);

  // Entries of the wrong type, a number as the file and a string as the takes, leave a sound the
  // bank doesn't have instead of failing the load.
  auto odd = player({{"sounds", {{"n", {{"takes", {{{"file", 3}}}}}}, {"m", {{"takes", "x"}}}}}});
  EXPECT_FALSE(odd->has("n"));
  EXPECT_FALSE(odd->has("m"));
  testing::CapturedLog log;
  auto none = player({{"sounds", json::array()}});
  EXPECT_FALSE(none->has("a"));
  EXPECT_TRUE(log.contains("game sounds: no bank in the sound pack"));
}

TEST_F(GameSoundsTest, ThePacksBankIsReadOnceForEveryTableAndAMissingOneSaidOnce) {
  int reads = 0;
  std::string text = bankOf({{"a", {"a-1"}}}).dump();
  GameSounds::Read read = [&](std::string const& entry) -> std::optional<GameSounds::Bytes> {
    if (entry != "games/bank.json") return std::nullopt;
    ++reads;
    return GameSounds::Bytes(text.begin(), text.end());
  };
  // The address is the key, not the value: bare, further down, is also 0 but counts as another
  // pack. Both calls must return the same bank object after a single read.
  int const pack = 0;
  auto const first = GameSounds::sharedBank(&pack, read);
  auto const second = GameSounds::sharedBank(&pack, read);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->at("a"), std::vector<std::string>{"a-1"});

  // Another pack is read anew, and a pack without a bank is said once.
  testing::CapturedLog log;
  GameSounds::Read empty = [](std::string const&) -> std::optional<GameSounds::Bytes> { return std::nullopt; };
  int const bare = 0;
  EXPECT_TRUE(GameSounds::sharedBank(&bare, empty)->empty());
  // The second call must not warn again, so the result for a pack without a bank has to be
  // remembered like any other.
  EXPECT_TRUE(GameSounds::sharedBank(&bare, empty)->empty());
  EXPECT_EQ(log.count("[warning] game sounds: no bank in the sound pack"), 1) << log.text();
}

// ---- What a table says and sounds ----

class TableVoiceTest : public GameSoundsTest {
 protected:
  // The inUse callback reads the field when asked, so a test can leave and return to the table
  // midway. The asked list gets one entry per request, which keeps separate requests apart.
  std::unique_ptr<TableVoice> voiceOver(json bank) {
    return std::make_unique<TableVoice>(
        TableVoice::Setup{.announcer = &announcer,
                          .sounds = player(std::move(bank)),
                          .inUse = [this] { return inUse; },
                          .soundsAsked = [this](std::vector<std::string> const& names) { asked.push_back(names); }},
        time);
  }

  // Keeps the texts and drops the priorities, so that tests can compare against plain strings.
  std::vector<std::string> spoken() const {
    std::vector<std::string> texts;
    for (auto const& [text, priority] : announcer.spoken) texts.push_back(text);
    return texts;
  }

  testing::RecordingAnnouncer announcer;
  bool inUse = true;
  std::vector<std::vector<std::string>> asked;
};

TEST_F(TableVoiceTest, ABurstOfLinesIsOneAnnouncementAfterTheWindow) {
  auto voice = voiceOver(bankOf({}));
  voice->say("Ana rolled 3.");
  advance(100ms);
  voice->say("Your turn.");
  // Brings the time to 1 ms before the window ends, counted from the first line. If the second
  // line restarted the window, the announcement would come 100 ms later than the next step
  // expects.
  advance(SpeechBatch::kWindow - 100ms - 1ms);
  EXPECT_TRUE(spoken().empty());
  advance(1ms);
  EXPECT_EQ(spoken(), (std::vector<std::string>{"Ana rolled 3. Your turn."}));
  ASSERT_EQ(announcer.spoken.size(), 1u);
  EXPECT_EQ(announcer.spoken[0].second, a11y::Priority::normal);
  EXPECT_EQ(time.runningTimers(), 0u);
}

TEST_F(TableVoiceTest, WhatCameWhileAwayIsSaidOnceOnReturn) {
  auto voice = voiceOver(bankOf({}));
  voice->tick(true);
  inUse = false;
  voice->tick(false);
  voice->say("Ana rolled 3.");
  // The window passes while the table is not in use, so the line is held, not spoken and not lost.
  // The return and one more window bring it out once; a further tick finds nothing left to say.
  advance(SpeechBatch::kWindow);
  EXPECT_TRUE(spoken().empty());
  inUse = true;
  voice->tick(true);
  advance(SpeechBatch::kWindow);
  EXPECT_EQ(spoken(), (std::vector<std::string>{"Ana rolled 3."}));
  voice->tick(true);
  advance(SpeechBatch::kWindow);
  EXPECT_EQ(spoken().size(), 1u);
}

TEST_F(TableVoiceTest, EventsAskOnlyForSoundsTheBankHolds) {
  auto voice = voiceOver(bankOf({{"g", {"g-1"}}, {"nope", {"nope-1"}}}));
  // An event's cue is looked up under "cues" and a refusal under "local". The name found must also
  // be in the bank: "bad" leads to "missing", which isn't, so the first request holds just "g".
  json const map = {{"cues", {{"good", "g"}, {"bad", "missing"}}}, {"local", {{"refused", "nope"}}}};
  games::Event good;
  good.cue = "good";
  games::Event bad;
  bad.cue = "bad";
  voice->events({good, bad}, map);
  voice->refused(map);
  EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"g"}, {"nope"}}));
  for (int i = 0; i < 40; ++i) advance(10ms);
  ASSERT_EQ(takes.size(), 2u);
  EXPECT_EQ(takes[0].take, "g-1");
  EXPECT_EQ(takes[1].take, "nope-1");
}

}  // namespace
}  // namespace talvoro::ui
