/*
 * Runs the announcer against a scripted speech library and checks what it asks of that library,
 * what it remembers and what it logs. A test prepares the shared script before it makes the
 * announcer, because the constructor already selects a back end. The fakes read their statuses
 * from that script and append the calls they get to one list. Time comes from a clock moved by
 * hand, so the reselection interval needs no waiting. Further tests cover the cut made for speech,
 * news posted from the library's thread and the real silent back end.
 */
#include "a11y/announcer.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "tests/support/captured_log.h"

#include <deque>
#include <functional>
#include <map>
#include <sstream>

namespace talvoro::a11y {
namespace {

using namespace std::chrono_literals;

// A scripted speech registry: back ends by name, each with the statuses its
// start and outputs report, recording every call.
struct Script {
  struct Entry {
    std::string name;
    int startStatus = speech::kOk;
    // Kept in the script and not in the back end, so a freshly acquired one carries on where the
    // last stopped.
    std::deque<int> outputStatuses;  // then kOk
  };
  // Live back ends hold references into this vector; add entries only while there are none, since
  // growing it may move them.
  std::vector<Entry> entries;
  std::string best;  // name of the best back end, empty for none
  bool initFails = false;
  // One list for the context and its back ends, so the order between them can be checked too.
  std::vector<std::string> calls;
  std::function<void()> changed;  // what the library was given to tell news
};

// Its destructor leaves a note in the script, which shows when the announcer lets go of a back
// end.
class FakeBackend : public speech::Backend {
 public:
  FakeBackend(Script& s, Script::Entry& e) : script(s), entry(e) {}
  ~FakeBackend() override { script.calls.push_back("free " + entry.name); }
  int initialize() override {
    script.calls.push_back("initialize " + entry.name);
    return entry.startStatus;
  }
  char const* name() const override { return entry.name.c_str(); }
  int output(char const* text, bool interrupt) override {
    // An interrupting output reads "output orca ! hello", a normal one "output orca hello"; tests
    // count these exact strings.
    script.calls.push_back("output " + entry.name + (interrupt ? " ! " : " ") + text);
    if (entry.outputStatuses.empty()) return speech::kOk;
    int const status = entry.outputStatuses.front();
    entry.outputStatuses.pop_front();
    return status;
  }
  void stop() override { script.calls.push_back("stop " + entry.name); }

 private:
  Script& script;
  Script::Entry& entry;
};

// Ids are positions in the script counted from 1, which leaves 0 free to mean "not found".
class FakeContext : public speech::Context {
 public:
  explicit FakeContext(Script& s) : script(s) {}
  ~FakeContext() override { script.calls.push_back("shutdown"); }
  // One more than there are entries: with two, the ids run 1, 2, 3, and 3 is the nameless one.
  std::size_t registryCount() override { return script.entries.size() + 1; }
  speech::BackendId registryIdAt(std::size_t index) override { return index + 1; }
  char const* registryName(speech::BackendId id) override {
    // The last id has no name, as a library may report.
    return id >= 1 && id <= script.entries.size() ? script.entries[id - 1].name.c_str() : nullptr;
  }
  speech::BackendId registryId(char const* name) override {
    for (std::size_t i = 0; i < script.entries.size(); ++i) {
      if (script.entries[i].name == name) return i + 1;
    }
    return 0;
  }
  bool registryExists(speech::BackendId id) override { return id >= 1 && id <= script.entries.size(); }
  // The id must lie between 1 and the number of entries, as it is used for indexing without a
  // check.
  std::unique_ptr<speech::Backend> registryAcquire(speech::BackendId id) override {
    script.calls.push_back("acquire " + script.entries[id - 1].name);
    return std::make_unique<FakeBackend>(script, script.entries[id - 1]);
  }
  void whenChanged(std::function<void()> told) override { script.changed = std::move(told); }
  std::unique_ptr<speech::Backend> registryAcquireBest() override {
    // Noted without the back end's name, so automatic selections can be counted apart from named
    // ones.
    script.calls.push_back("acquire best");
    for (auto& entry : script.entries) {
      if (entry.name == script.best) return std::make_unique<FakeBackend>(script, entry);
    }
    return nullptr;
  }

 private:
  Script& script;
};

class FakeLibrary : public speech::Library {
 public:
  explicit FakeLibrary(Script& s) : script(s) {}
  std::unique_ptr<speech::Context> init() override {
    // Nothing is recorded on this path, so the call list stays empty when the library cannot
    // start.
    if (script.initFails) return nullptr;
    return std::make_unique<FakeContext>(script);
  }

 private:
  Script& script;
};

class AnnouncerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script.entries = {{"orca", speech::kOk, {}}, {"espeak", speech::kOk, {}}};
    script.best = "orca";
  }

