/*
 * Runs the updater's clean-up against temporary installations full of leftovers and checks which
 * entries go and which stay. The usual path is to fill the workspace with litter, write a journal
 * that says how far the attempt kId got, run clean-up and list the folders again. The journal
 * decides the result: an attempt that is still open keeps its own folders and package, while a
 * reported attempt or an unreadable journal frees everything. Other cases cover the workspace
 * lock, the per-user folder, failed deletions, symbolic links and write probes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"
#include "brixupdate/src/install/FileLock.h"
#include "tests/brixupdate/client/client_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using talvoro::testing::readFile;

namespace brixupdate {
namespace {

using testing::entries;
using testing::Installation;
using testing::put;

constexpr char kId[] = "a1b2c3d4e5f60718";
// Sorts before kId, so a sorted listing that holds both gives kOther first.
constexpr char kOther[] = "0000000000000009";

using Names = std::vector<std::string>;

// Leftovers of the attempt kId and of an older attempt, in every folder
// clean-up looks at.
void litter(Installation& at) {
  auto const& ws = at.workspace();
  for (std::string const id : {kId, kOther}) {
    put(ws.stage(id) / "bin" / "talvoro", "new");
    put(ws.backup(id) / "bin" / "talvoro", "old");
    put(ws.run(id) / "brixupdate-apply", "installer");
  }
  // The name repeats the package value that writeAttempt puts in the journal, which ties this
  // download to the attempt kId. No journal in these tests names the next one.
  put(ws.downloads() / (std::string(64, 'c') + ".zip"), "package of kId");
  put(ws.downloads() / (std::string(64, 'd') + ".zip"), "older package");
  put(ws.downloads() / "partial.tmp", "half a download");
  put(ws.trash() / "1111111111111111-x" / "file", "retired");
  put(ws.history(), "{\"failed\": []}");
  put(ws.folder / "notes.txt", "anything else at the top stays");
}

TEST(Cleanup, NoWorkspaceCreatesNothing) {
  // The fixture creates just the program files under the prefix, so a workspace or user folder
  // seen afterwards could come only from the updater.
  Installation at;
  at.updater().cleanup();
  EXPECT_FALSE(fs::exists(at.workspace().folder));
  EXPECT_FALSE(fs::exists(at.userRoot()));
  EXPECT_TRUE(at.lines.empty());
}

// An attempt stays open until its outcome has been reported, so even the finished states,
// confirmed and rolled back, protect their folders here.
TEST(Cleanup, SparesTheAttemptThatIsNotOver) {
  struct Case {
    char const* name;
    JournalState state;
    bool reported;
  } const cases[] = {
      {"staged", JournalState::staged, false},
      {"swapping", JournalState::swapping, false},
      {"swapped", JournalState::swapped, false},
      {"rolled back, not yet reported", JournalState::rolledBack, false},
      {"confirmed, not yet reported", JournalState::confirmed, false},
  };
  for (auto const& c : cases) {
    Installation at;
    litter(at);
    auto journal = at.writeAttempt(kId, c.state);
    journal.reported = c.reported;
    put(at.workspace().journal(), toJson(journal));
    // Taken after the journal is rewritten, so the later comparison shows that clean-up doesn't
    // save it again.
    auto const before = readFile(at.workspace().journal());

    at.updater().cleanup();
    auto const& ws = at.workspace();
    EXPECT_EQ(entries(ws.folder / "stage"), Names{kId}) << c.name;
    EXPECT_EQ(entries(ws.folder / "backup"), Names{kId}) << c.name;
    EXPECT_EQ(entries(ws.folder / "run"), Names{kId}) << c.name;
    // Of three downloads one stays, the package named in the journal. The older package and the
    // partial file go although an attempt is open.
    EXPECT_EQ(entries(ws.downloads()), Names{std::string(64, 'c') + ".zip"}) << c.name;
    // The trash is emptied in every state, as nothing in it belongs to an open attempt.
    EXPECT_TRUE(entries(ws.trash()).empty()) << c.name;
    EXPECT_TRUE(fs::exists(ws.stage(kId) / "bin" / "talvoro")) << c.name;
    EXPECT_EQ(readFile(ws.journal()), before) << c.name;
    EXPECT_TRUE(entries(ws.logs()).empty()) << c.name;
    EXPECT_TRUE(fs::exists(ws.history())) << c.name;
    EXPECT_TRUE(fs::exists(ws.folder / "notes.txt")) << c.name;
    EXPECT_TRUE(at.lines.empty()) << c.name;
  }
}

// Once no open attempt is known, the folders of kId are leftovers like those of kOther.
TEST(Cleanup, RemovesEverythingOnceTheAttemptIsReportedOrTheJournalIsUnusable) {
  struct Case {
    char const* name;
    std::optional<JournalState> state;  // nothing: a journal that doesn't parse
    std::size_t logs;                   // archived journals afterwards
  } const cases[] = {
      {"confirmed and reported", JournalState::confirmed, 1},
      {"rolled back and reported", JournalState::rolledBack, 1},
      {"damaged journal", std::nullopt, 0},
  };
  for (auto const& c : cases) {
    Installation at;
    litter(at);
    if (c.state) {
      auto journal = at.writeAttempt(kId, *c.state);
      journal.reported = true;
      put(at.workspace().journal(), toJson(journal));
    } else {
      // Cut-off JSON names no attempt, so no folder can be matched to one and all of them go.
      put(at.workspace().journal(), "{\"journal\": ");
    }

    at.updater().cleanup();
    auto const& ws = at.workspace();
    for (auto const* folder : {"stage", "backup", "run", "downloads", "trash"})
      EXPECT_TRUE(entries(ws.folder / folder).empty()) << c.name << ": " << folder;
    // A reported journal moves to the logs, which gives one entry. A damaged one is not archived
    // here, which gives none.
    EXPECT_EQ(entries(ws.logs()).size(), c.logs) << c.name;
    EXPECT_EQ(fs::exists(ws.journal()), !c.state) << c.name;  // a damaged journal stays for start-up
    EXPECT_TRUE(fs::exists(ws.history())) << c.name;
    EXPECT_TRUE(fs::exists(ws.lock())) << c.name;
    EXPECT_TRUE(fs::exists(ws.folder / "notes.txt")) << c.name;
    EXPECT_TRUE(at.lines.empty()) << c.name;
  }
}

// Log names begin with their time stamp, so name order is age order. With 25 logs from 1 to 25
// January the first five go and 6 January is the oldest left. With 20 logs and a reported journal,
// archiving makes 21, so 1 January goes.
TEST(Cleanup, KeepsTheTwentyNewestLogs) {
  struct Case {
    int logs;
    bool reportedJournal;  // archived before the count
    std::string oldestKept;
  } const cases[] = {
      {25, false, "20240106T000000Z-install.log"},
      {20, false, "20240101T000000Z-install.log"},
      {3, false, "20240101T000000Z-install.log"},
      {20, true, "20240102T000000Z-install.log"},
  };
  for (auto const& c : cases) {
    Installation at;
    for (int day = 1; day <= c.logs; ++day) {
      char name[64];
      // Months count 28 days to keep every date valid: day 25 gives 0125, and a day 29 would give
      // 0201.
      std::snprintf(name, sizeof name, "2024%02d%02dT000000Z-install.log", 1 + (day - 1) / 28, 1 + (day - 1) % 28);
      put(at.workspace().logs() / name, "log");
    }
    if (c.reportedJournal) {
      auto journal = at.writeAttempt(kId, JournalState::confirmed);
      journal.reported = true;
      put(at.workspace().journal(), toJson(journal));
    }
    at.updater().cleanup();
    auto const names = entries(at.workspace().logs());
    // Stops the case on a wrong count, since front() on an empty list is undefined.
    ASSERT_EQ(names.size(), std::min(c.logs + (c.reportedJournal ? 1 : 0), 20)) << c.logs;
    EXPECT_EQ(names.front(), c.oldestKept) << c.logs;
  }
}

TEST(Cleanup, MakesOneAttemptAtTheLockAndTouchesNothingWhenItIsHeld) {
  Installation at;
  litter(at);
  at.writeAttempt(kId, JournalState::confirmed);
  put(at.state().user.reported(kOther), "reported");
  put(at.state().user.request(kOther), "{}");
  // The lock belongs to this variable and stays held until the test ends, so clean-up meets it as
  // taken.
  auto held = FileLock::acquire(at.workspace().lock(), std::chrono::milliseconds(0));
  ASSERT_TRUE(held.ok());
  // A clean-up that waited for this timeout would take a minute and break the five-second limit
  // below.
  at.state().lockTimeout = std::chrono::milliseconds(60000);  // never used by clean-up

  auto const started = std::chrono::steady_clock::now();
  at.updater().cleanup();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  auto const& ws = at.workspace();
  EXPECT_EQ(entries(ws.folder / "stage"), (Names{kOther, kId}));
  EXPECT_EQ(entries(ws.trash()).size(), 1u);
  EXPECT_EQ(entries(ws.downloads()).size(), 3u);
  EXPECT_TRUE(fs::exists(ws.journal()));
  EXPECT_TRUE(at.lines.empty());
  // The per-user step ran all the same.
  EXPECT_FALSE(fs::exists(at.state().user.request(kOther)));
}

// The marker from reported() decides: the request and run folder of the told id go, those of the
// untold id stay. The marker itself stays too, as does the history.
TEST(Cleanup, RemovesPerUserRequestsAndRunFoldersOfReportedAttempts) {
  Installation at;
  UserWorkspace const& user = at.state().user;
  std::string const told = "0000000000000001";
  std::string const untold = "0000000000000002";
  put(user.reported(told), "reported");
  for (auto const& id : {told, untold}) {
    put(user.request(id), "{}");
    put(user.run(id) / "brixupdate-apply", "installer");
  }
  // An entry without a matching marker is left alone.
  put(at.userRoot() / "requests" / "notes", "no marker");
  put(user.history(), "{\"failed\": []}");

  at.updater().cleanup();
  EXPECT_FALSE(fs::exists(user.request(told)));
  EXPECT_FALSE(fs::exists(user.run(told)));
  EXPECT_TRUE(fs::exists(user.request(untold)));
  EXPECT_TRUE(fs::exists(user.run(untold)));
  EXPECT_TRUE(fs::exists(at.userRoot() / "requests" / "notes"));
  EXPECT_TRUE(fs::exists(user.reported(told)));
  EXPECT_TRUE(fs::exists(user.history()));
  EXPECT_FALSE(fs::exists(at.workspace().folder));  // no install workspace is made
}

// Refuses to delete one named entry.
class StubbornFiles : public LocalFileSystem {
 public:
  // The exact path to refuse; every other path is deleted as usual. Set it before the object is
  // moved into the updater state.
  fs::path keep;
  Result<Unit> removeAll(fs::path const& path) override {
    if (path == keep) return Error{ErrorCode::io, "can't delete " + path.string() + ": busy"};
    return LocalFileSystem::removeAll(path);
  }
};

// There is no journal here, so both attempts are due for removal, and the one refusal must not
// stop the work on the folders that follow.
TEST(Cleanup, AnEntryThatCannotBeDeletedIsLoggedAndTheRestGoes) {
  Installation at;
  litter(at);
  auto files = std::make_unique<StubbornFiles>();
  files->keep = at.workspace().folder / "stage" / kOther;
  at.state().files = std::move(files);

  at.updater().cleanup();
  auto const& ws = at.workspace();
  EXPECT_EQ(entries(ws.folder / "stage"), Names{kOther});
  EXPECT_TRUE(entries(ws.folder / "backup").empty());
  EXPECT_TRUE(entries(ws.downloads()).empty());
  // Exactly one line is logged: the file system's own message behind a "cleanup: " prefix.
  EXPECT_EQ(at.lines, Names{"cleanup: can't delete " + (ws.folder / "stage" / kOther).string() + ": busy"});
}

}  // namespace
}  // namespace brixupdate

namespace brixupdate {
namespace {

using testing::entries;
using testing::Installation;
using testing::put;

// Workspace folders replaced by links to the user's own files: clean-up
// deletes nothing through them.
TEST(Cleanup, NeverDeletesThroughALinkedWorkspaceFolder) {
  Installation at;
  auto const& ws = at.workspace();
  // A sibling of the install folder inside the same temporary folder, so the links lead out of the
  // workspace but never to real user files.
  auto const documents = at.prefix().parent_path() / "documents";
  put(documents / "thesis.txt", "years of work");
  // An unreadable journal protects no attempt, so clean-up has every reason to empty the linked
  // folders.
  put(ws.journal(), "not a journal");
  fs::create_directories(ws.folder);
  for (auto const& folder : {ws.trash(), ws.folder / "stage", ws.downloads()})
    fs::create_directory_symlink(documents, folder);
  at.updater().cleanup();
  EXPECT_EQ(entries(documents), (std::vector<std::string>{"thesis.txt"}));

  // The whole workspace a link: nothing of it is touched either.
  fs::remove_all(ws.folder);
  // Removing the workspace deleted the links without following them, so documents still exists. A
  // real trash folder inside it gives clean-up something to find once the workspace path leads
  // here.
  fs::create_directory(documents / "trash");
  put(documents / "trash" / "keep.txt", "kept");
  fs::create_directory_symlink(documents, ws.folder);
  at.updater().cleanup();
  EXPECT_EQ(entries(documents / "trash"), (std::vector<std::string>{"keep.txt"}));
}

// A write probe left in the install folder by a killed process is removed.
TEST(Cleanup, RemovesLeftoverWriteProbes) {
  Installation at;
  auto const& ws = at.workspace();
  // One probe is a file and the other a folder; both kinds have to go.
  put(ws.target / ".brixupdate-probe-0123456789ab-renamed", "");
  fs::create_directories(ws.target / ".brixupdate-probe-0123456789ab-folder");
  // Writing the history makes the workspace exist, unlike the case where clean-up finds none.
  put(ws.history(), "{}");
  at.updater().cleanup();
  for (auto const& name : entries(ws.target)) EXPECT_FALSE(name.starts_with(".brixupdate-probe-")) << name;
  EXPECT_TRUE(fs::exists(ws.target / "bin"));
}

}  // namespace
}  // namespace brixupdate
