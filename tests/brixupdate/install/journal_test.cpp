#include <gtest/gtest.h>

#include <string>

#include "brixupdate/src/install/Journal.h"

using namespace std::chrono_literals;
using brixupdate::ErrorCode;
using brixupdate::isTerminal;
using brixupdate::Journal;
using brixupdate::JournalOutcome;
using brixupdate::JournalState;
using brixupdate::Layout;
using brixupdate::Move;
using brixupdate::parseJournal;
using brixupdate::Root;
using brixupdate::toJson;

namespace {

TEST(Journal, StateNamesAndTerminalStates) {
  struct Case {
    int value;
    char const* name;
    bool terminal;
  } const cases[] = {
      {0, "staged", false},      {1, "swapping", false},    {2, "swapped", false}, {3, "confirmed", true},
      {4, "rolling-back", false}, {5, "rolled-back", true}, {6, "", false},        {-1, "", false},
  };
  for (auto const& c : cases) {
    auto const state = static_cast<JournalState>(c.value);
    EXPECT_EQ(brixupdate::toString(state), c.name) << c.value;
    EXPECT_EQ(isTerminal(state), c.terminal) << c.value;
  }
}

TEST(Journal, TheDefaultJournalText) {
  EXPECT_EQ(toJson(Journal{}),
            "{\n"
            "  \"journal\": 1,\n"
            "  \"id\": \"\",\n"
            "  \"app\": \"\",\n"
            "  \"from\": \"\",\n"
            "  \"to\": \"\",\n"
            "  \"state\": \"staged\",\n"
            "  \"layout\": \"folder\",\n"
            "  \"executable\": \"\",\n"
            "  \"package\": \"\",\n"
            "  \"preserve\": [],\n"
            "  \"relaunch\": {\n"
            "    \"args\": [],\n"
            "    \"cwd\": \"\"\n"
            "  },\n"
            "  \"timeouts\": {\n"
            "    \"exitMs\": 60000,\n"
            "    \"confirmMs\": 60000,\n"
            "    \"retryAttempts\": 20,\n"
            "    \"retryDelayMs\": 50,\n"
            "    \"retryMaxDelayMs\": 1000\n"
            "  },\n"
            "  \"moves\": [],\n"
            "  \"reported\": false\n"
            "}\n");
}

TEST(Journal, AFullJournalIsWrittenInOrderAndReadBack) {
  Journal j;
  j.id = "0123456789abcdef";
  j.app = "talvoro-desktop";
  j.from = "0.4.10";
  j.to = "0.5.0";
  j.state = JournalState::rollingBack;
  j.layout = Layout::bundle;
  j.executable = "bin/talvoro";
  j.package = std::string(64, 'a');
  j.preserve = {"Resources/local.json", "d\xc3\xa9j\xc3\xa0"};
  j.relaunchArgs = {"--flag", ""};
  j.relaunchCwd = "/home/u";
  j.exitMs = 1ms;
  j.confirmMs = 2ms;
  j.retry = {3, 4ms, 5ms};
  j.moves = {{Root::target, Root::backup, "bin"}, {Root::stage, Root::target, "bin"},
             {Root::stage, Root::replaced, "Resources/local.json"}};
  j.outcome = JournalOutcome{"rolled-back", "relaunch-failed", ""};
  j.reported = true;
  j.lastError = "can't start";
  auto const text = toJson(j);
  EXPECT_EQ(text,
            "{\n"
            "  \"journal\": 1,\n"
            "  \"id\": \"0123456789abcdef\",\n"
            "  \"app\": \"talvoro-desktop\",\n"
            "  \"from\": \"0.4.10\",\n"
            "  \"to\": \"0.5.0\",\n"
            "  \"state\": \"rolling-back\",\n"
            "  \"layout\": \"bundle\",\n"
            "  \"executable\": \"bin/talvoro\",\n"
            "  \"package\": \"" + std::string(64, 'a') + "\",\n"
            "  \"preserve\": [\n"
            "    \"Resources/local.json\",\n"
            "    \"d\xc3\xa9j\xc3\xa0\"\n"
            "  ],\n"
            "  \"relaunch\": {\n"
            "    \"args\": [\n"
            "      \"--flag\",\n"
            "      \"\"\n"
            "    ],\n"
            "    \"cwd\": \"/home/u\"\n"
            "  },\n"
            "  \"timeouts\": {\n"
            "    \"exitMs\": 1,\n"
            "    \"confirmMs\": 2,\n"
            "    \"retryAttempts\": 3,\n"
            "    \"retryDelayMs\": 4,\n"
            "    \"retryMaxDelayMs\": 5\n"
            "  },\n"
            "  \"moves\": [\n"
            "    {\n"
            "      \"from\": \"target\",\n"
            "      \"to\": \"backup\",\n"
            "      \"path\": \"bin\"\n"
            "    },\n"
            "    {\n"
            "      \"from\": \"stage\",\n"
            "      \"to\": \"target\",\n"
            "      \"path\": \"bin\"\n"
            "    },\n"
            "    {\n"
            "      \"from\": \"stage\",\n"
            "      \"to\": \"replaced\",\n"
            "      \"path\": \"Resources/local.json\"\n"
            "    }\n"
            "  ],\n"
            "  \"outcome\": {\n"
            "    \"result\": \"rolled-back\",\n"
            "    \"reason\": \"relaunch-failed\",\n"
            "    \"detail\": \"\"\n"
            "  },\n"
            "  \"reported\": true,\n"
            "  \"lastError\": \"can't start\"\n"
            "}\n");
  auto const read = parseJournal(text);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read.value(), j);
}

