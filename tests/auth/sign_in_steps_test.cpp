#include "auth/sign_in_steps.h"

#include <gtest/gtest.h>

namespace talvoro::ui::signin {
namespace {

TEST(SignInSteps, AddressesAreTrimmedAndNeedAnAtSign) {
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
    EXPECT_EQ(step.interrupting, !c.proceed);
  }
}

TEST(SignInSteps, AnyNonEmptyCodeIsSentAsTyped) {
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

TEST(SignInSteps, LinkSentWordingFollowsTheCallbackServer) {
  EXPECT_EQ(linkSentStatus("a@b", true),
            "Link sent to a@b. Open it in a browser on this computer, or type the 6-digit code from the email.");
  EXPECT_EQ(linkSentStatus("a@b", false), "Link sent to a@b. Type the 6-digit code from the email.");
}

}  // namespace
}  // namespace talvoro::ui::signin
