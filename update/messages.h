// The sentences users hear and read about updates. The update library's own
// messages are for the log; these are the only user texts of the updater
// client. Pure functions, safe on any thread.
#pragma once

#include <string>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/core/Result.h"

namespace talvoro::update {

// The sentence for a failed check, download, preparation or launch. Chosen by
// the error's code alone; the library's message is never shown.
std::string problemText(brixupdate::Error const& error);

// A short phrase (lower case, no full stop) for the reason code of an install
// attempt that did not work: "something went wrong" for an unknown code.
std::string failureText(std::string const& reason);

// How the last install attempt went, told at the first start after it:
// "Talvoro updated from <from> to <to>." or, for any other result, that the
// update didn't work and why.
std::string outcomeText(brixupdate::Outcome const& outcome);

}  // namespace talvoro::update
