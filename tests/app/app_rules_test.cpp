#include "app/app_rules.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>

#include "a11y/announcer.h"
#include "tests/support/captured_log.h"

namespace talvoro::app {
namespace {

using nlohmann::json;

// The version is part of the expected text, so a new version number has to be entered here too.
TEST(AppRules, ClientIdentifierNamesThisSystem) { EXPECT_EQ(clientIdentifier(), "desktop/0.4.10 (linux)"); }

TEST(AppRules, AudioStatusReachesTheUploaderOnlyFromWellFormedEvents) {
  struct Case {
    char const* name;
    std::string type;
    json data;
    std::optional<AudioStatus> expected;
  } const cases[] = {
      {"both values", "audio.status", {{"audio_file_id", "af1"}, {"status", "ready"}}, AudioStatus{"af1", "ready"}},
      {"no status", "audio.status", {{"audio_file_id", "af1"}}, AudioStatus{"af1", ""}},
      {"no id", "audio.status", {{"status", "failed"}}, AudioStatus{"", "failed"}},
      {"other keys only", "audio.status", {{"x", 1}}, AudioStatus{"", ""}},
      {"longer type", "audio.status2", {{"audio_file_id", "af1"}, {"status", "ready"}}, std::nullopt},
      {"shorter type", "audio.statu", {{"audio_file_id", "af1"}, {"status", "ready"}}, std::nullopt},
      {"other case", "Audio.Status", {{"audio_file_id", "af1"}, {"status", "ready"}}, std::nullopt},
      {"data an array", "audio.status", json::array({"af1", "ready"}), std::nullopt},
      {"data a string", "audio.status", "ready", std::nullopt},
      {"data null", "audio.status", nullptr, std::nullopt},
      {"status a number", "audio.status", {{"audio_file_id", "af1"}, {"status", 3}}, std::nullopt},
      {"id an object", "audio.status", {{"audio_file_id", {{"id", "af1"}}}, {"status", "ready"}}, std::nullopt},
      {"status null", "audio.status", {{"audio_file_id", "af1"}, {"status", nullptr}}, std::nullopt},
  };
  // A missing key and a key of the wrong type are treated differently: without a status the event
  // still counts, with an empty status, but a status of 3 or null discards the whole event. The
  // type must match exactly, so neither "audio.status2" nor "Audio.Status" passes.
  for (auto const& c : cases) EXPECT_EQ(audioStatusOf(c.type, c.data), c.expected) << c.name;
}

TEST(AppRules, UserFoldersFollowTheBaseFolderVariables) {
  struct Case {
    char const* variable;
    std::map<std::string, std::string> env;
    char const* expected;
  } const cases[] = {
      {"XDG_DATA_HOME", {{"HOME", "/home/ada"}}, "/home/ada/.local/share/Talvoro"},
      {"XDG_CONFIG_HOME", {{"HOME", "/home/ada"}}, "/home/ada/.config/Talvoro"},
      {"XDG_CACHE_HOME", {{"HOME", "/home/ada"}}, "/home/ada/.cache/Talvoro"},
      {"XDG_DATA_HOME", {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data"}}, "/data/Talvoro"},
      {"XDG_CONFIG_HOME", {{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "/cfg"}}, "/cfg/Talvoro"},
      // Relative and empty values are not base folders.
      {"XDG_DATA_HOME", {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "data"}}, "/home/ada/.local/share/Talvoro"},
      {"XDG_CONFIG_HOME", {{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", ""}}, "/home/ada/.config/Talvoro"},
      // Without a usable $HOME the home folder comes from the password
      // database ("~" stands for it), never the root.
      {"XDG_DATA_HOME", {}, "~/.local/share/Talvoro"},
      {"XDG_CONFIG_HOME", {{"HOME", ""}}, "~/.config/Talvoro"},
      {"XDG_CACHE_HOME", {{"HOME", "home/ada"}}, "~/.cache/Talvoro"},
  };
  passwd const* const entry = ::getpwuid(::getuid());
  // The cases marked "~" need an absolute home folder to compare with, so the test stops here if
  // the database has none.
  ASSERT_TRUE(entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/');
  // Copied because getpwuid returns storage that a later lookup may overwrite, and the code under
  // test may do such a lookup in the loop below.
  std::string const databaseHome = entry->pw_dir;
  for (auto const& c : cases) {
    // Answers as getenv does: null for a variable that isn't there, but a pointer to empty text
    // for one set to "". The cases need both. The pointer stays good because the map it points
    // into outlives the call.
    auto const getEnv = [&](char const* name) -> char const* {
      auto const found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    };
    std::string expected = c.expected;
    // Only the "~" is replaced: "~/.config/Talvoro" becomes the database's home folder followed by
    // "/.config/Talvoro".
    if (expected.starts_with("~")) expected = databaseHome + expected.substr(1);
    EXPECT_EQ(userFolder(c.variable, "Talvoro", getEnv), std::filesystem::path(expected)) << c.expected;
  }
}

// Records each backend it is asked for, in order, and produces no speech.
class ScriptedAnnouncer : public a11y::Announcer {
 public:
  void announce(std::string const&, a11y::Priority) override {}
  void stop() override {}
  std::string backendName() const override { return {}; }
  std::vector<std::string> availableBackends() const override { return {}; }
  bool selectBackend(std::string const& name) override {
    selected.push_back(name);
    // The empty name stands for the automatic choice and succeeds, as does one known backend; any
    // other name is refused, which sets off the fallback.
    return name.empty() || name == "speech-dispatcher";
  }
  std::string lastAnnouncement() const override { return {}; }
  std::vector<std::string> selected;
};

TEST(AppRules, SpeechPreferenceFallsBackToAutomaticOnce) {
  struct Case {
    std::string preferred;
    std::vector<std::string> selected;
    int warnings;
  } const cases[] = {
      {"", {}, 0},
      {"speech-dispatcher", {"speech-dispatcher"}, 0},
      {"no-such-voice", {"no-such-voice", ""}, 1},
  };
  // With no preference, no backend is selected at all, not even the empty name. "no-such-voice" is
  // refused, so the empty name follows once, with one warning. The log and the announcer are new
  // for each case, so nothing carries over into the next count.
  for (auto const& c : cases) {
    testing::CapturedLog log;
    ScriptedAnnouncer announcer;
    selectSpeech(announcer, c.preferred);
    EXPECT_EQ(announcer.selected, c.selected) << c.preferred;
    EXPECT_EQ(log.count("[warning] prism: " + c.preferred + " didn't start, using automatic"), c.warnings);
  }
}

}  // namespace
}  // namespace talvoro::app