  std::unique_ptr<PrismAnnouncer> make() {
    // The lambda reads the fixture's clock at each call, so a test can move time under an existing
    // announcer.
    return std::make_unique<PrismAnnouncer>(library, [this] { return clock; });
  }
  int count(std::string const& call) const {
    return static_cast<int>(std::count(script.calls.begin(), script.calls.end(), call));
  }
  int logCount(std::string const& line) const { return logged.count(line); }

  // Declared before the library that refers to it, so it is destroyed after it.
  Script script;
  FakeLibrary library{script};
  std::chrono::steady_clock::time_point clock{std::chrono::hours(1)};
  testing::CapturedLog logged;
};

TEST_F(AnnouncerTest, AutomaticModeReselectsOnlyAfterMoreThanFiveSeconds) {
  auto announcer = make();
  EXPECT_EQ(announcer->backendName(), "orca");
  struct Step {
    std::chrono::nanoseconds advance;
    // The constructor's own selection counts as the first, so 1 here means no reselection yet.
    int bestAcquisitions;  // total so far
  } const steps[] = {
      {3s, 1},
      {2s, 1},                // exactly 5 s after the selection: no reselection
      {1ns, 2},               // 5 s and 1 ns: reselect first
      {6s, 3},
  };
  for (auto const& step : steps) {
    clock += step.advance;
    announcer->announce("hello", Priority::normal);
    EXPECT_EQ(count("acquire best"), step.bestAcquisitions);
  }
  // Reselecting does not repeat or swallow a text: four steps, four outputs.
  EXPECT_EQ(count("output orca hello"), 4);
  // The name did not change, so "using" was logged once.
  EXPECT_EQ(logCount("prism: using orca"), 1);

  // A screen reader that appears later is picked up by the next reselection.
  script.best = "espeak";
  // Past the interval again, so this very announcement, and not the one after it, goes to the new
  // back end.
  clock += 6s;
  announcer->announce("again", Priority::interrupt);
  EXPECT_EQ(count("output espeak ! again"), 1);
  EXPECT_EQ(logCount("prism: using espeak"), 1);
}

TEST_F(AnnouncerTest, NamedBackendNeverReselects) {
  auto announcer = make();
  ASSERT_TRUE(announcer->selectBackend("espeak"));
  // Far beyond the five seconds that make the automatic mode reselect.
  clock += 60s;
  announcer->announce("one", Priority::normal);
  clock += 60s;
  announcer->announce("two", Priority::normal);
  EXPECT_EQ(count("acquire best"), 1);  // only the constructor's
  EXPECT_EQ(count("output espeak one"), 1);
  EXPECT_EQ(count("output espeak two"), 1);
}

TEST_F(AnnouncerTest, StartStatusDecidesWhetherANamedBackendIsUsed) {
  struct Case {
    int status;
    bool used;
  } const cases[] = {{0, true}, {15, true}, {3, false}, {1, false}};
  for (auto const& c : cases) {
    script.entries[1].startStatus = c.status;
    auto announcer = make();
    EXPECT_EQ(announcer->selectBackend("espeak"), c.used) << c.status;
    // A refused back end is not replaced by the automatic choice: the name becomes empty, not
    // "orca".
    EXPECT_EQ(announcer->backendName(), c.used ? "espeak" : "") << c.status;
    // The status is part of the line, so the count stays per case although one log covers all
    // four.
    EXPECT_EQ(logCount("prism: backend espeak did not start (" + std::to_string(c.status) + ")"),
              c.used ? 0 : 1);
    announcer->announce("text", Priority::normal);
    // The text is kept even when there is no back end to speak it.
    EXPECT_EQ(announcer->lastAnnouncement(), "text");
  }
  // One output for each of the two accepted statuses.
  EXPECT_EQ(count("output espeak text"), 2);
}

TEST_F(AnnouncerTest, UnknownNameLeavesNoBackendWithoutWarning) {
  auto announcer = make();
  EXPECT_FALSE(announcer->selectBackend("nvda"));
  // The failed choice also drops orca, which the constructor had selected.
  EXPECT_EQ(announcer->backendName(), "");
  EXPECT_EQ(logCount("[warning]"), 0);
  EXPECT_EQ(logCount("prism: using no backend"), 1);
  announcer->announce("kept", Priority::normal);
  EXPECT_EQ(announcer->lastAnnouncement(), "kept");
}

