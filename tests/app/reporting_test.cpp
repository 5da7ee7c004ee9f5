#include "app/reporting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"
#include "tools/localservice/report_server.h"

extern char** environ;

namespace talvoro::report {
namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::CapturedLog;

// Splits an envelope into its header and (item header, payload) pairs.
struct Parsed {
  json header;
  std::vector<std::pair<json, std::string>> items;
};

Parsed parse(std::string const& text) {
  Parsed p;
  auto pos = text.find('\n');
  p.header = json::parse(text.substr(0, pos));
  ++pos;
  while (pos < text.size()) {
    auto const end = text.find('\n', pos);
    auto const itemHeader = json::parse(text.substr(pos, end - pos));
    auto const length = itemHeader.at("length").get<std::size_t>();
    p.items.emplace_back(itemHeader, text.substr(end + 1, length));
    pos = end + 1 + length + 1;
  }
  return p;
}

class ReportingTest : public ::testing::Test {
 protected:
  void TearDown() override { stop(); }

  CapturedLog log;
  testing::TempDir dir;
  localservice::ReportServer server;
};

TEST_F(ReportingTest, ProblemReportIsOnePostWithTheExactHeadersAndEvent) {
  start({server.dsn(), "0.4.10", "local", dir.path().string()});
  ASSERT_TRUE(available());
  setUser("scope-user", "");
  server.answerWith(204);
  Report report{"Hangout audio", "hangout_audio", "It crackles", "line 1\nline 2\n", "u1", "me@example.org",
                {{"build", "x"}, {"description", "replaced"}}};
  ASSERT_TRUE(send(report, 15000));

  auto const got = server.envelopes();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].project, "4");
  EXPECT_EQ(got[0].headers.at("content-type"), "application/x-sentry-envelope");
  EXPECT_EQ(got[0].headers.at("x-sentry-auth"),
            "Sentry sentry_version=7, sentry_client=talvoro-desktop/0.4.10, sentry_key=0123456789abcdef0123456789abcdef");
  auto const envelope = parse(got[0].body);
  ASSERT_EQ(envelope.items.size(), 1u);
  EXPECT_EQ(envelope.items[0].first["type"], "event");
  auto const event = json::parse(envelope.items[0].second);
  EXPECT_EQ(event["level"], "info");
  EXPECT_EQ(event["logger"], "report");
  EXPECT_EQ(event["message"]["formatted"], "desktop: report (Hangout audio)");
  EXPECT_EQ(event["release"], "talvoro-desktop@0.4.10");
  EXPECT_EQ(event["environment"], "local");
  ASSERT_EQ(event["fingerprint"].size(), 2u);
  EXPECT_EQ(event["fingerprint"][0], "desktop-report");
  EXPECT_EQ(event["fingerprint"][1].get<std::string>().size(), 36u);
  EXPECT_EQ(event["tags"].dump(), R"({"flow":"desktop_report","area":"hangout_audio"})");
  EXPECT_EQ(event["extra"].dump(), R"({"description":"replaced","build":"x","log":"line 1\nline 2\n"})");
  EXPECT_EQ(event["user"].dump(), R"({"id":"u1","email":"me@example.org"})");
  EXPECT_FALSE(event.contains("debug_meta"));
  EXPECT_EQ(envelope.header["event_id"], event["event_id"]);
  EXPECT_NE(log.text().find("[info] report: sent "), std::string::npos);
}

TEST_F(ReportingTest, EmptySubjectAreaAndUserUseTheScope) {
  start({server.dsn(), "0.4.10", "prod", dir.path().string()});
  setUser("scope-user", "");
  ASSERT_TRUE(send(Report{}, 15000));
  auto const event = json::parse(parse(server.envelopes().at(0).body).items.at(0).second);
  EXPECT_EQ(event["message"]["formatted"], "desktop: report");
  EXPECT_EQ(event["tags"].dump(), R"({"flow":"desktop_report"})");
  EXPECT_EQ(event["user"].dump(), R"({"id":"scope-user"})");
  clearUser();
  ASSERT_TRUE(send(Report{}, 15000));
  auto const second = json::parse(parse(server.envelopes().at(1).body).items.at(0).second);
  EXPECT_FALSE(second.contains("user"));
}

TEST_F(ReportingTest, RefusedReportIsFalseWithAWarning) {
  start({server.dsn(), "0.4.10", "prod", dir.path().string()});
  server.answerWith(429);
  EXPECT_FALSE(send(Report{}, 15000));
  EXPECT_NE(log.text().find("[warning] report: GlitchTip answered 429\n"), std::string::npos) << log.text();
}

