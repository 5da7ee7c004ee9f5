/*
 * Checks the functions that turn typed input, or the auth client's result, into the dialog's next
 * step: whether to go on, what to say and whether saying it interrupts. Input is trimmed before it
 * reaches a step function. Failures are produced by a real SupabaseAuth over a fake HTTP client,
 * so the texts cover the client's error reading too; successes are handed in directly.
 */
#include "auth/sign_in_steps.h"

#include <gtest/gtest.h>

#include "auth/supabase_auth.h"
#include "platform/http/fake_client.h"

namespace talvoro::ui::signin {
namespace {

TEST(SignInSteps, AddressesAreTrimmedAndNeedAnAtSign) {
  // The at sign needs text on both sides. In "x@@" the second one counts as the text after the
  // first, so it passes; "@@" has nothing before its first and is refused.
  struct Case {
    std::string typed;
    std::string address;
    bool proceed;
  } const cases[] = {
      {"  ada@example.com \t", "ada@example.com", true},
      {"a@b", "a@b", true},
      {"a@", "a@", false},
      {"ada.example.com", "ada.example.com", false},
      {"   ", "", false},
      {"@@", "@@", false},
      {"x@@", "x@@", true},
  };
  for (auto const& c : cases) {
    auto const address = trimmed(c.typed);
    EXPECT_EQ(address, c.address);
    auto const step = sendStep(address);
    EXPECT_EQ(step.proceed, c.proceed) << c.typed;
    EXPECT_EQ(step.status, c.proceed ? "Sending sign-in link\u2026" : "Enter a valid email address");
    // Only a refusal interrupts; the progress text of a step that goes on does not.
    EXPECT_EQ(step.interrupting, !c.proceed);
  }
}

TEST(SignInSteps, AnyNonEmptyCodeIsSentAsTyped) {
  // Only a code that is empty after trimming is stopped here. Length and digits are not checked,
  // so seven digits or "abcdef" go on to the service.
  struct Case {
    std::string typed;
    bool proceed;
  } const cases[] = {{"123456", true}, {" 12345 ", true}, {"1234567", true}, {"abcdef", true}, {"  \t ", false},
                     {"", false}};
  for (auto const& c : cases) {
    auto const step = verifyStep(trimmed(c.typed));
    EXPECT_EQ(step.proceed, c.proceed) << c.typed;
    EXPECT_EQ(step.status, c.proceed ? "Checking the code\u2026" : "Type the code from the email first");
    EXPECT_EQ(step.interrupting, !c.proceed);
  }
}

// With the flag false, the text leaves out opening the link on this computer and offers the code
// alone.
TEST(SignInSteps, LinkSentWordingFollowsTheCallbackServer) {
  EXPECT_EQ(linkSentStatus("a@b", true),
            "Link sent to a@b. Open it in a browser on this computer, or type the 6-digit code from the email.");
  EXPECT_EQ(linkSentStatus("a@b", false), "Link sent to a@b. Type the 6-digit code from the email.");
}

// The words after the dialog's prefixes are the auth client's own messages:
// each answer of the service is run through the real client.
TEST(SignInSteps, FailedAnswersNameTheServicesMessage) {
  // One response serves both calls, so the two texts of a case differ only in their prefix. Status
  // 0 with a failure set means that no HTTP answer came, and the transport's own text becomes the
  // message.
  struct Case {
    char const* what;
    http::Response response;
    std::string linkText;
    std::string codeText;
  } const cases[] = {
      {"the service's own message",
       {429, {}, R"({"code":429,"msg":"Email rate limit exceeded"})", "", http::Failure::none, ""},
       "Couldn't send the link: Email rate limit exceeded",
       "That code didn't work: Email rate limit exceeded"},
      {"a wrong code",
       {403, {}, R"({"error_code":"otp_expired","msg":"Token has expired or is invalid"})", "", http::Failure::none,
        ""},
       "Couldn't send the link: Token has expired or is invalid",
       "That code didn't work: Token has expired or is invalid"},
      {"an error without a message",
       {502, {}, "<html>Bad gateway</html>", "", http::Failure::none, ""},
       "Couldn't send the link: Request failed",
       "That code didn't work: Request failed"},
      {"a transport failure",
       {0, {}, "", "", http::Failure::connect, "Couldn't connect to server"},
       "Couldn't send the link: Couldn't connect to server",
       "That code didn't work: Couldn't connect to server"},
  };
  for (auto const& c : cases) {
    http::FakeClient fake([&](http::Request const&) { return c.response; });
    auth::SupabaseAuth client(auth::AuthConfig{"http://auth.test", "key"}, fake,
                              [] { return std::chrono::system_clock::now(); });

    Result<Unit> const sent = client.sendMagicLink("a@b", "", "challenge");
    auto const link = linkAnswer("a@b", sent, true);
    EXPECT_FALSE(link.proceed) << c.what;
    EXPECT_EQ(link.status, c.linkText) << c.what;
    EXPECT_TRUE(link.interrupting) << c.what;

    auto const session = client.verifyEmailCode("a@b", "123456");
    // A code check yields a session, but codeAnswer takes a Result<Unit>: the session is dropped
    // and only success or the error is passed on.
    Result<Unit> const checked = session.ok() ? Result<Unit>(Unit{}) : Result<Unit>(session.error());
    auto const code = codeAnswer(checked);
    EXPECT_FALSE(code.proceed) << c.what;
    EXPECT_EQ(code.status, c.codeText) << c.what;
    EXPECT_TRUE(code.interrupting) << c.what;
  }
}

TEST(SignInSteps, AnswersThatSucceed) {
  auto const link = linkAnswer("ada@example.com", Unit{}, false);
  EXPECT_TRUE(link.proceed);
  EXPECT_EQ(link.status, "Link sent to ada@example.com. Type the 6-digit code from the email.");
  EXPECT_FALSE(link.interrupting);
  // Ties the answer's wording to linkSentStatus for the other value of the flag, so the two cannot
  // drift apart.
  EXPECT_EQ(linkAnswer("a@b", Unit{}, true).status, linkSentStatus("a@b", true));

  // The signed-in session closes the dialog: nothing is said here.
  auto const code = codeAnswer(Unit{});
  EXPECT_TRUE(code.proceed);
  EXPECT_EQ(code.status, "");
}

}  // namespace
}  // namespace talvoro::ui::signin
