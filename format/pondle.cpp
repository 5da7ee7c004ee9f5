/*
 * Builds the spoken rows for pondles and comments, the reaction counts inside them and the share
 * link. Stored counts are doubles; reactionCount turns each into a whole number, and both the
 * total and the breakdown go through it, so they agree on every count. Rows are put together from
 * left to right, and the order of the statements is the order in which the parts are heard.
 */
#include "format/pondle.h"

#include "format/numbers.h"
#include "format/text.h"
#include "talvoro/build_settings.h"

namespace talvoro::format {

namespace {

// Skipping empty parts here lets callers pass optional texts without checking them, and no doubled
// comma appears.
void addPart(std::string& row, const std::string& part) {
  if (part.empty()) return;
  if (!row.empty()) row += ", ";
  row += part;
}

// A reaction type's emoji, or its name when it has none.
std::string reactionWord(const sdk::models::ReactionType& type) {
  if (type.emoji && !type.emoji->empty()) return *type.emoji;
  return type.name;
}

}  // namespace

// Rounds first, then clamps: 2.5 gives 3 and -4 gives 0. The explicit template argument is needed
// because the literal 0 is an int and deduction would fail.
std::int64_t reactionCount(double count) { return std::max<std::int64_t>(detail::roundCount(count), 0); }

std::int64_t reactionTotal(const ReactionCounts& counts) {
  std::int64_t total = 0;
  for (const auto& [name, count] : counts) {
    // Each count is rounded before it is added, so 0.5 and 0.5 give 2, matching the 1 and 1 of the
    // breakdown.
    total = detail::addSaturating(total, reactionCount(count));
  }
  return total;
}

std::string reactionBreakdown(const ReactionCounts& counts,
                              const std::vector<sdk::models::ReactionType>& types) {
  std::string out;
  // Walking the types rather than the map gives the order of the types. A counted name without a
  // matching type is left out, so the parts can add up to less than the total.
  for (const auto& type : types) {
    const auto found = counts.find(type.name);
    if (found == counts.end()) continue;
    const std::int64_t count = reactionCount(found->second);
    if (count < 1) continue;
    if (!out.empty()) out += ", ";
    out += std::to_string(count) + " " + reactionWord(type);
  }
  return out;
}

std::string pondleLabel(const sdk::models::Pondle& pondle, const PondleLabelContext& context) {
  std::string row;

  std::string head = authorName(pondle.author) + ": " + cleanDisplayText(pondle.title);
  const std::string* place = nullptr;
  // The bubble wins when a pondle has both a bubble and a zone. place only points into the pondle,
  // so nothing is copied.
  if (pondle.bubble) {
    place = &pondle.bubble->name;
  } else if (pondle.zone) {
    place = &pondle.zone->name;
  }
  if (place) {
    // A name that is only blanks or replacement characters would leave a bare " in ".
    const std::string name = cleanDisplayText(*place);
    if (!name.empty()) head += " in " + name;
  }
  addPart(row, head);

  if (pondle.duration_seconds) {
    addPart(row, playbackTime(static_cast<double>(*pondle.duration_seconds)));
  }
  if (const auto created = parseTimestamp(pondle.created_at)) {
    addPart(row, relativeTime(*created, context.now));
  }
  if (pondle.is_explicit) addPart(row, "explicit");
  if (pondle.is_ai) addPart(row, "has AI content");
  addPart(row, speakCount(pondle.comment_count.value_or(0), "comment"));

  const std::int64_t total = pondle.reaction_counts ? reactionTotal(*pondle.reaction_counts) : 0;
  addPart(row, speakCount(total, "reaction"));
  // A total above 0 also proves that reaction_counts is set, which makes the dereference below
  // valid.
  if (total > 0 && context.reactionTypes) {
    addPart(row, reactionBreakdown(*pondle.reaction_counts, *context.reactionTypes));
  }

  if (context.pinned) addPart(row, "pinned");
  if (pondle.listen_progress && pondle.listen_progress->completed) addPart(row, "listened");
  // Only Playing and Paused are spoken; the other play states add nothing to the row.
  if (context.state == PlayState::Playing) addPart(row, "playing");
  if (context.state == PlayState::Paused) addPart(row, "paused");
  return row;
}

std::string commentLabel(const sdk::models::Comment& comment, TimePoint now,
                         const std::vector<sdk::models::ReactionType>* reactionTypes) {
  std::string prefix;
  if (comment.replied_to) prefix = "Reply to " + authorName(comment.replied_to->author) + ". ";

  std::string age;
  if (const auto created = parseTimestamp(comment.created_at)) age = relativeTime(*created, now);

  std::string row = prefix + authorName(comment.author);
  // Any type other than "audio" is read as text, and an absent text is taken as empty.
  if (comment.content.type == "audio") {
    row += ": Audio comment (";
    row += comment.content.duration_seconds
               ? shortDuration(static_cast<double>(*comment.content.duration_seconds))
               : std::string("unknown duration");
    row += "), " + age;
  } else {
    row += ": " + cleanDisplayText(comment.content.text.value_or("")) + ", " + age;
  }

  const std::int64_t total = reactionTotal(comment.reaction_counts);
  if (total > 0) {
    row += ", " + speakCount(total, "reaction");
    if (reactionTypes) {
      const std::string breakdown = reactionBreakdown(comment.reaction_counts, *reactionTypes);
      // This row is joined by hand, without addPart, so an empty breakdown has to be caught here
      // or the row would end in a bare comma.
      if (!breakdown.empty()) row += ", " + breakdown;
    }
  } else {
    row += ", 0 reactions";
  }
  return row;
}

namespace detail {
std::string pondleLinkOn(std::string_view host, const std::string& publicId) {
  // An empty host gives an empty link, so callers can test for that instead of getting an address
  // without a host. The id is inserted unchanged, with no escaping.
  if (host.empty()) return {};
  return "https://" + std::string(host) + "/r/" + publicId;
}
}  // namespace detail

std::string pondleLink(const std::string& publicId) { return detail::pondleLinkOn(talvoro::build::shareLinkHost, publicId); }

}  // namespace talvoro::format
