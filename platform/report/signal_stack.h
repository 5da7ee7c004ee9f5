// An alternate signal stack for each thread the program starts, so that the
// fatal-signal handler can still write its crash envelope when a thread dies
// of a stack overflow.
#pragma once

namespace talvoro::reporter {

// Gives the calling thread an alternate signal stack for the rest of its
// life; it is switched off and freed when the thread ends. Call it first
// thing in every thread the program starts. A thread that already has one
// (a second call, or a sanitizer's) keeps it. Never fails loudly: without
// memory the thread just goes on without one.
void ensureSignalStack();

}  // namespace talvoro::reporter
