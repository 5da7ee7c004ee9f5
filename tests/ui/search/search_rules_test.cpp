/*
 * Checks the search screen's rules as plain functions: typed text becomes a query, a choice index
 * a scope, and a scope with an offset a GET request. The rest covers what follows an answer:
 * whether to ask for another page, which rows to add, and what to show, speak, select and focus.
 * The paging cases turn on two counts that can part: the rows listed and the offset reached on the
 * server. Skipped repeats leave fewer rows than the offset, and removed rows move the offset back.
 * No window or service takes part, so the order of the tests doesn't matter.
 */
#include "ui/search/search_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/models/Profile.h"
#include "ui/shell/paging_rules.h"

namespace talvoro::ui {
namespace {

TEST(SearchRules, QueryIsTrimmedAndBlankMeansNone) {
  struct Case {
    char const* typed;
    // Blank input gives no value rather than an empty string, so a caller can tell that there is
    // nothing to send.
    std::optional<std::string> query;
  };
  for (auto const& c : std::vector<Case>{
           {"owl", "owl"},
           {"  night owl \t", "night owl"},  // inner spaces are kept
           {"", std::nullopt},
           {"   \t ", std::nullopt},
           {"\xC3\xA9t\xC3\xA9 ", "\xC3\xA9t\xC3\xA9"},
       }) {
    EXPECT_EQ(searchQuery(c.typed), c.query) << '"' << c.typed << '"';
  }
}

TEST(SearchRules, ScopeOfChoiceIndex) {
  EXPECT_EQ(searchScopeAt(-1), SearchScope::Pondles);  // nothing chosen
  EXPECT_EQ(searchScopeAt(0), SearchScope::Pondles);
  EXPECT_EQ(searchScopeAt(1), SearchScope::People);
  EXPECT_EQ(searchScopeAt(2), SearchScope::Bubbles);
  // One past the last choice falls back to Pondles, just as -1 does.
  EXPECT_EQ(searchScopeAt(3), SearchScope::Pondles);
}

TEST(SearchRules, PageRequestOfEachScope) {
  // The offset counts hits, not pages: 25 asks from the 26th hit on. The space in the query has to
  // reach the wire as %20.
  struct Case {
    sdk::Request request;
    char const* target;
  };
  for (auto const& c : std::vector<Case>{
           {searchPondlesRequest("a b", 0), "/search/pondles?q=a%20b&limit=25&offset=0"},
           {searchPeopleRequest("a b", 25), "/search/profiles?q=a%20b&limit=25&offset=25"},
           {searchBubblesRequest("a b", 50), "/search/bubbles?q=a%20b&limit=25&offset=50"},
       }) {
    EXPECT_EQ(c.request.method, "GET");
    EXPECT_EQ(c.request.target(), c.target);
  }
}

TEST(SearchRules, NextPageOnlyAtTheLastRowWithMoreOnTheServerAndNothingLoading) {
  struct Case {
    char const* name;
    // The row counts from 0 while rows is a size, so the last of 25 rows is row 24.
    std::size_t row, rows;
    std::int64_t nextOffset, total;
    bool loading, wanted;
  };
  for (auto const& c : std::vector<Case>{
           {"last of 25 of 130", 24, 25, 25, 130, false, true},
           {"not the last row", 23, 25, 25, 130, false, false},
           {"already loading", 24, 25, 25, 130, true, false},
           {"everything fetched", 129, 130, 130, 130, false, false},
           {"nothing found", 0, 0, 0, 0, false, false},
           // Repeats were skipped: fewer rows than fetched, and the server
           // has nothing past the offset. Counting rows would ask forever.
           {"repeats skipped at the end", 19, 20, 25, 25, false, false},
           // Repeats skipped while more remain: the next page starts past
           // everything received, not past the rows listed.
           {"repeats skipped, more left", 19, 20, 25, 130, false, true},
       }) {
    EXPECT_EQ(wantsNextPage(c.row, c.rows, c.nextOffset, c.total, c.loading), c.wanted) << c.name;
  }
}

TEST(SearchRules, RemovedRowsMoveTheNextPageBackByAsMany) {
  struct Case {
    char const* name;
    PageCursor before;
    std::size_t removed;
    PageCursor after;
  };
  // The total and the offset drop by the same number and stop at 0 each: {130, 25} less 2 is {128,
  // 23}, while {1, 0} less 2 is {0, 0} and not a negative offset.
  for (auto const& c : std::vector<Case>{
           {"one of 130 deleted", {130, 25}, 1, {129, 24}},
           {"two rows of one id", {130, 25}, 2, {128, 23}},
           {"nothing removed", {130, 25}, 0, {130, 25}},
           {"never below 0", {1, 0}, 2, {0, 0}},
       }) {
    auto const after = afterRemoval(c.before, c.removed);
    EXPECT_EQ(after.total, c.after.total) << c.name;
    EXPECT_EQ(after.nextOffset, c.after.nextOffset) << c.name;
  }
}

TEST(SearchRules, AppendSkipsListedIdsAndRepeatsInsideThePage) {
  auto person = [](std::string id) {
    sdk::models::Profile p;
    p.id = std::move(id);
    p.username = "u" + p.id;
    return p;
  };
  std::vector<sdk::models::Profile> rows{person("1"), person("2")};
  auto const idOf = [](sdk::models::Profile const& p) { return p.id; };
  // The result is the number of rows added: 2 is listed already, 3 comes twice and is taken once,
  // and 4 is new, which makes two.
  EXPECT_EQ(appendUnlisted(rows, {person("2"), person("3"), person("3"), person("4")}, idOf), 2u);
  std::vector<std::string> ids;
  for (auto const& p : rows) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4"}));
  // A page that brings nothing new returns 0 and leaves the rows as they were.
  EXPECT_EQ(appendUnlisted(rows, {person("1"), person("4")}, idOf), 0u);
  EXPECT_EQ(rows.size(), 4u);
}

TEST(SearchRules, FinishingAPage) {
  struct Case {
    char const* name;
    std::optional<std::string> error;
    SearchPageState state;
    SearchPageEnd end;
  };
  using S = SearchScope;
  // The singular is for the spoken text: one hit says "1 result" while the status line keeps "1 of
  // 1 people". An error outranks the counts and is spoken even for a next page, which is silent
  // when it succeeds.
  for (auto const& c : std::vector<Case>{
           {"first page", {}, {25, 130, S::Pondles, false, false, false},
            {"25 of 130 pondles", "130 results", false, true, true}},
           {"one hit", {}, {1, 1, S::People, false, false, false}, {"1 of 1 people", "1 result", false, true, true}},
           {"scope choice keeps the focus", {}, {3, 3, S::Bubbles, false, false, true},
            {"3 of 3 bubbles", "3 results", false, true, false}},
           {"next page is silent and moves nothing", {}, {50, 130, S::Pondles, true, true, false},
            {"50 of 130 pondles", "", false, false, false}},
           {"no hits", {}, {0, 0, S::Pondles, false, false, false}, {"No results", "No results", false, false, false}},
           {"empty next page", {}, {0, 0, S::People, true, false, false}, {"No results", "", false, false, false}},
           {"failure", "Server unreachable", {25, 130, S::Pondles, true, true, false},
            {"Search failed: Server unreachable", "Search failed: Server unreachable", true, false, false}},
       }) {
    EXPECT_EQ(finishSearchPage(c.error, c.state), c.end) << c.name;
  }
}

}  // namespace
}  // namespace talvoro::ui
