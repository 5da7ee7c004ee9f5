// What the session asks of the service for moderation, the user's own hand,
// chat, edits and ending a hangout, and what it says and keeps of each answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "hangout/hangout_session.h"
#include "platform/http/fake_client.h"
#include "tests/hangout/test_peer.h"
#include "tests/support/app_services.h"

namespace talvoro::hangout {
namespace {

using State = HangoutSession::State;
using a11y::Priority;
using nlohmann::json;
using Spoken = std::vector<std::pair<std::string, Priority>>;

// The call builders are plain functions that return a request and the failure text, so the table
// checks them without a session or a service.
TEST(ModerationCalls, EachSendsItsPathAndBody) {
  struct Case {
    ModerationCall call;
    char const* method;
    char const* path;
    json body;
    char const* failText;
  };
  // The id "h/1" must come out as h%2F1: unescaped, its slash would add a path segment and address
  // another resource. Lowering someone's hand goes to the same /hand path as one's own, told apart
  // by target_profile_id. A ban with std::nullopt leaves "minutes" out of the body altogether
  // rather than sending null.
  Case const cases[] = {
      {bringToStageCall("h/1", "p"), "POST", "/hangouts/h%2F1/approve", {{"target_profile_id", "p"}},
       "Couldn't bring them to the stage"},
      {lowerHandCall("h", "p"), "POST", "/hangouts/h/hand", {{"state", "none"}, {"target_profile_id", "p"}},
       "Couldn't lower their hand"},
      {moveToAudienceCall("h", "p"), "POST", "/hangouts/h/demote", {{"target_profile_id", "p"}},
       "Couldn't move them to the audience"},
      {setRoleCall("h", "p", "mod"), "PUT", "/hangouts/h/role", {{"role", "mod"}, {"target_profile_id", "p"}},
       "Couldn't change their role"},
      {kickCall("h", "p"), "POST", "/hangouts/h/kick", {{"target_profile_id", "p"}}, "Couldn't remove them"},
      {banCall("h", "p", std::nullopt), "POST", "/hangouts/h/ban", {{"target_profile_id", "p"}}, "Couldn't ban them"},
      {banCall("h", "p", 60), "POST", "/hangouts/h/ban", {{"minutes", 60}, {"target_profile_id", "p"}},
       "Couldn't ban them"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.call.request.method, c.method);
    EXPECT_EQ(c.call.request.target(), c.path);
    // Asserted, not expected, because the next line dereferences the optional.
    ASSERT_TRUE(c.call.request.body.has_value());
    EXPECT_EQ(*c.call.request.body, c.body);
    EXPECT_EQ(c.call.failText, c.failText);
  }
  // nlohmann compares numbers by value across types, so 60.0 would equal the table's 60. This line
  // pins the type that is really sent.
  EXPECT_TRUE(banCall("h", "p", 60).request.body->at("minutes").is_number_integer());
}

// A session of its own over an API client whose answers the test writes.
class HangoutModerationTest : public ::testing::Test {
 protected:
  // The session is put straight into a connected hangout through the peer, with no join request,
  // so sent() starts empty. The handler looks up `answer` at the moment of each request, which
  // lets a test change the answer between two calls.
  HangoutModerationTest() {
    services.signIn("me");
    peer.setState(State::Connected);
    peer.setHangout("h1", "Talk");
    http.answerWith([this](http::Request const& request) {
      std::lock_guard guard(mutex);
      return answer(request);
    });
  }

  // The answer stays in force for all later requests until it is replaced. The lock is needed
  // because a request may be answered on another thread than the test's.
  void answerWith(int status, json body) {
    std::lock_guard guard(mutex);
    answer = [status, body](http::Request const& request) {
      return http::Response{status, {}, body.dump(), request.url, http::Failure::none, ""};
    };
  }
  std::vector<http::Request> sent() const { return http.requests(); }
  // Needs at least one request sent, since back() on an empty vector is undefined. A request
  // without a body makes json::parse throw on the empty text, which fails the test.
  json lastBody() const { return json::parse(sent().back().body.value_or("")); }
  // Runs the GUI thread's tasks until the answer has had its effect.
  void settle(std::function<bool()> const& done) { ASSERT_TRUE(services.queue.drainUntil(done)); }
  Spoken& spoken() { return services.announcer.spoken; }

