/*
 * Pins how Workspace maps an installation to its work folder and back, and how it refuses names
 * that could lead elsewhere. forInstall derives the paths from an install folder, and fromWork
 * recovers an equal value from a work folder. The later tests check the paths built for an attempt
 * id and how resolve joins relative paths to a root. Inputs are fixed path strings, and results
 * are compared as values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "brixupdate/src/install/Workspace.h"

namespace fs = std::filesystem;
using brixupdate::ErrorCode;
using brixupdate::Layout;
using brixupdate::Root;
using brixupdate::topLevelOf;
using brixupdate::Workspace;

namespace {

// A bundle's work folder sits beside it and a folder installation's sits inside it, so for a
// bundle `target` is the parent folder and `bundle` holds the last component. Trailing slashes,
// "." and "x/.." are resolved first: the spelling with "/./x/../" yields the same paths as the
// plain one.
TEST(Workspace, ForInstall) {
  struct Case {
    char const* install;
    Layout layout;
    char const* target;
    char const* folder;
    char const* bundle;
    char const* installDir;
  } const cases[] = {
      {"/Applications/Talvoro.app/", Layout::bundle, "/Applications", "/Applications/.Talvoro.app.brixupdate",
       "Talvoro.app", "/Applications/Talvoro.app"},
      {"/Applications/./x/../Talvoro.app", Layout::bundle, "/Applications", "/Applications/.Talvoro.app.brixupdate",
       "Talvoro.app", "/Applications/Talvoro.app"},
      {"/opt/talvoro", Layout::folder, "/opt/talvoro", "/opt/talvoro/.brixupdate", "", "/opt/talvoro"},
      {"/opt/talvoro/", Layout::folder, "/opt/talvoro", "/opt/talvoro/.brixupdate", "", "/opt/talvoro"},
  };
  for (auto const& c : cases) {
    auto const w = Workspace::forInstall(c.install, c.layout);
    EXPECT_EQ(w.layout, c.layout);
    EXPECT_EQ(w.target, fs::path(c.target)) << c.install;
    EXPECT_EQ(w.folder, fs::path(c.folder)) << c.install;
    EXPECT_EQ(w.bundle, c.bundle) << c.install;
    EXPECT_EQ(w.installDir(), fs::path(c.installDir)) << c.install;
  }
}

// The work folder's name decides the layout: ".brixupdate" means folder, ".<name>.app.brixupdate"
// means bundle. The refused rows lack the ".app", the name before it, the leading dot or the lower
// case, and the last one names a folder beneath a work folder.
TEST(Workspace, FromWork) {
  struct Case {
    char const* work;
    // When false, the layout, target and bundle in the row are filler that is not compared.
    bool accepted;
    Layout layout;
    char const* target;
    char const* bundle;
  } const cases[] = {
      {"/Applications/.Talvoro.app.brixupdate/", true, Layout::bundle, "/Applications", "Talvoro.app"},
      {"/opt/talvoro/.brixupdate", true, Layout::folder, "/opt/talvoro", ""},
      {"/opt/talvoro/.brixupdate/", true, Layout::folder, "/opt/talvoro", ""},
      {"/a/.x.brixupdate", false, Layout::folder, "", ""},
      {"/a/.app.brixupdate", false, Layout::folder, "", ""},
      {"/a/.Talvoro.brixupdate", false, Layout::folder, "", ""},
      {"/a/.BrixUpdate", false, Layout::folder, "", ""},
      {"/a/.Talvoro.APP.brixupdate", false, Layout::folder, "", ""},
      {"/a/Talvoro.app.brixupdate", false, Layout::folder, "", ""},
      {"/a/.brixupdate/stage", false, Layout::folder, "", ""},
  };
  for (auto const& c : cases) {
    auto const w = Workspace::fromWork(c.work);
    ASSERT_EQ(w.has_value(), c.accepted) << c.work;
    if (!w) continue;
    EXPECT_EQ(w->layout, c.layout);
    EXPECT_EQ(w->target, fs::path(c.target));
    EXPECT_EQ(w->bundle, c.bundle);
    // A path ending in a slash compares unequal to the same path without it, so the slash is cut
    // here to show that fromWork drops it too.
    auto const folder = std::string(c.work).ends_with('/') ? std::string(c.work).substr(0, std::string(c.work).size() - 1)
                                                           : std::string(c.work);
    EXPECT_EQ(w->folder, fs::path(folder));
    // Round trip: feeding installDir back into forInstall must rebuild an equal Workspace, so both
    // ways in agree.
    EXPECT_EQ(*w, Workspace::forInstall(w->installDir(), w->layout)) << c.work;
  }
}

TEST(Workspace, PathsOfTheLayout) {
  auto const w = Workspace::forInstall("/opt/talvoro", Layout::folder);
  fs::path const f = "/opt/talvoro/.brixupdate";
  // "new", "replaced" and "progress" share stage/<id>, while backup/<id> and run/<id> are separate
  // trees, so removing an attempt's stage folder leaves its backup in place.
  struct Case {
    fs::path got;
    fs::path expected;
  } const cases[] = {
      {w.lock(), f / "lock"},
      {w.journal(), f / "journal.json"},
      {w.history(), f / "history.json"},
      {w.downloads(), f / "downloads"},
      {w.trash(), f / "trash"},
      {w.logs(), f / "logs"},
      {w.attempt("a1"), f / "stage/a1"},
      {w.stage("a1"), f / "stage/a1/new"},
      {w.replaced("a1"), f / "stage/a1/replaced"},
      {w.progress("a1"), f / "stage/a1/progress"},
      {w.backup("a1"), f / "backup/a1"},
      {w.run("a1"), f / "run/a1"},
      {w.root(Root::target, "a1"), "/opt/talvoro"},
      {w.root(Root::stage, "a1"), f / "stage/a1/new"},
      {w.root(Root::backup, "a1"), f / "backup/a1"},
      {w.root(Root::replaced, "a1"), f / "stage/a1/replaced"},
  };
  for (auto const& c : cases) EXPECT_EQ(c.got, c.expected);
}

// An id becomes a path component, so a separator or ".." would move the path out of its place.
// Upper case and a leading hyphen are refused as well, while "a1" is accepted in the other tests.
// The path methods answer with an empty path, not an error.
TEST(Workspace, AttemptIdsThatAreNotIdsNameNothing) {
  auto const w = Workspace::forInstall("/opt/talvoro", Layout::folder);
  for (char const* id : {"", ".", "..", "../..", "a/b", "/", "A1", "a\\b", "-a"}) {
    EXPECT_TRUE(w.attempt(id).empty()) << id;
    EXPECT_TRUE(w.stage(id).empty()) << id;
    EXPECT_TRUE(w.replaced(id).empty()) << id;
    EXPECT_TRUE(w.progress(id).empty()) << id;
    EXPECT_TRUE(w.backup(id).empty()) << id;
    EXPECT_TRUE(w.run(id).empty()) << id;
    for (auto root : {Root::stage, Root::backup, Root::replaced}) {
      EXPECT_TRUE(w.root(root, id).empty()) << id;
      // resolve has to fail here instead of joining: an empty root joined with "bin" would give
      // the relative path "bin", which depends on the current directory.
      auto const resolved = w.resolve(root, id, "bin");
      ASSERT_FALSE(resolved.ok()) << id;
      EXPECT_EQ(resolved.error().code, ErrorCode::invalidArgument);
    }
    // The installation itself needs no attempt.
    EXPECT_TRUE(w.resolve(Root::target, id, "bin").ok()) << id;
  }
}

TEST(Workspace, ResolveKeepsJournalPathsInsideTheirRoot) {
  auto const w = Workspace::forInstall("/Applications/Talvoro.app", Layout::bundle);
  auto const good = w.resolve(Root::stage, "a1", "Talvoro.app/Contents/MacOS/Talvoro");
  ASSERT_TRUE(good.ok()) << good.error().message;
  EXPECT_EQ(good.value(), w.folder / "stage/a1/new/Talvoro.app/Contents/MacOS/Talvoro");
  auto const top = w.resolve(Root::target, "a1", "Talvoro.app");
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(top.value(), fs::path("/Applications/Talvoro.app"));

  using namespace std::string_literals;
  // The s suffix keeps the full length of "a\0b"; as a plain C string it would end after "a", a
  // valid path. Doubled or trailing slashes and "." are refused, not normalised.
  for (std::string const& relative :
       {"../x"s, "a/./b"s, "a//b"s, "/a"s, "a/"s, ""s, "C:x"s, "a\\b"s, "."s, ".."s, "a/.."s, "a\0b"s}) {
    auto const bad = w.resolve(Root::backup, "a1", relative);
    ASSERT_FALSE(bad.ok()) << relative;
    EXPECT_EQ(bad.error().code, ErrorCode::invalidArgument);
    EXPECT_EQ(bad.error().message, "unsafe path in the update journal: \"" + relative + "\"");
  }
}

// A path without a slash is its own top level; a deeper one is cut at its first slash.
TEST(Workspace, TopLevelOf) {
  EXPECT_EQ(topLevelOf("Talvoro.app/Contents"), "Talvoro.app");
  EXPECT_EQ(topLevelOf("bin"), "bin");
  EXPECT_EQ(topLevelOf("bin/x/y"), "bin");
}

}  // namespace
