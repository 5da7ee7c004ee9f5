// Every request the hangout session sends, against the local service: the
// service's rights, its answers and what the session makes of them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "hangout/hangout_session.h"
#include "realtime/realtime_service.h"
#include "tests/hangout/test_peer.h"
#include "tests/support/app_services.h"
#include "tools/localservice/local_service.h"

namespace talvoro::hangout {
namespace {

using namespace std::chrono_literals;
using State = HangoutSession::State;
using nlohmann::json;

// Sets up a session that is already in h1 without sending a join request: the test peer writes the
// state and the hangout straight into it. The service is declared before the app services because
// they are built from its URL, and the session reference and the peer in turn need the app
// services, so the members must keep this order.
class HangoutServiceTest : public ::testing::Test {
 protected:
  HangoutServiceTest() {
    // Every bearer token stands for the owner of the hangout.
    service.world().identify([](std::string const&) { return localservice::Identity{"u-me", "me@example.com"}; });
    service.hangouts->add("h1", "u-me");
    service.hangouts->token("u-me", "h1");
    service.hangouts->token("u-ben", "h1");
    service.hangouts->token("u-cy", "h1");
    services.signIn("u-me");
    peer.setState(State::Connected);
    peer.setHangout("h1", "Talk");
  }

  // Runs the queued work until the condition holds or ten seconds have passed. Wrap each call in
  // ASSERT_TRUE, so that a condition that is never met stops the test here and not at a later
  // check.
  bool settle(std::function<bool()> const& done) { return services.queue.drainUntil(done, 10s); }
  // The statuses of the answered requests to that target, in order.
  std::vector<int> statuses(std::string const& method, std::string const& target) {
    std::vector<int> out;
    for (auto const& r : service.api.requests())
      if (r.method == method && r.target == target) out.push_back(r.status);
    return out;
  }
  // Sent and answered, every one of them (a status is recorded once sent).
  bool answered(std::string const& method, std::string const& target) {
    auto const all = statuses(method, target);
    // A status of 0 marks a request that has come in but has no answer yet. The empty list counts
    // as unanswered too; without that, a wait begun before the request arrived would end at once.
    return !all.empty() && std::find(all.begin(), all.end(), 0) == all.end();
  }
  // Asks the service object directly, as the owner, so the look-up isn't in the list of requests
  // that statuses() reads. If nobody matches, the result is a null value: comparing a field of it
  // with text fails the check, while get<bool>() on it throws.
  json participant(std::string const& who) {
    auto const state = service.hangouts->answer("u-me", "GET", "h1", "state", json::object());
    json const answer = json::parse(state.body);
    for (auto const& p : answer["data"]["participants"])
      if (p["profile"]["id"] == who) return p;
    return {};
  }

