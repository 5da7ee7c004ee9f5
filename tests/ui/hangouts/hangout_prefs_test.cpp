/*
 * Exercises the load and save functions for hangout preferences against a real config file in a
 * temporary directory. Those functions take no store as an argument: they reach the fixture's one
 * through the global wx config, which the fixture installs before each test. Reading rules are
 * tested by writing raw entries and loading them, and lasting storage by saving, reopening the
 * file and loading again. Several tests also look at the raw entries, since the stored text and
 * the absence of default values are part of what is kept.
 */
#include "ui/hangouts/hangout_prefs.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <memory>

#include "tests/support/temp_dir.h"

namespace talvoro::ui {
namespace {

// Every test gets its own file-backed store, so flushing writes a real file.
class HangoutPrefs : public ::testing::Test {
 protected:
  HangoutPrefs() {
    file = dir / "talvoro.ini";
    config = new wxFileConfig("talvoro", "", wxString(file.string()), "", wxCONFIG_USE_LOCAL_FILE);
    // Set hands back the previous global store, which the caller must delete.
    delete wxConfigBase::Set(config);
  }
  // This body runs before the members are destroyed, so the store writes its last changes while
  // the directory and wx itself still exist.
  ~HangoutPrefs() override { delete wxConfigBase::Set(nullptr); }

  // What a later run reads: a fresh store on the same file.
  void reopen() {
    // Deleting the old store flushes it to disk, so this must come before the new one reads the
    // file; the other way round, recent saves would be missing.
    delete wxConfigBase::Set(nullptr);
    config = new wxFileConfig("talvoro", "", wxString(file.string()), "", wxCONFIG_USE_LOCAL_FILE);
    wxConfigBase::Set(config);
  }

