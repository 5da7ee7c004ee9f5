/*
 * Turns one pondle into a short text block. Each helper builds at most one line from a group of
 * related fields and returns an empty string when it has nothing to say. pondleSummary puts these
 * lines in reading order and leaves it to the final join to drop the empty ones.
 */
#include "format/pondle_summary.h"

#include <vector>

#include "format/pondle.h"
#include "format/text.h"

namespace talvoro::format {

namespace {

std::string placeLine(const sdk::models::Pondle& pondle) {
  // A bubble wins over a zone.
  if (pondle.bubble) return "In " + cleanDisplayText(pondle.bubble->name);
  if (pondle.zone) return "In " + cleanDisplayText(pondle.zone->name);
  return {};
}

std::string whenLine(const sdk::models::Pondle& pondle, TimePoint now) {
  std::string line;
  // A created_at that can't be parsed drops just the "Posted" part; a length of 75 seconds then
  // gives "1:15 long".
  if (const auto posted = parseTimestamp(pondle.created_at)) line = "Posted " + relativeTime(*posted, now);
  if (pondle.duration_seconds) {
    if (!line.empty()) line += ", ";
    line += playbackTime(static_cast<double>(*pondle.duration_seconds)) + " long";
  }
  return line;
}

std::string flagsLine(const sdk::models::Pondle& pondle) {
  std::string line;
  if (pondle.is_explicit) line = "Explicit";
  if (pondle.is_ai) line += line.empty() ? "Has AI content" : ", Has AI content";
  return line;
}

std::string countsLine(const sdk::models::Pondle& pondle) {
  const std::int64_t reactions = pondle.reaction_counts ? reactionTotal(*pondle.reaction_counts) : 0;
  // Absent counts are spoken as zero, so this line is not empty even for a bare record: "0
  // comments, 0 reactions".
  return speakCount(pondle.comment_count.value_or(0), "comment") + ", " + speakCount(reactions, "reaction");
}

}  // namespace

bool isBareReference(const sdk::models::Pondle& pondle) {
  return pondle.title.empty() && pondle.author.username.empty();
}

std::string pondleSummary(const sdk::models::Pondle& pondle, TimePoint now) {
  // The order here is the order of the finished text.
  const std::vector<std::string> lines = {
      cleanDisplayText(pondle.title),
      "By " + authorName(pondle.author) + " (@" + pondle.author.username + ")",
      placeLine(pondle),
      whenLine(pondle, now),
      flagsLine(pondle),
      countsLine(pondle),
      pondle.comments_closed ? "Comments are closed" : "",
      pondle.listen_progress && pondle.listen_progress->completed ? "You've listened to this" : "",
      pondle.description ? cleanDisplayText(*pondle.description) : "",
  };
  return joinNonEmpty(lines, "\n");
}

}  // namespace talvoro::format