TEST(Journal, EveryStateLayoutAndRootRoundTrips) {
  for (int state = 0; state <= 5; ++state) {
    for (auto layout : {Layout::folder, Layout::bundle}) {
      Journal j;
      j.state = static_cast<JournalState>(state);
      j.layout = layout;
      for (int root = 0; root <= 3; ++root)
        j.moves.push_back(Move{static_cast<Root>(root), static_cast<Root>(3 - root), "p" + std::to_string(root)});
      auto const read = parseJournal(toJson(j));
      ASSERT_TRUE(read.ok()) << read.error().message;
      EXPECT_EQ(read.value(), j) << state;
    }
  }
}

TEST(Journal, AMinimalTextTakesTheDefaults) {
  auto const read = parseJournal(
      R"({"journal":1,"id":"a","app":"b","from":"1","to":"2","state":"swapped","layout":"folder","executable":"x"})");
  ASSERT_TRUE(read.ok()) << read.error().message;
  Journal expected;
  expected.id = "a";
  expected.app = "b";
  expected.from = "1";
  expected.to = "2";
  expected.state = JournalState::swapped;
  expected.executable = "x";
  EXPECT_EQ(read.value(), expected);
}

TEST(Journal, IgnoredMembers) {
  std::string const base =
      R"({"journal":1,"id":"a","app":"b","from":"1","to":"2","state":"staged","layout":"folder","executable":"x")";
  struct Case {
    char const* extra;
  } const cases[] = {
      {R"(,"timeouts":"fast")"}, {R"(,"relaunch":[1])"}, {R"(,"outcome":null)"},
      {R"(,"reported":1)"},      {R"(,"unknown":{"a":1})"},
  };
  for (auto const& c : cases) {
    auto const read = parseJournal(base + c.extra + "}");
    ASSERT_TRUE(read.ok()) << c.extra << ": " << read.error().message;
    EXPECT_EQ(read.value().exitMs, 60000ms);
    EXPECT_FALSE(read.value().reported);
    EXPECT_FALSE(read.value().outcome);
    EXPECT_TRUE(read.value().relaunchArgs.empty());
  }
  auto const big = parseJournal(base + R"(,"timeouts":{"retryAttempts":4294967297}})");
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big.value().retry.retryAttempts, 1);
}

TEST(Journal, DamagedTexts) {
  std::string const head = R"({"journal":1,"id":"a","app":"b","from":"1","to":"2",)";
  std::string const body = head + R"("state":"staged","layout":"folder","executable":"x")";
  struct Case {
    std::string text;
    std::string problem;
  } const cases[] = {
      {"[]", "not an object"},
      {"\"journal\"", "not an object"},
      {R"({"journal":2})", "unknown journal version"},
      {R"({"journal":"1"})", "unknown journal version"},
      {R"({"journal":1.0})", "unknown journal version"},
      {R"({"id":"a"})", "unknown journal version"},
      {head + R"("state":"Staged","layout":"folder","executable":"x"})", "unknown state"},
      {R"({"journal":1,"app":"b","from":"1","to":"2","state":"Nope","layout":"folder","executable":"x"})",
       "id is missing"},
      {head + R"("state":5,"layout":"folder","executable":"x"})", "state must be a string"},
      {head + R"("state":"staged","layout":"Bundle","executable":"x"})", "unknown layout"},
      {head + R"("state":"staged","layout":"folder"})", "executable is missing"},
      {body + R"(,"package":7})", "package must be a string"},
      {body + R"(,"preserve":"a"})", "preserve must be an array"},
      {body + R"(,"preserve":["a",1]})", "preserve must hold strings"},
      {body + R"(,"relaunch":{"args":["a",2]}})", "relaunch.args must hold strings"},
      {body + R"(,"timeouts":{"exitMs":"5"}})", "timeouts.exitMs must be an integer"},
      {body + R"(,"timeouts":{"confirmMs":5.0}})", "timeouts.confirmMs must be an integer"},
      {body + R"(,"moves":{}})", "moves must be an array"},
      {body + R"(,"moves":[{"from":"target","to":"stage","path":"a"},3]})", "a move must be an object"},
      {body + R"(,"moves":[{"from":"target","to":"elsewhere","path":"a"}]})", "a move is malformed"},
      {body + R"(,"moves":[{"from":"Target","to":"stage","path":"a"}]})", "a move is malformed"},
      {body + R"(,"moves":[{"from":"target","to":"stage","path":""}]})", "a move is malformed"},
      {body + R"(,"moves":[{"from":"target","to":"stage"}]})", "a move is malformed"},
      {body + R"(,"moves":[{"from":"target","to":"stage","path":"a","x":1},{"to":"stage"}]})", "a move is malformed"},
      {body + R"(,"outcome":{"reason":"x"}})", "outcome.result is missing"},
      {body + R"(,"outcome":{"result":"updated","detail":false}})", "outcome.detail must be a string"},
      {body + R"(,"lastError":null})", "lastError must be a string"},
      {"[[[[[[[[[1]]]]]]]]]", "nested deeper than 8 levels"},
  };
  for (auto const& c : cases) {
    auto const read = parseJournal(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error().code, ErrorCode::io) << c.text;
    EXPECT_EQ(read.error().message, "the update journal is damaged: " + c.problem) << c.text;
  }
  for (char const* text : {"", "{", R"({"journal":1,})", R"({"journal":1} {})", R"({"a":1,"a":2})"}) {
    auto const read = parseJournal(text);
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_EQ(read.error().code, ErrorCode::io);
    EXPECT_TRUE(read.error().message.starts_with("the update journal is damaged: ")) << read.error().message;
  }
}

}  // namespace
