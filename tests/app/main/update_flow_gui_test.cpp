// The update flow of the main window with the real update service against
// the local update host over HTTPS: a check, the offer, the download heard
// quarter by quarter, the prepared update and the restart that waits while
// the user is in a hangout; in the background, one desktop notice instead.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tests/app/main/main_frame_fixture.h"
#include "tests/hangout/test_peer.h"
#include "tests/update/package_builder.h"
#include "tools/localservice/test_certificates.h"
#include "tools/localservice/update_server.h"
#include "update/messages.h"
#include "update/update_service.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;

std::string const kApp = "talvoro-desktop";

class UpdateFlowTest : public testing::MainFrameTest {
 protected:
  UpdateFlowTest() {
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(prefix / "Resources");
    // The service names the program after the running one.
    std::string const program = "bin/" + std::filesystem::read_symlink("/proc/self/exe").filename().string();
    talvoro::testing::writeFile(prefix / program, "program 0.4.10");
    talvoro::testing::writeFile(prefix / "bin/brixupdate-apply", "installer");
    talvoro::testing::writeFile(prefix / "Resources/brixupdate.json", "{}");
    // A package big enough to be reported in many steps, sent slowly.
    talvoro::testing::Tree const tree{{program, {std::string(400000, 'p'), 0755}}};
    std::string const zip = talvoro::testing::zipOf(tree, dir / "package.zip");
    auto const entry =
        talvoro::testing::signedEntry(key, kApp, "2.0.0", "Faster.", "linux-x64", host.url() + "/p.zip", zip);
    host.publishManifest(brixupdate::toJson(brixupdate::Manifest{kApp, "2.0.0", "Faster.", {entry}}));
    localservice::Reply slow = localservice::Reply::text(200, zip, "application/zip");
    slow.chunkSize = zip.size() / 40 + 1;
    slow.chunkPause = 5ms;
    host.script("/p.zip", slow);

    update::ServiceSettings settings{host.manifestUrl(), brixupdate::toBase64(key.publicKey), {}};
    settings.http.testCaFile = tls.caFile.string();
    updates = update::UpdateService::create(services.executor, "0.4.10", prefix / "bin", settings);
    context.updates = updates.get();
  }
  ~UpdateFlowTest() override {
    close();
    if (updates) updates->stop();
  }

  void start() {
    auto o = options();
    o.firstUpdateCheck = 10ms;
    o.askToUpdate = [this](brixupdate::AvailableUpdate const& found, std::string const& running) {
      offers.push_back(found.version + " over " + running);
      return true;
    };
    frame = new MainFrame(context, o);
    frame->Show();
    settle();
    advance(10ms);
  }
  std::size_t saidCount(std::string const& text) const {
    auto const all = said();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), text));
  }

  std::filesystem::path const prefix = dir / "Talvoro";
  brixupdate::SecretKey const key = brixupdate::SecretKey::generate();
  localservice::TestCertificates const tls = localservice::makeTestCertificates(dir / "tls");
  localservice::UpdateServer host{{"127.0.0.1", 0, tls.certFile, tls.keyFile}};
  std::unique_ptr<update::UpdateService> updates;
  std::vector<std::string> offers;
};

TEST_F(UpdateFlowTest, WhileActiveTheUpdateIsOfferedFetchedAndWaitsForTheHangout) {
  ASSERT_NE(updates, nullptr);
  hangout::HangoutSessionTestPeer peer(*services.hangout);
  peer.setState(hangout::HangoutSession::State::Connected);
  peer.setHangout("h1", "Jazz");
  answer = false;  // "Later" to the restart
  start();
  ASSERT_TRUE(settleUntil([&] { return saidCount("The update will wait. Help, Check for updates restarts into it.") == 1; },
                          60s))
      << fmt::format("{}", fmt::join(said(), " | ")) << " / " << frame->updates().statusText();
  EXPECT_EQ(offers, std::vector<std::string>{"2.0.0 over 0.4.10"});
  EXPECT_EQ(saidCount("Downloading Talvoro 2.0.0"), 1u);
  // The last quarter is the ready line's.
  for (int quarter : {25, 50, 75}) EXPECT_EQ(saidCount(fmt::format("Update {}%", quarter)), 1u) << quarter;
  EXPECT_EQ(saidCount("Update 100%"), 0u);
  EXPECT_EQ(questions, std::vector<std::string>{"Update ready"});
  EXPECT_EQ(frame->updates().statusText(), "Talvoro 2.0.0 is ready: Help, Check for updates restarts into it");
  EXPECT_TRUE(notices.empty());
}

TEST_F(UpdateFlowTest, InTheBackgroundOneNoticeAndTheOfferWaitsForTheWindow) {
  ASSERT_NE(updates, nullptr);
  activeWindow = false;
  start();
  ASSERT_TRUE(settleUntil([&] { return !notices.empty(); }, 30s));
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(notices, std::vector<std::string>{"Talvoro 2.0.0 is available. Switch to Talvoro to update."});
  EXPECT_TRUE(offers.empty());

  // Coming to the front brings the offer up.
  activeWindow = true;
  wxActivateEvent activated(wxEVT_ACTIVATE, true);
  frame->ProcessWindowEvent(activated);
  ASSERT_TRUE(settleUntil([&] { return !offers.empty(); }));
  EXPECT_EQ(offers, std::vector<std::string>{"2.0.0 over 0.4.10"});
}

// The window's update field and the spoken outcome of the last update, as
// start-up found them.
using testing::MainFrameTest;

TEST_F(MainFrameTest, StartReportSetsTheUpdateFieldAndSpeaksALittleLater) {
  open();
  brixupdate::StartupReport report;
  report.pending = brixupdate::PreparedUpdate{"a1", "0.4.10", "0.5.0", false};
  report.outcome = brixupdate::Outcome{};
  quiet();
  frame->reportUpdateStart(report);
  EXPECT_EQ(frame->status().field(3), "Talvoro 0.5.0 is ready: Help, Check for updates restarts into it");
  advance(29ms);
  EXPECT_TRUE(said().empty());
  advance(1ms);
  EXPECT_EQ(said(), std::vector<std::string>{update::outcomeText(brixupdate::Outcome{})});
}

}  // namespace
}  // namespace talvoro::app
