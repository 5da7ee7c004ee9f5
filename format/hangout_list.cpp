/*
 * Builds the one-line row of a live hangout by joining title, description, host with age, and
 * occupancy. Helpers return empty text for what is absent, and the row builder drops empty parts,
 * so no stray commas appear.
 */
#include "format/hangout_list.h"

#include "format/hangout.h"
#include "format/text.h"

namespace talvoro::format {

std::string occupancyText(const std::optional<sdk::models::HangoutWithOwnerOccupancy>& occupancy) {
  if (!occupancy) return {};
  const std::int64_t audience = occupancy->audience;
  const std::int64_t stage = occupancy->on_stage;
  // The stage decides first: 0 on stage with 5 listening reads "no one on stage, 5 in audience".
  if (stage != 0) {
    return std::to_string(stage) + " on stage, " + std::to_string(audience) + " in audience";
  }
  if (audience != 0) return "no one on stage, " + std::to_string(audience) + " in audience";
  return "empty room";
}

std::string hangoutLabel(const sdk::models::HangoutWithOwner& hangout, TimePoint now) {
  std::string row = hangoutTitle(hangout.title);
  auto add = [&row](const std::string& part) {
    if (part.empty()) return;
    row += ", " + part;
  };
  if (hangout.description) add(detail::trimBlanks(cleanDisplayText(*hangout.description)));

  std::string host = authorName(hangout.owner);
  if (host.empty()) host = "Unknown host";
  std::string started = "started by " + host;
  // An unreadable timestamp drops only the age and leaves "started by owl42".
  if (const auto created = parseTimestamp(hangout.created_at)) {
    started += ' ';
    started += relativeTime(*created, now);
  }
  add(started);
  add(occupancyText(hangout.occupancy));
  return row;
}

}  // namespace talvoro::format