TEST_F(AnnouncerTest, FailedOutputIsRetriedOnceOnAFreshBackend) {
  // One 5 for the first output and one for its retry, so the retry fails as well.
  script.entries[0].outputStatuses = {5, 5};
  auto announcer = make();
  announcer->announce("posted", Priority::interrupt);
  EXPECT_EQ(count("output orca ! posted"), 2);  // the failure and the single retry
  // The constructor's selection and the one made for the retry.
  EXPECT_EQ(count("acquire best"), 2);
  // The second failure adds no further line.
  EXPECT_EQ(logCount("prism: output failed on orca (5), reselecting"), 1);

  // The same with a named back end: it is started afresh, not replaced.
  script.entries[1].outputStatuses = {2};
  ASSERT_TRUE(announcer->selectBackend("espeak"));
  announcer->announce("sent", Priority::normal);
  // The first output uses up the 2; the retry finds the list empty and gets kOk.
  EXPECT_EQ(count("output espeak sent"), 2);
  // Once for selectBackend and once for the retry.
  EXPECT_EQ(count("acquire espeak"), 2);
}

TEST_F(AnnouncerTest, EmptyTextDoesNothing) {
  auto announcer = make();
  announcer->announce("first", Priority::normal);
  auto const calls = script.calls.size();
  // Long enough for a reselection, so the unchanged call list shows that empty text is turned away
  // before that check.
  clock += 10s;
  announcer->announce("", Priority::interrupt);
  EXPECT_EQ(script.calls.size(), calls);
  EXPECT_EQ(announcer->lastAnnouncement(), "first");
}

TEST_F(AnnouncerTest, WithoutTheLibraryEverythingIsSilentAndSafe) {
  script.initFails = true;
  auto announcer = make();
  EXPECT_EQ(logCount("prism: init failed, announcements are disabled"), 1);
  // The empty name asks for automatic selection, which fails as well without a context.
  EXPECT_FALSE(announcer->selectBackend(""));
  EXPECT_TRUE(announcer->availableBackends().empty());
  announcer->announce("hello", Priority::normal);
  announcer->stop();
  EXPECT_EQ(announcer->lastAnnouncement(), "hello");
  EXPECT_TRUE(script.calls.empty());
}

TEST_F(AnnouncerTest, BackendListSkipsNamelessEntriesAndShutdownComesLast) {
  {
    auto announcer = make();
    EXPECT_EQ(announcer->availableBackends(), (std::vector<std::string>{"orca", "espeak"}));
    announcer->stop();
    EXPECT_EQ(count("stop orca"), 1);
  }
  // Leaving the block destroyed the announcer. Its back end must be freed while the context still
  // exists, and the size check keeps the index below in range.
  ASSERT_GE(script.calls.size(), 2u);
  EXPECT_EQ(script.calls[script.calls.size() - 2], "free orca");
  EXPECT_EQ(script.calls.back(), "shutdown");
}

TEST_F(AnnouncerTest, FallingBackToTheSilentBackendIsToldOnce) {
  script.entries.push_back({"silent", speech::kOk, {}});
  struct Case {
    char const* name;
    std::string best;
    std::string chosen;    // the back end the user named, empty for automatic
    // Whether the handler is called as soon as it is set, for a fallback that came before it.
    bool toldAtStart;
  } const cases[] = {
      {"speech service there", "orca", "", false},
      {"none there: the silent one stands in", "silent", "", true},
      // Automatic selection comes first, whatever the user named.
      {"silent named by the user, none there", "silent", "silent", true},
      {"silent named by the user, a service there", "orca", "silent", false},
  };
  for (auto const& c : cases) {
    script.best = c.best;
    auto announcer = make();
    if (!c.chosen.empty()) {
      ASSERT_TRUE(announcer->selectBackend(c.chosen)) << c.name;
    }
    int told = 0;
    // Set after construction, so a fallback made by the constructor must still be reported here.
    announcer->whenSpeechOff([&told] { ++told; });
    EXPECT_EQ(told, c.toldAtStart ? 1 : 0) << c.name;
    // Later automatic selections that fall back again stay quiet.
    script.best = "silent";
    // Automatic selection now finds only the silent one: cases not told yet are told here, the
    // others hear nothing more.
    announcer->selectBackend("");
    // Makes the announcement below reselect and fall back once more, with the count still at 1.
    clock += 6s;
    announcer->announce("hello", Priority::normal);
    EXPECT_EQ(told, 1) << c.name;
    EXPECT_EQ(announcer->backendName(), "silent") << c.name;
  }
}

