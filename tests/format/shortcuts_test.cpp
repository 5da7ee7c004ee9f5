#include "format/shortcuts.h"

#include <gtest/gtest.h>

namespace talvoro::format {
namespace {

TEST(Shortcuts, WrittenAndSpokenForEachPlatform) {
  const struct {
    const char* text;
    Platform platform;
    const char* written;
    const char* spoken;
  } cases[] = {
      {"Alt+Enter", Platform::Mac, "Option+Return", "Option Return"},
      {"Ctrl+Shift+R", Platform::Mac, "Cmd+Shift+R", "Command Shift R"},
      {"rawctrl+shift+tab", Platform::Mac, "Control+Shift+tab", "Control Shift tab"},
      {"ctrl++", Platform::Mac, "Cmd++", "Command +"},
      {"CTRL+F5", Platform::Mac, "Cmd+F5", "Command F5"},
      {"Ctrl+Shift+R", Platform::Other, "Ctrl+Shift+R", "Control Shift R"},
      {"rawctrl+alt+enter", Platform::Other, "rawctrl+alt+enter", "Control Alt Enter"},
      {"", Platform::Mac, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(writtenShortcut(c.text, c.platform), c.written);
    EXPECT_EQ(spokenShortcut(c.text, c.platform), c.spoken);
  }
}

TEST(Waits, RoundUpToMinutesAndHours) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {-5, "1 second"}, {0, "1 second"},     {1, "1 second"},      {2, "2 seconds"},
      {59, "59 seconds"}, {60, "1 minute"},  {61, "2 minutes"},    {3'600, "60 minutes"},
      {5'400, "90 minutes"}, {5'401, "2 hours"}, {7'200, "2 hours"}, {7'201, "3 hours"},
  };
  for (const auto& c : cases) EXPECT_EQ(waitText(c.seconds), c.text) << c.seconds;
}

TEST(Limits, PostingAndImporting) {
  constexpr std::int64_t now = 1'000'000;
  EXPECT_EQ(postingLimitText(now, now), "");
  EXPECT_EQ(postingLimitText(std::nullopt, now), "");
  EXPECT_EQ(postingLimitText(now + 1, now), "You can post again in 1 second.");
  EXPECT_EQ(postingLimitText(now + 180, now), "You can post again in 3 minutes.");

  const struct {
    std::int64_t limit, used;
    std::optional<std::int64_t> at;
    const char* text;
    const char* refusal;
  } cases[] = {
      {5, 2, std::nullopt, "3 of 5 imports left today.", ""},
      {5, 7, std::nullopt, "0 of 5 imports left today.", "0 of 5 imports left today."},
      {5, 5, now - 10, "0 of 5 imports left today.", "0 of 5 imports left today."},
      {5, 2, now + 120, "You can import again in 2 minutes.", "You can import again in 2 minutes."},
      {0, 0, std::nullopt, "Importing from links isn't part of your plan.",
       "Importing from links isn't part of your plan."},
      {0, 0, now + 120, "Importing from links isn't part of your plan.",
       "Importing from links isn't part of your plan."},
      {INT64_MAX, -5, std::nullopt, "9223372036854775807 of 9223372036854775807 imports left today.",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(importLimitText(c.limit, c.used, c.at, now), c.text);
    EXPECT_EQ(importRefusal(c.limit, c.used, c.at, now), c.refusal);
  }
}

TEST(FileNameFrom, MakesASafeName) {
  std::string e3;  // 70 characters of three bytes
  for (int i = 0; i < 70; ++i) e3 += "\xE3\x81\x82";
  const struct {
    std::string title;
    std::string name;
  } cases[] = {
      {"  My: \"Best\" take?.", "My Best take"},
      {"...", "fallback"},
      {"", "fallback"},
      {" \t\n", "fallback"},
      {std::string(150, 'x'), std::string(100, 'x')},
      {e3, e3.substr(0, 66 * 3)},
      {"nul.txt", "nul.txt audio"},
      {"con", "con audio"},
      {"Aux.notes", "Aux.notes audio"},
      {"COM3", "COM3 audio"},
      {"COM0", "COM0"},
      {"CONSOLE", "CONSOLE"},
      {"a/b\\c|d\x7f" "e", "a b c d e"},
      {". hidden .", "hidden"},
      {"caf\xC3\xA9 ", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(fileNameFrom(c.title, "fallback"), c.name) << c.title;
}

TEST(UrlExtension, LastSegmentOnly) {
  const struct {
    const char* address;
    const char* extension;
  } cases[] = {
      {"https://h.example/a/Song.MP3?x=1", ".mp3"},
      {"https://h.example/a/track.tar.gz", ".gz"},
      {"https://h.example/clip.m4a#t=3", ".m4a"},
      {"https://h.example/clip.mpeg4a", ""},
      {"https://h.example/a.b-c", ""},
      {"https://h.example/folder/", ""},
      {"https://h.example/.hidden", ""},
      {"https://h.example/name.", ""},
      {"https://h.example/noext", ""},
      {"https://cdn.example.org", ".org"},
      {"https://cdn.example", ""},  // seven letters after the dot
      {"file.OGG", ".ogg"},
      {"https://h.example/x.mp3\xC3\xA9", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(urlExtension(c.address), c.extension) << c.address;
}

}  // namespace
}  // namespace talvoro::format
