/*
 * Puts the rules behind the account settings through their states directly, with the test
 * supplying each answer the service would give. Saving is checked through a rig that captures
 * requests, so a test can hold one open, commit or close meanwhile, then answer it and see what
 * follows. Loading and paging are small state machines driven by calls in order: a page load is
 * started, then either loaded or failed. The email, PIN and message checks are pure functions
 * compared against tables or fixed text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/settings/account_rules.h"

namespace talvoro::ui {
namespace {

using nlohmann::json;

// A saver whose requests are recorded and answered by the test.
struct SaverRig {
  std::vector<json> sent;  // the bodies' values, in order
  // Shared with the saver, so a test can still look at a record's follow-up after closing() has
  // written to it.
  std::vector<std::shared_ptr<Sending>> records;
  SettingSaver saver;

  // The send callback captures this, so a rig has to stay at the address where it was built. It is
  // also why the two vectors are declared before the saver: they exist before it and outlive it.
  explicit SaverRig(json confirmed)
      : saver(std::move(confirmed),
              [](json const& value) {
                sdk::Request r;
                r.method = "PUT";
                r.path = "/settings/k";
                r.body = json{{"value", value}};
                return r;
              },
              [this](std::shared_ptr<Sending> const& s, sdk::Request request) {
                records.push_back(s);
                // The body can be dereferenced unchecked because the builder above sets it on
                // every request.
                sent.push_back((*request.body)["value"]);
              }) {}
};

TEST(SettingSaver, CommitsSendOnlyNewValuesAndQueueWhileInFlight) {
  SaverRig rig(false);
  EXPECT_EQ(rig.saver.commit(false), SettingSaver::Commit::unchanged);
  EXPECT_EQ(rig.saver.commit(true), SettingSaver::Commit::sent);
  // Toggled back and forth while held: only the newest is queued.
  EXPECT_EQ(rig.saver.commit(false), SettingSaver::Commit::queued);
  // True equals the value in flight, yet it is queued rather than reported unchanged, because it
  // has to replace the false queued just before. Otherwise that stale false would be sent after
  // the answer.
  EXPECT_EQ(rig.saver.commit(true), SettingSaver::Commit::queued);
  EXPECT_EQ(rig.saver.commit(false), SettingSaver::Commit::queued);
  EXPECT_EQ(rig.sent, (std::vector<json>{true}));

  // The first answer sends the queued value because it differs; no text yet.
  auto reply = rig.saver.answered(json(true), json(false));
  EXPECT_EQ(reply.kind, SettingSaver::Reply::Kind::resent);
  EXPECT_EQ(rig.sent, (std::vector<json>{true, false}));
  EXPECT_EQ(rig.saver.confirmed(), json(true));

  // Nothing is queued this time, so the answer ends the chain and the saver goes idle.
  reply = rig.saver.answered(json(false), json(false));
  EXPECT_EQ(reply.kind, SettingSaver::Reply::Kind::saved);
  EXPECT_EQ(rig.saver.confirmed(), json(false));
  EXPECT_FALSE(rig.saver.inFlight());
}

TEST(SettingSaver, AnswerSteps) {
  struct Case {
    char const* what;
    // Without a value there is no second commit, so the answer finds an empty queue.
    std::optional<json> queued;  // committed while the request is held
    Result<json> answer;
    json shown;  // the control when the answer arrives
    SettingSaver::Reply::Kind kind;
    // Whether the control should be set to the confirmed value. It is false when the control holds
    // something newer, which overwriting would lose.
    bool redisplay;
    json confirmed;
    std::size_t requests;
  };
  using Kind = SettingSaver::Reply::Kind;
  Error const refused{400, "VALIDATION_ERROR", "Too big", ""};
  std::vector<Case> const cases{
      {"saved as sent", std::nullopt, json(0.333), json(0.333), Kind::saved, true, json(0.333), 1},
      {"normalised by the service", std::nullopt, json(0.33), json(0.333), Kind::saved, true, json(0.33), 1},
      {"a newer edit in the control is left", std::nullopt, json(0.33), json(7), Kind::saved, false, json(0.33), 1},
      {"queued equal to the answer is dropped", json(0.333), json(0.333), json(0.333), Kind::saved, true,
       json(0.333), 1},
      {"queued different is sent", json(9), json(0.333), json(9), Kind::resent, false, json(0.333), 2},
      {"failure drops the queue and reverts", json(9), refused, json(9), Kind::failed, true, json(1), 1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a confirmed 1 with 0.333 in flight. That is why the failure case
    // expects 1 again, and why a control showing 7 counts as a newer edit while one showing 0.333
    // may be redrawn as 0.33.
    SaverRig rig(json(1));
    ASSERT_EQ(rig.saver.commit(json(0.333)), SettingSaver::Commit::sent);
    if (c.queued) rig.saver.commit(*c.queued);
    auto const reply = rig.saver.answered(c.answer, c.shown);
    EXPECT_EQ(reply.kind, c.kind);
    EXPECT_EQ(reply.redisplay, c.redisplay);
    EXPECT_EQ(rig.saver.confirmed(), c.confirmed);
    EXPECT_EQ(rig.sent.size(), c.requests);
    // Holds for the resent case too: the queued 9 has become the value in flight, so it must not
    // stay behind and be sent again.
    EXPECT_FALSE(rig.saver.queuedValue());
  }
  // JSON numbers compare by value across integer and floating types, so a control that yields
  // doubles does not cause a save for a whole number.
  SaverRig whole(json(42));
  EXPECT_EQ(whole.saver.commit(json(42.0)), SettingSaver::Commit::unchanged) << "42.0 is the confirmed 42";
}

TEST(SettingSaver, ClosingPostsUncommittedEditsOrLeavesAFollowUp) {
  // Idle: an edit that was never committed is posted; an equal one is not.
  SaverRig idle(json("a"));
  EXPECT_FALSE(idle.saver.closing(json("a")));
  // closing() hands the request back for the caller to post instead of going through the send
  // callback.
  auto posted = idle.saver.closing(json("typed"));
  ASSERT_TRUE(posted);
  EXPECT_EQ((*posted->body)["value"], "typed");

  // In flight: a newer edit rides on the record the answer keeps.
  SaverRig held(json("a"));
  held.saver.commit(json("b"));
  // Copied out of the vector before closing, since the follow-up is read from this same record
  // afterwards.
  auto const record = held.records.front();
  EXPECT_FALSE(held.saver.closing(json("b")));
  EXPECT_FALSE(record->followUp) << "the value in flight is not sent twice";
  EXPECT_FALSE(held.saver.closing(json("c")));
  EXPECT_FALSE(held.saver.closing(json("d")));
  ASSERT_TRUE(record->followUp);
  EXPECT_EQ((*record->followUp->body)["value"], "d") << "a later follow-up replaces an earlier one";
  // Still only the original request for "b": neither "c" nor "d" went through the callback while
  // it was held.
  EXPECT_EQ(held.sent.size(), 1u);
}

// First means first to arrive, not first by position in some fixed list: with "Later", success,
// "Earlier" the error stays "Later".
TEST(AccountLoad, TheFirstFailureToAnswerNamesTheLoad) {
  struct Case {
    std::vector<std::string> answers;  // empty: success
    std::string error;
  };
  for (auto const& c : std::vector<Case>{
           {{"", "", ""}, ""},
           {{"", "", "Profile broke"}, "Profile broke"},
           {{"Later", "", "Earlier"}, "Later"},
           {{"", "Second", "Third"}, "Second"},
       }) {
    AccountLoad load;
    std::vector<bool> done;
    for (auto const& a : c.answers) done.push_back(load.answered(a));
    // A failed answer counts towards completion like a successful one, so the load is done at the
    // third answer and not before.
    EXPECT_EQ(done, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(load.error, c.error);
  }
  EXPECT_EQ(accountLoadFailure("Server error"), "Couldn't load your settings: Server error");
}

TEST(AccountRules, EmailChecks) {
  struct Case {
    char const* address;
    std::optional<std::string> refusal;
  };
  std::string const invalid = "Enter a valid email address.";
  for (auto const& c : std::vector<Case>{
           {"a@b.c", std::nullopt},
           {"a@.c", std::nullopt},  // the service decides
           {"Ann@Example.org", std::nullopt},  // another letter case is another address
           {"a@bc", invalid},
           {"@b.c", invalid},
           {"a@b.c.", invalid},
           {"a @b.c", invalid},
           {"a@b\t.c", invalid},
           {"ab.c", invalid},
           {"a.b@c", invalid},  // the dot must follow the at sign
           {"ann@example.org", "That's your email already."},
       }) {
    // The second argument is the current address, compared exactly. The shape check is loose:
    // "a@.c" passes because a dot follows the at sign and is not the last character.
    EXPECT_EQ(emailRefusal(c.address, "ann@example.org"), c.refusal) << c.address;
  }
}

TEST(AccountRules, PinIsSixAsciiDigits) {
  struct Case {
    char const* pin;
    bool valid;
  };
  // The last entry is six bytes long, a two-byte digit followed by 2345, so a length check on
  // bytes alone would let it through. It has to fail on the digit test.
  for (auto const& c : std::vector<Case>{{"123456", true},
                                         {"000000", true},
                                         {"12345", false},
                                         {"12a456", false},
                                         {"1234567", false},
                                         {"", false},
                                         {"\xD9\xA1\x32\x33\x34\x35", false}}) {  // an Arabic-Indic one
    EXPECT_EQ(validPin(c.pin), c.valid) << c.pin;
  }
}

// Ids depend only on the index, so overlapping ranges stand for the same people: people(50, 50)
// gives u-50 to u-99, and asking for people(0, 50) twice gives exact repeats.
std::vector<sdk::models::Profile> people(int from, int count) {
  std::vector<sdk::models::Profile> out;
  for (int i = from; i < from + count; ++i) {
    sdk::models::Profile p;
    p.id = "u-" + std::to_string(i);
    p.username = "p" + std::to_string(i);
    out.push_back(p);
  }
  return out;
}

TEST(BlockedPager, PagesOneHundredTwentyPeopleByFifty) {
  BlockedPager pager;
  EXPECT_EQ(pager.start(true), 0);
  EXPECT_FALSE(pager.wantsNext(0)) << "nothing while loading";
  // The result is the number of rows added, while the last argument is the service's total, which
  // the count text uses even though only 50 rows are present.
  EXPECT_EQ(pager.loaded(true, 0, people(0, 50), 120), 50u);
  EXPECT_EQ(pager.countText(), "120 people blocked.");
  EXPECT_FALSE(pager.wantsNext(48));
  // The argument is a row index, so 49 is the last of the 50 rows and the one that triggers the
  // next page.
  ASSERT_TRUE(pager.wantsNext(49));
  EXPECT_EQ(pager.start(false), 50);
  EXPECT_FALSE(pager.wantsNext(49)) << "one load at a time";
  EXPECT_EQ(pager.loaded(false, 50, people(50, 50), 120), 50u);
  ASSERT_TRUE(pager.wantsNext(99));
  EXPECT_EQ(pager.start(false), 100);
  EXPECT_EQ(pager.loaded(false, 100, people(100, 20), 120), 20u);
  // The offset moves by the full page size even after a short page: 100 + 50, although only 20
  // people arrived. Comparing it with the total is what ends the paging.
  EXPECT_EQ(pager.nextOffset, 150);
  EXPECT_FALSE(pager.wantsNext(119)) << "150 is not below 120";
  EXPECT_EQ(pager.rows.size(), 120u);
}

TEST(BlockedPager, RepeatsAreSkippedAndAFreshStartReplacesTheRows) {
  BlockedPager pager;
  pager.start(true);
  pager.loaded(true, 0, people(0, 50), 60);
  pager.start(false);
  EXPECT_EQ(pager.loaded(false, 50, people(0, 50), 60), 0u) << "a repeated page adds nobody";
  // Advancing regardless of repeats keeps the pager from requesting the same page forever. Here
  // 100 is already past the total of 60.
  EXPECT_EQ(pager.nextOffset, 100) << "the offset asked for plus 50, not the rows received";
  pager.start(true);
  EXPECT_EQ(pager.loaded(true, 0, people(3, 2), 2), 2u);
  EXPECT_EQ(pager.rows.size(), 2u);
  EXPECT_EQ(pager.rows.front().id, "u-3");
  pager.start(false);
  pager.failed();
  EXPECT_FALSE(pager.loading);
  EXPECT_EQ(pager.rows.size(), 2u) << "a failure keeps the rows";
}

TEST(BlockedPager, UnblockingCorrectsTotalAndOffset) {
  BlockedPager pager;
  pager.start(true);
  pager.loaded(true, 0, people(0, 50), 51);
  // Removing u-7 shifts everyone after it down one place in the service's list. The person who was
  // at offset 50 is now at 49, so the next offset has to drop along with the total.
  EXPECT_TRUE(pager.unblocked("u-7"));
  EXPECT_EQ(pager.rows.size(), 49u);
  EXPECT_EQ(pager.total, 50);
  EXPECT_EQ(pager.countText(), "50 people blocked.");
  EXPECT_EQ(pager.start(false), 49) << "the next page does not skip a person";
  pager.failed();
  // Total and offset move only when a row is really removed, so a repeated unblock cannot count
  // the same person twice.
  EXPECT_FALSE(pager.unblocked("u-7")) << "nothing changes for an id not listed";
  EXPECT_EQ(pager.total, 50);

  BlockedPager single;
  single.loaded(true, 0, people(0, 1), 1);
  EXPECT_EQ(single.countText(), "1 person blocked.");
  EXPECT_TRUE(single.unblocked("u-0"));
  EXPECT_EQ(single.countText(), "You haven't blocked anyone.");
  EXPECT_EQ(single.total, 0);
  EXPECT_TRUE(single.rows.empty());
}

TEST(AccountRules, BlockedFailureNamesThisSystemsKey) {
  // The service's text is placed mid-sentence and the full stop is added after it, so it is passed
  // without one.
  EXPECT_EQ(blockedLoadFailure("Server error"),
            "Couldn't load who you've blocked: Server error. Press Ctrl+R to try again.");
}

}  // namespace
}  // namespace talvoro::ui