  // Members are built in this order and destroyed in reverse, so the session comes after the
  // services, client and API it is built from. The mutex and `answer` follow it, yet are ready
  // before the constructor's body installs the handler that uses them.
  testing::AppServices services;
  http::FakeClient http;
  api::ApiClient api{services.executor, *services.auth, api::ApiConfig{"http://api.test", "key", "desktop"}, http};
  HangoutSession session{services.executor, api, *services.auth, *services.realtime, services.announcer,
                         *services.playback, services.pack, services.time};
  HangoutSessionTestPeer peer{session};
  std::mutex mutex;
  std::function<http::Response(http::Request const&)> answer = [](http::Request const& request) {
    return http::Response{200, {}, R"({"success":true,"data":{}})", request.url, http::Failure::none, ""};
  };
};

// The failure envelope. Its code stays FORBIDDEN whatever HTTP status a test pairs it with; the
// tests vary the status and the message.
json errorBody(std::string const& message) {
  return {{"success", false}, {"error", {{"code", "FORBIDDEN"}, {"message", message}}}};
}

TEST_F(HangoutModerationTest, AFailedModerationCallIsQueuedWithItsText) {
  answerWith(403, errorBody("Not allowed"));
  session.moderation().kick("p");
  settle([&] { return !spoken().empty(); });
  ASSERT_EQ(spoken().size(), 1u);
  EXPECT_EQ(spoken()[0].second, Priority::normal);
  // rfind with position 0 can match at the start alone, so this is a prefix test. What follows the
  // colon is left open.
  EXPECT_EQ(spoken()[0].first.rfind("Couldn't remove them: ", 0), 0u) << spoken()[0].first;
}

// The roster is not changed ahead of the answer. Raising succeeds and sets the hand; lowering is
// then refused with 500, so the hand must still be up. Both outcomes interrupt, unlike a failed
// moderation call, which is queued at normal priority.
TEST_F(HangoutModerationTest, OwnHandIsSetOnlyWhenTheServiceAgrees) {
  session.setHandRaised(true);
  settle([&] { return !spoken().empty(); });
  EXPECT_EQ(lastBody(), (json{{"state", "raised"}}));
  EXPECT_TRUE(session.roster().handRaised());
  EXPECT_EQ(spoken(), (Spoken{{"You raised your hand.", Priority::interrupt}}));

  answerWith(500, errorBody("Broken"));
  session.setHandRaised(false);
  settle([&] { return spoken().size() == 2; });
  EXPECT_TRUE(session.roster().handRaised());
  EXPECT_EQ(spoken().back().second, Priority::interrupt);

  // While reconnecting no request goes out at all: the count stays at the two sent above.
  peer.setState(State::Reconnecting);
  session.setHandRaised(false);
  services.queue.drain();
  EXPECT_EQ(sent().size(), 2u);
}

TEST_F(HangoutModerationTest, ChatFromTheAnswerAndTheEventIsListedOnce) {
  // The bytes after "hi" must be gone from the listed text, which is compared with plain "hi"
  // below.
  json const message = {{"id", "m1"},
                        {"content", "hi\xEF\xBF\xBD"},
                        {"created_at", "2026-01-01T00:00:00Z"},
                        {"hangout_id", "h1"},
                        {"sender", {{"id", "me"}, {"full_name", "Me"}}}};
  answerWith(200, {{"success", true}, {"data", {{"message", message}}}});
  int added = 0;
  auto c = session.chat().added.connect([&](ChatLine const&) { ++added; });
  std::vector<bool> done;
  session.chat().send("hi", [&](bool ok) { done.push_back(ok); });
  settle([&] { return done.size() == 1; });
  // The service also sends the sender their own line as an event. It carries the id m1 that the
  // answer already listed, so it must neither add a line nor fire `added` again.
  services.realtime->events.emit(realtime::Event{"hangout.chat", {{"hangout_id", "h1"}, {"message", message}}});
  EXPECT_EQ(lastBody(), (json{{"content", "hi"}}));
  ASSERT_EQ(session.chat().lines().size(), 1u);
  // The answer names the sender "Me", but a line whose sender is the signed-in user is listed here
  // as "You" and marked as their own.
  EXPECT_EQ(session.chat().lines()[0], (ChatLine{"m1", "me", "You", "hi", true}));
  EXPECT_EQ(added, 1);
  EXPECT_EQ(done, std::vector<bool>{true});
  // The sender hears once that the line went; the line itself is not read.
  EXPECT_EQ(spoken(), (Spoken{{"Message sent", Priority::normal}}));

  session.chat().send("again", [&](bool ok) { done.push_back(ok); });  // the same id comes back
  // A repeated id adds no line, but the send itself succeeded, so its callback still gets true.
  settle([&] { return done.size() == 2; });
  EXPECT_EQ(session.chat().lines().size(), 1u);
  EXPECT_EQ(done, (std::vector<bool>{true, true}));
  spoken().clear();

  peer.setState(State::Joining);
  session.chat().send("hi", [&](bool ok) { done.push_back(ok); });
  // Checked without settling: a send refused for want of a connection calls back before send()
  // returns.
  EXPECT_EQ(done.back(), false);
  EXPECT_EQ(spoken(), (Spoken{{"Message not sent: not connected", Priority::interrupt}}));
}

// Without a description the key is left out, so a test can tell an answer that lacks one from an
// answer with an empty one.
json hangoutAnswer(std::string const& title, std::optional<std::string> description) {
  json h = {{"id", "h1"}, {"title", title}, {"created_at", "2026-01-01T00:00:00Z"}, {"max_speakers", 5},
            {"owner_profile_id", "me"}, {"visibility", "public"}};
  if (description) h["description"] = *description;
  return {{"success", true}, {"data", h}};
}

TEST_F(HangoutModerationTest, EditSendsOnlyWhatChanged) {
  std::vector<bool> done;
  // Title and description equal what the session holds, so there is nothing to send: the callback
  // gets true within the call and no request is made.
  session.edit("Talk", "", CancelToken(), [&](bool ok) { done.push_back(ok); });
  EXPECT_EQ(done, std::vector<bool>{true});
  EXPECT_TRUE(sent().empty());

  // The answer's title differs from the one sent, which shows that the session takes its texts
  // from the answer and not from the form.
  answerWith(200, hangoutAnswer("  ", "About"));
  session.edit("Talk", "About", CancelToken(), [&](bool ok) { done.push_back(ok); });
  settle([&] { return done.size() == 2; });
  EXPECT_EQ(sent().back().method, "PATCH");
  // The title was unchanged, so the PATCH carries the description alone.
  EXPECT_EQ(lastBody(), (json{{"description", "About"}}));
  EXPECT_EQ(session.hangoutTitle(), "Hangout");  // an empty title is shown as "Hangout"
  EXPECT_EQ(session.hangoutDescription(), "About");
  EXPECT_EQ(done, (std::vector<bool>{true, true}));
}

// The token silences the form's callback, not the request: the service has accepted the edit, so
// the session must show it.
TEST_F(HangoutModerationTest, AnEditAnsweredAfterItsFormClosedStillUpdatesTheSession) {
  answerWith(200, hangoutAnswer("New", std::nullopt));
  CancelToken form;
  bool called = false;
  session.edit("New", "", form, [&](bool) { called = true; });
  form.cancel();  // the form closes before the answer
  settle([&] { return session.hangoutTitle() == "New"; });
  // Runs whatever is still queued, so that a late callback would be seen before `called` is
  // checked.
  services.queue.drain();
  EXPECT_EQ(session.hangoutTitle(), "New");
  EXPECT_FALSE(called);
}

// The form waits on "Saving…" until it hears back, even when the hangout
// ended meanwhile; the texts of a hangout left are not applied.
TEST_F(HangoutModerationTest, AnEditAnsweredAfterTheHangoutEndedStillReachesItsForm) {
  struct Case {
    int status;
    json body;
    bool saved;
  };
  Case const cases[] = {{200, hangoutAnswer("New", "About"), true}, {403, errorBody("Not allowed"), false}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.status);
    // leave() ended the hangout in the previous round, so each case connects anew.
    peer.setState(State::Connected);
    peer.setHangout("h1", "Talk");
    answerWith(c.status, c.body);
    std::vector<bool> done;
    session.edit("New", "About", CancelToken(), [&](bool ok) { done.push_back(ok); });
    // The answer takes effect through the queue, which runs inside settle(), so leaving here comes
    // first in both cases.
    session.leave();  // before the answer reaches the GUI thread
    settle([&] { return !done.empty(); });
    EXPECT_EQ(done, std::vector<bool>{c.saved});
    // The title set by the peer outlives leave(), so "New" here would mean the late answer had
    // been applied.
    EXPECT_EQ(session.hangoutTitle(), "Talk");
    EXPECT_EQ(session.hangoutDescription(), "");
  }
}

TEST_F(HangoutModerationTest, EndingShutsDownOnlyOnSuccess) {
  answerWith(500, errorBody("Broken"));
  session.end();
  settle([&] { return !spoken().empty(); });
  EXPECT_EQ(sent().back().method, "POST");
  EXPECT_EQ(sent().back().url, "http://api.test/hangouts/h1/close");
  // A refused end keeps the hangout running, which also lets the second end() below send its
  // request.
  EXPECT_EQ(session.state(), State::Connected);
  ASSERT_EQ(spoken().size(), 1u);
  EXPECT_EQ(spoken()[0].first.rfind("Couldn't end the hangout: ", 0), 0u);

  answerWith(200, {{"success", true}, {"data", {{"ok", true}}}});
  std::vector<std::string> ended;
  // Connected after the failed attempt, so the list holds what the successful end emits: one
  // reason, with the text for the user.
  auto c = session.ended.connect([&](std::string const& why) { ended.push_back(why); });
  session.end();
  settle([&] { return session.state() == State::Idle; });
  EXPECT_EQ(session.state(), State::Idle);
  EXPECT_EQ(ended, std::vector<std::string>{"This hangout has ended for everyone."});
}

}  // namespace
}  // namespace talvoro::hangout
