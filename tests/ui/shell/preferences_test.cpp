// The local preferences against a temporary store: defaults, the reading rules
// for stored values, and what each save leaves in the store.
#include "ui/shell/preferences.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/fileconf.h>

#include "tests/support/temp_dir.h"

namespace talvoro::ui {
namespace {

// Loads and saves preferences through the process-wide wxConfig object, which each test replaces
// with a store over a file in its own temporary folder; the load and save functions take no store
// and use the one set there. One table writes raw entries and checks what the loads make of them,
// a second runs saves and checks both the raw entry and what is read back. Rows share a store, so
// it is emptied before each. The remaining tests look at the file: flushing, permissions, and
// names with a dollar sign.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set() returns the object it displaced and leaves its deletion to the caller; release()
    // passes the new store to wxWidgets in turn.
    delete wxConfigBase::Set(makePreferenceStore(dir.path() / "prefs.ini").release());
  }
  // Runs before the fixture's members are destroyed, so the store is deleted while its folder
  // still exists and a last write has somewhere to go.
  void TearDown() override { delete wxConfigBase::Set(nullptr); }

  static void store(std::string const& key, std::string const& raw) {
    // Written as text whatever type the reader asks for, so a row can hold what no save would
    // produce, such as "loud" for a level.
    wxConfigBase::Get()->Write(wxString::FromUTF8(key), wxString::FromUTF8(raw));
  }
  static std::optional<std::string> stored(std::string const& key) {
    wxString value;
    // A missing entry and an empty one must stay apart: the save table expects the first for the
    // speech output and the second for the output device.
    if (!wxConfigBase::Get()->Read(wxString::FromUTF8(key), &value)) return std::nullopt;
    return value.utf8_string();
  }

  testing::TempDir dir;
};

std::string text(audio::RecordingOptions const& o) {
  // All fields go into one string, so a row about the level also shows that the others kept their
  // defaults. to_string prints six decimals: 0.5 becomes 0.500000.
  return "mic=" + o.microphone + " mono=" + (o.mono ? "1" : "0") + " gain=" + std::to_string(o.gain);
}
std::string text(CloseAction a) { return std::to_string(static_cast<int>(a)); }
std::string text(bool b) { return b ? "true" : "false"; }

// Each row stores raw entries and reads one preference back.
struct LoadCase {
  char const* name;
  std::vector<std::pair<std::string, std::string>> entries;
  std::function<std::string()> load;
  std::string expected;
};