TEST_F(ReportingTest, OffUntilStartedAndAfterStop) {
  EXPECT_FALSE(available());
  EXPECT_FALSE(send(Report{}, 1000));
  start({"", "0.4.10", "prod", dir.path().string()});
  EXPECT_FALSE(available());
  EXPECT_EQ(log.text(), "");
  start({"https://host/4", "0.4.10", "prod", dir.path().string()});
  EXPECT_FALSE(available());
  EXPECT_EQ(log.text(), "[warning] report: the DSN isn't one, so reports are off\n");
  start({server.dsn(), "0.4.10", "prod", dir.path().string()});
  EXPECT_TRUE(available());
  stop();
  stop();
  EXPECT_FALSE(available());
  EXPECT_FALSE(send(Report{}, 1000));
  EXPECT_TRUE(server.envelopes().empty());
}

TEST_F(ReportingTest, UnreachableServerIsFalseWithAWarning) {
  std::string dsn;
  {
    localservice::ReportServer gone;
    dsn = gone.dsn();
  }
  start({dsn, "0.4.10", "prod", dir.path().string()});
  EXPECT_FALSE(send(Report{}, 2000));
  EXPECT_NE(log.text().find("[warning] report: GlitchTip didn't answer ("), std::string::npos) << log.text();
}

int runChild(std::string const& dsn, std::string const& dataDir, char const* how) {
  char const* argv[] = {TALVORO_CRASH_CHILD, dsn.c_str(), dataDir.c_str(), how, nullptr};
  // The address sanitizer gives every thread a signal stack of its own; the
  // child goes without, so only the program's own stacks are tried.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
  char const* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "use_sigaltstack=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int const rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::vector<fs::path> envelopesIn(fs::path const& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto const& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".envelope") out.push_back(e.path());
  return out;
}

TEST_F(ReportingTest, CrashLeavesOneEnvelopeThatTheNextStartPosts) {
  // "worker": a stack overflow on an executor worker once left no envelope,
  // since only the starting thread had a stack for the handler.
  for (char const* how : {"raise", "fault", "worker"}) {
    SCOPED_TRACE(how);
    testing::TempDir data;
    // The child's server is unreachable: the crash envelope must wait on disk.
    std::string deadDsn;
    {
      localservice::ReportServer gone;
      deadDsn = gone.dsn();
    }
    int const status = runChild(deadDsn, data.path().string(), how);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    auto const kept = envelopesIn(data / "sentry");
    ASSERT_EQ(kept.size(), 1u);

    auto const before = server.envelopes().size();
    start({server.dsn(), "0.4.10", "prod", data.path().string()});
    ASSERT_TRUE(server.waitFor(before + 1));
    stop();
    EXPECT_TRUE(envelopesIn(data / "sentry").empty());

    auto const envelope = parse(server.envelopes().at(before).body);
    auto const event = json::parse(envelope.items.at(0).second);
    EXPECT_EQ(envelope.items[0].first["length"].get<std::size_t>(), envelope.items[0].second.size());
    EXPECT_EQ(event["release"], "talvoro-desktop@0.4.10");
    EXPECT_EQ(event["user"]["id"], "user-42");
    EXPECT_EQ(event["exception"]["values"][0]["type"], "SIGSEGV");
    ASSERT_FALSE(event["debug_meta"]["images"].empty());
    for (auto const& image : event["debug_meta"]["images"])
      EXPECT_EQ(image["code_file"].get<std::string>().find('/'), std::string::npos) << image.dump();
    EXPECT_GT(event["timestamp"].get<std::int64_t>(), 1700000000);
  }
  EXPECT_NE(log.text().find("[info] report: sent one from the last run"), std::string::npos) << log.text();
}

// Ending without stop() once hit std::terminate (the transport's thread was
// still joinable) and then crashed on the freed signal stack.
TEST_F(ReportingTest, ExitWithoutStopIsClean) {
  testing::TempDir data;
  int const status = runChild(server.dsn(), data.path().string(), "exit");
  ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? WTERMSIG(status) : -1);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(envelopesIn(data / "sentry").empty());
}

TEST_F(ReportingTest, StopGivesUpOnAStalledPost) {
  testing::TempDir data;
  fs::create_directories(data / "sentry");
  testing::writeFile(data / "sentry" / "kept.envelope", "{}\n{\"type\":\"event\",\"length\":2}\n{}");
  server.delayBy(30s);
  start({server.dsn(), "0.4.10", "prod", data.path().string()});
  ASSERT_TRUE(server.waitFor(1));
  auto const t0 = std::chrono::steady_clock::now();
  stop();
  auto const took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 5s);
  EXPECT_FALSE(available());
  // Let the detached worker finish its post before the log goes away.
  server.delayBy(0ms);
  auto const deadline = std::chrono::steady_clock::now() + 10s;
  while (log.text().find("report: sent one from the last run") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
}

}  // namespace
}  // namespace talvoro::report
