/*
 * Checks what an Updater makes of its options before it does any work: which problem it stores,
 * which paths it derives and normalises, how its default limits compare with the installer's, and
 * whether the install folder can be written to. Most tests take validOptions(), change one thing
 * and build Updater::Impl directly, passing a made-up path of the running program. That gives
 * access to the stored problem and the derived fields, which later calls build on. Only the check
 * for a writable folder touches real directories.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"
#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Signature.h"
#include "brixupdate/src/install/ElevatedApply.h"
#include "tests/support/temp_dir.h"

namespace brixupdate {
namespace {

// Built once from a fixed seed and then reused, so repeated calls give the same key text.
std::string goodKey() {
  static std::string const key = [] {
    std::array<std::uint8_t, 32> seed{};
    seed[0] = 7;
    auto const secret = SecretKey::fromSeed(seed);
    return toBase64(ByteView(secret.publicKey.data(), secret.publicKey.size()));
  }();
  return key;
}

// No HTTP client is set, and the folders are just names that nothing here creates; construction
// must accept both.
UpdaterOptions validOptions() {
  UpdaterOptions o;
  o.appId = "talvoro";
  o.currentVersion = "1.0.0";
  o.manifestUrl = "https://example.test/desktop/update.json";
  o.publicKeys = {goodKey()};
  o.installDir = "/opt/talvoro";
  o.executable = "bin/talvoro";
  o.userWorkspace = "/tmp/user-ws";
  return o;
}

struct OptionCase {
  char const* name;
  // A plain function pointer, so the lambdas in the table can't capture anything.
  void (*change)(UpdaterOptions&);
  char const* problem;  // empty: none stored
};

// Only one problem is kept, and the order of the checks decides which. The second row has a bad
// app id and no keys, and the app id is reported. One bad key is enough to fail even beside a good
// one, and of two bad keys the first is named. Paths are judged after resolving their dots:
// "bin/../../x" comes down to "../x", which lies outside the install folder. A missing HTTP client
// is no problem at this stage, as download reports it when a client is needed.
TEST(UpdaterOptions, ConstructionStoresTheFirstProblem) {
  OptionCase const cases[] = {
      {"valid", [](UpdaterOptions&) {}, ""},
      {"capital app id and no keys",
       [](UpdaterOptions& o) {
         o.appId = "Example-App";
         o.publicKeys.clear();
       },
       "appId \"Example-App\" is not [a-z0-9][a-z0-9._-]{0,63}"},
      {"bad version", [](UpdaterOptions& o) { o.currentVersion = "one"; },
       "currentVersion \"one\" is not a valid version"},
      {"one bad key beside a good one", [](UpdaterOptions& o) { o.publicKeys = {"AAAA", goodKey()}; },
       "public key \"AAAA\" is not 32 bytes of base64"},
      {"only bad keys", [](UpdaterOptions& o) { o.publicKeys = {"bad1", "bad2"}; },
       "public key \"bad1\" is not 32 bytes of base64"},
      {"no keys", [](UpdaterOptions& o) { o.publicKeys.clear(); },
       "no public keys: the updater can't verify anything"},
      {"executable above", [](UpdaterOptions& o) { o.executable = "../other"; },
       "the executable must be inside the install folder"},
      {"executable absolute", [](UpdaterOptions& o) { o.executable = "/usr/bin/x"; },
       "the executable must be inside the install folder"},
      {"executable escaping through a folder", [](UpdaterOptions& o) { o.executable = "bin/../../x"; },
       "the executable must be inside the install folder"},
      {"preserve with the bundle layout",
       [](UpdaterOptions& o) {
         // The paths are switched to the shape of a bundle too, so that preserve is the one thing
         // left to object to.
         o.layout = Layout::bundle;
         o.installDir = "/Applications/Example.app";
         o.executable = "Contents/MacOS/Example";
         o.preserve = {"data"};
       },
       "preserve is for the folder layout: a macOS bundle must not hold user data"},
      {"preserve escaping", [](UpdaterOptions& o) { o.preserve = {"data", "data/../../x"}; },
       "preserve path \"data/../../x\" must be relative and inside the install folder"},
      {"preserve absolute", [](UpdaterOptions& o) { o.preserve = {"/etc/x"}; },
       "preserve path \"/etc/x\" must be relative and inside the install folder"},
      {"no http client is no problem", [](UpdaterOptions& o) { o.http = nullptr; }, ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = validOptions();
    c.change(options);
    // The second argument takes the place of the running program's path; it matters only when
    // installDir is empty.
    Updater::Impl impl(options, "/opt/talvoro/bin/talvoro");
    if (*c.problem == '\0') {
      EXPECT_FALSE(impl.problem.has_value()) << impl.problem->message;
    } else {
      ASSERT_TRUE(impl.problem.has_value());
      EXPECT_EQ(impl.problem->code, ErrorCode::invalidArgument);
      EXPECT_EQ(impl.problem->message, c.problem);
    }
  }
}

// A bundle's install folder is the one ending in ".app", in capitals or not, and without such a
// folder nothing is found. In the folder layout a "bin" directory is skipped:
// "/opt/talvoro/bin/talvoro" gives "/opt/talvoro", while "/opt/tool/tool" gives the folder it lies
// in. The executable and the helper are kept relative to the install folder, with the helper
// beside the executable.
TEST(UpdaterOptions, DerivesTheInstallFolderFromTheExecutable) {
  struct Case {
    Layout layout;
    char const* running;
    char const* install;  // empty: not found
    char const* executable;
    char const* helper;
  } const cases[] = {
      {Layout::bundle, "/Applications/Example.app/Contents/MacOS/Example", "/Applications/Example.app",
       "Contents/MacOS/Example", "Contents/MacOS/brixupdate-apply"},
      {Layout::bundle, "/Applications/EXAMPLE.APP/Contents/MacOS/Example", "/Applications/EXAMPLE.APP",
       "Contents/MacOS/Example", "Contents/MacOS/brixupdate-apply"},
      {Layout::bundle, "/opt/example/bin/example", "", "", ""},
      {Layout::folder, "/opt/talvoro/bin/talvoro", "/opt/talvoro", "bin/talvoro", "bin/brixupdate-apply"},
      {Layout::folder, "/opt/tool/tool", "/opt/tool", "tool", "brixupdate-apply"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.running);
    auto options = validOptions();
    // Both must be empty for the paths to be derived from the running program; validOptions()
    // fills them in.
    options.installDir.clear();
    options.executable.clear();
    options.layout = c.layout;
    Updater::Impl impl(options, c.running);
    if (*c.install == '\0') {
      ASSERT_TRUE(impl.problem.has_value());
      EXPECT_EQ(impl.problem->message, std::string("the install folder couldn't be found from ") + c.running);
      continue;
    }
    ASSERT_FALSE(impl.problem.has_value()) << impl.problem->message;
    EXPECT_EQ(impl.options.installDir, c.install);
    EXPECT_EQ(impl.executable, c.executable);
    EXPECT_EQ(impl.helper, c.helper);
  }
}

TEST(UpdaterOptions, NormalisesPathsAndDerivesWorkspaces) {
  auto options = validOptions();
  // Dots and trailing slashes must go, because the workspace path is built on this value and
  // preserve entries are compared as text below.
  options.installDir = "/opt/./talvoro/";
  options.preserve = {"data/./notes/", "user"};
  options.userWorkspace.clear();
  // A running path outside the install folder, to show that a given installDir takes precedence
  // over it.
  Updater::Impl impl(options, "/elsewhere/x");
  ASSERT_FALSE(impl.problem.has_value()) << impl.problem->message;
  EXPECT_EQ(impl.options.installDir, "/opt/talvoro");
  EXPECT_EQ(impl.workspace.folder, "/opt/talvoro/.brixupdate");
  EXPECT_EQ(impl.preserve, (std::vector<std::string>{"data/notes", "user"}));
  EXPECT_FALSE(impl.user.root().empty());
  // Only the beginning is checked: the folder is named after the app id with a further part behind
  // the dash.
  EXPECT_TRUE(impl.user.root().filename().string().starts_with("talvoro-"));
  EXPECT_EQ(impl.keys.size(), 1u);
  ASSERT_TRUE(impl.current.has_value());
  EXPECT_EQ(impl.current->text(), "1.0.0");
}

// The installer runs with its own default limits: a package the client's
// defaults let through must not be refused once it has been fetched.
TEST(UpdaterOptions, TheInstallerTakesWhatTheClientsDefaultsLetThrough) {
  UpdaterOptions const client;
  ElevatedEnvironment const installer;
  // Less or equal, as the installer may allow more than the client but never less. If a client
  // default is raised, the installer's must keep up.
  EXPECT_LE(client.maxPackageBytes, installer.maxPackageBytes);
  EXPECT_LE(client.maxExpandedBytes, installer.maxExpandedBytes);
  EXPECT_LE(client.maxEntries, installer.maxEntries);
  EXPECT_TRUE(client.requireHttps);  // plain HTTP only when a caller asks for it
}

TEST(UpdaterOptions, CheckWritable) {
  talvoro::testing::TempDir dir;
  auto options = validOptions();
  options.installDir = dir.path();
  Updater writable(options);
  EXPECT_TRUE(writable.checkWritable().ok());
  // The check must clean up after itself and not leave a workspace behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".brixupdate"));

  // This folder doesn't exist either, yet the answer is the specific one about translocation, so
  // the path is examined before the folder is tried.
  options.installDir = dir.path() / "AppTranslocation" / "x";
  Updater translocated(options);
  auto const refused = translocated.checkWritable();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, ErrorCode::notWritable);
  EXPECT_EQ(refused.error().message,
            "the app is running from a translocated copy; move it to the Applications folder to enable updates");

  options.installDir = dir.path() / "missing";
  Updater missing(options);
  auto const failed = missing.checkWritable();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, ErrorCode::notWritable);
  // Compares only the closing advice and leaves open the text in front of it.
  EXPECT_TRUE(failed.error().message.ends_with(
      ". Ask an administrator to install the update, or move the app to your own Applications folder"));
}

}  // namespace
}  // namespace brixupdate
