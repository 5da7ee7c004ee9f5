/*
 * Checks the text form of an elevation request, the per-user workspace paths and the elevation
 * calls on a system other than Windows. Requests are tested in both directions: structures are
 * written and read back, and hand-built member lists are turned into text with a single member
 * changed, added or removed to provoke one message. The workspace tests set environment variables
 * through a scoped helper, since the root folder depends on them. The last test drops to an
 * unprivileged user, and is skipped when there is none.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Sha256.h"
#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/install/Elevation.h"
#include "tests/brixupdate/install/unprivileged.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brixupdate::ElevationRequest;
using brixupdate::ErrorCode;
using brixupdate::parseElevationRequest;
using brixupdate::UserWorkspace;

namespace {

// Gives the fields values that differ from their defaults, so that a field lost in writing or
// reading shows up as a difference. Only repair and failedBefore are left alone, and RoundTrips
// covers those two separately.
ElevationRequest fullRequest() {
  ElevationRequest r;
  r.id = "0123456789abcdef";
  r.update.version = "0.5.0-rc.1";
  r.update.notes = "Faster \xe2\x80\x94 and quieter";
  r.update.platform = "linux-x64";
  r.update.url = "https://updates.example/talvoro-0.5.0.zip";
  // This is 2^53 - 1, the largest size the parser accepts. One more is refused in the Problems
  // table.
  r.update.size = 9007199254740991ull;
  // Every byte is different (0, 7, 14 up to 217 for the 32nd), so bytes that are swapped or
  // shifted would be noticed.
  for (std::size_t i = 0; i < r.update.sha256.size(); ++i) r.update.sha256[i] = static_cast<std::uint8_t>(i * 7);
  // Runs down from 255 to 192 over the 64 bytes, which gives the base64 text high bytes and no
  // repeats.
  for (std::size_t i = 0; i < r.update.signature.size(); ++i)
    r.update.signature[i] = static_cast<std::uint8_t>(255 - i);
  r.package = "/home/u/.cache/brixupdate/talvoro-desktop-0a1b2c3d/downloads/pkg";
  r.install = "/opt/talvoro";
  r.userWorkspace = "/home/u/.cache/brixupdate/talvoro-desktop-0a1b2c3d";
  r.executable = "bin/talvoro";
  // The empty argument has to survive as an element of its own.
  r.relaunchArgs = {"--a", ""};
  r.relaunchCwd = "/home/u";
  // The two timeouts sit on the upper and lower ends of the accepted range, and both differ from
  // the default of 60000.
  r.exitMs = 3600000ms;
  r.confirmMs = 0ms;
  return r;
}

// A request text from its members, each given as written in the file.
std::string text(std::vector<std::pair<std::string, std::string>> const& members) {
  // While out holds only the brace its size is 1, so the first member gets no comma. The pairs a,
  // 1 and b, 2 give {"a":1,"b":2}. Nothing is quoted or escaped here, so a string value must bring
  // its own quotes.
  std::string out = "{";
  for (auto const& [key, value] : members) out += (out.size() > 1 ? "," : "") + ("\"" + key + "\":" + value);
  return out + "}";
}

// The members that an ordinary, non-repair request can't do without. Notes, url, the relaunch
// fields and both timeouts are absent, so the check at the start of Problems also proves that they
// are optional.
std::vector<std::pair<std::string, std::string>> validMembers() {
  return {{"brixupdate_request", "1"},
          {"id", "\"0123456789abcdef\""},
          {"version", "\"1.2.3\""},
          {"platform", "\"linux-x64\""},
          {"size", "10"},
          {"sha256", "\"" + std::string(64, 'a') + "\""},
          {"signature", "\"" + brixupdate::toBase64(std::vector<std::uint8_t>(64, 1)) + "\""},
          {"package", "\"/p\""},
          {"install", "\"/opt/talvoro\""},
          {"userWorkspace", "\"/w\""},
          {"executable", "\"bin/talvoro\""}};
}

// Takes the list by value, so the caller's list stays valid for the next case and calls can be
// nested to change two members. An existing key is overwritten in place and a new one goes to the
// end, so the text never gets a duplicate key from here.
std::vector<std::pair<std::string, std::string>> with(std::vector<std::pair<std::string, std::string>> members,
                                                      std::string const& key, std::string const& value) {
  for (auto& [k, v] : members)
    if (k == key) {
      v = value;
      return members;
    }
  members.emplace_back(key, value);
  return members;
}

// Also works on a copy. A key that isn't there leaves the list as it was.
std::vector<std::pair<std::string, std::string>> without(std::vector<std::pair<std::string, std::string>> members,
                                                         std::string const& key) {
  std::erase_if(members, [&](auto const& m) { return m.first == key; });
  return members;
}

// The whole text is compared, so a renamed, moved or added member or a changed default fails this
// test. The 64 zero bytes of the signature become 86 letters A and two padding signs: 21 groups of
// three bytes take 84 letters and the last byte takes two more.
TEST(ElevationRequest, TheDefaultRequestText) {
  EXPECT_EQ(brixupdate::toJson(ElevationRequest{}),
            "{\n"
            "  \"brixupdate_request\": 1,\n"
            "  \"id\": \"\",\n"
            "  \"repair\": false,\n"
            "  \"version\": \"\",\n"
            "  \"notes\": \"\",\n"
            "  \"platform\": \"\",\n"
            "  \"url\": \"\",\n"
            "  \"size\": 0,\n"
            "  \"sha256\": \"" + std::string(64, '0') + "\",\n"
            "  \"signature\": \"" + std::string(86, 'A') + "==\",\n"
            "  \"package\": \"\",\n"
            "  \"install\": \"\",\n"
            "  \"userWorkspace\": \"\",\n"
            "  \"executable\": \"\",\n"
            "  \"relaunchArgs\": [],\n"
            "  \"relaunchCwd\": \"\",\n"
            "  \"exitMs\": 60000,\n"
            "  \"confirmMs\": 60000\n"
            "}\n");
}

TEST(ElevationRequest, RoundTrips) {
  auto const full = fullRequest();
  auto const read = parseElevationRequest(brixupdate::toJson(full));
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read.value(), full);

  // The failure history is not part of the request text, so the value read back equals the request
  // without it.
  auto withHistory = full;
  withHistory.update.failedBefore = "it rolled back";
  EXPECT_EQ(parseElevationRequest(brixupdate::toJson(withHistory)).value(), full);

  // A repair request loses its digest and signature on the way, and both come back as zero bytes.
  // The other fields, version and size included, still round trip.
  auto repair = full;
  repair.repair = true;
  auto const repaired = parseElevationRequest(brixupdate::toJson(repair));
  ASSERT_TRUE(repaired.ok()) << repaired.error().message;
  auto expected = repair;
  expected.update.sha256 = {};
  expected.update.signature = {};
  EXPECT_EQ(repaired.value(), expected);
}

// A repair request may leave out version, platform, size, digest, signature and package, which an
// ordinary request must have.
TEST(ElevationRequest, AMinimalRepairRequest) {
  auto const members = std::vector<std::pair<std::string, std::string>>{{"brixupdate_request", "1"},
                                                                         {"id", "\"0123456789abcdef\""},
                                                                         {"repair", "true"},
                                                                         {"install", "\"/opt/talvoro\""},
                                                                         {"userWorkspace", "\"/w\""},
                                                                         {"executable", "\"bin/talvoro\""}};
  auto const read = parseElevationRequest(text(members));
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_TRUE(read.value().repair);
  EXPECT_EQ(read.value().update.size, 0u);
  EXPECT_EQ(read.value().update.sha256, brixupdate::Digest{});
  EXPECT_EQ(read.value().update.signature, brixupdate::SignatureBytes{});
  EXPECT_EQ(read.value().install, fs::path("/opt/talvoro"));
  // An absent timeout falls back to the default of one minute.
  EXPECT_EQ(read.value().exitMs, 60000ms);

  // The same members without the repair flag fail at once on the first field that an ordinary
  // request needs.
  auto const notRepair = parseElevationRequest(text(with(members, "repair", "false")));
  ASSERT_FALSE(notRepair.ok());
  EXPECT_EQ(notRepair.error().message, "the update request: version must be a string");
}

TEST(ElevationRequest, Problems) {
  auto const v = validMembers();
  // If the baseline itself were refused, each failure below would prove nothing, so this is
  // checked first.
  ASSERT_TRUE(parseElevationRequest(text(v)).ok()) << parseElevationRequest(text(v)).error().message;
  // Neighbouring values mark the limits: 3600001 and 2^53 are each one too large, and 15 digits
  // are one too few for an id. Hex must be lowercase, so 64 capital letters A fail like 62 small
  // ones. A size of 0 and a missing size give the same message. The case with a bad executable and
  // a bad digest fixes the order of those checks: the executable is reported.
  struct Case {
    std::string text;
    std::string problem;
  } const cases[] = {
      {text(with(v, "brixupdate_request", "2")), "not a version 1 request"},
      {text(without(v, "brixupdate_request")), "not a version 1 request"},
      {text(with(v, "brixupdate_request", "\"1\"")), "not a version 1 request"},
      {"[1]", "not a version 1 request"},
      {text(with(v, "repair", "\"yes\"")), "repair must be true or false"},
      {text(with(v, "id", "\"0123456789ABCDEF\"")), "id must be 16 lowercase hex digits"},
      {text(with(v, "id", "\"0123456789abcde\"")), "id must be 16 lowercase hex digits"},
      {text(with(v, "id", "\"../../../../etc/x\"")), "id must be 16 lowercase hex digits"},
      {text(with(v, "exitMs", "3600001")), "exitMs must be an integer from 0 to 3600000"},
      {text(with(v, "confirmMs", "-1")), "confirmMs must be an integer from 0 to 3600000"},
      {text(with(v, "size", "9007199254740992")), "size must be an integer from 0 to 9007199254740991"},
      {text(with(with(v, "executable", "\"../bin/evil\""), "sha256", "\"x\"")),
       "executable must be a relative path inside the install folder"},
      {text(with(v, "executable", "\"/bin/sh\"")), "executable must be a relative path inside the install folder"},
      {text(with(v, "sha256", "\"" + std::string(64, 'A') + "\"")), "sha256 must be 64 lowercase hex digits"},
      {text(with(v, "sha256", "\"" + std::string(62, 'a') + "\"")), "sha256 must be 64 lowercase hex digits"},
      {text(with(v, "signature", "\"AAAA\"")), "signature must be 64 bytes of base64"},
      {text(with(v, "signature", "\"not base64!\"")), "signature must be 64 bytes of base64"},
      {text(with(v, "version", "\"1..2\"")), "version is not a valid version"},
      {text(with(v, "platform", "\"Linux\"")), "platform is not a valid name"},
      {text(with(v, "size", "0")), "size must be at least 1"},
      {text(without(v, "size")), "size must be at least 1"},
      {text(with(v, "relaunchArgs", "[1]")), "relaunchArgs must be an array of strings"},
      {text(without(v, "install")), "install must be a string"},
      {text(with(v, "notes", "null")), "notes must be a string"},
      {text(with(v, "a", "[[[[1]]]]")), "nested deeper than 4 levels"},
  };
  for (auto const& c : cases) {
    auto const read = parseElevationRequest(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error().code, ErrorCode::invalidArgument) << c.text;
    // The table holds only the part after the prefix, which is the same for every problem.
    EXPECT_EQ(read.error().message, "the update request: " + c.problem) << c.text;
  }
}

// Sets environment variables for one scope.
struct Env {
  using Values = std::vector<std::pair<char const*, char const*>>;
  // A null value means that the variable is removed for the scope, which differs from setting it
  // to an empty string. List each name once: values are restored in the order they were saved, so
  // a repeated name would end up with its first override.
  explicit Env(Values values) {
    for (auto const& [name, value] : values) {
      char const* old = std::getenv(name);
      // The old value is copied before the change, because setenv may invalidate the pointer that
      // getenv returned. An empty optional records that the variable was not set at all.
      saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  // Variables that did not exist before are removed again, not left empty. The environment belongs
  // to the whole process, so later tests depend on this.
  ~Env() {
    for (auto const& [name, value] : saved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// The first 4 bytes of the SHA-256 digest as 8 hex digits, the suffix expected on a workspace
// folder name.
std::string hex8(std::string const& key) {
  auto const digest = brixupdate::Sha256::of(brixupdate::asBytes(key));
  return brixupdate::toHex(brixupdate::ByteView(digest.data(), 4));
}

// This user's home folder as the password database has it.
fs::path passwdHome() {
  // A user id without an entry gives null, and the result is then an empty path.
  passwd const* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path();
}

TEST(UserWorkspace, RootFollowsTheCacheFolderAndTheFoldedInstallPath) {
  // The hash is taken from the lowercase, cleaned up path. All rows below share this one name, so
  // spellings of the same folder that differ in case, "./" or "x/../" must lead to the same
  // workspace.
  auto const name = "talvoro-desktop-" + hex8("/applications/talvoro.app");
  // A null xdg or home means that the variable is unset. A relative cache folder is ignored in
  // favour of the home folder, and an unset or empty home falls back to the one in the password
  // database.
  struct Case {
    char const* xdg;
    char const* home;
    char const* install;
    fs::path root;
  } const cases[] = {
      {nullptr, "/home/u", "/Applications/Talvoro.app", fs::path("/home/u/.cache/brixupdate") / name},
      {nullptr, "/home/u", "/APPLICATIONS/talvoro.app", fs::path("/home/u/.cache/brixupdate") / name},
      {nullptr, "/home/u", "/Applications/x/../Talvoro.app", fs::path("/home/u/.cache/brixupdate") / name},
      {"/var/cache/u", "/home/u", "/Applications/./Talvoro.app", fs::path("/var/cache/u/brixupdate") / name},
      {"relative", "/home/u", "/Applications/Talvoro.app", fs::path("/home/u/.cache/brixupdate") / name},
      {nullptr, nullptr, "/Applications/Talvoro.app", passwdHome() / ".cache/brixupdate" / name},
      {nullptr, "", "/Applications/Talvoro.app", passwdHome() / ".cache/brixupdate" / name},
  };
  for (auto const& c : cases) {
    // Lives for one pass of the loop, so each row starts from the original environment.
    Env env(Env::Values{{"XDG_CACHE_HOME", c.xdg}, {"HOME", c.home}, {"TMPDIR", nullptr}});
    EXPECT_EQ(UserWorkspace::forInstall("talvoro-desktop", c.install).root(), c.root) << c.install;
  }
  Env env(Env::Values{{"XDG_CACHE_HOME", nullptr}, {"HOME", "/home/u"}});
  // A relative install path is made absolute against the current folder before it is folded and
  // hashed, so the expected name is built the same way.
  auto const relative = UserWorkspace::forInstall("talvoro-desktop", "talvoro");
  EXPECT_EQ(relative.root(), fs::path("/home/u/.cache/brixupdate") /
                                 ("talvoro-desktop-" + hex8(brixupdate::foldCase((fs::current_path() / "talvoro").string()))));
}

TEST(UserWorkspace, PathsAndMarkerNames) {
  Env env(Env::Values{{"XDG_CACHE_HOME", "/c"}, {"HOME", "/home/u"}});
  auto const w = UserWorkspace::forInstall("app", "/opt/app");
  auto const root = w.root();
  std::string const id = "0123456789abcdef";
  // Everything sits below the root. The files and folders named by an id are kept apart by a
  // prefix or a subfolder, so one id can be used for all of them.
  struct Case {
    fs::path got;
    fs::path expected;
  } const cases[] = {
      {w.downloads(), root / "downloads"},
      {w.history(), root / "history.json"},
      {w.logs(), root / "logs"},
      {w.request(id), root / "requests" / (id + ".json")},
      {w.run(id), root / "run" / id},
      {w.confirmed(id), root / ("confirmed-" + id)},
      {w.exited(id), root / ("exited-" + id)},
      {w.outcome(id), root / ("outcome-" + id + ".json")},
      {w.reported(id), root / ("reported-" + id)},
  };
  for (auto const& c : cases) EXPECT_EQ(c.got, c.expected);

  // An id that could climb out of the folder, or that is simply malformed, gives an empty path and
  // not a path elsewhere. Callers have to expect the empty result.
  for (char const* bad : {"", ".", "..", "../x", "a/b", "A"}) {
    EXPECT_TRUE(w.request(bad).empty()) << bad;
    EXPECT_TRUE(w.run(bad).empty()) << bad;
    EXPECT_TRUE(w.confirmed(bad).empty()) << bad;
    EXPECT_TRUE(w.exited(bad).empty()) << bad;
    EXPECT_TRUE(w.outcome(bad).empty()) << bad;
    EXPECT_TRUE(w.reported(bad).empty()) << bad;
  }
  // A bad app id empties the root, and the paths derived from it are empty too. Joining onto an
  // empty root would otherwise give a relative path such as "downloads".
  auto const badApp = UserWorkspace::forInstall("../app", "/opt/app");
  EXPECT_TRUE(badApp.root().empty());
  EXPECT_TRUE(badApp.downloads().empty());
  EXPECT_TRUE(badApp.request(id).empty());
}

// Here the administrator checks fail with notWritable and name the folder, and the access question
// is answered with no, so nothing is taken to be restricted to administrators.
TEST(Elevation, AdministratorChecksRefuseOnThisSystem) {
  auto const admin = brixupdate::checkAdminOnly("/opt");
  ASSERT_FALSE(admin.ok());
  EXPECT_EQ(admin.error().code, ErrorCode::notWritable);
  EXPECT_EQ(admin.error().message, "elevated updates are Windows only; /opt needs an administrator");
  auto const restrict = brixupdate::restrictToAdmins("/opt");
  ASSERT_FALSE(restrict.ok());
  EXPECT_EQ(restrict.error().code, ErrorCode::notWritable);
  EXPECT_EQ(restrict.error().message, "elevated updates are Windows only (/opt)");
  char const data[] = "x";
  EXPECT_FALSE(brixupdate::onlyAdminsMay(data, 1));
}

TEST(Elevation, NeedsElevationAsksTheWriteProbe) {
  talvoro::testing::TempDir dir;
  brixupdate::LocalFileSystem files;
  // A folder that can be written needs no elevation, so the answer is a successful false.
  auto const writable = brixupdate::needsElevation(files, dir.path());
  ASSERT_TRUE(writable.ok());
  EXPECT_FALSE(writable.value());

  std::string why;
  auto const user = brixupdate::testing::unprivilegedUser(why);
  // The rest needs a user whom file permissions really bind, as root could write to the read-only
  // folder anyway.
  if (!user) GTEST_SKIP() << why;
  auto const folder = dir / "readonly";
  brixupdate::testing::makeReadOnlyFolder(*user, folder);
  // The outcome is folded into one string, either true, false or code|message, so a single
  // comparison outside can tell the three apart.
  auto const out = brixupdate::testing::runAs(*user, [&] {
    brixupdate::LocalFileSystem local;
    auto const asked = brixupdate::needsElevation(local, folder);
    if (asked.ok()) return std::string(asked.value() ? "true" : "false");
    return std::string(brixupdate::toString(asked.error().code)) + "|" + asked.error().message;
  });
  // On this system a folder that can't be written is an error and not the answer true. The reason
  // after the colon is left unchecked.
  EXPECT_TRUE(out.starts_with("not-writable|" + folder.string() + " can't be changed by this user: ")) << out;
}

}  // namespace
