/*
 * Turns the update library's error codes, rollback reasons and outcomes into wording for users.
 * problemText maps a code straight to a full sentence, while failureText gives a fragment that
 * outcomeText and the update prompt set into a longer one. Values the switches don't name still
 * get a general wording.
 */
#include "update/messages.h"

#include "brixupdate/src/core/RollbackReason.h"

#include "talvoro/build_settings.h"

namespace talvoro::update {

namespace {

std::string notWritableText() {
  std::string site = talvoro::build::webSite;
  if (site.empty()) site = "the Talvoro web site";
  return "Talvoro can't update itself from where it's installed. Download the new version from " + site + ".";
}

}  // namespace

std::string problemText(brixupdate::Error const& error) {
  using brixupdate::ErrorCode;
  switch (error.code) {
    case ErrorCode::network:
    case ErrorCode::httpStatus:
      return "Couldn't reach the update server. Check your connection and try again.";
    case ErrorCode::cancelled:
    // Turning down the elevation request is the user's own choice, so it reads as a cancel and not
    // as a failure.
    case ErrorCode::elevationDeclined:
      return "Update cancelled.";
    case ErrorCode::invalidManifest:
    case ErrorCode::unsupportedFormat:
    case ErrorCode::wrongApp:
    case ErrorCode::noPackage:
    case ErrorCode::badSignature:
    case ErrorCode::tooLarge:
    case ErrorCode::sizeMismatch:
    case ErrorCode::hashMismatch:
    case ErrorCode::unsafePackage:
    case ErrorCode::corruptPackage:
      return "The update didn't pass Talvoro's checks, so nothing was installed. Try again later.";
    case ErrorCode::notWritable:
      return notWritableText();
    case ErrorCode::diskFull:
      return "There isn't enough disk space for the update.";
    case ErrorCode::inUse:
      return "Something is using Talvoro's files. Close it and try again.";
    default:
      return "The update didn't work. Try again later.";
  }
}

// Callers put the phrase after "because" or a colon and add the full stop themselves, so a capital
// or a stop here would show up in mid-sentence.
std::string failureText(std::string const& reason) {
  // The update page and prompt word each reason their own way, apart from
  // the start-up's sentence (brixupdate::phraseFor).
  using brixupdate::RollbackReason;
  auto const known = brixupdate::parseRollbackReason(reason);
  if (!known) return "something went wrong";
  // There is no default, so a compiler that checks enum switches can point out a reason without a
  // phrase; the return below covers such a value at run time.
  switch (*known) {
    case RollbackReason::inUse:
      return "another program was using one of Talvoro's files";
    case RollbackReason::notWritable:
      return "Talvoro's folder couldn't be changed";
    case RollbackReason::exited:
      return "the new version stopped while starting";
    case RollbackReason::launchFailed:
      return "the new version couldn't be started";
    case RollbackReason::interrupted:
      return "it was interrupted";
    case RollbackReason::io:
      return "a file couldn't be replaced";
    case RollbackReason::rejected:
      return "it failed its checks";
    case RollbackReason::elevationFailed:
      return "the administrator step couldn't finish";
  }
  return "something went wrong";
}

std::string outcomeText(brixupdate::Outcome const& outcome) {
  if (outcome.result == brixupdate::OutcomeResult::updated)
    return "Talvoro updated from " + outcome.from + " to " + outcome.to + ".";
  // Every result other than updated ends here. Going from 1.4 to 1.5 with an interrupted reason,
  // it reads "The update to 1.5 didn't work, so Talvoro is still on 1.4: it was interrupted."
  return "The update to " + outcome.to + " didn't work, so Talvoro is still on " + outcome.from + ": " +
         failureText(outcome.reason) + ".";
}

}  // namespace talvoro::update
