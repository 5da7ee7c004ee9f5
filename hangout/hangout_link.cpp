/*
 * Speaks for the owners that share a link: normal announcements wait their turn, replies use
 * interrupt priority.
 */
#include "hangout/hangout_link.h"

#include "a11y/announcer.h"

namespace talvoro::hangout {

void HangoutLink::say(std::string const& text) const { announcer.announce(text, a11y::Priority::normal); }
void HangoutLink::reply(std::string const& text) const { announcer.announce(text, a11y::Priority::interrupt); }

}  // namespace talvoro::hangout
