/*
 * Checks the functions that keep an attempt's records on disk: loading, saving and archiving the
 * journal, retiring folders to the trash, and recording and reading failed versions. Each test
 * works on a fresh temporary folder with the real file system and compares the files left behind
 * with the lines sent to the log. Journal loading and saving return their errors, while archiving,
 * retiring and recording return nothing to check and report trouble through the log sink. The last
 * tests cover the decision whether an update needs an administrator.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "brixupdate/src/client/History.h"
#include "brixupdate/src/core/StrictJson.h"
#include "tests/brixupdate/install/unprivileged.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using brixupdate::ErrorCode;
using brixupdate::Journal;
using brixupdate::JournalOutcome;
using brixupdate::JournalState;
using brixupdate::Layout;
using brixupdate::LocalFileSystem;
using brixupdate::Workspace;

using talvoro::testing::readFile;
using talvoro::testing::TempDir;
namespace attempts = brixupdate::attempts;

namespace {

struct Lines {
  std::vector<std::string> lines;
  // The returned function keeps a pointer to this object, so the object must outlive it and stay
  // in place.
  attempts::LogLine sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

// Writes a file, making its folders first.
void writeFile(fs::path const& file, std::string const& bytes) {
  fs::create_directories(file.parent_path());
  talvoro::testing::writeFile(file, bytes);
}

// Names of a folder's entries, sorted.
std::vector<std::string> entries(fs::path const& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (auto const& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A finished, rolled-back attempt with an outcome, the kind that recordFailure turns into a
// history entry: "to" becomes the version, and the outcome gives reason and detail.
Journal sampleJournal(std::string id = "a1b2c3d4e5f60718") {
  Journal j;
  j.id = std::move(id);
  j.app = "talvoro";
  j.from = "1.0.0";
  j.to = "2.0.0";
  j.state = JournalState::rolledBack;
  j.executable = "bin/talvoro";
  j.package = std::string(64, 'a');
  j.outcome = JournalOutcome{"rolledBack", "exited", "the new version exited with status 3"};
  return j;
}

class History : public ::testing::Test {
 protected:
  // Members are built in this order, and the workspace takes its path from dir, so dir has to stay
  // first.
  TempDir dir;
  LocalFileSystem files;
  Workspace workspace = Workspace::forInstall(dir.path(), Layout::folder);
  Lines log;
};

// The three failures carry different codes so that a caller can tell them apart: notFound for no
// journal, io for one that doesn't parse, tooLarge for one over the size limit.
TEST_F(History, JournalLoadsWhatWasSavedAndReportsMissingAndDamagedFiles) {
  auto missing = attempts::loadJournal(files, workspace);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ErrorCode::notFound);

  auto const journal = sampleJournal();
  ASSERT_TRUE(attempts::saveJournal(files, workspace, journal).ok());
  EXPECT_EQ(readFile(workspace.journal()), brixupdate::toJson(journal));
  auto loaded = attempts::loadJournal(files, workspace);
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value(), journal);

  writeFile(workspace.journal(), "{\"journal\": 1,");
  auto damaged = attempts::loadJournal(files, workspace);
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.error().code, ErrorCode::io);

  // One byte more than 1 MiB (1,048,576 bytes). Blanks alone would not parse either, so the
  // tooLarge code shows that the size is judged before the text.
  writeFile(workspace.journal(), std::string(1048577, ' '));
  auto huge = attempts::loadJournal(files, workspace);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().code, ErrorCode::tooLarge);
}

TEST_F(History, SavingAJournalWithBrokenTextFailsAndKeepsTheOldFile) {
  ASSERT_TRUE(attempts::saveJournal(files, workspace, sampleJournal()).ok());
  auto const before = readFile(workspace.journal());
  auto broken = sampleJournal();
  // The byte 0xff never occurs in UTF-8. Saving has to refuse the journal before it touches the
  // file, or the last good journal would be lost.
  broken.outcome->detail = "bad \xff byte";
  auto saved = attempts::saveJournal(files, workspace, broken);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().code, ErrorCode::invalidArgument);
  EXPECT_EQ(readFile(workspace.journal()), before);
}

// The archived name is time stamp, label and a fixed ending. "damaged" and a 16-digit id are used
// as they are; an empty label or one with path characters is replaced by 16 hex digits.
TEST_F(History, ArchivedJournalNames) {
  struct Case {
    std::string label;
    std::string pattern;
  } const cases[] = {
      {"damaged", "20240131T120000Z-damaged-journal\\.json"},
      {"a1b2c3d4e5f60718", "20240131T120000Z-a1b2c3d4e5f60718-journal\\.json"},
      {"", "20240131T120000Z-[0-9a-f]{16}-journal\\.json"},
      // A label that is no id never becomes part of a path.
      {"../../escape", "20240131T120000Z-[0-9a-f]{16}-journal\\.json"},
      {"a/b", "20240131T120000Z-[0-9a-f]{16}-journal\\.json"},
  };
  for (auto const& c : cases) {
    // Starting without a workspace keeps the count of one log true for each label.
    fs::remove_all(workspace.folder);
    writeFile(workspace.journal(), "journal text");
    attempts::archiveJournal(files, workspace, c.label, "20240131T120000Z", log.sink());
    EXPECT_FALSE(fs::exists(workspace.journal())) << c.label;
    auto const names = entries(workspace.logs());
    ASSERT_EQ(names.size(), 1u) << c.label;
    EXPECT_TRUE(std::regex_match(names[0], std::regex(c.pattern))) << c.label << " gave " << names[0];
    EXPECT_EQ(readFile(workspace.logs() / names[0]), "journal text");
    // Only the logs folder is left, so the journal was moved and no temporary file stayed behind.
    EXPECT_EQ(entries(workspace.folder), (std::vector<std::string>{"logs"})) << c.label;
  }
  EXPECT_TRUE(log.lines.empty());
}

// The same label and time stamp give the same name twice. The first archive wins and is not
// overwritten; the second journal is dropped with a log line, which still frees the journal path.
TEST_F(History, ASecondArchiveUnderTheSameNameDeletesTheJournalAndLogs) {
  writeFile(workspace.journal(), "first");
  attempts::archiveJournal(files, workspace, "damaged", "20240131T120000Z", log.sink());
  writeFile(workspace.journal(), "second");
  attempts::archiveJournal(files, workspace, "damaged", "20240131T120000Z", log.sink());

  EXPECT_FALSE(fs::exists(workspace.journal()));
  EXPECT_EQ(entries(workspace.logs()), (std::vector<std::string>{"20240131T120000Z-damaged-journal.json"}));
  EXPECT_EQ(readFile(workspace.logs() / "20240131T120000Z-damaged-journal.json"), "first");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(log.lines[0].starts_with("can't archive the journal: ")) << log.lines[0];
}

// The whole attempt folder moves, with the staged tree under "new" inside it, and the backup
// folder moves if there is one. That makes two trash entries with a backup and one without.
// Another attempt's staging must not move along.
TEST_F(History, RetiringMovesTheStagingThenTheBackupFolderIntoTheTrash) {
  std::string const id = "a1b2c3d4e5f60718";
  struct Case {
    bool backup;
  } const cases[] = {{true}, {false}};
  for (auto const& c : cases) {
    fs::remove_all(workspace.folder);
    writeFile(workspace.stage(id) / "bin" / "talvoro", "new");
    writeFile(workspace.stage("0000000000000000") / "keep", "other attempt");
    if (c.backup) writeFile(workspace.backup(id) / "bin" / "talvoro", "old");
    attempts::retire(files, workspace, id, log.sink());

    EXPECT_FALSE(fs::exists(workspace.attempt(id)));
    EXPECT_FALSE(fs::exists(workspace.backup(id)));
    EXPECT_TRUE(fs::exists(workspace.stage("0000000000000000") / "keep"));
    auto const trashed = entries(workspace.trash());
    ASSERT_EQ(trashed.size(), c.backup ? 2u : 1u);
    std::vector<std::string> contents;
    for (auto const& name : trashed) {
      // Both folders carry the same id, so the 16 hex digits in front are what keeps their names
      // apart in the trash.
      EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-f]{16}-" + id))) << name;
      auto const inside = workspace.trash() / name;
      // A "new" folder inside marks the staging entry; the backup entry holds the program tree
      // directly.
      contents.push_back(fs::exists(inside / "new") ? readFile(inside / "new" / "bin" / "talvoro")
                                                    : readFile(inside / "bin" / "talvoro"));
    }
    // The leading digits decide the listing order, so the contents are sorted before they are
    // compared.
    std::sort(contents.begin(), contents.end());
    auto const expected = c.backup ? std::vector<std::string>{"new", "old"} : std::vector<std::string>{"new"};
    EXPECT_EQ(contents, expected);
  }
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(History, RetiringLogsAFolderThatCannotMoveAndGoesOn) {
  std::string const id = "a1b2c3d4e5f60718";
  writeFile(workspace.stage(id) / "file", "new");
  writeFile(workspace.backup(id) / "file", "old");
  // A plain file at this path means the trash folder can't be created, so both moves fail. The
  // second must still be tried after the first, which gives two log lines, the attempt folder
  // before the backup.
  writeFile(workspace.trash(), "a file where the trash folder belongs");
  attempts::retire(files, workspace, id, log.sink());

  EXPECT_TRUE(fs::exists(workspace.stage(id) / "file"));
  EXPECT_TRUE(fs::exists(workspace.backup(id) / "file"));
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_TRUE(log.lines[0].starts_with("can't retire " + workspace.attempt(id).string() + ": ")) << log.lines[0];
  EXPECT_TRUE(log.lines[1].starts_with("can't retire " + workspace.backup(id).string() + ": ")) << log.lines[1];
}

// Joined to a path, an empty id or "." would name the whole stage folder and ".." the workspace
// above it, so one call could move every attempt. Such ids are refused before even the trash
// folder is made.
TEST_F(History, RetiringAnUnsafeIdTouchesNothing) {
  writeFile(workspace.folder / "stage" / "x", "kept");
  writeFile(workspace.folder / "backup" / "x", "kept");
  for (std::string const id : {"", "..", ".", "../stage"}) attempts::retire(files, workspace, id, log.sink());
  EXPECT_TRUE(fs::exists(workspace.folder / "stage" / "x"));
  EXPECT_TRUE(fs::exists(workspace.folder / "backup" / "x"));
  EXPECT_FALSE(fs::exists(workspace.trash()));
}

// Builds the text by hand without escaping, so versions must hold no quotes or backslashes. For
// "1.5.0" the entry has reason "io" and detail "d1.5.0", which the readers below look for.
std::string historyOf(std::vector<std::string> const& versions) {
  std::string text = "{\"failed\": [";
  for (std::size_t i = 0; i < versions.size(); ++i) {
    if (i > 0) text += ",";
    text += "{\"version\": \"" + versions[i] + "\", \"reason\": \"io\", \"detail\": \"d" + versions[i] + "\"}";
  }
  return text + "]}";
}

TEST_F(History, ANewHistoryHoldsOneEntryInTheWritersLayout) {
  attempts::recordFailure(files, sampleJournal(), workspace.history(), log.sink());
  // Compares the exact bytes, so a change of indentation, key order or final newline shows up
  // here.
  EXPECT_EQ(readFile(workspace.history()),
            "{\n"
            "  \"failed\": [\n"
            "    {\n"
            "      \"version\": \"2.0.0\",\n"
            "      \"reason\": \"exited\",\n"
            "      \"detail\": \"the new version exited with status 3\"\n"
            "    }\n"
            "  ]\n"
            "}\n");

  // Entries carried over come back with their keys sorted.
  auto withoutOutcome = sampleJournal();
  withoutOutcome.to = "2.0.1";
  // Without an outcome the version is still recorded, with an empty reason and detail.
  withoutOutcome.outcome.reset();
  attempts::recordFailure(files, withoutOutcome, workspace.history(), log.sink());
  EXPECT_EQ(readFile(workspace.history()),
            "{\n"
            "  \"failed\": [\n"
            "    {\n"
            "      \"detail\": \"the new version exited with status 3\",\n"
            "      \"reason\": \"exited\",\n"
            "      \"version\": \"2.0.0\"\n"
            "    },\n"
            "    {\n"
            "      \"version\": \"2.0.1\",\n"
            "      \"reason\": \"\",\n"
            "      \"detail\": \"\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  EXPECT_TRUE(log.lines.empty());
}

// A history that can't be used as a whole is replaced by one with just the new entry. A usable one
// keeps the elements of its "failed" list, even a number or a string, but other top-level keys
// such as "extra" are dropped.
TEST_F(History, RecordingKeepsOrDropsWhatWasThere) {
  std::vector<std::string> twenty;
  for (int i = 1; i <= 20; ++i) twenty.push_back("1.0." + std::to_string(i));
  struct Case {
    char const* name;
    std::optional<std::string> before;  // nothing: no file
    std::vector<std::string> versions;  // "version" of each entry afterwards; "*" for a non-object kept as is
  } const cases[] = {
      {"no file", std::nullopt, {"2.0.0"}},
      {"damaged", "{\"failed\": [", {"2.0.0"}},
      {"not an object", "[1, 2]", {"2.0.0"}},
      {"failed not an array", "{\"failed\": {}}", {"2.0.0"}},
      {"repeated key", "{\"failed\": [], \"failed\": []}", {"2.0.0"}},
      {"too deep", "{\"failed\": [[[[[[[[[1]]]]]]]]]}", {"2.0.0"}},
      {"other elements kept", "{\"failed\": [{\"version\": \"0.9.0\"}, 7, \"x\"], \"extra\": 1}", {"0.9.0", "*", "*", "2.0.0"}},
      {"one entry", historyOf({"1.5.0"}), {"1.5.0", "2.0.0"}},
  };
  for (auto const& c : cases) {
    fs::remove_all(workspace.folder);
    if (c.before) writeFile(workspace.history(), *c.before);
    attempts::recordFailure(files, sampleJournal(), workspace.history(), log.sink());
    auto parsed = brixupdate::parseStrictJson(readFile(workspace.history()), 8);
    ASSERT_TRUE(parsed.ok()) << c.name;
    auto const& doc = parsed.value();
    // One top-level key, "failed", is all that may be left.
    ASSERT_EQ(doc.size(), 1u) << c.name;
    auto const& failed = doc.at("failed");
    ASSERT_EQ(failed.size(), c.versions.size()) << c.name;
    for (std::size_t i = 0; i < c.versions.size(); ++i) {
      if (c.versions[i] == "*")
        EXPECT_FALSE(failed[i].is_object()) << c.name;
      else
        EXPECT_EQ(failed[i].at("version"), c.versions[i]) << c.name;
    }
  }

  // A full history loses its oldest entry.
  fs::remove_all(workspace.folder);
  // Twenty entries plus the new one is one too many, so 1.0.1 goes. The list then runs from 1.0.2
  // at index 0 to 1.0.20 at index 18, with 2.0.0 at index 19.
  writeFile(workspace.history(), historyOf(twenty));
  attempts::recordFailure(files, sampleJournal(), workspace.history(), log.sink());
  auto const full = brixupdate::parseStrictJson(readFile(workspace.history()), 8).value().at("failed");
  ASSERT_EQ(full.size(), 20u);
  EXPECT_EQ(full.front().at("version"), "1.0.2");
  EXPECT_EQ(full[18].at("version"), "1.0.20");
  EXPECT_EQ(full.back().at("version"), "2.0.0");
  EXPECT_TRUE(log.lines.empty());
}

// Two ways to fail: text that can't be stored and a place that can't be written. Neither may harm
// the history already there or stop the caller.
TEST_F(History, ARecordThatCannotBeWrittenIsLoggedAndNothingIsLost) {
  writeFile(workspace.history(), historyOf({"1.5.0"}));
  auto const before = readFile(workspace.history());

  auto broken = sampleJournal();
  // 0xc3 opens a two-byte UTF-8 sequence, but a space follows instead of the second byte.
  broken.outcome->detail = "bad \xc3 byte";
  attempts::recordFailure(files, broken, workspace.history(), log.sink());
  EXPECT_EQ(readFile(workspace.history()), before);

  // A file stands where the history's parent folder would be, so the folder can't be made.
  writeFile(dir / "blocker", "a file where a folder belongs");
  attempts::recordFailure(files, sampleJournal(), dir / "blocker" / "history.json", log.sink());

  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "can't record the failed update: the journal holds text that isn't UTF-8");
  // The rest of this message comes from the file system, so just its start is compared.
  EXPECT_TRUE(log.lines[1].starts_with("can't record the failed update: ")) << log.lines[1];
}

// Entries are taken in file order, the install history first and the user's second, and a later
// one replaces an earlier one. So 2.0.0 ends as "exited", and 6.0.0 takes the user's "io" over
// "in-use". A reason or detail that isn't a string reads as empty, while an entry without a string
// version is skipped.
TEST_F(History, FailuresReadBothHistoriesTheLaterEntryWinning) {
  auto const user = dir / "user" / "history.json";
  writeFile(workspace.history(),
            "{\"failed\": ["
            "{\"version\": \"2.0.0\", \"reason\": \"io\", \"detail\": \"first\"},"
            "{\"version\": \"2.0.0\", \"reason\": \"exited\", \"detail\": \"second\"},"
            "{\"version\": \"3.0.0\", \"reason\": 5, \"detail\": null},"
            "{\"version\": 4, \"detail\": \"number version\"},"
            "[\"5.0.0\"],"
            "{\"detail\": \"no version\"},"
            "{\"version\": \"6.0.0\", \"reason\": \"in-use\", \"detail\": \"install\"}"
            "]}");
  writeFile(user, "{\"failed\": [{\"version\": \"6.0.0\", \"reason\": \"io\", \"detail\": \"user\"}]}");

  auto const found = attempts::failures(files, workspace.history(), user);
  std::map<std::string, brixupdate::PastFailure> const expected{
      {"2.0.0", {"exited", "second"}},
      {"3.0.0", {"", ""}},
      {"6.0.0", {"io", "user"}},
  };
  EXPECT_EQ(found, expected);
}

// Each history is judged by itself: when one is damaged, the entries of the other still count.
TEST_F(History, FailuresPassOverFilesThatAreMissingOrDamaged) {
  auto const user = dir / "user" / "history.json";
  struct Case {
    char const* name;
    std::optional<std::string> install;
    std::optional<std::string> user;
    std::map<std::string, brixupdate::PastFailure> expected;
  } const cases[] = {
      {"none", std::nullopt, std::nullopt, {}},
      {"install damaged", "{\"failed\": [", historyOf({"1.0.0"}), {{"1.0.0", {"io", "d1.0.0"}}}},
      {"user damaged", historyOf({"1.0.0"}), "\xff", {{"1.0.0", {"io", "d1.0.0"}}}},
      {"other shapes", "{\"failed\": 3}", "[]", {}},
      {"too deep", "{\"failed\": [{\"version\": \"1.0.0\", \"x\": [[[[[[[1]]]]]]]}]}", std::nullopt, {}},
  };
  for (auto const& c : cases) {
    // The user's history lies outside the workspace, so the whole temporary folder is emptied
    // between cases.
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    if (c.install) writeFile(workspace.history(), *c.install);
    if (c.user) writeFile(user, *c.user);
    EXPECT_EQ(attempts::failures(files, workspace.history(), user), c.expected) << c.name;
  }
}

// Answers the probe the way a system with an administrator path would.
class NeedsAdministrator : public LocalFileSystem {
 public:
  brixupdate::Result<brixupdate::Unit> probeWritable(fs::path const& folder) override {
    return brixupdate::Error{ErrorCode::needsElevation, "admin only: " + folder.string()};
  }
};

// The answer has three forms: false when the folder is writable, true when an administrator could
// change it, and an error when the update can't go ahead.
TEST_F(History, ElevationDecision) {
  auto writable = attempts::elevation(files, workspace);
  ASSERT_TRUE(writable.ok()) << writable.error().message;
  EXPECT_FALSE(writable.value());
  EXPECT_TRUE(entries(dir.path()).empty());  // the probe leaves nothing

  NeedsAdministrator admin;
  auto folder = attempts::elevation(admin, workspace);
  ASSERT_TRUE(folder.ok());
  EXPECT_TRUE(folder.value());

  // With the bundle layout the message names the folder that holds the bundle, not the bundle
  // itself. The same probe answer that gave true for a folder is turned into notWritable here.
  auto const bundle = Workspace::forInstall(dir / "Example.app", Layout::bundle);
  auto refused = attempts::elevation(admin, bundle);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, ErrorCode::notWritable);
  EXPECT_EQ(refused.error().message,
            dir.path().string() + " needs an administrator to change; elevated updates are Windows only");
}

// Uses real permissions instead of a stub. A folder that this user simply can't change is an
// error, not a reason to ask for elevation.
TEST_F(History, ElevationDecisionForAFolderThisUserCannotChange) {
  std::string why;
  auto const user = brixupdate::testing::unprivilegedUser(why);
  // Without a second, unprivileged user the permission check would prove nothing, so the test is
  // skipped with the reason.
  if (!user) GTEST_SKIP() << why;
  auto const install = dir / "install";
  brixupdate::testing::makeReadOnlyFolder(*user, install);
  auto const ws = Workspace::forInstall(install, Layout::folder);
  // The decision runs as the other user and comes back as text, either the boolean or the name of
  // the error code.
  auto const out = brixupdate::testing::runAs(*user, [&] {
    LocalFileSystem local;
    auto const decided = attempts::elevation(local, ws);
    if (decided.ok()) return std::string(decided.value() ? "true" : "false");
    return std::string(brixupdate::toString(decided.error().code));
  });
  // Restores the mode before the check so that the folder isn't left read-only for whatever
  // removes it.
  fs::permissions(install, static_cast<fs::perms>(0755));
  EXPECT_EQ(out, "not-writable");
}

}  // namespace