TEST_F(PreferencesTest, LoadsApplyDefaultsAndReadingRules) {
  auto const options = [] { return text(loadRecordingOptions()); };
  auto const skip = [] { return std::to_string(loadSkipSeconds()); };
  auto const speed = [] { return std::to_string(loadPlaybackSpeed()); };
  auto const close = [] { return text(loadCloseAction()); };
  auto const notices = [] { return text(loadDesktopNotifications()); };
  // The two skips beyond int range do different work. 4294967306 is 2^32 + 10 and narrows to 10,
  // which is also the default, so it would read 10 either way. 4294967301 is 2^32 + 5 and narrows
  // to 5, a valid step: reading 10 shows that the value is not narrowed before it is checked.
  std::vector<LoadCase> const cases = {
      {"empty store: recording defaults", {}, options, "mic= mono=0 gain=1.000000"},
      {"empty store: output device", {}, [] { return loadOutputDevice(); }, ""},
      {"empty store: skip", {}, skip, "10"},
      {"empty store: speech output", {}, [] { return loadSpeechOutput(); }, ""},
      {"empty store: speed", {}, speed, "1.000000"},
      {"empty store: desktop notifications on", {}, notices, "true"},
      {"empty store: close action asks", {}, close, "0"},
      {"recording options as stored",
       {{"/Audio/Microphone", "USB Mic"}, {"/Audio/Mono", "1"}, {"/Audio/Level", "0.5"}},
       options,
       "mic=USB Mic mono=1 gain=0.500000"},
      {"level above 2 reads as 2", {{"/Audio/Level", "3.5"}}, options, "mic= mono=0 gain=2.000000"},
      {"level below 0 reads as 0", {{"/Audio/Level", "-1"}}, options, "mic= mono=0 gain=0.000000"},
      {"unreadable level reads as 1", {{"/Audio/Level", "loud"}}, options, "mic= mono=0 gain=1.000000"},
      {"skip 20 is not a step", {{"/Player/Skip", "20"}}, skip, "10"},
      {"skip 30 is a step", {{"/Player/Skip", "30"}}, skip, "30"},
      {"skip 5 is a step", {{"/Player/Skip", "5"}}, skip, "5"},
      // Narrowed to int this would be 10 and pass as a step.
      {"skip beyond int range", {{"/Player/Skip", "4294967306"}}, skip, "10"},
      {"unreadable skip", {{"/Player/Skip", "ten"}}, skip, "10"},
      {"speed outside the steps is returned as stored", {{"/Player/Speed", "3.0"}}, speed, "3.000000"},
      // A speed the player cannot use reads as normal speed.
      {"speed nan reads 1", {{"/Player/Speed", "nan"}}, speed, "1.000000"},
      {"speed inf reads 1", {{"/Player/Speed", "inf"}}, speed, "1.000000"},
      {"speed 0 reads 1", {{"/Player/Speed", "0"}}, speed, "1.000000"},
      {"negative speed reads 1", {{"/Player/Speed", "-2"}}, speed, "1.000000"},
      // Clamping NaN would pass it on as the level.
      {"level nan reads as missing", {{"/Audio/Level", "nan"}}, options, "mic= mono=0 gain=1.000000"},
      {"skip that narrows onto 5", {{"/Player/Skip", "4294967301"}}, skip, "10"},
      {"close action tray", {{"/Window/CloseAction", "tray"}}, close, "1"},
      {"close action exit", {{"/Window/CloseAction", "exit"}}, close, "2"},
      {"close action in other case asks", {{"/Window/CloseAction", "Tray"}}, close, "0"},
      {"close action upper case asks", {{"/Window/CloseAction", "EXIT"}}, close, "0"},
      {"desktop notifications off", {{"/Announcements/DesktopNotifications", "0"}}, notices, "false"},
      {"speech output as stored", {{"/Announcements/Output", "Speech Dispatcher"}},
       [] { return loadSpeechOutput(); }, "Speech Dispatcher"},
      {"output device in UTF-8", {{"/Audio/Output", "Haut-parleur \xC3\xA9"}},
       [] { return loadOutputDevice(); }, "Haut-parleur \xC3\xA9"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    wxConfigBase::Get()->DeleteAll();
    for (auto const& [key, raw] : c.entries) store(key, raw);
    EXPECT_EQ(c.load(), c.expected);
  }
}

// Each row saves through a function and checks the stored entry, then reads
// it back through the matching load where that shows the rule.
struct SaveCase {
  char const* name;
  std::function<void()> save;
  std::string key;
  std::optional<std::string> raw;  // nullopt: the entry must be absent
  std::function<std::string()> reload;
  std::string reloaded;
};

TEST_F(PreferencesTest, SavesWriteWhatTheReadersExpect) {
  auto const nothing = [] { return std::string(); };
  // Checking is left to the loads: a skip of 20 is stored as "20" and read as 10, a level of 3.5
  // is stored as "3.5" and read as 2. The close action differs, as a value outside the enumerators
  // is already written as "ask".
  std::vector<SaveCase> const cases = {
      {"skip is written unchecked", [] { saveSkipSeconds(20); }, "/Player/Skip", "20",
       [] { return std::to_string(loadSkipSeconds()); }, "10"},
      {"level is written unclamped", [] { saveRecordingOptions({"Mic", true, 3.5f}); }, "/Audio/Level", "3.5",
       [] { return text(loadRecordingOptions()); }, "mic=Mic mono=1 gain=2.000000"},
      {"an empty microphone name is written", [] { saveRecordingOptions({"", false, 1.0f}); }, "/Audio/Microphone",
       "", [] { return text(loadRecordingOptions()); }, "mic= mono=0 gain=1.000000"},
      {"empty speech output removes the entry",
       [] {
         saveSpeechOutput("Speech Dispatcher");
         saveSpeechOutput("");
       },
       "/Announcements/Output", std::nullopt, [] { return loadSpeechOutput(); }, ""},
      {"empty output device is written", [] {
         saveOutputDevice("Speakers");
         saveOutputDevice("");
       },
       "/Audio/Output", "", [] { return loadOutputDevice(); }, ""},
      {"close action tray", [] { saveCloseAction(CloseAction::Tray); }, "/Window/CloseAction", "tray",
       [] { return text(loadCloseAction()); }, "1"},
      {"close action exit", [] { saveCloseAction(CloseAction::Exit); }, "/Window/CloseAction", "exit", nothing, ""},
      {"unknown close action writes ask", [] { saveCloseAction(static_cast<CloseAction>(7)); },
       "/Window/CloseAction", "ask", nothing, ""},
      {"speed is written as stored", [] { savePlaybackSpeed(1.5f); }, "/Player/Speed", "1.5",
       [] { return std::to_string(loadPlaybackSpeed()); }, "1.500000"},
      {"desktop notifications off", [] { saveDesktopNotifications(false); }, "/Announcements/DesktopNotifications",
       "0", [] { return text(loadDesktopNotifications()); }, "false"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    wxConfigBase::Get()->DeleteAll();
    c.save();
    // Compared as optionals: nullopt demands that the entry is gone, "" that it is there and
    // empty.
    EXPECT_EQ(stored(c.key), c.raw);
    EXPECT_EQ(c.reload(), c.reloaded);
  }
}

TEST_F(PreferencesTest, SavesAreFlushedToTheFile) {
  saveOutputDevice("Speakers");
  saveSpeechOutput("Speech Dispatcher");
  saveSpeechOutput("");
  // A second store over the same file sees the value without any flush of ours.
  wxFileConfig other("talvoro-test", "", (dir.path() / "prefs.ini").string(), "", wxCONFIG_USE_LOCAL_FILE);
  wxString value;
  // `other` read the file when it was constructed, while the fixture's store was still open, so
  // the value can only have come from disk.
  ASSERT_TRUE(other.Read("/Audio/Output", &value));
  EXPECT_EQ(value, "Speakers");
  // Removing the only entry of a group removes the group as well.
  EXPECT_FALSE(other.HasGroup("/Announcements"));
}

// The file the store writes is the user's alone, whatever the process's umask.
TEST_F(PreferencesTest, TheFileIsWrittenForTheUserAlone) {
  // With this mask a plainly created file would get 0666 & ~022 = 0644, so the 0600 below has to
  // come from the store. The old mask is put back before the check, as it holds for the whole
  // process.
  mode_t const mask = ::umask(022);
  saveOutputDevice("Speakers");
  ::umask(mask);
  EXPECT_EQ(std::filesystem::status(dir.path() / "prefs.ini").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0600));
}

TEST_F(PreferencesTest, NamesWithADollarSignComeBackAsSaved) {
  ::setenv("TALVORO_PREF_TEST", "expanded", 1);
  // wxConfig by default expands $NAME, ${NAME} and $(NAME) on reading, so the first three names
  // would come back with "expanded" in them and the last with the home folder.
  for (std::string const name : {"Mic $TALVORO_PREF_TEST", "${TALVORO_PREF_TEST} out", "$(TALVORO_PREF_TEST)",
                                 "Costs $5", "$HOME/Music"}) {
    SCOPED_TRACE(name);
    saveOutputDevice(name);
    saveRecordingOptions({name, true, 1.0f});
    EXPECT_EQ(loadOutputDevice(), name);
    EXPECT_EQ(loadRecordingOptions().microphone, name);
    // Also from the file, in the next run's store.
    auto const next = makePreferenceStore(dir.path() / "prefs.ini");
    wxString value;
    // Read from the store itself and not through loadOutputDevice(), so the name must survive in a
    // store just as makePreferenceStore() sets it up.
    ASSERT_TRUE(next->Read("/Audio/Output", &value));
    EXPECT_EQ(value.utf8_string(), name);
  }
  ::unsetenv("TALVORO_PREF_TEST");
}

}  // namespace
}  // namespace talvoro::ui
