/*
 * Checks the exact sentences a user reads about an update: for an error code, for a failure reason
 * and for the outcome of the last attempt. Each test walks a table of inputs and full expected
 * texts, so a change of wording has to be made here as well. Unknown codes, reasons and results
 * are among the rows, because they too must give a readable sentence. The phrases tested for
 * failure reasons appear again at the end of the sentences for a failed outcome.
 */
#include "update/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "talvoro/build_settings.h"

namespace {

using brixupdate::Error;
using brixupdate::ErrorCode;
using talvoro::update::failureText;
using talvoro::update::outcomeText;
using talvoro::update::problemText;

// The four constants are sentences shared by several codes, so a row shows which group its code
// belongs to.
std::string const kConnection = "Couldn't reach the update server. Check your connection and try again.";
std::string const kCancelled = "Update cancelled.";
std::string const kChecks = "The update didn't pass Talvoro's checks, so nothing was installed. Try again later.";
std::string const kGeneral = "The update didn't work. Try again later.";

// The expected text follows the build's web site setting. When that is empty, the words "the
// Talvoro web site" take the place of the address, so the test holds for either kind of build.
std::string notWritable() {
  std::string site = talvoro::build::webSite;
  return "Talvoro can't update itself from where it's installed. Download the new version from " +
         (site.empty() ? std::string("the Talvoro web site") : site) + ".";
}

TEST(ProblemText, EveryCodeHasItsSentence) {
  struct Case {
    ErrorCode code;
    std::string sentence;
  };
  // The last two rows are numbers cast to the enum, 24 and -1. They must end in the general
  // sentence, so a code the function doesn't know still gets a text.
  Case const cases[] = {
      {ErrorCode::network, kConnection},
      {ErrorCode::httpStatus, kConnection},
      {ErrorCode::cancelled, kCancelled},
      {ErrorCode::elevationDeclined, kCancelled},
      {ErrorCode::invalidManifest, kChecks},
      {ErrorCode::unsupportedFormat, kChecks},
      {ErrorCode::wrongApp, kChecks},
      {ErrorCode::noPackage, kChecks},
      {ErrorCode::badSignature, kChecks},
      {ErrorCode::tooLarge, kChecks},
      {ErrorCode::sizeMismatch, kChecks},
      {ErrorCode::hashMismatch, kChecks},
      {ErrorCode::unsafePackage, kChecks},
      {ErrorCode::corruptPackage, kChecks},
      {ErrorCode::notWritable, notWritable()},
      {ErrorCode::diskFull, "There isn't enough disk space for the update."},
      {ErrorCode::inUse, "Something is using Talvoro's files. Close it and try again."},
      {ErrorCode::needsElevation, kGeneral},
      {ErrorCode::busy, kGeneral},
      {ErrorCode::notFound, kGeneral},
      {ErrorCode::helperMissing, kGeneral},
      {ErrorCode::launchFailed, kGeneral},
      {ErrorCode::invalidArgument, kGeneral},
      {ErrorCode::io, kGeneral},
      {static_cast<ErrorCode>(24), kGeneral},
      {static_cast<ErrorCode>(-1), kGeneral},
  };
  for (auto const& c : cases) {
    // Every row passes the same library message, which none of the expected sentences contains.
    EXPECT_EQ(problemText(Error{c.code, "the library's words"}), c.sentence)
        << "code " << static_cast<int>(c.code);
  }
}

TEST(ProblemText, NeverShowsTheLibraryMessage) {
  // The message with a path in it must not show through, and an empty message must not change the
  // sentence: the code alone decides.
  EXPECT_EQ(problemText(Error{ErrorCode::io, "can't rename /secret/path: denied"}), kGeneral);
  EXPECT_EQ(problemText(Error{ErrorCode::network, ""}), kConnection);
}

TEST(FailureText, EveryReasonHasItsPhrase) {
  struct Case {
    std::string reason;
    std::string phrase;
  };
  // These are the reason texts an outcome carries, such as the "exited" of a rolled back update.
  Case const cases[] = {
      {"in-use", "another program was using one of Talvoro's files"},
      {"not-writable", "Talvoro's folder couldn't be changed"},
      {"exited", "the new version stopped while starting"},
      {"launch-failed", "the new version couldn't be started"},
      {"interrupted", "it was interrupted"},
      {"io", "a file couldn't be replaced"},
      {"rejected", "it failed its checks"},
      {"elevation-failed", "the administrator step couldn't finish"},
      // Exact, case-sensitive lookup; anything else is the general phrase.
      {"EXITED", "something went wrong"},
      {"exited ", "something went wrong"},
      {"", "something went wrong"},
      {"cancelled", "something went wrong"},
  };
  // The quotes round the reason make an empty one, or one with a space at its end, visible in a
  // failure message.
  for (auto const& c : cases) EXPECT_EQ(failureText(c.reason), c.phrase) << "reason \"" << c.reason << "\"";
}

TEST(OutcomeText, TellsHowTheLastAttemptWent) {
  using brixupdate::Outcome;
  using brixupdate::OutcomeResult;
  struct Case {
    Outcome outcome;
    std::string sentence;
  };
  // The fields are the result, the old version, the new version, the reason and the detail. A
  // failure names the new version first: "0.4.9", "0.4.10" and "exited" give "The update to 0.4.10
  // didn't work, so Talvoro is still on 0.4.9", then the phrase for "exited". The detail with its
  // exit code is left out. The unknown result 7 reads as a failure, and empty versions simply
  // leave gaps.
  Case const cases[] = {
      {{OutcomeResult::updated, "0.4.9", "0.4.10", "", ""}, "Talvoro updated from 0.4.9 to 0.4.10."},
      // An update never reads its reason or detail.
      {{OutcomeResult::updated, "1.0.0", "2.0.0", "exited", "detail"}, "Talvoro updated from 1.0.0 to 2.0.0."},
      {{OutcomeResult::rolledBack, "0.4.9", "0.4.10", "exited", "the new version exited with code 3"},
       "The update to 0.4.10 didn't work, so Talvoro is still on 0.4.9: the new version stopped while starting."},
      {{OutcomeResult::rolledBack, "1.0.0", "2.0.0", "in-use", ""},
       "The update to 2.0.0 didn't work, so Talvoro is still on 1.0.0: another program was using one of Talvoro's "
       "files."},
      {{OutcomeResult::rolledBack, "1.0.0", "2.0.0", "unheard-of", "a detail never shown"},
       "The update to 2.0.0 didn't work, so Talvoro is still on 1.0.0: something went wrong."},
      {{static_cast<OutcomeResult>(7), "1.0.0", "2.0.0", "io", ""},
       "The update to 2.0.0 didn't work, so Talvoro is still on 1.0.0: a file couldn't be replaced."},
      {{OutcomeResult::rolledBack, "", "", "", ""}, "The update to  didn't work, so Talvoro is still on : something went wrong."},
      {{OutcomeResult::updated, "", "", "", ""}, "Talvoro updated from  to ."},
  };
  for (auto const& c : cases) EXPECT_EQ(outcomeText(c.outcome), c.sentence);
}

}  // namespace