  // Declared first so that wx is initialised before the constructor body creates a store, and shut
  // down after the other members are gone.
  wxInitializer init;
  testing::TempDir dir;
  std::filesystem::path file;
  wxFileConfig* config = nullptr;
};

TEST_F(HangoutPrefs, AudioSettingsReadTheirDefaultsAndRules) {
  EXPECT_EQ(loadHangoutAudio(), hangout::AudioSettings{});
  // Volumes are limited to 0 through 1, so 1.5 reads as 1.0 and -0.2 as 0.0. Echo "on" is mode 1
  // and "off" is mode 2; the empty text and "ON" both fall back to 0.
  struct Case {
    char const* listening;
    char const* echo;
    double volume;
    bool speakers;
    std::uint32_t mode;
    float readVolume;
  } const cases[] = {
      {"speakers", "on", 0.5, true, 1, 0.5f},
      {"Speakers", "off", 1.5, false, 2, 1.0f},  // letter case matters
      {"", "ON", -0.2, false, 0, 0.0f},
      {"headphones", "", 1.0, false, 0, 1.0f},
  };
  for (auto const& c : cases) {
    config->Write("/Hangouts/ListeningOn", c.listening);
    config->Write("/Hangouts/Echo", c.echo);
    config->Write("/Hangouts/Volume", c.volume);
    auto const settings = loadHangoutAudio();
    EXPECT_EQ(settings.speakers, c.speakers) << c.listening;
    EXPECT_EQ(settings.echo, c.mode) << c.echo;
    EXPECT_FLOAT_EQ(settings.volume, c.readVolume) << c.volume;
  }
}

TEST_F(HangoutPrefs, AudioSettingsRoundTripAndModeZeroIsStoredAsAutomatic) {
  hangout::AudioSettings settings{"USB mic", "Desk speakers", true, 0, true, 1.0f};
  saveHangoutAudio(settings);
  reopen();
  EXPECT_EQ(loadHangoutAudio(), settings);
  EXPECT_EQ(config->Read("/Hangouts/Echo", ""), "automatic");
  EXPECT_TRUE(config->HasEntry("/Hangouts/Volume"));  // 1.0 is still written
  settings.echo = 7;  // any other mode is off, but stored as automatic
  saveHangoutAudio(settings);
  EXPECT_EQ(config->Read("/Hangouts/Echo", ""), "automatic");
}

// Gain 1.002 is far enough from 1 to be stored, while 1.0005 counts as 1 and removes the entry,
// which then reads as 1.0. Loading caps a stored 5.0 at 2.0.
TEST_F(HangoutPrefs, GainsNearOneDeleteTheirEntry) {
  saveMicGain(1.002f);
  EXPECT_FLOAT_EQ(loadMicGain(), 1.002f);
  saveMicGain(1.0005f);
  EXPECT_FALSE(config->HasEntry("/Hangouts/MicGain"));
  EXPECT_FLOAT_EQ(loadMicGain(), 1.0f);
  config->Write("/Hangouts/MicGain", 5.0);
  EXPECT_FLOAT_EQ(loadMicGain(), 2.0f);
  config->Write("/Hangouts/MicGain", wxString("nan"));  // not a number reads as missing
  EXPECT_FLOAT_EQ(loadMicGain(), 1.0f);
}

TEST_F(HangoutPrefs, PersonVolumesAndCentringSurviveARunAndTheLastEntryTakesItsGroup) {
  savePersonVolume("u-ann", 1.5f);
  savePersonVolume("u-bo", 3.0f);
  savePersonCentred("u-ann", true);
  savePersonCentred("u-bo", true);
  savePersonCentred("u-bo", false);
  // Written directly to show that an entry holding false does not count as centred when loaded.
  config->Write("/Hangouts/Centred/u-cy", false);
  reopen();
  EXPECT_EQ(loadPersonVolumes(), (std::map<std::string, float>{{"u-ann", 1.5f}, {"u-bo", 2.0f}}));
  EXPECT_EQ(loadCentredPeople(), (std::set<std::string>{"u-ann"}));

  // 0.9995 is close enough to 1 to delete the entry, just like an exact 1.0, and removing the last
  // one must take the empty group with it.
  savePersonVolume("u-ann", 0.9995f);
  savePersonVolume("u-bo", 1.0f);
  EXPECT_FALSE(config->HasGroup("/Hangouts/Volumes"));
  EXPECT_TRUE(loadPersonVolumes().empty());
}

// In wx config paths a slash separates groups and ".." climbs one. Used raw below
// /Hangouts/Volumes, "../../Player/Speed" would land on /Player/Speed and replace its 1.5 with
// 0.25.
TEST_F(HangoutPrefs, PersonIdsThatLookLikePathsStayOneEntry) {
  config->Write("/Player/Speed", 1.5);
  // "50%2F" already looks like an escaped slash and must come back as it is, not as "50/".
  char const* const ids[] = {"../../Player/Speed", "a/b", "..", ".", "c\\d", "50%2F", "a.b"};
  for (char const* id : ids) {
    savePersonVolume(id, 0.25f);
    savePersonCentred(id, true);
  }
  // An empty id must store nothing: the expected map below has no entry for it.
  savePersonVolume("", 0.25f);
  EXPECT_DOUBLE_EQ(config->ReadDouble("/Player/Speed", 0), 1.5);
  std::map<std::string, float> volumes;
  std::set<std::string> centred;
  for (char const* id : ids) {
    volumes[id] = 0.25f;
    centred.insert(id);
  }
  EXPECT_EQ(loadPersonVolumes(), volumes);
  EXPECT_EQ(loadCentredPeople(), centred);
  // Nothing was written outside the two groups.
  EXPECT_FALSE(config->HasGroup("/Player/Speed"));
  EXPECT_FALSE(config->HasGroup("/Hangouts/Volumes/a"));
  // Deleting has to reach the same entries that saving made; one missed id would keep its group
  // alive.
  for (char const* id : ids) {
    savePersonVolume(id, 1.0f);
    savePersonCentred(id, false);
  }
  EXPECT_FALSE(config->HasGroup("/Hangouts/Volumes"));
  EXPECT_FALSE(config->HasGroup("/Hangouts/Centred"));
}

TEST_F(HangoutPrefs, ExtraInputsReadOnlyWhatTheyCanUse) {
  // Elements that are not objects, or that have no usable name, are dropped. A missing or mistyped
  // gain reads as 1.0 and enabled as true, gains are limited to 0 through 2, and "App" is not
  // "app", so its kind stays 0.
  struct Case {
    char const* text;
    std::vector<hangout::ExtraInput> expected;
  } const cases[] = {
      {"[]", {}},
      {"{}", {}},
      {"not json", {}},
      {R"([3, {"name":"Line in"}])", {{0u, "Line in", 1.0f, true}}},
      {R"([{"name":""}])", {}},
      {R"([{"name":"A","gain":3},{"name":"B","gain":-1,"kind":"App","enabled":false}])",
       {{0u, "A", 2.0f, true}, {0u, "B", 0.0f, false}}},
      // Members of other types read as defaults; loading still works.
      {R"([{"name":5},{"name":"C","gain":"loud","enabled":"yes","kind":1}])",
       {{0u, "C", 1.0f, true}}},
  };
  for (auto const& c : cases) {
    config->Write("/Hangouts/ExtraInputs", wxString::FromUTF8(c.text));
    EXPECT_EQ(loadExtraInputs(), c.expected) << c.text;
  }
}

TEST_F(HangoutPrefs, ExtraInputsAreWrittenCompactInMemberOrderAndReadBack) {
  // 0.5 and 1.0 are exact in binary, so the float gains print without stray digits in the text
  // compared below.
  std::vector<hangout::ExtraInput> const inputs{{1u, "Music", 0.5f, false},
                                                {0u, "Line in", 1.0f, true}};
  saveExtraInputs(inputs);
  EXPECT_EQ(config->Read("/Hangouts/ExtraInputs", ""),
            R"([{"enabled":false,"gain":0.5,"kind":"app","name":"Music"},)"
            R"({"enabled":true,"gain":1.0,"kind":"device","name":"Line in"}])");
  reopen();
  EXPECT_EQ(loadExtraInputs(), inputs);
  // An empty list is stored as "[]" rather than by deleting the entry.
  saveExtraInputs({});
  EXPECT_EQ(config->Read("/Hangouts/ExtraInputs", ""), "[]");
}

// Without an entry the mixer reads as hidden, and the reopen shows that the saved value reached
// the file.
TEST_F(HangoutPrefs, MixerShown) {
  EXPECT_FALSE(loadMixerShown());
  saveMixerShown(true);
  reopen();
  EXPECT_TRUE(loadMixerShown());
}

}  // namespace
}  // namespace talvoro::ui
