// Saving a pondle's audio: the download into a partial file and its outcomes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/http/http.h"
#include "tests/support/temp_dir.h"
#include "tools/localservice/api_server.h"
#include "ui/shell/save_audio.h"

namespace talvoro::ui {
namespace {

using localservice::Reply;

// Fetches audio from a scripted local server with downloadAudio(), then checks the result and what
// lies in the folder. The data goes to a partial file first, and the chosen file is replaced only
// by a complete download. After a failure the chosen file must be as it was, with no partial file
// left behind. A file that does not exist reads as an empty string here, so absence is checked
// separately.
std::string contents(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class SaveAudioTest : public ::testing::Test {
 protected:
  talvoro::testing::TempDir dir;
  localservice::ApiServer server;
  // Built from `dir`, so it must be declared after it: members are initialised in that order.
  std::filesystem::path target = dir.path() / "Walk.ogg";
  // The callback's true means stop, so false lets the transfer go on.
  std::function<bool()> const running = [] { return false; };
};

TEST_F(SaveAudioTest, CompleteDownloadReplacesTheChosenFileAndLeavesNoPartial) {
  std::ofstream(target) << "old";
  // The length is given because the data holds a zero byte: as a plain literal it would end after
  // "OggS", 4 bytes instead of 7.
  server.script("GET", "/audio/clip.ogg", Reply::text(200, std::string("OggS\0\1\2", 7), "audio/ogg"));
  auto const saved = downloadAudio(http::defaultClient(), running, server.url() + "/audio/clip.ogg", target);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(contents(target), std::string("OggS\0\1\2", 7));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Walk.ogg.part"));
}

TEST_F(SaveAudioTest, FailuresNameTheCauseAndKeepTheChosenFile) {
  std::ofstream(target) << "old";
  server.script("GET", "/audio/gone.ogg", Reply::text(404, "missing"));
  // `status` is the HTTP status, or 0 when the failure was not an answer of the server. The third
  // row asks for the missing clip too, yet names the folder: the write problem wins over the 404.
  struct Case {
    std::string url;
    std::filesystem::path path;
    char const* message;
    int status;
  } const cases[] = {
      {server.url() + "/audio/gone.ogg", target, "The server answered 404", 404},
      {"http://127.0.0.1:9/audio/clip.ogg", target, "You're offline or the server can't be reached", 0},
      {server.url() + "/audio/gone.ogg", dir.path() / "missing" / "Walk.ogg", "Can't write in that folder", 0},
      // Only web addresses are fetched.
      {"file:///etc/hostname", target, "You're offline or the server can't be reached", 0},
  };
  for (auto const& c : cases) {
    auto const saved = downloadAudio(http::defaultClient(), running, c.url, c.path);
    ASSERT_FALSE(saved.ok()) << c.message;
    EXPECT_EQ(saved.error().message, c.message);
    EXPECT_EQ(saved.error().status, c.status);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Walk.ogg.part")) << c.message;
    EXPECT_EQ(contents(target), "old") << c.message;
  }
}

TEST_F(SaveAudioTest, ShutDownAbortsTheTransfer) {
  // 4096 bytes in pieces of 16 with 20 ms between them take about 5 s, so the transfer is still
  // under way when it is told to stop.
  Reply slow = Reply::text(200, std::string(4096, 'a'), "audio/ogg");
  slow.chunkSize = 16;
  slow.chunkPause = std::chrono::milliseconds(20);
  server.script("GET", "/audio/slow.ogg", slow);
  auto const saved = downloadAudio(http::defaultClient(), [] { return true; }, server.url() + "/audio/slow.ogg", target);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message, "You're offline or the server can't be reached");
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A link left where the partial file goes is replaced, never written through.
TEST_F(SaveAudioTest, ThePartialFileIsNeverWrittenThroughALink) {
  auto const victim = dir.path() / "victim.txt";
  std::ofstream(victim) << "keep";
  std::filesystem::create_symlink(victim, dir.path() / "Walk.ogg.part");
  server.script("GET", "/audio/clip.ogg", Reply::text(200, "OggS", "audio/ogg"));
  auto const saved = downloadAudio(http::defaultClient(), running, server.url() + "/audio/clip.ogg", target);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(contents(victim), "keep");
  EXPECT_EQ(contents(target), "OggS");
  // The link itself must not have been renamed onto the target either.
  EXPECT_FALSE(std::filesystem::is_symlink(target));
}

// Two saves to one file at once each write a partial file of their own: the
// file ends up as one download whole, never a mix of both.
TEST_F(SaveAudioTest, TwoSavesToOnePathNeverShareAPartialFile) {
  for (char const fill : {'a', 'b'}) {
    // 16 pieces 10 ms apart, about 160 ms, so that the two downloads overlap.
    Reply slow = Reply::text(200, std::string(1024, fill), "audio/ogg");
    slow.chunkSize = 64;
    slow.chunkPause = std::chrono::milliseconds(10);
    server.script("GET", std::string("/audio/") + fill + ".ogg", slow);
  }
  Result<Unit> first = Unit{};
  // The thread writes `first`, so it may be read only after join(). The join also comes before the
  // ASSERTs, which return on failure: destroying a thread not yet joined ends the program.
  std::thread other([&] { first = downloadAudio(http::defaultClient(), running, server.url() + "/audio/a.ogg", target); });
  auto const second = downloadAudio(http::defaultClient(), running, server.url() + "/audio/b.ogg", target);
  other.join();
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_TRUE(second.ok()) << second.error().message;
  auto const saved = contents(target);
  EXPECT_TRUE(saved == std::string(1024, 'a') || saved == std::string(1024, 'b')) << saved.substr(0, 80);
  for (auto const& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "Walk.ogg") << "left behind";
  }
}

TEST(SaveAudioFilter, NamesTheExtensionOrAllFiles) {
  // Description and pattern, separated by |, as a wxWidgets file dialog takes them.
  EXPECT_EQ(audioFileFilter(".ogg"), "Audio (*.ogg)|*.ogg");
  EXPECT_EQ(audioFileFilter(""), "All files (*.*)|*.*");
}

}  // namespace
}  // namespace talvoro::ui