// Announcements that a listener cannot follow to the end are cut for speech.
TEST(SpokenPartTest, LongTextIsCutAfterAWholeWordOrCharacter) {
  std::string const word = "word ";  // 5 characters
  std::string const hundred(100, 'x');
  struct Case {
    char const* name;
    std::string text;
    // In characters: six two-byte letters with a limit of 4 give four letters, which are eight
    // bytes.
    std::size_t limit;
    std::string spoken;
  } const cases[] = {
      {"short text whole", "Signed in as ada", 500, "Signed in as ada"},
      {"exactly at the limit whole", std::string(500, 'a'), 500, std::string(500, 'a')},
      {"cut after the last whole word", "one two three four", 10, "one two"},
      {"a space right at the cut ends the word", "one two three", 7, "one two"},
      {"trailing spaces go", "one two    three", 9, "one two"},
      {"no space: cut between characters", std::string(30, 'a'), 10, std::string(10, 'a')},
      // A space only in the first half would lose most of the text.
      {"an early space is not used", "Re: " + hundred, 20, "Re: " + std::string(16, 'x')},
      // Two-byte characters: the cut never halves one.
      {"never half a character", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 4, "\u00e9\u00e9\u00e9\u00e9"},
      {"counted in characters, not bytes", "\u4f60\u597d\u4f60\u597d", 4, "\u4f60\u597d\u4f60\u597d"},
      {"a 1 MB message", std::string(200000, 'x') + " " + std::string(800000, 'y'), 500, std::string(500, 'x')},
  };
  for (auto const& c : cases) {
    // With limit 10 "one two three four" is first cut to "one two th", then taken back to the last
    // space, which leaves "one two".
    EXPECT_EQ(spokenPart(c.text, c.limit), c.spoken) << c.name;
  }
  std::string many;
  for (int i = 0; i < 200; ++i) many += word;
  EXPECT_EQ(spokenPart(many).size(), 499u) << "the default limit: 100 whole words, the space after them dropped";
}

TEST_F(AnnouncerTest, OnlyTheSpokenPartOfALongTextGoesToSpeechAndTheWholeIsKept) {
  auto announcer = make();
  // The prefix has 11 characters, so 489 letters fill the default limit of 500.
  std::string const message = "Ana wrote: " + std::string(1000000, 'a');
  announcer->announce(message, Priority::normal);
  // No space in the second half: cut between characters.
  EXPECT_EQ(count("output orca Ana wrote: " + std::string(489, 'a')), 1);
  // The cut is for speech alone; a listener can still get at the full text.
  EXPECT_EQ(announcer->lastAnnouncement(), message);
}

// News from the library's own thread (speech-dispatcher went down or came
// back) reaches the announcer through its poster, and is dropped once the
// announcer is gone.
TEST_F(AnnouncerTest, NewsFromTheSpeechThreadIsTakenOnTheAnnouncersThread) {
  script.entries.push_back({"silent", speech::kOk, {}});
  // Holds the tasks until the test runs them, in place of the announcer's own thread.
  std::vector<std::function<void()>> posted;
  auto announcer = make();
  announcer->takeNewsThrough([&posted](std::function<void()> task) { posted.push_back(std::move(task)); });
  // The announcer must have given the library its callback by now; the test calls it as the
  // library would.
  ASSERT_TRUE(script.changed);
  int told = 0;
  announcer->whenSpeechOff([&told] { ++told; });

  // Set before the news, as it decides what the reselection in the posted task will find.
  script.best = "silent";
  script.changed();
  EXPECT_EQ(announcer->backendName(), "orca") << "nothing runs on the speech thread";
  ASSERT_EQ(posted.size(), 1u);
  posted[0]();
  EXPECT_EQ(announcer->backendName(), "silent");
  EXPECT_EQ(told, 1);

  script.best = "orca";
  script.changed();
  // Tasks stay in the list after they ran, so each round uses the next index.
  posted[1]();
  EXPECT_EQ(announcer->backendName(), "orca");

  // A user's named choice stays.
  ASSERT_TRUE(announcer->selectBackend("espeak"));
  script.changed();
  // The news is still posted, but running it must not bring back the automatic choice, orca.
  posted[2]();
  EXPECT_EQ(announcer->backendName(), "espeak");

  // Posted while the announcer lives and run after it is destroyed, so the task itself must notice
  // that.
  script.changed();
  auto const calls = script.calls.size();
  announcer.reset();
  posted[3]();  // after the announcer is gone: nothing (ASan would see a use after free)
  EXPECT_EQ(script.calls.size(), calls + 2);  // only the destructor's free and shutdown
}

TEST(SystemSpeechTest, SilentBackendRecordsWhatItSays) {
  // The real library, not the fakes.
  auto const library = speech::systemLibrary().init();
  auto silent = library->registryAcquire(library->registryId("silent"));
  ASSERT_TRUE(silent);
  ASSERT_EQ(silent->initialize(), speech::kOk);
  EXPECT_EQ(silent->output("Bookmarked", false), speech::kOk);
  auto const log = speech::silentLog();
  ASSERT_FALSE(log.empty());
  // Only the newest entry is compared, because the log is not tied to this one back end.
  EXPECT_EQ(log.back(), "Bookmarked");
  EXPECT_EQ(library->registryName(library->registryIdAt(0)), std::string("speech-dispatcher"));
  EXPECT_EQ(library->registryName(library->registryIdAt(1)), std::string("silent"));
}

}  // namespace
}  // namespace talvoro::a11y