  localservice::LocalService service;
  testing::AppServices services{service.api.url()};
  HangoutSession& session = *services.hangout;
  HangoutSessionTestPeer peer{session};
};

TEST_F(HangoutServiceTest, ModerationHandChatEditAndEndAreAnsweredByTheService) {
  session.setHandRaised(true);
  ASSERT_TRUE(settle([&] { return session.roster().handRaised(); }));
  EXPECT_EQ(participant("u-me")["hand_state"], "raised");

  session.moderation().bringToStage("u-ben");
  ASSERT_TRUE(settle([&] { return answered("POST", "/hangouts/h1/approve"); }));
  EXPECT_TRUE(participant("u-ben")["is_speaker"].get<bool>());
  session.moderation().moveToAudience("u-ben");
  ASSERT_TRUE(settle([&] { return answered("POST", "/hangouts/h1/demote"); }));
  EXPECT_FALSE(participant("u-ben")["is_speaker"].get<bool>());
  session.moderation().setRole("u-ben", "mod");
  ASSERT_TRUE(settle([&] { return answered("PUT", "/hangouts/h1/role"); }));
  session.moderation().lowerHand("u-ben");
  // Raising the hand already left one answered POST to this target, so answered() alone would be
  // true before the second request is sent. The size check makes the wait last until both are
  // there.
  ASSERT_TRUE(settle([&] { return statuses("POST", "/hangouts/h1/hand").size() == 2 && answered("POST", "/hangouts/h1/hand"); }));
  session.moderation().kick("u-ben");
  session.moderation().ban("u-cy", 60);
  // The kick and the ban were sent without a wait between them. Waiting for each target separately
  // accepts the answers in either order.
  ASSERT_TRUE(settle([&] { return answered("POST", "/hangouts/h1/ban"); }));
  ASSERT_TRUE(settle([&] { return answered("POST", "/hangouts/h1/kick"); }));
  for (auto const& [method, target] : std::vector<std::pair<std::string, std::string>>{
           {"POST", "/hangouts/h1/hand"}, {"POST", "/hangouts/h1/approve"}, {"POST", "/hangouts/h1/demote"},
           {"PUT", "/hangouts/h1/role"}, {"POST", "/hangouts/h1/kick"}, {"POST", "/hangouts/h1/ban"}}) {
    SCOPED_TRACE(target);
    // This must run before the refused role change below, which adds a 403 to the statuses of the
    // role target.
    for (int status : statuses(method, target)) EXPECT_EQ(status, 200);
  }
  EXPECT_TRUE(service.hangouts->membersOf("h1") == std::vector<std::string>{"u-me"});

  // The service refuses a change of the owner's own role; the session says so.
  session.moderation().setRole("u-me", "member");
  // The earlier role change was answered with 200, so answered() can hold before the new request
  // is recorded. The announcement is what shows that the refusal came back; rfind with position 0
  // tests that the text starts with this prefix, leaving the rest of it open.
  ASSERT_TRUE(settle([&] { return answered("PUT", "/hangouts/h1/role") && !services.announcer.spoken.empty() &&
                                  services.announcer.lastAnnouncement().rfind("Couldn't change their role: ", 0) == 0; }));
  EXPECT_EQ(statuses("PUT", "/hangouts/h1/role").back(), 403);

  bool sent = false;
  session.chat().send("hello", [&](bool ok) { sent = ok; });
  ASSERT_TRUE(settle([&] { return sent; }));
  ASSERT_EQ(session.chat().lines().size(), 1u);
  EXPECT_EQ(session.chat().lines()[0].text, "hello");
  EXPECT_TRUE(session.chat().lines()[0].mine);

  bool saved = false;
  session.edit("New title", "About", CancelToken(), [&](bool ok) { saved = ok; });
  ASSERT_TRUE(settle([&] { return saved; }));
  EXPECT_EQ(session.hangoutTitle(), "New title");
  EXPECT_EQ(session.hangoutDescription(), "About");

  // A role event without its membership, and a row that can't be read, load
  // the members and the state again.
  services.realtime->events.emit(realtime::Event{"hangout.role", {{"hangout_id", "h1"}}});
  // The row carries a number where a truth value belongs, which makes it the unreadable one.
  services.realtime->events.emit(
      realtime::Event{"hangout.state", {{"hangout_id", "h1"}, {"participant", {{"is_speaker", 3}}}}});
  // Statuses are recorded when the service has sent its answer, which may be before the session
  // has used it. The roster is therefore part of the condition, with the null check first.
  ASSERT_TRUE(settle([&] {
    return session.roster().find("u-me") != nullptr && session.roster().find("u-me")->role == "owner" &&
           answered("GET", "/hangouts/h1/state") && answered("GET", "/hangouts/h1/memberships");
  }));
  // Exactly one request of each kind: the two events together cause one load of the members and
  // one of the state, not one pair per event.
  EXPECT_EQ(statuses("GET", "/hangouts/h1/memberships"), std::vector<int>{200});
  EXPECT_EQ(statuses("GET", "/hangouts/h1/state"), std::vector<int>{200});

  std::string why;
  auto c = session.ended.connect([&](std::string const& text) { why = text; });
  session.end();
  ASSERT_TRUE(settle([&] { return session.state() == State::Idle && answered("POST", "/hangouts/h1/close"); }));
  EXPECT_EQ(why, "This hangout has ended for everyone.");
  EXPECT_EQ(statuses("POST", "/hangouts/h1/close"), std::vector<int>{200});
  // Once closed, the hangout gives no more tokens, not even to its owner, who got one in the
  // constructor.
  EXPECT_EQ(service.hangouts->token("u-me", "h1").status, 404);
}

}  // namespace
}  // namespace talvoro::hangout
